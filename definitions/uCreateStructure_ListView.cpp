// The form's shared list view: removed before each store of the form and built anew from the new
// definition when the form has a list view.
#include "definitions/uCreateStructure.h"

#include <exception>
#include <memory>

#include "dataexchange/uFrameSQL.h"
#include "definitions/uListView.h"
#include "models/FormCodes.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

std::string PropText(const TXMLNode& node, const char* code) {
    const TXMLNode c = node.FindNode(code);
    return c ? c.InnerText() : std::string();
}

bool IsField(const TXMLNode& n) {
    return n.Attribute("cat") == "field";
}

}  // namespace

void TCreateStructure::DeleteListView(const std::string& name) {
    try {
        if (createlview) sLvwHlinkField = GetLviewHyperlinkField(name);
        TListView lv;
        lv.Qop = Qop;
        lv.name = name;
        // A list view about to be rebuilt keeps its users' copies: the save brings them in step.
        if (createlview)
            lv.RemoveShared();
        else
            lv.Remove();
    } catch (const std::exception& e) {
        throw Exception("Error in DeleteListView for tstruct(" + name + ") - " + e.what());
    }
}

std::string TCreateStructure::GetLviewHyperlinkField(const std::string& name) {
    Trace("GetLviewHyperlinkField starts");
    std::string result;
    // The shared row: users' copies of the list view carry the same name.
    const TXMLDocument doc = Qop->GetStructure("lviews", name, "", "", "all");
    if (const TXMLNode root = doc.DocumentElement())
        if (const TXMLNode links = root.FindNode("hyperlinks"))
            if (const TXMLNode self = links.FindNode("selfhyp"); self && self.HasAttribute("source"))
                result = self.Attribute("source");
    Trace("GetLviewHyperlinkField end.");
    return result;
}

void TCreateStructure::CreateListView() {
    try {
        TGeneralFunctions& g = G();
        g.listvieworderby = "modifiedon ";
        if (g.LocalProps)
            if (const TXMLNode orderby = g.LocalProps.FindNode("orderby");
                orderby && !orderby.InnerText().empty())
                g.listvieworderby = orderby.InnerText();
        TStringList fields;
        TStructDef model(*Qop, FName, "", "", fxml);
        TListView lv;
        lv.Qop = Qop;
        lv.name = FName;
        lv.uname = "all";
        lv.caption = FCaption;
        lv.xml = TXMLDocument::FromXML("<root></root>");
        TXMLNode lvRoot = lv.xml.DocumentElement();
        lvRoot.SetAttribute("attach", model.attach ? "t" : "f");
        lvRoot.SetAttribute("track", model.track ? "t" : "f");
        const TXMLNode root = fxml.DocumentElement();
        lvRoot.SetAttribute("pform", root.Attribute("pform") == "yes" ? "t" : "f");
        // The copy lives in the form's document until the list view is gone.
        lv.orgNode = root.CloneNode(true);
        lv.Init();
        const TXMLNode dc1 = root.FindNode("dc1");
        if (!dc1) throw Exception("Node \"dc1\" not found");
        lv.ptable = PropText(dc1, formcode::kDcTableName);
        lv.ViewDefaultProperties(lv.ptable);

        // The opening field: the kept one while it is still a visible header field, else the first visible
        // auto-generated field of the header, else the first visible field that is not a source key.
        std::string opening;
        if (!sLvwHlinkField.empty())
            if (const pFld f = model.GetField(sLvwHlinkField);
                f && !f->hidden && !f->SourceKey && f->FrameNo == 1)
                opening = sLvwHlinkField;
        std::vector<TXMLNode> header;
        for (const TXMLNode& child : root.ChildElements()) {
            if (child.NodeName() == "dc2") break;
            header.push_back(child);
        }
        if (opening.empty())
            for (const TXMLNode& n : header)
                if (IsField(n) && PropText(n, formcode::kFieldModeOfEntry) == "AutoGenerate" &&
                    PropText(n, formcode::kFieldHidden) == "False") {
                    opening = PropText(n, formcode::kFieldName);
                    break;
                }
        for (const TXMLNode& n : header) {
            if (!IsField(n) || PropText(n, formcode::kFieldSaveValue) == "False" ||
                PropText(n, formcode::kFieldDataType) == "Image" ||
                LowerCase(PropText(n, formcode::kFieldName)) == "viewfilter")
                continue;
            const std::string fname = PropText(n, formcode::kFieldName);
            fields.Add(fname);
            lv.ViewDefaultColProperties(
                fname, PropText(n, formcode::kFieldCaption), PropText(n, formcode::kFieldDataType), "80",
                PropText(n, formcode::kFieldDecimal), lv.ptable, PropText(n, formcode::kFieldApplyComma),
                PropText(n, formcode::kFieldHidden));
            if (!opening.empty())
                lv.source = opening;
            else if (lv.source.empty() && PropText(n, formcode::kFieldHidden) == "False" &&
                     PropText(n, formcode::kFieldSourceKey) == "False")
                lv.source = fname;
        }
        std::string query;
        {
            TFrameSQL frame(model, &fields, "", "");
            frame.Qop = Qop;
            frame.block = lv.block;
            frame.ForListView = true;
            query = frame.FrameListSQL();
        }
        lv.ViewDefaultSqlProperties(query);
        lv.flist = &fields;
        lv.ColumnsReset(query);
        lv.RecordidCol();
        lv.Save();
    } catch (const std::exception& e) {
        throw Exception("Error in CreateListView for tstruct(" + FName + ") - " + e.what());
    }
}
