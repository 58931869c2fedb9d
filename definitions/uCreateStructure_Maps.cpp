// Fill grids of a DC, MD maps of the form and gen maps of a DC from the designer views; a gen map's
// mapping text becomes one element per target field, lettered from the source DCs and fields in the
// document and the target form's DCs and fields.
#include "definitions/uCreateStructure.h"

#include <exception>
#include <memory>

#include "definitions/uCreateStructure_Nodes.h"
#include "models/FormCodes.h"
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
    // The dataset is shared between builders and may still stand on an earlier query, so it is
    // closed before the statement changes. The same reference comes back, so callers walk the
    // dataset they passed in.
    d.close();
    SetStatement(d, "select * from " + view + " where " + lower + "(stransid)= :ntransid and " + lower +
                        "(dcname)=:dcnme");
    // Parameters are bound by position: 0 is :ntransid and 1 is :dcnme. Both values are lowered
    // because the statement lowers the columns, so the match ignores case.
    d.AssignParam(0, LowerCase(form), "c");
    d.AssignParam(1, LowerCase(dc), "c");
    d.open();
    return d;
}

// The letter at the list entry of `name` (first match, case ignored); empty when there is none.
std::string LetterOf(const TStringList& list, const std::string& letters, const std::string& name) {
    // The letter strings run parallel to the name lists, one letter per entry. With a list of a,
    // b, c and letters "TFT", the name "b" has index 1 and gives "F". The size test covers a list
    // that is longer than its letters.
    const int i = list.IndexOf(name);
    return i >= 0 && static_cast<size_t>(i) < letters.size() ? std::string(1, letters[static_cast<size_t>(i)])
                                                             : std::string();
}

}  // namespace

// ---- fill grids

void TCreateStructure::AddFillGridNodes(const std::string& dcname) {
    // Declared outside the try so that the handler can name the fill grid being built. It is still
    // empty when the query itself fails.
    std::string name;
    try {
        TXDS& d = OpenDCRows(*DXDS, G().SQLLower, "v_fillgrid", FName, dcname);
        for (d.first(); !d.eof(); d.next()) {
            name = Col(d, "name");
            TXMLNode fg = enode.AddChild(name);
            // Goes before the SetCode calls. SetCode reuses an element that is already there and
            // creates a missing one, so the row's values replace a text set earlier and not the
            // other way round.
            AddTemplateProps("fillgrid", fg);
            fg.SetAttribute("cat", "fillgrid");
            SetCode(fg, formcode::kFillGridName, name);
            SetCode(fg, formcode::kFillGridCaption, Col(d, "caption"));
            SetCode(fg, formcode::kFillGridSQL, Col(d, "sql_editor_sql"));
            SetCode(fg, formcode::kFillGridTargetDC, Col(d, "targetdc"));
            SetCode(fg, formcode::kFillGridSourceDC, Col(d, "sourcedc"));
            // Flag turns "true" in any case into "True"; every other text, an empty one included,
            // becomes "False". The flag columns below follow the same rule.
            SetCode(fg, formcode::kFillGridMultiSelect, Flag(Col(d, "multiselect")));
            SetCode(fg, formcode::kFillGridAutoShow, Flag(Col(d, "autoshow")));
            SetCode(fg, formcode::kFillGridValidate, Flag(Col(d, "vvalidate")));
            SetCode(fg, formcode::kFillGridExecuteOnSave, Flag(Col(d, "executeonsave")));
            SetCode(fg, formcode::kFillGridFirmBind, Flag(Col(d, "firmbind")));
            SetCode(fg, formcode::kFillGridSelectOn, Col(d, "selecton"));
            SetCode(fg, formcode::kFillGridPurpose, Trim(Col(d, "purpose")));
            SetCode(fg, formcode::kFillGridFooterString, Col(d, "footerstring"));
            SetCode(fg, formcode::kFillGridValidateExpression, Col(d, "validateexpression"));
            SetCode(fg, formcode::kFillGridAddRows, Col(d, "addrows"));
            SetCode(fg, formcode::kFillGridColumnProperty, LowerCase(Col(d, "columnproperty")));
            SetCode(fg, formcode::kFillGridAutoSelectAllRows, Flag(Col(d, "autoselectallrows")));
            // The mapping is read from the row on which d stands, so this call has to come before
            // the loop moves on.
            AddFillGridMap(d, fg.GetOrAddChild(formcode::kFillGridMapDetails));
        }
    } catch (const std::exception& e) {
        // An empty answer from KeepError ends the method without an exception. Otherwise the
        // caller gets errstr with the fill grid's name in front.
        if (!KeepError(e).empty()) throw Exception("FillGrid(" + name + ") - " + errstr);
    }
}

