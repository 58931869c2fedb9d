// The transaction controller's fill grids: grid DCs filled from the records of a query or from the rows
// of another DC, appended to or cleared first, grouped, taken over from the rows a client picked, and the
// filled rows and their dependants recomputed.
#include "transactions/uDbCall.h"

#include <memory>
#include <set>

#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/ClientDataSet.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

using MapEntry = TFillMapEntry;

// "target=source" entries of a map text, up to the first empty one.
std::vector<MapEntry> MapEntries(TGeneralFunctions& g, const std::string& MapString) {
    std::vector<MapEntry> out;
    for (int i = 1;; ++i) {
        const std::string e = g.GetNthString(MapString, i);
        if (e.empty()) break;
        const size_t eq = e.find('=');
        out.push_back(eq == std::string::npos ? MapEntry{e, ""}
                                              : MapEntry{e.substr(0, eq), e.substr(eq + 1)});
    }
    return out;
}

std::string MapText(const pfg fg) {
    std::string out;
    if (fg->Map)
        for (int i = 0; i < fg->Map->Count(); ++i) out += (i ? "," : "") + (*fg->Map)[i];
    return out;
}

// The source a map line gives the target field; "" when no line names it.
std::string SourceOf(const std::vector<MapEntry>& map, const std::string& field) {
    for (const MapEntry& e : map)
        if (SameText(e.target, field)) return e.source;
    return "";
}

std::string StatementOf(const pfg fg) {
    if (!fg->q) return "";
    return fg->q->CDS ? fg->q->CDS->CommandText() : fg->q->SqlText();
}

bool IsNumeric(const TFld* f) {
    return f && !f->DataType.empty() && f->DataType[0] == 'n';
}

}  // namespace

std::vector<pFld> TDbCall::FieldsOfFrame(int frame) const {
    std::vector<pFld> out;
    TStructDef& def = *Struct;
    if (frame < 1 || frame > static_cast<int>(def.frames.size())) return out;
    const TFrm& fm = *def.frames[static_cast<size_t>(frame - 1)];
    for (int k = 0; fm.StartIndex >= 0 && k < fm.FieldCount; ++k) {
        const size_t at = static_cast<size_t>(fm.StartIndex + k);
        if (at < def.flds.size()) out.push_back(def.flds[at].get());
    }
    return out;
}

void TDbCall::SubmitFilled(pFld f, int row, const std::string& value, double id) {
    StoreData->SubmitValue(f, f->FieldName, row, value, "", id, 0, 0);
    Parser->RegisterVar(f->FieldName, f->DataType.empty() ? 'c' : f->DataType[0], value);
}

void TDbCall::MarkImageColumn(pFld f) {
    if (!dc_image_fillgrid && LowerCase(f->FieldName) == "dc" + IntToStr(f->FrameNo) + "_image")
        dc_image_fillgrid = true;
}

void TDbCall::DoFillgrid(const std::string& aname) {
    Trace("Executing fillgrid for frame name " + aname);
    TStructDef& def = *Struct;
    pfg fg = nullptr;
    for (const auto& g : def.fgs)
        if (SameText(g->name, aname) || SameText(g->fname, aname)) {
            fg = g.get();
            break;
        }
    if (!fg) {
        // Not loaded yet: the client shows it and later sends the rows the user chose.
        if (const pfg loaded = def.CreateFgsInActions(aname)) {
            loaded->AutoShow = true;
            VisibleDCs += ",'dc" + IntToStr(loaded->TargetFrame) + "'";
        }
        return;
    }
    const int target = fg->TargetFrame;
    fillgrid_targetdc = "dc" + IntToStr(target);
    Trace("Executing fillgrid - Target DC Name " + fillgrid_targetdc);
    TStoreData& sd = *StoreData;
    int start = 1;
    if (fg->AddRows == 3) {
        const int n = sd.RowCount(target);
        start = n + 1;
        if (n == 1 && FirstRowBlank(*fg)) {
            Trace("Deleting invalid rows from Target DC");
            InitGrid(target);
            start = 1;
        }
        activerow = start;
    } else {
        Trace("Deleting existing rows from Target DC");
        const int m = sd.GetRowCount(target);
        for (int k = 0; k < m; ++k) sd.DeleteRow(target, 1);
    }
    FillValuesToFrame(fg, StatementOf(fg), MapText(fg), fg->Groupfield, fg->SourceFrame, target, start);
    act_fgname = IntToStr(target) + "," + fg->fname;
}

