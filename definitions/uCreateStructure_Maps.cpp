// Fill grids of a DC, MD maps of the form and gen maps of a DC from the designer views; a gen map's
// mapping text becomes one element per target field, lettered from the source DCs and fields in the
// document and the target form's DCs and fields.
#include "definitions/uCreateStructure.h"

#include <exception>
#include <memory>

#include "definitions/uCreateStructure_Nodes.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;
using formnodes::Col;
using formnodes::Flag;
using formnodes::SetCode;

namespace {

// The dataset d opened on the rows of a per-DC designer view for the form and DC.
TXDS& OpenDCRows(TXDS& d, const std::string& lower, const std::string& view, const std::string& form,
                 const std::string& dc) {
    d.close();
    SetStatement(d, "select * from " + view + " where " + lower + "(stransid)= :ntransid and " + lower +
                        "(dcname)=:dcnme");
    d.AssignParam(0, LowerCase(form), "c");
    d.AssignParam(1, LowerCase(dc), "c");
    d.open();
    return d;
}

// The letter at the list entry of `name` (first match, case ignored); empty when there is none.
std::string LetterOf(const TStringList& list, const std::string& letters, const std::string& name) {
    const int i = list.IndexOf(name);
    return i >= 0 && static_cast<size_t>(i) < letters.size() ? std::string(1, letters[static_cast<size_t>(i)])
                                                             : std::string();
}

}  // namespace

// ---- fill grids

void TCreateStructure::AddFillGridNodes(const std::string& dcname) {
    std::string name;
    try {
        TXDS& d = OpenDCRows(*DXDS, G().SQLLower, "v_fillgrid", FName, dcname);
        for (d.first(); !d.eof(); d.next()) {
            name = Col(d, "name");
            TXMLNode fg = enode.AddChild(name);
            AddTemplateProps("fillgrid", fg);
            fg.SetAttribute("cat", "fillgrid");
            SetCode(fg, "a1", name);
            SetCode(fg, "a4", Col(d, "caption"));
            SetCode(fg, "a5", Col(d, "sql_editor_sql"));
            SetCode(fg, "a6", Col(d, "targetdc"));
            SetCode(fg, "a10", Col(d, "sourcedc"));
            SetCode(fg, "a8", Flag(Col(d, "multiselect")));
            SetCode(fg, "a9", Flag(Col(d, "autoshow")));
            SetCode(fg, "a11", Flag(Col(d, "vvalidate")));
            SetCode(fg, "a13", Flag(Col(d, "executeonsave")));
            SetCode(fg, "a14", Flag(Col(d, "firmbind")));
            SetCode(fg, "a15", Col(d, "selecton"));
            SetCode(fg, "a59", Trim(Col(d, "purpose")));
            SetCode(fg, "a16", Col(d, "footerstring"));
            SetCode(fg, "a17", Col(d, "validateexpression"));
            SetCode(fg, "a18", Col(d, "addrows"));
            SetCode(fg, "a19", LowerCase(Col(d, "columnproperty")));
            SetCode(fg, "a20", Flag(Col(d, "autoselectallrows")));
            AddFillGridMap(d, fg.GetOrAddChild("a7"));
        }
    } catch (const std::exception& e) {
        if (!KeepError(e).empty()) throw Exception("FillGrid(" + name + ") - " + errstr);
    }
}

void TCreateStructure::AddFillGridMap(TXDS& d, TXMLNode map) {
    map.SetAttribute("gfld", Col(d, "groupfield"));
    const std::string details = Col(d, "mappingdetails");
    for (int n = 1;; ++n) {
        const std::string entry = G().GetNthString(details, n, '$');
        if (entry.empty()) break;
        const std::string target = G().GetNthString(entry, 3, ',');
        if (target.empty()) continue;
        TXMLNode m = map.AddChild(target);
        m.SetAttribute("cap", G().GetNthString(entry, 2, ','));
        m.SetText(G().GetNthString(entry, 1, ','));
    }
}

// ---- MD maps