// Turns the mapping text of the current row into one child per target field. Entries are parted by
// '$' and their parts by ',' in the order source, caption, target. So
// "qty,Quantity,oqty$rate,Rate,orate" gives an element oqty with cap "Quantity" and text "qty",
// then an element orate with cap "Rate" and text "rate".
void TCreateStructure::AddFillGridMap(TXDS& d, TXMLNode map) {
    map.SetAttribute("gfld", Col(d, "groupfield"));
    const std::string details = Col(d, "mappingdetails");
    for (int n = 1;; ++n) {
        const std::string entry = G().GetNthString(details, n, '$');
        // Nothing counts the entries beforehand; the first empty one ends the walk.
        if (entry.empty()) break;
        const std::string target = G().GetNthString(entry, 3, ',');
        // The target names the new element, so an entry without one is passed over while the walk
        // goes on to the next entry.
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
        // MD maps belong to the whole form, so this query filters by the form alone, without the
        // DC condition that fill grids and gen maps use.
        SetStatement(*DXDS, "select * from vw_mdmap where " + G().SQLLower + "(stransid)=:stransid");
        DXDS->AssignParam(0, LowerCase(FName), "c");
        DXDS->open();
        TXDS& d = *DXDS;
        for (d.first(); !d.eof(); d.next()) {
            name = Col(d, "name");
            TXMLNode md = enode.AddChild(name);
            AddTemplateProps("mdmap", md);
            md.SetAttribute("cat", "mdmap");
            SetCode(md, formcode::kMdMapName, name);
            SetCode(md, formcode::kMdMapCaption, Col(d, "caption"));
            // Kept in a variable because it decides two things: the flag written here and, at the
            // end of the row, whether the map text is written.
            const bool extended = LowerCase(Col(d, "extended")) == "true";
            SetCode(md, formcode::kMdMapExtended, extended ? "True" : "False");
            // A master form given as "caption (transid)" gives the transid; a bare transid stays whole.
            const std::string master = Col(d, "mastertransaction");
            const int open = Pos('(', master);
            // Pos counts from 1 and gives 0 when there is no bracket. For "Sales Order (sord)" the
            // length is 18 and open is 13, so Copy takes 18 - 13 - 1 = 4 characters from position
            // 14, which is "sord" without the closing bracket.
            SetCode(md, formcode::kMdMapMasterTransaction,
                    open == 0 ? master : Copy(master, open + 1, static_cast<int>(master.size()) - open - 1));
            // These columns are copied as they stand, without Flag or Trim. The first pair is
            // spelled out as std::pair so that the element type of the list can be deduced; the
            // bare braces after it convert to that type.
            for (const auto& [code, column] : {std::pair{formcode::kMdMapMasterField, "masterfield"},
                                               {formcode::kMdMapDetailField, "detailfield"},
                                               {formcode::kMdMapMasterSearchField, "mastersearchfield"},
                                               {formcode::kMdMapDetailSearchField, "detailsearchfield"},
                                               {formcode::kMdMapMasterTable, "mastertable"},
                                               {formcode::kMdMapUpdateType, "updatetype"},
                                               {formcode::kMdMapControlField, "controlfield"}})
                SetCode(md, code, Col(d, column));
            SetCode(md, formcode::kMdMapAppend, Flag(Col(d, "append")));
            SetCode(md, formcode::kMdMapInitOnDel, Flag(Col(d, "initondel")));
            SetCode(md, formcode::kMdMapOnApprove, Flag(Col(d, "onapprove")));
            SetCode(md, formcode::kMdMapOnReject, Flag(Col(d, "onreject")));
            SetCode(md, formcode::kMdMapPurpose, Trim(Col(d, "purpose")));
            // A map that is not extended leaves the map text element as it is; this code neither
            // creates nor clears it.
            if (extended) SetCode(md, formcode::kMdMapMapText, Col(d, "maptext"));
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
            SetCode(gm, formcode::kGenMapName, name);
            SetCode(gm, formcode::kGenMapCaption, Col(d, "caption"));
            // Kept in a member because AddGenMapMapping loads the target form's fields by it, so
            // it must be set for each row before the mapping is built.
            tarTRANSID = Col(d, "targettrasid");
            SetCode(gm, formcode::kGenMapTargetTStruct, tarTRANSID);
            // AddGenMapMapping reads this text back from the node to choose the source row, so it
            // too must be written before the mapping.
            SetCode(gm, formcode::kGenMapBasedOnDC, Col(d, "basedondc"));
            SetCode(gm, formcode::kGenMapControlFieldName, Col(d, "controlfieldname"));
            SetCode(gm, formcode::kGenMapActive, Flag(Col(d, "active")));
            SetCode(gm, formcode::kGenMapSchemaOfTarget, Col(d, "schemaoftarget"));
            SetCode(gm, formcode::kGenMapPurpose, Trim(Col(d, "purpose")));
            SetCode(gm, formcode::kGenMapOnApprove, Flag(Col(d, "onapprove")));
            SetCode(gm, formcode::kGenMapOnReject, Flag(Col(d, "onreject")));
            // The list is a member and outlives the row; without clearing it, the row controls of
            // the previous gen map would apply to this one.
            RowCtrlFlds.Clear();
            // Row controls are "row,field" entries parted by '$'. "1,f1$2,f2" is stored as "1=f1"
            // and "2=f2", so that AddGenMapMapping can look up a field by its row.
            const std::string rows = Col(d, "rowcontrol");
            if (!Trim(rows).empty()) {
                for (int n = 1;; ++n) {
                    const std::string entry = G().GetNthString(rows, n, '$');
                    if (entry.empty()) break;
                    const std::string row = Trim(G().GetNthString(entry, 1, ','));
                    const std::string field = Trim(G().GetNthString(entry, 2, ','));
                    // A pair that lacks either part is dropped and takes no position, so the order
                    // numbers given out later count the kept pairs alone.
                    if (!row.empty() && !field.empty()) RowCtrlFlds.Add(row + "=" + field);
                }
            }
            // Needs tarTRANSID, RowCtrlFlds and the based-on DC of this row. It opens its queries
            // on datasets of its own, so the walk over d keeps its place.
            AddGenMapMapping(gm, Col(d, "mapping"));
            // Unlike SetCode, this fills the element only when it already exists and creates none.
            if (TXMLNode post = gm.FindNode(formcode::kGenMapOnPost)) post.SetText(Col(d, "onpost"));
        }
    } catch (const std::exception& e) {
        if (!KeepError(e).empty()) throw Exception("GenMap(" + name + ") - " + errstr);
    }
}