bool TDbCall::FirstRowBlank(const TFg& fg) {
    TGeneralFunctions& g = G();
    for (const MapEntry& e : MapEntries(g, MapText(const_cast<pfg>(&fg)))) {
        const pFld f = Struct->GetField(e.source);
        if (!f || f->Empty) continue;
        const std::string v = StoreData->GetFieldValue(f->FieldName, 1);
        if (v.empty() || (IsNumeric(f) && g.strtofloatz(v) == 0)) return true;
    }
    return false;
}

void TDbCall::DoExecuteFillGrid(int frmno) {
    for (const auto& fg : Struct->fgs) {
        if (fg->TargetFrame != frmno) continue;
        Trace("Executing fillgrid for frameno " + IntToStr(frmno));
        if (fg->ExecuteOnSave)
            FillValues(StatementOf(fg.get()), MapText(fg.get()), fg->Groupfield, fg->SourceFrame);
    }
}

std::unique_ptr<TXDS> TDbCall::OpenFillQuery(const std::string& SQLText) {
    std::unique_ptr<TXDS> q(Dbm->GetXDS(nullptr));
    q->setbuffered(true);
    SetStatement(*q, SQLText);
    Validate->DynamicSQL = SQLText;
    Validate->QueryOpen(*q, 1);
    return q;
}

void TDbCall::FillQueryRow(TXDS& q, const std::vector<MapEntry>& map, int frame, int row, bool depcall,
                           bool imageRule) {
    Validate->RegRow(frame, row);
    for (const pFld f : FieldsOfFrame(frame)) {
        const std::string col = SourceOf(map, f->FieldName);
        if (col.empty()) {
            Validate->RefreshField(f, row, depcall);
        } else {
            double id = 0;
            if (f->SourceKey)
                if (TXField* idf = q.findfield(col + "__id")) id = StrToFloatDef(Trim(idf->AsString()), 0);
            SubmitFilled(f, row, q.fieldbyname(col).AsString(), id);
            if (f->SourceKey && id == 0) Validate->RefreshField(f, row, depcall);
            if (imageRule) MarkImageColumn(f);
        }
        FillPopRows(f, row);
    }
}

void TDbCall::FillValuesToFrame(pfg fg, const std::string& SQLText, const std::string& MapString,
                                const std::string& groupfld, int sframe, int tframe, int startrow) {
    (void)fg;
    fnames.Clear();
    Trace("Sql text : " + SQLText);
    Trace("Map String : " + MapString);
    const std::vector<MapEntry> map = MapEntries(G(), MapString);
    if (!Trim(SQLText).empty()) {
        std::unique_ptr<TXDS> q = OpenFillQuery(SQLText);
        {
            ScopeExit closeAfter([&q] { q->close(); });
            int row = startrow == -1 ? 1 : startrow;
            if (activerow >= 0) {
                int n = 0;
                for (q->first(); !q->eof(); q->next()) ++n;
                fg_record_count = n;
            }
            for (q->first(); !q->eof(); q->next(), ++row)
                FillQueryRow(*q, map, tframe, row, Struct->QuickDataFlag, false);
        }
        if (tframe >= 1 && tframe <= static_cast<int>(Struct->frames.size()))
            RefreshFilledFrameDependents(Struct->frames[static_cast<size_t>(tframe - 1)].get());
        return;
    }
    CopyFill(map, groupfld, sframe);
}

