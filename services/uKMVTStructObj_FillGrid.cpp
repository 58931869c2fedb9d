// Fill grids of the form service: the gate through which every result builder fills a grid DC from its
// fill grid, the XML of a fill grid's rows for the pick-list window, and the stored window size and column
// widths of a fill grid.
#include "services/uKMVTStructObj.h"

#include <map>
#include <memory>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/FormCodes.h"
#include "models/uStructDef.h"
#include "platform/ClientDataSet.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "services/MaskSecrets.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

using namespace platform;

namespace {

// Accepts null, so the result of a field lookup can be passed straight in.
bool IsNumericField(const TFld* f) {
    return f && !f->DataType.empty() && f->DataType[0] == 'n';
}

}  // namespace

// A single row whose validity is not 1 also counts as empty, so a grid showing just a blank
// starting row can still be filled. Two or more rows count as filled whatever their validity.
bool TKMVTStructObj::TargetGridEmpty(int32_t FrameNo) const {
    const int rows = dbCall->StoreData->RowCount(FrameNo);
    return rows == 0 || (rows == 1 && dbCall->Validate->GetRowValidity(FrameNo, 1) != 1);
}

// Walks the comma list from item 1 to the first empty item, so a fill grid without parameters is
// ready at once. The first parameter without a value ends the check with false.
bool TKMVTStructObj::FillGridParamsReady(const TFg& fg) {
    TStructDef& def = *dbCall->Struct;
    TGeneralFunctions& g = *dbm->gf;
    for (int i = 1;; ++i) {
        const std::string item = g.GetNthString(fg.ParamNames, i, ',');
        if (item.empty()) return true;
        // Names listed in oldfields are accepted without looking at their value.
        if (def.oldfields.IndexOf(item) >= 0) continue;
        if (const pFld f = def.GetField(item)) {
            // A form field is checked in row 1; a name that is no field must have a non-empty
            // value in the parser.
            if (dbCall->Validate->EmptyCheck(f, 1)) return false;
        } else if (dbCall->Parser->GetVarValue(item).empty()) {
            return false;
        }
    }
}

// Passes a fill grid through four gates: it must exist, suit the mode, have its parameters, and
// have a target grid that may be written. Null means nothing was filled; otherwise the result is
// the fill grid used, still owned by the structure. Mode 1 asks for one by name, the other modes
// take the first that targets the DC.
TFg* TKMVTStructObj::ExecuteFillGrid(int32_t DCNumber, int32_t mode, const std::string& fgname) {
    Trace("Executing fill Grid " + IntToStr(DCNumber));
    if (!dbCall) return nullptr;
    TStructDef& def = *dbCall->Struct;
    TFg* fg = nullptr;
    if (mode == 1) {
        fg = FindFillGrid(DCNumber, fgname);
    } else {
        for (const auto& g : def.fgs)
            if (g->TargetFrame == DCNumber) {
                fg = g.get();
                break;
            }
    }
    if (!fg) return nullptr;

    if (mode == 0) {
        // An empty VisibleDCs counts as everything visible. The quotes are part of the search
        // text, so looking for 'dc1' does not hit 'dc12'.
        const bool visible =
            VisibleDCs.empty() || VisibleDCs.find("'dc" + IntToStr(DCNumber) + "'") != std::string::npos;
        if (!visible || !fg->AutoShow) return nullptr;
    } else if (mode == 3) {
        // Mode 3 fills only by AutoShow and only into an empty grid, so it does not disturb
        // existing rows.
        if (!fg->AutoShow || !TargetGridEmpty(fg->TargetFrame)) return nullptr;
    }

    // A fill grid that copies rows of another DC has no parameters: it counts as ready.
    bool ready = true;
    if (fg->q) {
        // With quickload, modes 1 to 3 skip the parameter check, while mode 0 still makes it. If
        // parameters are missing, only mode 1 goes on, and the switch below then decides whether
        // the grid may be touched.
        ready = (def.quickload && mode >= 1 && mode <= 3) || FillGridParamsReady(*fg);
        if (!ready && mode != 1) return nullptr;
    }

    // AddRows decides what happens to existing rows: 2 clears them, 3 keeps them, and any other
    // value depends on firmbind, the query and the grid's content. For example, a named fill with
    // missing parameters and no firmbind stops at a grid with two valid rows but goes on with an
    // empty one.
    switch (fg->AddRows) {
        case 2:
            dbCall->InitGrid(fg->TargetFrame);
            break;
        case 3:
            break;
        default:
            if (fg->firmbind && mode != 0) {
                dbCall->InitGrid(fg->TargetFrame);
            } else if (fg->q && ready) {
                dbCall->InitGrid(fg->TargetFrame);
            } else if (!TargetGridEmpty(fg->TargetFrame)) {
                // A copying fill grid without firmbind adds rows only to an empty grid, as a query fill
                // grid whose parameters are not ready does: rows the user entered are never dropped.
                return nullptr;
            }
            break;
    }

    dbCall->FillGrid(fg);
    // DCNumber counts from 1 and is checked before it becomes an index. The flag is only ever
    // raised here; a fill that yields no rows leaves it as it was.
    if (DCNumber >= 1 && DCNumber <= static_cast<int32_t>(def.frames.size()) &&
        dbCall->StoreData->GetRowCount(DCNumber) > 0)
        def.frames[static_cast<size_t>(DCNumber - 1)]->HasDataRows = true;
    return fg;
}