// Writes one element per '$' entry, named after the target field. Both lists are loaded anew for
// each gen map, since the target form may differ from row to row. Sources are looked up among the
// DCs and fields that enode holds at this moment, so those must have been added before.
void TCreateStructure::AddGenMapMapping(TXMLNode gnode, const std::string& mapping) {
    LoadGenMapSourceList(gensrclist);
    LoadGenMapTargetList(gentarlist, tarTRANSID);
    TXMLNode map = gnode.GetOrAddChild(formcode::kGenMapMap);
    const TXMLNode based = gnode.FindNode(formcode::kGenMapBasedOnDC);
    const std::string basedOn = based ? based.InnerText() : std::string();
    for (int n = 1;; ++n) {
        const std::string entry = G().GetNthString(mapping, n, '$');
        if (entry.empty()) break;
        auto part = [this, &entry](int position) { return G().GetNthString(entry, position, ','); };
        // An entry has six parts: kind, value, source, grid, target and row. "Field,,qty,f,oqty,1"
        // gives an element oqty with type "field", trow "1" and the text "qty". The kind is
        // lowered here because the comparisons below expect small letters.
        const std::string kind = LowerCase(part(1)), value = part(2), source = part(3), grid = part(4),
                          target = part(5), row = part(6);
        TXMLNode m = map.AddChild(target);
        m.SetAttribute("trow", row);
        // A name missing from its list gives an empty letter, which equals none of the letters
        // tested below; such an entry is still written.
        const std::string sourceType = LetterOf(gensrclist, tFldTypes, source);
        const std::string targetKey = LetterOf(gentarlist, sourcekeys, target);
        const std::string targetGrid = LowerCase(LetterOf(gentarlist, mAsGrid, target));
        std::string control, order;
        // Row control applies to targets in a grid DC alone. With "1=f1" and "2=f2" in
        // RowCtrlFlds, row "2" gets control "f2" and ord "2", as the order is the position counted
        // from 1. Without a match both stay empty.
        if (targetGrid == "t") {
            for (int i = 0; i < RowCtrlFlds.Count(); ++i) {
                if (RowCtrlFlds.Names(i) == row) {
                    control = RowCtrlFlds.ValueFromIndex(i);
                    order = std::to_string(i + 1);
                    break;
                }
            }
        }
        // A source in a grid DC gives "0"; one outside a grid, or one not found, gives "1". The
        // letters in tasgrid were lowered when loaded.
        auto gridRow = [this](const std::string& name) {
            return LetterOf(gensrclist, tasgrid, name) == "t" ? "0" : "1";
        };
        // The first matching case sets srow. A value goes by its own grid part, so "T" gives "0".
        // A field without a based-on DC gives "1" unless its target row is "0"; with a based-on DC
        // its source decides. An id, or another kind without a based-on DC, gives "1". Another
        // kind with a based-on DC gets no srow attribute.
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
        // "True" needs all three: a field mapping, a target marked as source key ("T") and a
        // source of type "N". A DC's record id is listed with the letter "N", so mapping it to a
        // source key target gives "True".
        m.SetAttribute("id", kind == "field" && targetKey == "T" && sourceType == "N" ? "True" : "False");
        m.SetText(kind == "field" ? source : value);
    }
}

