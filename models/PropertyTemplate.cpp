/*
 * Writes one template row onto its code element; AddKind calls it once per row, in row order.
 */
#include "models/PropertyTemplate.h"

void AddProperty(platform::TXMLNode& kind, const TPropertyRow& row) {
    platform::TXMLNode e = kind.FindNode(row.code);
    // A repeated code keeps its first place among the siblings but takes the later row's values.
    if (!e) e = kind.AddChild(row.code);
    e.SetAttribute("cap", row.cap);
    e.SetAttribute("type", row.type);
    e.SetAttribute("desc", row.desc);
    e.SetAttribute("hide", row.hide);
    // def must not be null; an empty one drops the text an earlier row of the same code left.
    if (*row.def)
        e.SetText(row.def);
    else
        e.ClearChildNodes();
}
