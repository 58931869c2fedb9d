// One PDF for a list of records: the format's data sources and control groups serve the first record;
// for every further record a copy of each source and group is appended, its names prefixed "p_" + the
// record's index and marked with the record's id, so that the later steps load that record before they
// run the source or lay out and bind the group.
#include "printing/uPDFPrint.h"

#include "platform/Numbers.h"

using namespace platform;

namespace {

TXMLNode Child(const TXMLNode& parent, const std::string& name) {
    return parent ? parent.FindNode(name) : TXMLNode();
}

void Prefix(TXMLNode node, const char* attribute, const std::string& prefix) {
    const std::string v = node.Attribute(attribute);
    if (!v.empty()) node.SetAttribute(attribute, prefix + v);
}

}  // namespace

void TPDFPrint::ExpandRecordList() {
    PDFPageXML = TXMLDocument::FromXML(PDFXML.Xml());
    const TXMLNode copyRoot = PDFPageXML.DocumentElement();
    const TXMLNode copySource = Child(copyRoot, "datasource");
    const TXMLNode copySqls = Child(copySource, "sqls"), copyNameValue = Child(copySource, "namevalue");
    const TXMLNode copyControls = Child(Child(copyRoot, "page"), "controls");
    const TXMLNode source = Child(enode, "datasource");
    TXMLNode sqls = Child(source, "sqls"), nameValue = Child(source, "namevalue");
    TXMLNode controls = Child(Child(enode, "page"), "controls");
    const std::vector<TXMLNode> groups =
        copyControls ? copyControls.ChildElements() : std::vector<TXMLNode>();
    int counter = static_cast<int>(groups.size());
    for (int i = 1; i < pglist->Count(); ++i) {
        const std::string prefix = "p_" + IntToStr(i), id = (*pglist)[i];
        auto copySources = [&](const TXMLNode& from, TXMLNode& to) {
            if (!from || !to) return;
            for (const TXMLNode& s : from.ChildElements()) {
                TXMLNode n = to.AppendChild(s.CloneNode(true));
                n.SetAttribute("name", prefix + n.Attribute("name"));
                n.SetAttribute("recid", id);
            }
        };
        copySources(copySqls, sqls);
        copySources(copyNameValue, nameValue);
        if (!controls) continue;
        for (const TXMLNode& g : groups) {
            TXMLNode group = controls.AddChild("p" + IntToStr(++counter));
            group.SetAttribute("recordid", id);
            for (const TXMLNode& c : g.ChildElements()) {
                TXMLNode n = group.AppendChild(c.CloneNode(true));
                n.SetAttribute("name", prefix + n.Attribute("name"));
                Prefix(n, "datasource", prefix);
                Prefix(n, "sourcesql", prefix);
            }
        }
    }
}