// Fills the list together with two parallel strings, tFldTypes and tasgrid. A DC with table "ord1"
// and asgrid "F", followed by a field qty of type "Numeric", gives the entries "ord1id" and "qty",
// the types "NN" and the grid letters "ff". Whoever adds an entry must add one letter to each
// string.
void TCreateStructure::LoadGenMapSourceList(TStringList& list) {
    list.Clear();
    tasgrid.clear();
    tFldTypes.clear();
    // Holds the grid letter of the latest DC met. Fields take it over, so in enode a DC has to
    // stand before its own fields.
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
            const TXMLNode table = child.FindNode(formcode::kDcTableName);
            // The DC's record id can be a mapping source as well; it is listed under the table
            // name with "id" appended and typed "N".
            list.Add((table ? table.InnerText() : std::string()) + "id");
            tFldTypes += "N";
            dcGrid = LowerCase(first(child, formcode::kDcAsGrid));
            tasgrid += dcGrid;
        } else if (cat == "field" && LowerCase(child.NodeName()) != "qop_attach") {
            list.Add(child.NodeName());
            tFldTypes += first(child, formcode::kFieldDataType);
            tasgrid += dcGrid;
        }
    }
}

// Loads the target form's fields DC by DC, with the source key letter of each field and the grid
// letter of its DC. The list, sourcekeys and mAsGrid are cleared and extended together, because
// LetterOf finds a letter by the position of the name.
void TCreateStructure::LoadGenMapTargetList(TStringList& list, const std::string& target) {
    try {
        list.Clear();
        mAsGrid.clear();
        sourcekeys.clear();
        // A dataset of its own, because the caller is still walking the gen map rows on DXDS.
        const std::unique_ptr<TXDS> dcs = NewXDS();
        SetStatement(*dcs, "select name,asgrid from vw_dc where " + G().SQLLower +
                               "(transid) = " + QuotedStr(LowerCase(target)));
        dcs->open();
        // A target form without DCs cannot be mapped to; the exception goes through the handler
        // below like a failed query.
        if (dcs->isempty()) throw Exception("Post to tstruct/form (" + target + ") is not available.");
        for (dcs->first(); !dcs->eof(); dcs->next()) {
            const std::string asgrid = Col(*dcs, "asgrid");
            // An empty grid flag becomes a blank, so each field still adds exactly one letter.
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
        // No gen map name is added here, since the handler in AddGenMapNodes puts it in front.
        if (!KeepError(e).empty()) throw Exception(errstr);
    }
}