namespace {

// True when a refresh of the frame's rows (DoFillGridRefresh) only reformats the frame's own values and
// the copy's writes cannot reach them: no field of the frame has a query, an expression, a link or a
// number sequence, none changes the decimals of others or has dependants outside the frame, the frame is
// no pop grid and no map target lies in it. Such a refresh gives the same values from the same values.
bool RefreshesOnlyOwnValues(TStructDef& def, const std::vector<MapEntry>& map, int frame) {
    if (def.quickload || def.QuickDataFlag) return false;
    if (frame < 1 || frame > static_cast<int>(def.frames.size()) || def.frames[frame - 1]->Popup)
        return false;
    for (const auto& f : def.flds) {
        if (f->FrameNo != frame) continue;
        if ((f->SQL && !Trim(f->SQL->Text()).empty()) || !f->cexp.empty() ||
            SameText(f->ModeofEntry, "fill") || SameText(f->ModeofEntry, "autogenerate") ||
            SameText(f->FieldName, "qopcurrencydec"))
            return false;
        if (f->deps)
            for (int i = 0; i < f->deps->Count(); ++i)
                if (const pFld d = def.GetField((*f->deps)[i]); d && d->FrameNo != frame) return false;
    }
    for (const MapEntry& e : map)
        if (const pFld t = def.GetField(e.target); t && t->FrameNo == frame) return false;
    return true;
}

// What a refresh of a frame can change in the store: the frame's records and the lists that storing notes.
struct FrameState {
    struct Value {
        std::string value, webvalue;
        double id;
        int row, oldRow;
        bool zero, autoValue, notify;
        bool operator==(const Value&) const = default;
    };
    std::vector<Value> values;
    size_t records = 0;
    uint64_t insertedRows = 0;
    int images = 0;
    bool operator==(const FrameState&) const = default;
};

FrameState StateOf(TStoreData& sd, int frame) {
    FrameState s;
    for (const auto& r : sd.FieldList)
        if (r->FrameNo == frame)
            s.values.push_back({r->Value, r->webvalue, r->IdValue, r->RowNo, r->OldRow, r->ZeroValue,
                                r->AutoValue, r->ClientNotify});
    s.records = sd.FieldList.size();
    s.insertedRows = sd.ins_del_rows.Version();
    s.images = sd.sdImageList.Count();
    return s;
}

}  // namespace

void TDbCall::CopyFill(const std::vector<MapEntry>& map, const std::string& groupfld, int sframe) {
    Trace("Group Field : " + groupfld);
    const int n = StoreData->GetRowCount(sframe);
    const auto read = [this](const std::string& field, int row) { return Parser->GetValue(field, row); };
    if (groupfld.empty()) {
        // The source frame is refreshed after every copied row. Where such a refresh only reformats the
        // frame's own values, a refresh that changed nothing settles them: the ones after it would change
        // nothing either, so they are left out up to the last one, which leaves the evaluator's row
        // variables as every refresh does.
        const bool ownValues = RefreshesOnlyOwnValues(*Struct, map, sframe);
        bool settled = false;
        for (int r = 1; r <= n; ++r) {
            for (const MapEntry& e : map) SubmitValue(e.target, read(e.source, r), "", 0, 0, 0);
            if (settled && r < n) continue;
            if (!ownValues) {
                DoFillGridRefresh(sframe);
                continue;
            }
            const FrameState before = StateOf(*StoreData, sframe);
            DoFillGridRefresh(sframe);
            settled = StateOf(*StoreData, sframe) == before;
        }
        return;
    }
    GroupedCopy(map, groupfld, n, read, [&] { DoFillGridRefresh(sframe); });
}

