// The steps that make the tables of the file-based data exchange: qopexchange (one row per form that
// exchanges data), the queues inbound and outbound, and structchanges (the schema changes made on a form).
// Each of MS SQL, Oracle and MySQL has a creation step of its own.
//
// On "postgre" and "mysql"/"mariadb" the tables are the catalogue's, tagged with the MySQL step and made
// there once in their final form (ybqinout, the archive folders, sap_integration_status, generated keys);
// the alter and rename steps then send nothing. Oracle numbers inbound and outbound from two sequences.
#include "schemaupdate/uUpdateMgr.h"

#include <string>

#include "data/drivers/DbDriver.h"

namespace {

using Item = TupdateMgr::TStepItem;
using Plan = TupdateMgr::TStepPlan;

// The creation steps go through the tables in this order. The builders below test for the first
// two names and take whatever is left as outbound, so a name added here needs a branch in each of
// them.
const char* const kTables[] = {"qopexchange", "inbound", "outbound"};

std::string Heading(const std::string& table) {
    return "Creating " + table + " table";
}

// The ids number themselves through IDENTITY, so no sequence is needed. qopexchange starts with
// the column inout and without archive folders; the later alter and rename steps bring it to the
// final form.
std::string MsSqlTable(const std::string& table) {
    if (table == "qopexchange")
        return "create table qopexchange (transid varchar(5), idfield varchar(30), inout varchar(1), ftp "
               "varchar(200), formatfile varchar(MAX), extension varchar(5), outfolder varchar(200), "
               "infolder "
               "varchar(200), succfolder varchar(200), failfolder varchar(200), ordno numeric(3), cond "
               "varchar(200))";
    if (table == "inbound")
        return "create table inbound (inboundid numeric IDENTITY(1,1) unique not null, filename "
               "varchar(100), "
               "recdon varchar(30), transid varchar(5), instatus varchar(250))";
    return "create table outbound (outboundid numeric IDENTITY(1,1) unique not null, transid varchar(5) not "
           "null, recordid numeric(17) not null, oaction varchar(1), username varchar(50) not null, "
           "modifiedon "
           "varchar(30), senton varchar(30))";
}

// The ids are plain numbers that nothing in the table fills; the plan adds a sequence for inbound
// and for outbound right after each create.
std::string OracleTable(const std::string& table) {
    if (table == "qopexchange")
        return "create table qopexchange (transid varchar2(5), idfield varchar2(30), inout varchar2(1), ftp "
               "varchar2(200), formatfile NCLOB, extension varchar2(5), outfolder varchar2(200), infolder "
               "varchar2(200), succfolder varchar2(200), failfolder varchar2(200), ordno number(3), cond "
               "varchar2(200))";
    if (table == "inbound")
        return "create table inbound (inboundid number unique not null, filename varchar2(100), recdon "
               "varchar2(30), transid varchar2(5), instatus varchar2(250))";
    return "create table outbound (outboundid number unique not null, transid varchar2(5) not null, recordid "
           "number(17) not null, oaction varchar2(1), username varchar2(50) not null, modifiedon "
           "varchar2(30), "
           "senton varchar2(30))";
}

// Already has ybqinout, the archive folders and sap_integration_status, which is why the alter and
// rename steps have no "mysql" branch. "unique" on the ids is needed: MySQL accepts auto_increment
// on a key column only.
std::string MySqlTable(const std::string& table) {
    if (table == "qopexchange")
        return "create table qopexchange (transid varchar(5), idfield varchar(30), ybqinout varchar(1), ftp "
               "varchar(200), formatfile text, extension varchar(5), outfolder varchar(200), infolder "
               "varchar(200), succfolder varchar(200), failfolder varchar(200), archsuccfolder varchar(200), "
               "archfailfolder varchar(200), ordno numeric(3), cond varchar(200))";
    if (table == "inbound")
        return "create table inbound (inboundid int(18) unique not null auto_increment, filename "
               "varchar(100), "
               "recdon varchar(30), transid varchar(5), instatus varchar(250))";
    return "create table outbound (outboundid int(18) unique not null auto_increment, transid varchar(5) not "
           "null, recordid numeric(17) not null, oaction varchar(1), username varchar(50) not null, "
           "modifiedon "
           "varchar(30), senton varchar(30), sap_integration_status varchar(30))";
}

}  // namespace

