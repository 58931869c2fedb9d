// The fill task: the node reader, the fill from an SQL result, the fill from a frame, and the row and
// change rules they share.
#include "transactions/uFillStruct.h"

#include <unordered_set>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "platform/ClientDataSet.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"
#include "transactions/uValidate_Internal.h"

using namespace platform;

namespace {

std::string TypeLetter(const TFld& f) {
    return LeftStr(f.DataType, 1);
}

// The trimmed text of a child element, and whether it is there.
bool ChildText(const TXMLNode& node, const std::string& name, std::string& text) {
    const TXMLNode c = node ? node.FindNode(name) : TXMLNode();
    if (!c) return false;
    text = Trim(c.Text());
    return true;
}

}  // namespace

TFillStruct::TFillStruct() = default;

TFillStruct::~TFillStruct() {
    if (FillQry) FillQry->close();
}

TStructDef& TFillStruct::Def() const {
    return *StoreData->structdef;
}

bool TFillStruct::IsService() const {
    return qop && qop->dbm->gf->IsService;
}

void TFillStruct::Trace(const std::string& s) const {
    if (!qop) return;
    TGeneralFunctions& g = *qop->dbm->gf;
    if (g.DoDebug && g.DoDebug->Msg) g.DoDebug->Msg(s);
}

void TFillStruct::LogError(const std::string& routine, const std::string& message) const {
    if (!qop) return;
    TGeneralFunctions& g = *qop->dbm->gf;
    if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + "\\uFillStruct\\" + routine + " - " + message);
}

void TFillStruct::AddDc(int FrameNo) {
    const std::string dc = "dc" + IntToStr(FrameNo);
    if (DcList.IndexOf(dc) < 0) DcList.Add(dc);
}

// ---- the run ---------------------------------------------------------------------------------------

void TFillStruct::Fill() {
    if (!ActionNode) return;
    Trace("Filling data using fill task");
    curFrmNo = -1;
    FillQry = qop->dbm->GetXDS(nullptr);
    ScopeExit release([this] {
        if (FillQry) FillQry->close();
        FillQry.reset();
    });
    for (const TXMLNode& node : ActionNode.ChildElements()) {
        int sourceFrame = 0;
        if (!ReadNode(node, sourceFrame)) continue;
        if (FillFrom == "sql")
            FillFieldsFromResultSet();
        else
            FillFieldsFromDc(sourceFrame);
    }
}

bool TFillStruct::ReadNode(const TXMLNode& node, int& sourceFrame) {
    SQL.Clear();
    FillQry->close();
    if (node.HasAttribute("validate")) bValidate = SameText(node.Attribute("validate"), "t");
    FillOn = LowerCase(Trim(node.Attribute("fillon")));
    if ((FillOn == "new" && !NewTrans) || (FillOn == "modify" && NewTrans)) return false;

    if (const TXMLNode sqlNode = node.FindNode("sql")) {
        for (const TXMLNode& line : sqlNode.ChildNodes()) SQL.Add(line.NodeValue());
        const std::string text = SQL.Text();
        if (text.empty()) return false;
        FillQry->setbuffered(true);
        validate::SetCommandText(*FillQry, text);
        if (text.find('{') != std::string::npos || text.find("(:") != std::string::npos)
            validate->DynamicSQL = text;
        const int active = Def().ActiveRow;
        validate->QueryOpen(*FillQry, active > 0 ? active : 1);
        FillFrom = "sql";
    } else {
        std::string frameText;
        if (!ChildText(node, "sourceframe", frameText))
            throw Exception("Either sql or sourceframe node is needed.");
        if (frameText.empty()) return false;
        sourceFrame = StrToInt(Copy(frameText, 3, 2));
        std::string mapText;
        if (!ChildText(node, "map", mapText)) throw Exception("Map node is needed.");
        if (mapText.empty()) throw Exception("Invalid mapping details.");
        LoadMap(mapText);
        FillFrom = "dc";
    }

    if (!ChildText(node, "key", KeyFld)) {
        if (FillFrom == "dc") throw Exception("key node is required for filling from sourceframe.");
        KeyFld.clear();
    }
    if (!ChildText(node, "new", OnNew))
        OnNew = "add";
    else
        OnNew = LowerCase(OnNew);

    OnDelete = "ignore";
    DelCond.clear();
    if (const TXMLNode del = node.FindNode("del")) {
        if (ChildText(del, "action", OnDelete))
            OnDelete = LowerCase(OnDelete);
        else
            OnDelete = "ignore";
        if (!ChildText(del, "cond", DelCond)) DelCond.clear();
    }

    OnApplyChange = ",*,";
    OnIgnoreChange.clear();
    if (const TXMLNode change = node.FindNode("change")) {
        std::string apply, ignore;
        const bool hasApply = ChildText(change, "apply", apply);
        const bool hasIgnore = ChildText(change, "ignore", ignore);
        if (hasApply)
            OnApplyChange = "," + apply + ",";
        else if (hasIgnore)
            OnApplyChange.clear();
        if (hasIgnore) OnIgnoreChange = "," + ignore + ",";
    }
    return true;
}