void TDbCall::GroupedCopy(const std::vector<MapEntry>& map, const std::string& groupfld, int n,
                          const std::function<std::string(const std::string&, int)>& read,
                          const std::function<void()>& afterGroup) {
    std::vector<std::string> keys(static_cast<size_t>(n) + 1);
    std::vector<std::string> groups;
    std::string traced;
    for (int r = 1; r <= n; ++r) {
        keys[static_cast<size_t>(r)] = read(groupfld, r);
        bool seen = false;
        for (const std::string& g : groups) seen = seen || g == keys[static_cast<size_t>(r)];
        if (!seen) {
            groups.push_back(keys[static_cast<size_t>(r)]);
            traced += "'" + groups.back() + "',";
        }
    }
    Trace("Group Filed Value : " + traced);
    for (const std::string& g : groups) {
        for (const MapEntry& e : map) {
            std::string value;
            if (SameText(e.source, groupfld)) {
                value = g;
            } else if (IsNumeric(StoreData->structdef->GetField(e.source))) {
                // A blank amount counts as 0; any other text that is no number stops the copy.
                double sum = 0;
                for (int r = 1; r <= n; ++r)
                    if (keys[static_cast<size_t>(r)] == g) {
                        const std::string v = Trim(read(e.source, r));
                        if (!v.empty()) sum += StrToFloat(v);
                    }
                value = FloatToStr(sum);
            }
            Trace("fName : " + e.target + " fValue : " + value);
            SubmitValue(e.target, value, "", 0, 0, 0);
        }
        if (afterGroup) afterGroup();
    }
}

void TDbCall::FillValues(const std::string& SQLText, const std::string& MapString,
                         const std::string& groupfld, int sframe) {
    fnames.Clear();
    Trace("Sql text : " + SQLText);
    Trace("Map String : " + MapString);
    const std::vector<MapEntry> map = MapEntries(G(), MapString);
    if (Trim(SQLText).empty()) {
        CopyFill(map, groupfld, sframe);
        return;
    }
    std::unique_ptr<TXDS> q = OpenFillQuery(SQLText);
    {
        ScopeExit closeAfter([&q] { q->close(); });
        for (q->first(); !q->eof(); q->next())
            for (const MapEntry& e : map)
                SubmitValue(e.target, q->fieldbyname(e.source).AsString(), "", 0, 0, 0);
    }
    for (const MapEntry& e : map)
        if (const pFld f = Struct->GetField(e.target)) {
            DoFillGridRefresh(f->FrameNo);
            break;
        }
}

void TDbCall::FillGroupedValues(pfg fg, int rowcount) {
    const std::vector<MapEntry> map = MapEntries(G(), MapText(fg));
    GroupedCopy(
        map, fg->Groupfield, rowcount,
        [this](const std::string& field, int row) { return StoreData->GetFieldValue(field, row); }, nullptr);
}

void TDbCall::FillGrid(pfg fg) {
    Trace("Filling grid " + fg->name);
    TStructDef& def = *Struct;
    TStoreData& sd = *StoreData;
    const bool quick = def.quickload;
    if (quick) sd.depCall = false;
    const std::vector<MapEntry> map = MapEntries(G(), MapText(fg));
    const int target = fg->TargetFrame;
    bool filled = false;
    if (fg->q) {
        std::unique_ptr<TXDS> q = OpenFillQuery(StatementOf(fg));
        ScopeExit depCallsOnFailure([&] {
            if (quick) sd.depCall = true;
        });
        ScopeExit closeAfter([&q] { q->close(); });  // before the dependent calls are back
        // "Append rows to grid" adds after the rows the grid holds; the other settings fill from row 1.
        int row = fg->AddRows == 3 ? sd.RowCount(target) + 1 : 1;
        for (q->first(); !q->eof(); q->next(), ++row) FillQueryRow(*q, map, target, row, quick, true);
        depCallsOnFailure.Release();
        filled = true;
    } else if (target != 0 && fg->SourceFrame != 0) {
        const int n = sd.GetRowCount(fg->SourceFrame);
        if (!fg->Groupfield.empty()) {
            FillGroupedValues(fg, n);
        } else {
            for (int r = 1; r <= n; ++r)
                for (const pFld f : FieldsOfFrame(target)) {
                    const std::string src = SourceOf(map, f->FieldName);
                    if (src.empty()) {
                        Validate->RefreshField(f, r, false);
                    } else {
                        SubmitValue(f->FieldName, sd.GetFieldValue(src, r), "", 0, 0, 0);
                        if (f->SourceKey) Validate->RefreshField(f, r, false);
                    }
                    FillPopRows(f, r);
                }
        }
        filled = true;
    }
    if (quick) sd.depCall = true;
    if (filled && target >= 1 && target <= static_cast<int>(def.frames.size()))
        RefreshGridDependents(def.frames[static_cast<size_t>(target - 1)].get());
}