// Writes one headrow describing the columns, then one row element per record. An empty dataset
// writes nothing, not even the headrow. Column names are checked first because they become element
// names in both parts.
void TKMVTStructObj::FillGridDataToXML(TXDS& ds, TXMLNode resultNode, const TXMLNode& fgNode,
                                       const std::string& sizeText, const std::string& widthList) {
    if (ds.isempty()) return;
    Trace("CDS Record Count : " + IntToStr(ds.CDS ? ds.CDS->RecordCount() : 0));
    const std::vector<std::string> columns = ds.Fields();
    for (const std::string& c : columns)
        if (!IsValidXmlName(c)) throw Exception("Column " + c + " cannot be written as XML");

    // Without a map every column keeps its own name as heading and its values go out unformatted.
    const TXMLNode map = fgNode ? fgNode.FindNode(formcode::kFillGridMapDetails) : TXMLNode();
    std::vector<TXMLNode> entries;
    if (map)
        for (const TXMLNode& e : map.ChildElements()) entries.push_back(e);

    TXMLNode head = resultNode.AddChild("headrow");
    if (!sizeText.empty()) head.SetAttribute("tlhw", sizeText);
    TGeneralFunctions& g = *dbm->gf;
    // The form field each column fills, numeric ones only (their values are formatted), by column index.
    std::vector<std::string> numericField(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string& col = columns[i];
        TXMLNode h = head.AddChild(col);
        // The first item of the width list is not a column's: with "20,100,60" column 0 gets 100
        // and column 1 gets 60.
        h.SetAttribute("width", g.GetNthString(widthList, static_cast<int>(i) + 2, ','));
        h.SetText(col);
        const TXMLNode* entry = nullptr;
        // An entry is matched by element name first, lower case before upper case, and only then
        // by its text. The pointer refers into entries, so that vector must not change while it is
        // in use.
        for (const std::string& name : {LowerCase(col), UpperCase(col)}) {
            for (const TXMLNode& e : entries)
                if (e.NodeName() == name) {
                    entry = &e;
                    break;
                }
            if (entry) break;
        }
        if (!entry)
            for (const TXMLNode& e : entries)
                if (SameText(e.Text(), col)) {
                    entry = &e;
                    break;
                }
        if (!entry) continue;
        const std::string cap = entry->Attribute("cap");
        if (!cap.empty()) h.SetText(cap);
        // The form field's name is kept, not the column's, because FormatNumber looks the field up
        // by it. A name is stored only when dbCall exists, which lets the row loop use dbCall
        // without testing it again.
        if (dbCall && IsNumericField(dbCall->Struct->GetField(entry->NodeName())))
            numericField[i] = entry->NodeName();
    }

    for (ds.first(); !ds.eof(); ds.next()) {
        TXMLNode row = resultNode.AddChild("row");
        for (size_t i = 0; i < columns.size(); ++i) {
            const std::string value = ds.fieldbyname(columns[i]).AsString();
            row.AddChild(columns[i])
                .SetText(numericField[i].empty() ? value
                                                 : dbCall->Validate->FormatNumber(numericField[i], value));
        }
    }
}

// Returns both stored values joined by "~", for example "10,20~30,100,60", which GetFillGridValues
// splits again into window size and column widths. Without a stored row the result is empty, and
// so are both parts.
std::string TKMVTStructObj::GetFillGridSize(const std::string& transid, const std::string& fgname) {
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    q->setbuffered(true);
    SetStatement(*q, "Select FormSize,Colsize from fillgriddef where transid=:t and fg_name=:fgname");
    // Parameters are bound by position, so 0 is :t and 1 is :fgname; changing their order in the
    // statement means changing these lines too.
    q->AssignParam(0, transid, "c");
    q->AssignParam(1, fgname, "c");
    q->open();
    std::string result;
    if (!q->isempty()) {
        q->first();
        result = q->fieldbyname("Formsize").AsString() + "~" + q->fieldbyname("Colsize").AsString();
    }
    q->close();
    return result;
}

