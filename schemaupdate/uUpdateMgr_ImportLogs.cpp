// The steps that make the log tables of the data import (importdatadetails, importdataexceptions) and add
// the later columns of the packet tables (sendpkts, recvpkts), of the exchange settings (qopexchange) and
// of the login audit (qoaudit).
//
// On "oracle" and "ms sql" the statements are the ones below; on "postgre" and "mysql"/"mariadb" the tables
// and columns are the catalogue's (ensure).
#include "schemaupdate/uUpdateMgr.h"

#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "platform/Exception.h"
#include "schemaupdate/StepText.h"

namespace {

using Item = TupdateMgr::TStepItem;
using Plan = TupdateMgr::TStepPlan;
using steptext::Chars;
using steptext::MsOrMy;
using steptext::Number;

// Three parts of the text depend on k. Calledon is date on "oracle" and datetime elsewhere, ID is
// text of 30 on "oracle" and a number of 30 elsewhere, and the last column is Inptfile on "mysql"
// but Infile on any other kind. Code that reads that last column by name therefore has to know the
// kind.
std::string ImportDetails(const std::string& k) {
    const bool oracle = k == "oracle";
    return "create table importdatadetails (Sessionid " + Chars(k, 64) + ", Username " + Chars(k, 50) +
           ", Calledon " + (oracle ? "date" : "datetime") + ", Structname " + Chars(k, 6) + ", Recordid " +
           Number(k, 15) + ", Recordcount " + Number(k, 5) + ", Paramdetails " + Chars(k, 250) +
           ", Filename " + Chars(k, 200) + ", Success " + Number(k, 5) + ", ID " +
           (oracle ? Chars(k, 30) : Number(k, 30)) + ", Mapfields " + Chars(k, 250) + ", " +
           (k == "mysql" ? "Inptfile " : "Infile ") + Number(k, 1) + ")";
}

// Here Calledon is date and ID is text of 30 on each kind, unlike in importdatadetails, so the two
// statements cannot share one column list.
std::string ImportExceptions(const std::string& k) {
    return "create table importdataexceptions (Sessionid " + Chars(k, 64) + ", Username " + Chars(k, 50) +
           ", Calledon date, Recordno " + Number(k, 5) + ", Errormsg " + Chars(k, 250) + ", ID " +
           Chars(k, 30) + ")";
}

}  // namespace