// ---- fill from an SQL result -----------------------------------------------------------------------

void TFillStruct::FillFieldsFromResultSet() {
    try {
        FillFromResult();
    } catch (const std::exception& e) {
        LogError("FillFieldsFromResultSet", e.what());
        throw;
    }
}

void TFillStruct::FillFromResult() {
    TClientDataSet& cds = *FillQry->CDS;
    const int records = cds.RecordCount();
    Trace("Filling fields value from result set " + IntToStr(records));

    TStructDef& def = Def();
    const std::vector<std::string> columns = cds.FieldNames();
    int F = -1;
    std::vector<std::pair<int, pFld>> headerColumns;  // column position, field
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        pFld f = def.GetField(columns[static_cast<size_t>(c)]);
        if (!f) throw Exception("Invalid Fieldname " + columns[static_cast<size_t>(c)]);
        if (f->AsGrid) {
            if (F == -1)
                F = f->FrameNo;
            else if (f->FrameNo != F)
                throw Exception("Fields from different grid dcs are used in sql.");
        } else {
            headerColumns.emplace_back(c, f);
        }
    }
    Trace("Field names validated");
    if (F == -1) return;
    if (F != curFrmNo) AddedRowNo.clear();
    AddDc(F);
    if (KeyFld.empty())
        DeleteAllRows(F);
    else
        DeleteInvalidRows(F);
    DeleteUnmatchedRows(F);
    if (!NewTrans) ClearInsDelRows(F);
    if (records == 0) return;

    // The column of each field of the frame, case ignored; -1 when the result has none.
    const TFrm& frame = *def.frames[static_cast<size_t>(F - 1)];
    std::vector<int> columnOf;
    for (int k = 0; k < frame.FieldCount; ++k) {
        const TFld& f = *def.flds[static_cast<size_t>(frame.StartIndex + k)];
        int found = -1;
        for (int c = 0; c < static_cast<int>(columns.size()) && found < 0; ++c)
            if (SameText(columns[static_cast<size_t>(c)], f.FieldName)) found = c;
        columnOf.push_back(found);
    }
    const int keyColumn = KeyFld.empty() ? -1 : cds.FieldByName(KeyFld).Index();

    cds.First();
    int B = 0, C = 0;
    for (int i = 1; i <= records; ++i, cds.Next()) {
        bool ruled = true;
        int R = -1;
        clientData = true;
        if (keyColumn >= 0) {
            R = FindKeyRow(KeyFld, cds.Fields(keyColumn).AsString(), F);
            if (NewTrans)
                ruled = false;
            else if (F == curFrmNo && Pos("," + IntToStr(R) + ",", "," + AddedRowNo + ",") > 0)
                ruled = false;
        }
        if (R == -1) {
            if (!IsNewRowAllowed()) continue;
            const int rows = StoreData->GetRowCount(F);
            if (NewTrans && rows == 0) {
                R = rows + 1;
            } else {
                if (B == 0 && i == 1) B = rows;
                // The position is capped at the frame's end: a later match that C does not count would
                // otherwise leave numbered rows without values.
                int P = B + i - C;
                if (P > rows + 1) P = rows + 1;
                StoreData->InsertRow(F, P);
                AddedRowNo += "," + IntToStr(P);
                R = P;
            }
            ruled = false;
        } else if (NewTrans && !clientData) {
            ++C;
        }
        if (i == 1)
            for (const auto& [c, f] : headerColumns) {
                if (!IsService()) AddDc(f->FrameNo);
                if (NewTrans || IsChangeAllowed(f->FieldName)) {
                    MarkAssigned(f->FieldName, 1);
                    AssignFieldValue(f, cds.Fields(c).AsString(), 1);
                }
            }
        validate->RegRow(F, R);
        if (def.frames[static_cast<size_t>(F - 1)]->AsGrid)
            def.frames[static_cast<size_t>(F - 1)]->HasDataRows = true;
        for (int k = 0; k < frame.FieldCount; ++k) {
            pFld f = def.flds[static_cast<size_t>(frame.StartIndex + k)].get();
            const int c = columnOf[static_cast<size_t>(k)];
            if (c < 0) {
                validate->RefreshField(f, R, false);
            } else if (!ruled || IsChangeAllowed(f->FieldName)) {
                MarkAssigned(f->FieldName, R);
                AssignFieldValue(f, cds.Fields(c).AsString(), R);
            }
        }
        curFrmNo = F;
    }
}

// ---- fill from a frame -----------------------------------------------------------------------------

