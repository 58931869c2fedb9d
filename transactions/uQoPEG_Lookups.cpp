// Process look-ups of the engine: the active definition rows of a form's processes, the form's key field
// and the process a record's tasks belong to.
#include "transactions/uQoPEG.h"

#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/DbKinds.h"
#include "models/uStructDef.h"
#include "platform/Strings.h"
#include "transactions/uQoPEG_Internal.h"

using namespace platform;
using pegimpl::Bind;

std::string qopegsql::KeyFieldSQL(const std::string& kind, const std::string& lower) {
    // Oracle stores an empty text as null, so it needs no test for one. The rows are ordered so that a
    // form with several processes always gets the same key field.
    return "Select KeyField from QoProcessDefv2 where " + lower + "(transid) = :t and keyfield is not null" +
           (kind == "oracle" ? " and " : " and keyfield <> '' and ") + lower +
           "(active) = 't' order by processname, indexno";
}

std::unique_ptr<TXDS> TQoPEG::GetQoProcessDef(const std::string& transid, const std::string& processName) {
    Trace("GetQoProcessDef starts...");
    std::unique_ptr<TXDS> q;
    try {
        q = NewXDS();
        q->setbuffered(true);
        const std::string L = Lower();
        std::string sql =
            "SELECT ppm.powner as processowner , ppm.pownerflg as processownerflg, ppm.amendment, pdv.*  "
            "FROM "
            "QoprocessDefV2 pdv  JOIN qopdef_peg_processmaster ppm ON pdv.processname = ppm.caption  WHERE " +
            L + "(transid) = :t and " + L + "(active)='t'";
        std::vector<pegimpl::Bound> values{{LowerCase(transid)}};
        if (!Trim(processName).empty()) {
            sql += " and " + L + "(processname) = :p";
            values.push_back({LowerCase(processName)});
        }
        if (structdef->IsAmendmentEnabled && Trim(processName).empty())
            sql += " and " + L + "(ppm.amendment)='t'";
        else
            sql += " and (ppm.amendment is null or ppm.amendment = '' or " + L + "(ppm.amendment) <> 't')";
        sql += " order by IndexNo ";
        Bind(*q, sql, values);
        q->open();
    } catch (const std::exception& e) {
        LogError("GetQoProcessDef", e.what());
        Trace(std::string("GetQoProcessDef Error : ") + e.what());
        return nullptr;
    }
    Trace("GetQoProcessDef ends.");
    return q;
}

std::string TQoPEG::GetKeyField() {
    Trace("GetKeyField starts...");
    auto q = NewXDS();
    std::string result;
    pegimpl::FirstValue(*q, qopegsql::KeyFieldSQL(SqlDialect(Kind()), Lower()), {{LowerCase(TransType)}},
                        "KeyField", result);
    Trace("GetKeyField ends.");
    return result;
}

std::string TQoPEG::GetProcessName(const std::string& transid, const std::string& keyField,
                                   const std::string& keyValue) {
    (void)transid;  // every caller passes TransType, which the statement uses
    std::string result;
    try {
        auto q = NewXDS();
        pegimpl::FirstValue(
            *q,
            " SELECT DISTINCT a.processname  FROM qoactivetasks a  JOIN qopdef_peg_processmaster p ON "
            "a.processname = p.caption  WHERE  lower(a.transid) = :t AND lower(a.keyfield) = :f AND "
            "a.keyvalue "
            "= :v AND (p.amendment is null or lower(p.amendment) <> 't') ",
            {{LowerCase(TransType)}, {LowerCase(keyField)}, {keyValue}}, "processname", result);
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetProcessName ") + e.what());
        result.clear();
    }
    return result;
}