// ---------------------------------------------------------------------------------------------------
// The fill-grid operations

TFg* TKMVTStructObj::FindFillGrid(int32_t FrameNo, const std::string& fgname) const {
    // Both the target frame and the name must match, the name with its case. Needs dbCall to be
    // set.
    for (const auto& g : dbCall->Struct->fgs)
        if (g->TargetFrame == FrameNo && g->fname == fgname) return g.get();
    return nullptr;
}

// Prepares a fill-grid request: creates the call for the form, loads the client's values, then
// checks access. Callers run it before they open any source, so a refused user gets the exception
// before data is read. The transid comes from the parsed XMLDoc; xml serves only the masked trace.
// dbCall is borrowed from KMVDataObj and must not outlive it.
void TKMVTStructObj::BindForFillGrid(const std::string& xml, const std::string& sxml, bool withActions) {
    Trace("Received XML " + MaskSecrets(xml));
    const std::string transid = XMLDoc.DocumentElement().Attribute("transid");
    KMVDataObj->CreateAndSetDbCall(transid, sxml, nullptr);
    dbCall = KMVDataObj->DbCall.get();
    if (withActions) KMVDataObj->CreateActionObj(transid, "tstructs");
    KMVDataObj->SubmitClientValuesToSD();
    // A user barred from the form reads none of its fill-grid sources.
    if (KMVDataObj->CheckForAccess(transid) == "n")
        throw Exception("User does not have access to this structure...");
}

// Only reads the fill grid's rows for picking; the target grid is not filled. An unknown fill
// grid, or one without a query, gives an answer whose response element is empty.
std::string TKMVTStructObj::GetFillGridValues(const std::string& xml, const std::string& sxml) {
    return RunFrame(Operation(TKMVTStructOp::GetFillGridValues), xml, [&]() -> std::string {
        BindForFillGrid(xml, sxml, false);
        const TXMLNode request = XMLDoc.DocumentElement();
        const int32_t frameno = StrToInt(request.Attribute("frameno"));
        const std::string fgname = request.Attribute("fgname");
        Trace("FG Name : " + fgname);
        if (fgname.empty()) throw Exception("FG Name not found...");
        const std::string transid = request.Attribute("transid");
        TXMLDocument answer = TXMLDocument::FromXML("<root></root>");
        TXMLNode response = answer.DocumentElement().AddChild("response");
        TFg* fg = FindFillGrid(frameno, fgname);
        const TXMLNode definitionRoot = dbCall->Struct->XML().DocumentElement();
        const TXMLNode fgNode = definitionRoot ? definitionRoot.FindNode(fgname) : TXMLNode();
        if (fg && fg->q) {
            Trace("Getting formsize and Colsize");
            const std::string sizes = GetFillGridSize(transid, fg->name);
            TGeneralFunctions& g = *dbm->gf;
            const std::string widths = g.GetNthString(sizes, 2, '~');
            TXDS& q = *fg->q;
            // The query belongs to the structure and may still be open from earlier use, so it is
            // closed first, and closed again once its rows are written.
            q.close();
            dbCall->Validate->DynamicSQL = q.CDS ? q.CDS->CommandText() : q.SqlText();
            std::string formSize;
            if (fg->MultiSelect) {
                Trace("Getting formsize");
                formSize = g.GetNthString(sizes, 1, '~');
                // A multi-select window without a stored size gets four zeros, so its headrow
                // carries a size whenever there are rows. For single selection formSize stays
                // empty and the attribute is left out.
                if (formSize.empty()) formSize = "0,0,0,0";
                Trace("Formsize : " + formSize);
            }
            dbCall->Validate->QueryOpen(q, 1);
            // Multi-select is announced even when the query has no rows; single selection only
            // when there is something to pick.
            if (fg->MultiSelect)
                response.SetAttribute("multiselet", "true");
            else if (!q.isempty())
                response.SetAttribute("multiselet", "false");
            FillGridDataToXML(q, response, fgNode, formSize, widths);
            q.close();
        }
        return Trim(answer.DocumentElement().Xml());
    });
}