void TFillStruct::FillFieldsFromDc(int SourceFrame) {
    try {
        FillFromDc(SourceFrame);
    } catch (const std::exception& e) {
        LogError("FillFieldsFromDc", e.what());
        throw;
    }
}

void TFillStruct::FillFromDc(int S) {
    Trace("Filling fields from dc");
    TStructDef& def = Def();
    struct Entry {
        pFld target;
        std::string source;
    };
    std::vector<Entry> entries;
    int F = -1;
    for (const std::string& item : Map) {
        const int eq = Pos('=', item);
        const std::string target = eq > 0 ? Copy(item, 1, eq - 1) : std::string();
        pFld f = def.GetField(target);
        if (!f) throw Exception("Invalid Fieldname " + target);
        if (f->AsGrid) {
            if (F == -1)
                F = f->FrameNo;
            else if (f->FrameNo != F)
                throw Exception("Fields from different grid dcs are used.");
        }
        entries.push_back({f, eq > 0 ? Copy(item, eq + 1) : std::string()});
    }
    if (F == -1) return;
    AddDc(F);
    const std::string K = Map.Values(KeyFld);
    const int sourceRows = StoreData->GetRowCount(S);
    for (int r = 1; r <= sourceRows; ++r) {
        int R = FindKeyRow(KeyFld, StoreData->GetFieldValue(K, r), F);
        if (R == -1) {
            if (!IsNewRowAllowed()) continue;
            StoreData->AddGridRow(F);
            R = StoreData->GetRowCount(F);
            for (const Entry& e : entries) {
                MarkAssigned(e.target->FieldName, R);
                AssignFieldValue(e.target, StoreData->GetFieldValue(e.source, r), R);
            }
        }
        RefreshTargetRow(F, R);
    }
}

// ---- rules -----------------------------------------------------------------------------------------

bool TFillStruct::IsChangeAllowed(const std::string& FieldName) const {
    if (OnApplyChange.find('*') != std::string::npos)
        return OnIgnoreChange.find("," + FieldName + ",") == std::string::npos;
    return OnApplyChange.find("," + FieldName + ",") != std::string::npos;
}

bool TFillStruct::IsNewRowAllowed() const {
    if (OnNew == "none") return false;
    if (OnNew == "first time") return NewTrans;
    return true;
}

bool TFillStruct::IsRowDeletable() {
    bool holds = DelCond.empty();
    if (!holds) {
        validate->Parser->Evaluate(DelCond);
        holds = UpperCase(validate->Parser->Value()) == "T";
    }
    return holds && OnDelete == "delrow";
}

int TFillStruct::FindKeyRow(const std::string& KeyField, const std::string& KeyValue, int FrameNo) {
    clientData = true;
    const std::string key = LowerCase(Trim(KeyField));
    const std::string value = LowerCase(Trim(KeyValue));
    for (const auto& rec : StoreData->FieldList) {
        const TFieldRec& r = *rec;
        if (r.RowNo == -1 || r.FrameNo != FrameNo) continue;
        if (LowerCase(Trim(r.FieldName)) != key || LowerCase(Trim(r.Value)) != value) continue;
        if (r.ClientNotify) clientData = false;
        return r.RowNo;
    }
    return -1;
}

void TFillStruct::LoadMap(const std::string& MapText) {
    Map.Clear();
    const TGeneralFunctions& g = *qop->dbm->gf;
    for (int n = 1;; ++n) {
        const std::string item = g.GetNthString(MapText, n);
        if (item.empty()) break;
        Map.Add(item);
    }
}

void TFillStruct::MarkAssigned(const std::string& FieldName, int RowNo) {
    const std::string key = Trim(FieldName) + IntToStr(RowNo);
    if (AssignedList.IndexOf(key) < 0) AssignedList.Add(key);
}

bool TFillStruct::ParentsAssigned(const std::string& FieldName, int RowNo) {
    TStructDef& def = Def();
    const std::string parents = def.GetParents(FieldName);
    if (parents.empty()) return true;
    const TGeneralFunctions& g = *qop->dbm->gf;
    for (int n = 1;; ++n) {
        const std::string p = g.GetNthString(parents, n);
        if (p.empty()) break;
        const pFld f = def.GetField(p);
        const std::string key = Trim(p) + ((f && !f->AsGrid) ? std::string("1") : IntToStr(RowNo));
        if (AssignedList.IndexOf(key) < 0) return false;
    }
    return true;
}

// ---- writing and refreshing ------------------------------------------------------------------------

void TFillStruct::AssignFieldValue(pFld fld, const std::string& Value, int RowNo) {
    StoreData->SubmitValue(fld->FieldName, RowNo, Value, "", 0, 0, 0);
    Trace("Mapped " + fld->FieldName + " Row = " + IntToStr(RowNo) + " value = " + Value);
    validate->Parser->RegisterVar(fld->FieldName, TypeLetter(*fld), Value);
    if (fld->SourceKey) validate->RefreshField(fld, RowNo, false);
}

