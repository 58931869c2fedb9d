// Fill grids of the form service: the gate through which every result builder fills a grid DC from its
// fill grid, the XML of a fill grid's rows for the pick-list window, and the stored window size and column
// widths of a fill grid.
#include <map>
#include <memory>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/ClientDataSet.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "services/uKMVTStructObj.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

using namespace platform;

namespace {

bool IsNumericField(const TFld* f) {
    return f && !f->DataType.empty() && f->DataType[0] == 'n';
}

}  // namespace

bool TKMVTStructObj::TargetGridEmpty(int32_t FrameNo) const {
    const int rows = dbCall->StoreData->RowCount(FrameNo);
    return rows == 0 || (rows == 1 && dbCall->Validate->GetRowValidity(FrameNo, 1) != 1);
}

bool TKMVTStructObj::FillGridParamsReady(const TFg& fg) {
    TStructDef& def = *dbCall->Struct;
    TGeneralFunctions& g = *dbm->gf;
    for (int i = 1;; ++i) {
        const std::string item = g.GetNthString(fg.ParamNames, i, ',');
        if (item.empty()) return true;
        if (def.oldfields.IndexOf(item) >= 0) continue;
        if (const pFld f = def.GetField(item)) {
            if (dbCall->Validate->EmptyCheck(f, 1)) return false;
        } else if (dbCall->Parser->GetVarValue(item).empty()) {
            return false;
        }
    }
}

TFg* TKMVTStructObj::ExecuteFillGrid(int32_t DCNumber, int32_t mode, const std::string& fgname) {
    Trace("Executing fill Grid " + IntToStr(DCNumber));
    if (!dbCall) return nullptr;
    TStructDef& def = *dbCall->Struct;
    TFg* fg = nullptr;
    for (const auto& g : def.fgs)
        if (g->TargetFrame == DCNumber && (mode != 1 || g->fname == fgname)) {
            fg = g.get();
            break;
        }
    if (!fg) return nullptr;

    if (mode == 0) {
        const bool visible =
            VisibleDCs.empty() || VisibleDCs.find("'dc" + IntToStr(DCNumber) + "'") != std::string::npos;
        if (!visible || !fg->AutoShow) return nullptr;
    } else if (mode == 3) {
        if (!fg->AutoShow || !TargetGridEmpty(fg->TargetFrame)) return nullptr;
    }

    // A fill grid that copies rows of another DC has no parameters: it counts as ready.
    bool ready = true;
    if (fg->q) {
        ready = (def.quickload && mode >= 1 && mode <= 3) || FillGridParamsReady(*fg);
        if (!ready && mode != 1) return nullptr;
    }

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
    if (DCNumber >= 1 && DCNumber <= static_cast<int32_t>(def.frames.size()) &&
        dbCall->StoreData->GetRowCount(DCNumber) > 0)
        def.frames[static_cast<size_t>(DCNumber - 1)]->HasDataRows = true;
    return fg;
}

void TKMVTStructObj::FillGridDataToXML(TXDS& ds, TXMLNode resultNode, const TXMLNode& fgNode,
                                       const std::string& sizeText, const std::string& widthList) {
    if (ds.isempty()) return;
    Trace("CDS Record Count : " + IntToStr(ds.CDS ? ds.CDS->RecordCount() : 0));
    const std::vector<std::string> columns = ds.Fields();
    for (const std::string& c : columns)
        if (!IsValidXmlName(c)) throw Exception("Column " + c + " cannot be written as XML");

    const TXMLNode map = fgNode ? fgNode.FindNode("a7") : TXMLNode();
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
        h.SetAttribute("width", g.GetNthString(widthList, static_cast<int>(i) + 2, ','));
        h.SetText(col);
        const TXMLNode* entry = nullptr;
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

std::string TKMVTStructObj::GetFillGridSize(const std::string& transid, const std::string& fgname) {
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    q->setbuffered(true);
    SetStatement(*q, "Select FormSize,Colsize from fillgriddef where transid=:t and fg_name=:fgname");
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