void TCreateStructure::AddMDMapNodes() {
    std::string name;
    try {
        DXDS->close();
        SetStatement(*DXDS, "select * from vw_mdmap where " + G().SQLLower + "(stransid)=:stransid");
        DXDS->AssignParam(0, LowerCase(FName), "c");
        DXDS->open();
        TXDS& d = *DXDS;
        for (d.first(); !d.eof(); d.next()) {
            name = Col(d, "name");
            TXMLNode md = enode.AddChild(name);
            AddTemplateProps("mdmap", md);
            md.SetAttribute("cat", "mdmap");
            SetCode(md, "a1", name);
            SetCode(md, "a2", Col(d, "caption"));
            const bool extended = LowerCase(Col(d, "extended")) == "true";
            SetCode(md, "a16", extended ? "True" : "False");
            // A master form given as "caption (transid)" gives the transid; a bare transid stays whole.
            const std::string master = Col(d, "mastertransaction");
            const int open = Pos('(', master);
            SetCode(md, "a3",
                    open == 0 ? master : Copy(master, open + 1, static_cast<int>(master.size()) - open - 1));
            for (const auto& [code, column] : {std::pair{"a4", "masterfield"},
                                               {"a5", "detailfield"},
                                               {"a6", "mastersearchfield"},
                                               {"a7", "detailsearchfield"},
                                               {"a8", "mastertable"},
                                               {"a9", "updatetype"},
                                               {"a11", "controlfield"}})
                SetCode(md, code, Col(d, column));
            SetCode(md, "a12", Flag(Col(d, "append")));
            SetCode(md, "a13", Flag(Col(d, "initondel")));
            SetCode(md, "a17", Flag(Col(d, "onapprove")));
            SetCode(md, "a18", Flag(Col(d, "onreject")));
            SetCode(md, "a59", Trim(Col(d, "purpose")));
            if (extended) SetCode(md, "a15", Col(d, "maptext"));
        }
    } catch (const std::exception& e) {
        if (!KeepError(e).empty()) throw Exception("MDMap(" + name + ") - " + errstr);
    }
}

// ---- gen maps

void TCreateStructure::AddGenMapNodes(const std::string& dcname) {
    std::string name;
    try {
        TXDS& d = OpenDCRows(*DXDS, G().SQLLower, "v_genmap", FName, dcname);
        for (d.first(); !d.eof(); d.next()) {
            name = Col(d, "name");
            TXMLNode gm = enode.AddChild(name);
            AddTemplateProps("genmap", gm);
            gm.SetAttribute("cat", "genmap");
            SetCode(gm, "a1", name);
            SetCode(gm, "a2", Col(d, "caption"));
            tarTRANSID = Col(d, "targettrasid");
            SetCode(gm, "a3", tarTRANSID);
            SetCode(gm, "a4", Col(d, "basedondc"));
            SetCode(gm, "a5", Col(d, "controlfieldname"));
            SetCode(gm, "a6", Flag(Col(d, "active")));
            SetCode(gm, "a7", Col(d, "schemaoftarget"));
            SetCode(gm, "a59", Trim(Col(d, "purpose")));
            SetCode(gm, "a17", Flag(Col(d, "onapprove")));
            SetCode(gm, "a18", Flag(Col(d, "onreject")));
            RowCtrlFlds.Clear();
            const std::string rows = Col(d, "rowcontrol");
            if (!Trim(rows).empty()) {
                for (int n = 1;; ++n) {
                    const std::string entry = G().GetNthString(rows, n, '$');
                    if (entry.empty()) break;
                    const std::string row = Trim(G().GetNthString(entry, 1, ','));
                    const std::string field = Trim(G().GetNthString(entry, 2, ','));
                    if (!row.empty() && !field.empty()) RowCtrlFlds.Add(row + "=" + field);
                }
            }
            AddGenMapMapping(gm, Col(d, "mapping"));
            if (TXMLNode post = gm.FindNode("a9")) post.SetText(Col(d, "onpost"));
        }
    } catch (const std::exception& e) {
        if (!KeepError(e).empty()) throw Exception("GenMap(" + name + ") - " + errstr);
    }
}