// Sends the pop grids that hang on the given DC: the pop DC itself first, then its rows for each
// parent row from 1 to parentRows. Pop grids whose frame has no HasDataRows flag are skipped. A
// pop frame number outside the structure raises, because at() checks the index.
void TKMVTStructObj::PopGridsToJSON(int32_t dc, int32_t parentRows) {
    TStructDef& def = *dbCall->Struct;
    for (const auto& pg : def.popgrids) {
        if (pg->ParentFrameNo != dc) continue;
        const int rows = dbCall->StoreData->RowCount(pg->FrameNo);
        if (!def.frames.at(static_cast<size_t>(pg->FrameNo - 1))->HasDataRows) continue;
        KMVDataObj->PopDCToJSON(pg->FrameNo, rows);
        for (int r = 1; r <= parentRows; ++r) KMVDataObj->PopGridToJSON(pg.get(), r, true);
    }
}

// Chooses between running the fill grid's own source and taking the rows the client picked in
// GridList. Returns 0 after the first, even if ExecuteFillGrid declined to fill, 1 after the
// second, and -1 when rows were picked for a fill grid that was not found.
int TKMVTStructObj::FillFromRequest(TFg* fg, int32_t frameno, const std::string& fgname) {
    xnode = XMLDoc.DocumentElement().FindNode("GridList");
    if (!xnode || xnode.ChildElements().empty()) {
        KMVDataObj->jsonstr.clear();
        ExecuteFillGrid(frameno, 1, fgname);
        return 0;
    }
    if (!fg) return -1;
    Trace("fillgrid assigned");
    // Must come before the picked rows are written, as it may clear the target grid.
    PrepareMultiSelectTarget(*fg);
    dbCall->DoMultiSelectFillGrid(fg, xnode);
    Trace("Multiselect Row values submitted and depedents refreshed");
    return 1;
}

// Applies the AddRows rules to picked rows: 2, or firmbind with any value but 3, clears the grid,
// and 3 leaves it alone. Otherwise a grid of exactly one row is cleared, while one of four rows
// keeps them.
void TKMVTStructObj::PrepareMultiSelectTarget(TFg& fg) {
    if (fg.AddRows == 2 || (fg.AddRows != 3 && fg.firmbind)) {
        dbCall->InitGrid(fg.TargetFrame);
    } else if (fg.AddRows != 3) {
        const int rows = dbCall->StoreData->GetRowCount(fg.TargetFrame);
        Trace("Row count : " + IntToStr(rows));
        if (rows == 1) dbCall->InitGrid(fg.TargetFrame);
    }
}

// A request for which QuickDescriptor finds a descriptor takes the quick route and never enters
// the frame below. Otherwise the grid is filled first and then written out as JSON with its
// dependent fields and pop grids.
std::string TKMVTStructObj::DoFillGridValues(const std::string& xml, const std::string& sxml) {
    if (const std::string wsflds = QuickDescriptor(sxml); !wsflds.empty())
        return QuickDoFillGridValues(xml, sxml, wsflds);
    return RunFrame(Operation(TKMVTStructOp::DoFillGridValues), xml, [&]() -> std::string {
        KMVDataObj->ChangeDCCap = true;
        BindForFillGrid(xml, sxml, true);
        const TXMLNode request = XMLDoc.DocumentElement();
        const std::string fgname = request.Attribute("fgname");
        const std::string frameText = request.Attribute("frameno");
        // A missing frameno becomes 0, which the range check below rejects unless the -1 result
        // has already ended the call with an empty answer.
        const int32_t frameno = frameText.empty() ? 0 : StrToInt(frameText);
        Trace("Fillgrid Name : " + fgname);
        if (FillFromRequest(FindFillGrid(frameno, fgname), frameno, fgname) < 0) return std::string();
        TStoreData& sd = *dbCall->StoreData;
        TStructDef& def = *dbCall->Struct;
        if (frameno < 1 || frameno > static_cast<int32_t>(def.frames.size()))
            throw Exception("List index out of bounds (" + IntToStr(frameno - 1) + ")");
        const int rows = sd.RowCount(frameno);
        // Needed for picked rows, which do not pass through ExecuteFillGrid and so have not had
        // the flag set there.
        if (rows > 0) def.frames[static_cast<size_t>(frameno - 1)]->HasDataRows = true;
        // The JSON is built up piece by piece in KMVDataObj: the grid, its dependents, the pop
        // grids, then the closing call. GetJSON comes last so that it returns the finished text.
        KMVDataObj->GridToJSON(frameno, true, false, -1);
        KMVDataObj->GridDependentsToJSON(dbCall->GridDependentFields);
        PopGridsToJSON(frameno, rows);
        KMVDataObj->EndDataJSON();
        return KMVDataObj->GetJSON();
    });
}