// Only builds the list of items; the callers below run it. The step name is compared exactly,
// including its case, and an unknown name gives an empty plan. For ensure kinds the same name
// travels on in the Ensure item, so renaming a step means changing the caller, the branch and the
// entry that the ensure looks up.
TupdateMgr::TStepPlan TupdateMgr::ImportLogStepPlan(const std::string& step, const std::string& kind,
                                                    const TStepFacts& facts) {
    Plan plan;
    const bool ensure = IsEnsureKind(kind);
    // Marks the kinds that have statement text in the later branches; any other kind gets no
    // statement there. The packet branch does not ask for it and gives the non-Oracle form to each
    // kind that is neither "oracle" nor an ensure kind.
    const bool named = MsOrMy(kind) || kind == "oracle";
    if (step == "AlterTableForSendRecvPKTS") {
        // Statements run once each; their failures are collected (AlterTableForSendRecvPKTS).
        if (ensure) return {{Item::Ensure, "8.9.0.9", step}};
        const bool oracle = kind == "oracle";
        // Each column check stands alone, so a repeated run plans only what is still absent. On
        // "ms sql" with none of the columns there, the plan holds three statements; with all of
        // them there it is empty and the step does nothing.
        if (!facts.FieldFound("status", "sendpkts"))
            plan.push_back({Item::Run,
                            oracle ? "alter table sendpkts add (status varchar2(7))"
                                   : "alter table sendpkts add status varchar(7)",
                            ""});
        if (!facts.FieldFound("msenton", "sendpkts") || !facts.FieldFound("mstatus", "sendpkts"))
            plan.push_back({Item::Run,
                            oracle ? "alter table sendpkts add (msenton varchar2(30),mstatus varchar2(7))"
                                   : "alter table sendpkts add msenton varchar(30),mstatus varchar(7)",
                            ""});
        // The same column name has different widths: mstatus takes 1000 characters in recvpkts but
        // 7 in sendpkts.
        if (!facts.FieldFound("mstatus", "recvpkts"))
            plan.push_back({Item::Run,
                            oracle ? "alter table recvpkts add (mstatus varchar2(1000))"
                                   : "alter table recvpkts add mstatus varchar(1000)",
                            ""});
    } else if (step == "createimportdetailstables") {
        // The heading goes in before the kind is looked at, so the plan is never empty for this
        // step, even when both tables exist.
        plan.push_back({Item::Heading, "Creating CreateImportDetailsTables tables", ""});
        // push_back returns nothing, so the comma expression is what lets the line add the item
        // and still return the plan.
        if (ensure) return plan.push_back({Item::Ensure, "8.9.0.9", step}), plan;
        if (!named) return plan;
        // The two tables are checked separately: if only importdatadetails exists, the plan still
        // creates importdataexceptions.
        if (!facts.Found("importdatadetails")) plan.push_back({Item::Failures, ImportDetails(kind), ""});
        if (!facts.Found("importdataexceptions"))
            plan.push_back({Item::Failures, ImportExceptions(kind), ""});
    } else if (step == "AlterQopExchangeTableForPrefix") {
        plan.push_back({Item::Heading, "Altering qopexchange table for adding prefix field", ""});
        // This test comes before the ensure branch on purpose of order: without qopexchange the
        // plan ends at its heading on ensure kinds too, and no Ensure item is issued for the
        // table.
        if (!facts.Found("qopexchange")) return plan;
        if (ensure) return plan.push_back({Item::Ensure, "9.5.0.0", step}), plan;
        if (named)
            plan.push_back({Item::Failures, "alter table qopexchange add Prefix " + Chars(kind, 30), ""});
    } else if (step == "AddMacidInQoAuditTable") {
        plan.push_back({Item::Heading, "Creating/Altering QoAudit tables", ""});
        if (ensure) return plan.push_back({Item::Ensure, "9.5.0.0", step}), plan;
        if (!named) return plan;
        // One item is planned either way: an existing qoaudit gains the mac column, while a
        // missing one is created from the text of steptext::QoAuditTable.
        plan.push_back({Item::Logged,
                        facts.Found("qoaudit") ? "alter table qoaudit add mac " + Chars(kind, 20)
                                               : steptext::QoAuditTable(kind, 2),
                        ""});
    }
    return plan;
}

// Walks the plan itself instead of using RunPlan, so that a failed statement does not keep the
// next one from running. Only db::DbError from Exec is collected; an exception from EnsureStep,
// which is called outside the try, leaves the method at once.
void TupdateMgr::AlterTableForSendRecvPKTS() {
    const std::string kind = StepKind(true);
    const TStepPlan plan = ImportLogStepPlan("AlterTableForSendRecvPKTS", kind, Facts());
    std::string errors;
    for (const TStepItem& item : plan) {
        if (item.form == TStepItem::Ensure) {
            EnsureStep(item.text, item.step);
            continue;
        }
        try {
            Exec(item.text);
        } catch (const db::DbError& e) {
            // The table named in the message is found by searching the statement text, which works
            // because each statement names one table. The sendpkts messages end with a carriage
            // return because others may follow; the recvpkts statement is planned last and needs
            // no separator.
            if (item.text.find("recvpkts") != std::string::npos)
                errors += std::string("Error in alteration of table recvpkts. ") + e.what();
            else
                errors += std::string("Error in alteration of table sendpkts. ") + e.what() + "\r";
        }
    }
    // Reached after each statement has had its turn, so one exception carries all collected
    // messages, and an empty string means nothing failed.
    if (!errors.empty()) throw platform::Exception(errors);
}

// Facts() is read while the plan is built, before the first statement runs, so the plan reflects
// the tables as they were at the start of the step.
void TupdateMgr::CreateImportDetailsTables() {
    RunPlan(ImportLogStepPlan("createimportdetailstables", StepKind(false), Facts()));
}

void TupdateMgr::AlterQopExchangeTableForPrefix() {
    RunPlan(ImportLogStepPlan("AlterQopExchangeTableForPrefix", StepKind(false), Facts()));
}

void TupdateMgr::AddMacidInQoAuditTable() {
    RunPlan(ImportLogStepPlan("AddMacidInQoAuditTable", StepKind(false), Facts()));
}