void TDbCall::DoMultiSelectFillGrid(pfg fg, const TXMLNode& xnode) {
    Trace("Multi Select Fill grid");
    TStoreData& sd = *StoreData;
    const int target = fg->TargetFrame;
    const int base = fg->AddRows == 3 ? sd.GetRowCount(target) : 0;
    Trace("Row count before Multi Select Fill grid : " + IntToStr(base));
    const std::vector<MapEntry> map = MapEntries(G(), MapText(fg));
    const bool quick = Struct->quickload;
    const std::vector<TXMLNode> rows = xnode ? xnode.ChildElements() : std::vector<TXMLNode>();
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = base + static_cast<int>(i) + 1;
        Validate->RegRow(target, row);
        for (const pFld f : FieldsOfFrame(target)) {
            const std::string col = SourceOf(map, f->FieldName);
            if (col.empty()) {
                Validate->RefreshField(f, row, quick);
            } else {
                double id = 0;
                if (f->SourceKey)
                    if (const TXMLNode idn = rows[i].FindNode(col + "__id")) {
                        const std::string t = Trim(idn.InnerText());
                        if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos)
                            id = StrToFloat(t);
                    }
                SubmitFilled(f, row, GetRowNodeValue(rows[i], col), id);
                if ((f->SourceKey && id == 0) || f->Autoselect) Validate->RefreshField(f, row, quick);
                MarkImageColumn(f);
            }
            FillPopRows(f, row);
        }
    }
    if (target >= 1 && target <= static_cast<int>(Struct->frames.size()))
        RefreshGridDependents(Struct->frames[static_cast<size_t>(target - 1)].get());
}

std::string TDbCall::GetRowNodeValue(const TXMLNode& row, const std::string& name) {
    for (const std::string& n : {LowerCase(name), UpperCase(name)})
        if (const TXMLNode c = row.FindNode(n)) return c.InnerText();
    for (const TXMLNode& c : row.ChildElements())
        if (SameText(Trim(c.NodeName()), name)) return Trim(c.InnerText());
    return "";
}

void TDbCall::ExcelGridImport(int fno, const TXMLNode& xnode) {
    Trace("ExcelGridImport");
    if (fno < 1 || fno > static_cast<int>(Struct->frames.size())) return;
    const TFrm& fm = *Struct->frames[static_cast<size_t>(fno - 1)];
    Trace("Start Index : " + IntToStr(fm.StartIndex));
    Trace("Field Count  : " + IntToStr(fm.FieldCount));
    int base = StoreData->GetRowCount(fno);
    if (base < 0) base = 0;
    const std::vector<TXMLNode> rows = xnode ? xnode.ChildElements() : std::vector<TXMLNode>();
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = base + static_cast<int>(i) + 1;
        Validate->RegRow(fno, row);
        for (const pFld f : FieldsOfFrame(fno)) {
            const std::string v = GetRowNodeValue(rows[i], f->FieldName);
            if (!v.empty())
                SubmitFilled(f, row, v, 0);
            else
                Validate->RefreshField(f, row, Struct->quickload);
            FillPopRows(f, row);
        }
    }
    RefreshGridDependents(Struct->frames[static_cast<size_t>(fno - 1)].get());
    Trace("ExcelGridImport over");
}

