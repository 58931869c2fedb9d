// The must-load fields of a form (the fields a page that keeps its own layout always needs), read straight
// from the form's tables and rendered as DC and field nodes; the refresh of one DC; the switch of a DC
// node's "hasdatarows" flag; and the load-and-save behind the formula function loadandsave.
#include "services/uKMVDataObj.h"

#include <memory>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "services/FormJsonText.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

// The items of a comma list, up to the first empty one.
std::vector<std::string> ListItems(TGeneralFunctions& g, const std::string& list) {
    std::vector<std::string> out;
    for (int i = 1;; ++i) {
        const std::string item = g.GetNthString(list, i, ',');
        if (item.empty()) return out;
        out.push_back(item);
    }
}

// Adds name to the list and to its quoted copy unless the quoted copy holds it.
void AddOnce(std::string& list, std::string& quoted, const std::string& name) {
    const std::string q = QuotedStr(name);
    if (quoted.find(q + ",") != std::string::npos) return;
    list += name + ",";
    quoted += q + ",";
}

}  // namespace

std::string TKMVDataObj::GetMustLoadFields() {
    TStructDef& def = *DbCall->Struct;
    TGeneralFunctions& g = G();
    const pFld plain = def.GetField("qop_mustloadfields");
    std::string list = plain ? plain->cexp : std::string();
    std::string quoted;
    const pFld withDep = def.GetField("qop_mustloadfieldswithdep");
    if (withDep && !withDep->cexp.empty()) {
        if (!list.empty()) {
            list += ",";
            for (const std::string& name : ListItems(g, list)) quoted += QuotedStr(name) + ",";
        }
        for (const std::string& name : ListItems(g, withDep->cexp + ",")) {
            if (quoted.find(QuotedStr(name) + ",") != std::string::npos) continue;
            AddOnce(list, quoted, name);
            const pFld f = def.GetField(name);
            if (!f || !f->Dependents) continue;
            for (int i = 0; i < f->Dependents->Count(); ++i) {
                const char kind =
                    static_cast<size_t>(i) < f->DependentTypes.size() ? f->DependentTypes[i] : ' ';
                if (kind == 'd' || kind == 'g') continue;
                AddOnce(list, quoted, (*f->Dependents)[i]);
            }
        }
    }
    if (!list.empty() && list.back() != ',') list += ",";
    return list + GetMDRelationFields(quoted);
}

std::string TKMVDataObj::GetMDRelationFields(std::string& quoted) {
    TGeneralFunctions& g = G();
    const std::string sql =
        "select mfield from qorelations where " + g.SQLLower + "(mstruct)= :m and rtype = 'md'";
    std::string out;
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    try {
        q->setbuffered(true);
        SetStatement(*q, sql);
        q->AssignParam(0, LowerCase(DbCall->transid()), "c");
        q->open();
        for (q->first(); !q->eof(); q->next()) AddOnce(out, quoted, q->fieldbyname("mfield").AsString());
    } catch (const std::exception& e) {
        Trace("SQL Test : " + sql);
        Trace(std::string("Error in Open CDS : ") + e.what());
    }
    q->close();
    return out;
}

void TKMVDataObj::GetMustLoadFieldValues(const std::string& mustloadflds, const std::string& recid) {
    TStructDef& def = *DbCall->Struct;
    TGeneralFunctions& g = G();
    for (const std::string& name : ListItems(g, mustloadflds)) {
        const pFld f = def.GetField(name);
        if (f && f->SaveValue && f->FrameNo >= 1 && f->FrameNo <= static_cast<int>(def.frames.size()))
            def.frames[static_cast<size_t>(f->FrameNo - 1)]->mustloadsql += name + ",";
    }
    // The record id enters the statements as a number (a request's text that is not one fails here).
    const std::string id = formjson::NumberText(StrToFloat(Trim(recid)));
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    q->setbuffered(true);
    std::string t1;
    for (const auto& fp : def.frames) {
        TFrm& fm = *fp;
        if (!fm.mustloadsql.empty()) fm.mustloadsql.pop_back();
        const std::string& t = fm.TableName;
        std::string sql;
        try {
            // Names come from the stored definition; they are checked before they reach the text.
            qosql::CheckTableName(t);
            for (const std::string& f : ListItems(g, fm.mustloadsql)) qosql::CheckIdentifier(f);
            if (fm.FrameNo == 1) {
                t1 = t;
                if (fm.mustloadsql.empty()) {
                    fm.jsonstr += "{\"n\":\"qop_recid1\",\"v\":\"" + id + "\",\"r\":\"0\",\"t\":\"s\"},";
                    continue;
                }
                sql = "Select " + t + "id," + fm.mustloadsql + " from " + t + " where " + t + "id=" + id;
            } else {
                sql = "Select " + t + "id" + (fm.mustloadsql.empty() ? "" : "," + fm.mustloadsql) + " from " +
                      t + " where " + t1 + "id=" + id + " order by " + t + "row";
            }
            fm.mustloadsql = sql;
            q->close();
            SetStatement(*q, sql);
            q->open();
            if (!q->isempty()) MustLoadRowsToJSON(&fm, *q);
        } catch (const std::exception& e) {
            Trace("SQL Test : " + sql);
            Trace(std::string("Error in Open CDS : ") + e.what());
        }
    }
    q->close();
}