void TFillStruct::RefreshTargetRow(int FrameNo, int RowNo) {
    TStructDef& def = Def();
    const int start = def.GetFirstFieldIndex(FrameNo);
    for (int i = start; i >= 0 && i < static_cast<int>(def.flds.size()); ++i) {
        pFld f = def.flds[static_cast<size_t>(i)].get();
        if (f->FrameNo != FrameNo) break;
        if (StoreData->GetFieldIndex(f->FieldName, RowNo) == -1) {
            if (SameText(f->ModeofEntry, "accept")) {
                const bool hasSql = f->SQL && !Trim(f->SQL->Text()).empty();
                if (!hasSql)
                    AssignFieldValue(f, "", RowNo);
                else if (ParentsAssigned(f->FieldName, RowNo))
                    validate->RefreshField(f, RowNo, false);
            }
        } else if (ParentsAssigned(f->FieldName, RowNo)) {
            validate->RefreshField(f, RowNo, false);
        }
        RefreshDependentFields(f->FieldName, RowNo);
    }
}

void TFillStruct::RefreshDependentFields(const std::string& FieldName, int RowNo) {
    TStructDef& def = Def();
    const pFld n = def.GetField(FieldName);
    if (!n || !n->deps) return;
    if (n->deps->Count() > 0) Trace("Refreshing dependent fields of " + FieldName);
    for (const std::string& d : *n->deps) {
        const pFld x = def.GetField(d);
        if (!x) continue;
        if (x->AsGrid && x->FrameNo != n->FrameNo) {
            const int G = x->FrameNo;
            const int rows = StoreData->GetRowCount(G);
            for (int g = 1; g <= rows; ++g) {
                if (!ParentsAssigned(d, g)) continue;
                AddDc(G);
                validate->RegRow(G, g);
                validate->RefreshField(x, g, false);
            }
            Trace(" ");
        } else if (ParentsAssigned(d, RowNo)) {
            if (!IsService() || x->AsGrid) AddDc(x->FrameNo);
            validate->RefreshField(x, RowNo, false);
            Trace(" ");
        }
    }
}

// ---- row removal -----------------------------------------------------------------------------------

void TFillStruct::DeleteAllRows(int FrameNo) {
    const int n = StoreData->GetRowCount(FrameNo);
    for (int k = 0; k < n; ++k) StoreData->DeleteRow(FrameNo, 1, k == 0);
}

void TFillStruct::DeleteInvalidRows(int FrameNo) {
    const std::string V = "validrow" + IntToStr(FrameNo);
    const bool defined = Def().GetField(V) != nullptr;
    for (int row = StoreData->GetRowCount(FrameNo); row >= 1; --row) {
        const int at = StoreData->GetFieldIndex(V, row);
        bool invalid;
        if (at < 0) {
            invalid = defined;
        } else {
            const std::string& v = StoreData->FieldList[static_cast<size_t>(at)]->Value;
            invalid = v.empty() || UpperCase(v) == "F";
        }
        if (!invalid) continue;
        StoreData->DeleteRow(FrameNo, row);
        StoreData->DelRowRecWithSdRow(FrameNo, row);
    }
}

void TFillStruct::DeleteUnmatchedRows(int FrameNo) {
    if (KeyFld.empty()) return;
    TClientDataSet& cds = *FillQry->CDS;
    std::unordered_set<std::string> keys;  // lower-cased key values of the result
    if (cds.RecordCount() > 0) {
        const int c = cds.FieldByName(KeyFld).Index();
        for (cds.First(); !cds.Eof(); cds.Next()) keys.insert(LowerCase(cds.Fields(c).AsString()));
        cds.First();
    }
    for (int row = StoreData->GetRowCount(FrameNo); row >= 1; --row) {
        std::string v = StoreData->GetFieldValue(KeyFld, row);
        if (v.empty()) v = "''";
        if (keys.count(LowerCase(v))) continue;
        validate->RegRow(FrameNo, row);
        if (!IsRowDeletable()) continue;
        Trace("Deleting row. Frameno = " + IntToStr(FrameNo) + " Row = " + IntToStr(row));
        StoreData->DeleteRow(FrameNo, row);
    }
}

void TFillStruct::ClearInsDelRows(int FrameNo) {
    if (!StoreData) return;
    const std::string name = "DC" + IntToStr(FrameNo);
    platform::TStringList& lines = StoreData->ins_del_rows;
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string& line = lines[i];
        const size_t eq = line.find('=');
        if ((eq == std::string::npos ? line : line.substr(0, eq)) == name) {
            lines.Delete(i);
            return;
        }
    }
}