// Builds the list without sending it. Step names are matched in lower case, and an unknown one
// gives an empty plan. A branch that finds nothing to do for a kind may still return its heading.
TupdateMgr::TStepPlan TupdateMgr::ExchangeStepPlan(const std::string& step, const std::string& kind,
                                                   const TStepFacts& facts) {
    Plan plan;
    const bool ensure = IsEnsureKind(kind);
    const auto traced = [&](const std::string& sql) { plan.push_back({Item::Logged, sql, ""}); };
    // One branch serves both steps, and `ms` tells them apart. Run on the other's database, a step
    // yields its three headings and no statement.
    if (step == "createtablesforybqinmssql" || step == "createtablesforybqinoracle") {
        const bool ms = step == "createtablesforybqinmssql";
        for (const std::string table : kTables) {
            plan.push_back({Item::Heading, Heading(table), ""});
            // A table that is already there is skipped together with its sequence.
            if (facts.Found(table) || kind != (ms ? "ms sql" : "oracle")) continue;
            plan.push_back({Item::Noted, ms ? MsSqlTable(table) : OracleTable(table), ""});
            // The sequence must directly follow its table, because CreateTablesForYbqInOracle
            // judges it by the create just before. On an empty Oracle schema the plan has eight
            // items: three headings, three creates, and inbound_seq and outbound_seq.
            if (!ms && table != "qopexchange")
                plan.push_back({Item::Noted,
                                "create sequence " + table + "_seq start with 1 increment by 1 nomaxvalue",
                                ""});
        }
    } else if (step == "createtableforpromotion") {
        plan.push_back({Item::Heading, "Creating structchanges", ""});
        // The ensure does not depend on whether the table is found; the other kinds create it only
        // when it is missing.
        if (ensure)
            plan.push_back({Item::Ensure, "8.5.8.0", step});
        else if (!facts.Found("structchanges"))
            plan.push_back(
                {Item::Noted,
                 kind == "ms sql" || kind == "mysql"
                     ? "create table structchanges(transid varchar(5),username varchar(30),changedon "
                       "datetime,sqltext varchar(3000))"
                     : "create table structchanges(transid varchar2(5),username varchar2(30),changedon "
                       "date,sqltext "
                       "varchar2(3000))",
                 ""});
    } else if (step == "alterqopexchangetable") {
        plan.push_back({Item::Heading, "Altering qopexchange table", ""});
        // Both columns go into a table that must already exist, so this step belongs after the
        // creation steps. Without the table, or on another kind, the heading is all that is
        // returned.
        if (!facts.Found("qopexchange") || (kind != "ms sql" && kind != "oracle")) return plan;
        const std::string type = kind == "ms sql" ? "varchar(200)" : "varchar2(200)";
        traced("alter table qopexchange add archsuccfolder " + type);
        traced("alter table qopexchange add archfailfolder " + type);
    } else if (step == "alteroutboundtable") {
        plan.push_back({Item::Heading, "Altering outbound table", ""});
        if (!facts.Found("outbound")) return plan;
        if (kind == "ms sql") traced("alter table outbound add sap_integration_status varchar(30)");
        if (kind == "oracle") traced("alter table outbound add sap_integration_status varchar2(30)");
    } else if (step == "createtablesforybqinmysql") {
        // Unlike the other creation steps, this one returns nothing on a foreign kind, not even a
        // heading.
        if (kind != "mysql" && !ensure) return plan;
        for (const std::string table : kTables) {
            plan.push_back({Item::Heading, Heading(table), ""});
            if (!ensure) traced(MySqlTable(table));
        }
        // One ensure after the three headings covers all three tables, where the statement form
        // puts each create under its own heading.
        if (ensure) plan.push_back({Item::Ensure, "8.6.4.0", step});
    } else if (step == "inouttoybqinout") {
        plan.push_back({Item::Heading, "Altering qopexchange table", ""});
        if (!facts.Found("qopexchange")) return plan;
        // MS SQL renames a column through sp_rename: the old name is qualified with its table, the
        // new one stands alone, and 'COLUMN' says what kind of object is meant.
        if (kind == "ms sql") traced("EXEC sp_rename 'qopexchange.inout','ybqinout','COLUMN'");
        if (kind == "oracle") traced("alter table qopexchange rename column inout to ybqinout");
    }
    return plan;
}

void TupdateMgr::CreateTablesForYbqInMSSQL() {
    RunPlan(ExchangeStepPlan("createtablesforybqinmssql", StepKind(false), Facts()));
}

// Goes through the plan itself instead of handing it over whole, since whether a sequence is sent
// depends on how the statement before it ended.
void TupdateMgr::CreateTablesForYbqInOracle() {
    // A table whose creation failed gets no sequence.
    bool failed = false;
    for (const TStepItem& item : ExchangeStepPlan("createtablesforybqinoracle", StepKind(false), Facts())) {
        // Headings need no such check, so each goes to RunPlan as a plan of one item.
        if (item.form != TStepItem::Noted) {
            RunPlan({item});
            continue;
        }
        // rfind with position 0 tests only the start of the text, so it answers "begins with".
        const bool sequence = item.text.rfind("create sequence", 0) == 0;
        // The skip leaves `failed` set, and the next create decides anew. If inbound fails,
        // inbound_seq is passed over; if outbound then succeeds, outbound_seq is made.
        if (sequence && failed) continue;
        try {
            Conn().QueryDirect(item.text);
            failed = false;
        } catch (const db::DbError& e) {
            Trace(e.what());
            // Only a failed create holds back what follows; a failed sequence is traced and clears
            // the flag. Errors other than DbError are not caught here and end the step.
            failed = !sequence;
        }
    }
}

void TupdateMgr::CreateTableForPromotion() {
    RunPlan(ExchangeStepPlan("createtableforpromotion", StepKind(false), Facts()));
}

void TupdateMgr::AlterQopExchangeTable() {
    RunPlan(ExchangeStepPlan("alterqopexchangetable", StepKind(false), Facts()));
}

void TupdateMgr::AlterOutboundTable() {
    RunPlan(ExchangeStepPlan("alteroutboundtable", StepKind(false), Facts()));
}

void TupdateMgr::CreateTablesForYbqInMySQL() {
    RunPlan(ExchangeStepPlan("createtablesforybqinmysql", StepKind(false), Facts()));
}

void TupdateMgr::InoutToYbqInout() {
    RunPlan(ExchangeStepPlan("inouttoybqinout", StepKind(false), Facts()));
}