void TCreateStructure::AddGenMapMapping(TXMLNode gnode, const std::string& mapping) {
    LoadGenMapSourceList(gensrclist);
    LoadGenMapTargetList(gentarlist, tarTRANSID);
    TXMLNode map = gnode.GetOrAddChild("a8");
    const TXMLNode based = gnode.FindNode("a4");
    const std::string basedOn = based ? based.InnerText() : std::string();
    for (int n = 1;; ++n) {
        const std::string entry = G().GetNthString(mapping, n, '$');
        if (entry.empty()) break;
        auto part = [this, &entry](int i) { return G().GetNthString(entry, i, ','); };
        const std::string kind = LowerCase(part(1)), value = part(2), source = part(3), grid = part(4),
                          target = part(5), row = part(6);
        TXMLNode m = map.AddChild(target);
        m.SetAttribute("trow", row);
        const std::string sourceType = LetterOf(gensrclist, tFldTypes, source);
        const std::string targetKey = LetterOf(gentarlist, sourcekeys, target);
        const std::string targetGrid = LowerCase(LetterOf(gentarlist, mAsGrid, target));
        std::string control, order;
        if (targetGrid == "t") {
            for (int i = 0; i < RowCtrlFlds.Count(); ++i) {
                if (RowCtrlFlds.Names(i) == row) {
                    control = RowCtrlFlds.ValueFromIndex(i);
                    order = std::to_string(i + 1);
                    break;
                }
            }
        }
        auto gridRow = [this](const std::string& name) {
            return LetterOf(gensrclist, tasgrid, name) == "t" ? "0" : "1";
        };
        if (kind == "value")
            m.SetAttribute("srow", LowerCase(grid) == "t" ? "0" : "1");
        else if (kind == "field" && basedOn.empty())
            m.SetAttribute("srow", row != "0" ? "1" : gridRow(value));
        else if (kind == "field")
            m.SetAttribute("srow", gridRow(source));
        else if (kind == "id" || basedOn.empty())
            m.SetAttribute("srow", "1");
        m.SetAttribute("control", control);
        m.SetAttribute("group", "");
        m.SetAttribute("type", kind);
        m.SetAttribute("ord", order);
        m.SetAttribute("id", kind == "field" && targetKey == "T" && sourceType == "N" ? "True" : "False");
        m.SetText(kind == "field" ? source : value);
    }
}

void TCreateStructure::LoadGenMapSourceList(TStringList& list) {
    list.Clear();
    tasgrid.clear();
    tFldTypes.clear();
    std::string dcGrid;
    auto first = [](const TXMLNode& parent, const char* code) {
        const TXMLNode n = parent.FindNode(code);
        const std::string t = n ? n.InnerText() : std::string();
        // A blank letter keeps the letters in step with the list when the text is empty.
        return t.empty() ? std::string(" ") : t.substr(0, 1);
    };
    for (const TXMLNode& child : enode.ChildElements()) {
        if (!child.HasAttribute("cat")) continue;
        const std::string cat = child.Attribute("cat");
        if (cat == "dc") {
            const TXMLNode table = child.FindNode("a5");
            list.Add((table ? table.InnerText() : std::string()) + "id");
            tFldTypes += "N";
            dcGrid = LowerCase(first(child, "a6"));
            tasgrid += dcGrid;
        } else if (cat == "field" && LowerCase(child.NodeName()) != "qop_attach") {
            list.Add(child.NodeName());
            tFldTypes += first(child, "a3");
            tasgrid += dcGrid;
        }
    }
}

void TCreateStructure::LoadGenMapTargetList(TStringList& list, const std::string& target) {
    try {
        list.Clear();
        mAsGrid.clear();
        sourcekeys.clear();
        const std::unique_ptr<TXDS> dcs = NewXDS();
        SetStatement(*dcs, "select name,asgrid from vw_dc where " + G().SQLLower +
                               "(transid) = " + QuotedStr(LowerCase(target)));
        dcs->open();
        if (dcs->isempty()) throw Exception("Post to tstruct/form (" + target + ") is not available.");
        for (dcs->first(); !dcs->eof(); dcs->next()) {
            const std::string asgrid = Col(*dcs, "asgrid");
            const std::string grid = asgrid.empty() ? std::string(" ") : LowerCase(asgrid.substr(0, 1));
            const std::unique_ptr<TXDS> flds = NewXDS();
            SetStatement(*flds, "select name,sourcekey,savenormalized from vw_field_informations where " +
                                    G().SQLLower + "(transid) = " + QuotedStr(LowerCase(target)) + " and " +
                                    G().SQLLower + "(dcname) = " + QuotedStr(LowerCase(Col(*dcs, "name"))) +
                                    " order by sordno");
            flds->open();
            for (flds->first(); !flds->eof(); flds->next()) {
                list.Add(Col(*flds, "name"));
                sourcekeys += LowerCase(Col(*flds, "sourcekey")) == "true" ? "T" : "F";
                mAsGrid += grid;
            }
            flds->close();
        }
        dcs->close();
    } catch (const std::exception& e) {
        if (!KeepError(e).empty()) throw Exception(errstr);
    }
}