void TKMVDataObj::MustLoadRowsToJSON(TFrm* fm, TXDS& ds) {
    std::string& out = fm->jsonstr;
    const int rows = ds.CDS ? ds.CDS->RecordCount() : 0;
    out += "{\"n\":\"DC" + IntToStr(fm->FrameNo) + "\",\"v\":\"" + IntToStr(rows) + "\",\"t\":\"dc\"},";
    const std::vector<std::string> columns = ds.Fields();
    const std::string idColumn = LowerCase(fm->TableName) + "id";
    int row = 1;
    for (ds.first(); !ds.eof(); ds.next(), ++row)
        for (const std::string& col : columns) {
            const std::string value = ds.fieldbyname(col).AsString();
            const std::string name = LowerCase(col);
            if (name == idColumn) {
                out += "{\"n\":\"qop_recid" + IntToStr(fm->FrameNo) + "\",\"v\":\"" + formjson::Text(value) +
                       "\",\"r\":\"" + IntToStr(row) + "\",\"t\":\"s\"},";
            } else {
                out += "{\"n\":\"" + formjson::Text(name) + "\",\"v\":\"" +
                       formjson::Text(value, formjson::TBreaks::DropDown) + "\",\"r\":\"" + IntToStr(row) +
                       "\"},";
            }
        }
}

void TKMVDataObj::RefreshDC(int32_t FrmNo) {
    Trace("Load DC To JSON " + IntToStr(FrmNo));
    DbCall->RefreshFrame(FrmNo);
    TStructDef& def = *DbCall->Struct;
    if (FrmNo < 1 || FrmNo > static_cast<int32_t>(def.frames.size())) return;
    const TFrm& fm = *def.frames[static_cast<size_t>(FrmNo - 1)];
    TStoreData& sd = *DbCall->StoreData;
    const int rows = sd.RowCount(FrmNo);
    for (int r = 1; r <= rows; ++r)
        for (int k = 0; k < fm.FieldCount; ++k) {
            const pFld f = def.flds.at(static_cast<size_t>(fm.StartIndex + k)).get();
            if (TFieldRec* rec = sd.GetFieldRec(f->FieldName, r)) FieldToJSON(f, rec, -1);
        }
}

void TKMVDataObj::ChangeHasDataRowStatus(TFrm* fm) {
    if (fm->HasDataRows) return;
    TStoreData& sd = *DbCall->StoreData;
    const int at = sd.GetFieldIndex("validrow" + IntToStr(fm->FrameNo), 1);
    if (at >= 0 && UpperCase(sd.FieldList[static_cast<size_t>(at)]->Value) == "T") fm->HasDataRows = true;
    if (!fm->HasDataRows) return;
    static const std::string no = "\"hasdatarows\":\"no\"";
    const size_t key = fm->jsonstr.find(no);
    if (key != std::string::npos) fm->jsonstr.replace(key, no.size(), "\"hasdatarows\":\"yes\"");
}

std::string TKMVDataObj::LoadAndSave(const std::string& pTransid, const std::string& pRecordid) {
    TGeneralFunctions& g = G();
    if (dbTransid != pTransid) dbresave.reset();
    if (!dbresave) {
        dbresave = std::make_unique<TDbCall>();
        dbresave->Dbm = dbm;
        dbresave->qoprovider = QoProvider;
    }
    QoProvider->DeleteFromTransCheck();
    dbresave->Settransid(pTransid);
    dbTransid = pTransid;
    dbresave->LoadData(StrToFloat(Trim(pRecordid)));
    TDbCall& call = *dbresave;
    for (int i = 0; i < call.NewMaxRows.Count(); ++i)
        if (call.NewMaxRows[i] != "*")
            call.NewMaxRows.SetStrings(i, IntToStr(call.StoreData->RowCount(i + 1)));
    bool started = false;
    std::string result;
    try {
        const std::string msg = call.ValidateData();
        if (!msg.empty()) {
            Trace("LoadAndSave Validate error msg : " + msg);
            g.ErrorInActionExecution = msg;
            throw Exception(msg);
        }
        // Inside an outer save the routine joins its transaction: a failure raises, and the outer save
        // rolls back whole.
        if (!dbm->InTransaction()) {
            dbm->StartTransaction(g.connectionname);
            started = true;
        }
        result = call.SaveData();
        if (started) dbm->Commit(g.connectionname);
    } catch (const std::exception& e) {
        const std::string msg = e.what();
        if (started) {
            try {
                dbm->RollBack(g.connectionname);
            } catch (const std::exception& r) {
                Trace(std::string("LoadAndSave rollback failed : ") + r.what());
            }
        }
        g.ErrorInActionExecution = msg;
        dbresave.reset();
        throw Exception(msg);
    }
    dbresave.reset();
    return result;
}