void TDbCall::InitGrid(int FrameNo) {
    Trace("Executing Initgrid");
    TStructDef& def = *Struct;
    if (FrameNo < 1 || FrameNo > static_cast<int>(def.frames.size())) return;
    if (!def.frames[static_cast<size_t>(FrameNo - 1)]->AsGrid) return;
    TStoreData& sd = *StoreData;
    if (def.quickload) sd.depCall = false;
    const int n = std::max(1, sd.GetRowCount(FrameNo));
    for (int k = 0; k < n; ++k) sd.DeleteRow(FrameNo, 1, k == 0);
    if (G().IsService)
        for (int i = sd.RecordIdList.Count() - 1; i >= 0; --i)
            if (StrToIntDef(Trim(Copy(sd.RecordIdList[i], 1, 3)), -1) == FrameNo) sd.RecordIdList.Delete(i);
    if (def.quickload) sd.depCall = true;
}

void TDbCall::RefreshDependants(const std::vector<pFld>& fields, bool direct, const TFrm* own) {
    TStructDef& def = *Struct;
    TStoreData& sd = *StoreData;
    std::set<std::string> done;
    for (const pFld f : fields) {
        const TStringList* list = direct ? f->Dependents.get() : f->deps.get();
        if (!list) continue;
        for (int i = 0; i < list->Count(); ++i) {
            const pFld d = def.GetField((*list)[i]);
            if (!d || d->FrameNo == f->FrameNo || !done.insert(LowerCase(d->FieldName)).second) continue;
            const TFrm& dm = *def.frames[static_cast<size_t>(d->FrameNo - 1)];
            if (dm.AsGrid) {
                const TFrm& popTest = own ? *own : dm;
                for (int r = 1; r <= sd.RowCount(d->FrameNo); ++r) {
                    if (popTest.Popup)
                        Validate->GetParentActiveRow(r, popTest.PopIndex);
                    else
                        Validate->Parser->RegisterVar("activeprow", 'n', IntToStr(r));
                    Validate->RegRow(d->FrameNo, r);
                    Validate->RefreshField(d, r, true);
                }
            } else {
                Validate->RefreshField(d, 1, direct);
            }
        }
    }
}

void TDbCall::DoFillGridRefresh(int fno) {
    Trace("DoFillGridRefresh");
    if (RefreshInLoadDc) return;
    Trace("Refreshing frame " + IntToStr(fno));
    std::vector<pFld> fields;
    for (const auto& f : Struct->flds)
        if (f->FrameNo == fno) fields.push_back(f.get());
    // The rows are counted again after each row, unless the frame's refresh only reformats its own values
    // (which adds no rows).
    const bool fixedRows = RefreshesOnlyOwnValues(*Struct, {}, fno);
    for (int r = 1, rows = StoreData->GetRowCount(fno); r <= rows; ++r) {
        Trace("Refreshing row " + IntToStr(r));
        Validate->RegRow(fno, r);
        for (const pFld f : fields) {
            Trace("Field " + f->FieldName);
            Validate->RefreshField(f, r, false);
        }
        if (!fixedRows) rows = StoreData->GetRowCount(fno);
    }
    RefreshDependants(fields, false, nullptr);
    GridDependentFields.clear();
    Trace("DoFillGridRefresh Completed");
}

void TDbCall::RefreshFilledFrameDependents(pfrm fm) {
    Trace("DoFillGridRefresh");
    std::vector<pFld> fields;
    for (const auto& f : Struct->flds)
        if (f->FrameNo == fm->FrameNo) fields.push_back(f.get());
    RefreshDependants(fields, true, fm);
    GridDependentFields.clear();
    Trace("DoFillGridRefresh Completed");
}

// A pop grid opening at a filled field gets the sub rows of the row.
void TDbCall::FillPopRows(pFld f, int row) {
    const int popdc = PopAtThisField(f);
    if (popdc != -1) DoPopup(popdc, row);
}
