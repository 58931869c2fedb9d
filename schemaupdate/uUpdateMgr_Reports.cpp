// The steps that make the tables of report templates (zantroreports, qofastlink), of publishing a project
// (publishprops), of published versions and their changes (qop_versions, qop_versionchanges,
// qop_versionchangedetails) and of bulk print jobs (QoPrinting).
//
// On "oracle" and "ms sql" the statements are the ones below; on "postgre" and "mysql"/"mariadb" the tables
// and columns are the catalogue's (ensure).
#include "schemaupdate/uUpdateMgr.h"

#include <string>
#include <vector>

#include "platform/Strings.h"
#include "schemaupdate/StepText.h"

namespace {

using Item = TupdateMgr::TStepItem;
using Plan = TupdateMgr::TStepPlan;
using steptext::Chars;
using steptext::LongText;
using steptext::MsOrMy;
using steptext::Number;

// Joins the pairs into "name type, name type", where the type comes from Chars for the kind. The
// list has no comma at either end, so a caller that adds columns of another type after it must
// write ", " itself, as VersionTable does. With {"Verno", 50} and {"Stype", 20} the result is
// Verno, its type of width 50, a comma, then Stype with width 20. An empty list gives an empty
// string.
std::string ReportColumns(const std::string& k, const std::vector<std::pair<const char*, int>>& cols) {
    std::string out;
    for (const auto& [name, width] : cols)
        out += (out.empty() ? "" : ", ") + std::string(name) + " " + Chars(k, width);
    return out;
}

// The three texts differ in the types only. The kind is compared exactly, and one that is neither
// "ms sql" nor "mysql" gets the Oracle types, so a new kind needs its own branch before the last
// return.
std::string ReportTemplates(const std::string& k) {
    if (k == "ms sql")
        return "CREATE TABLE ZANTROREPORTS(CAPTION  VARCHAR(50),DESIGN  varbinary(MAX),BLOBNO Numeric(3))";
    if (k == "mysql")
        return "CREATE TABLE ZANTROREPORTS(CAPTION  VARCHAR(50),DESIGN  BLOB,BLOBNO  Numeric(3))";
    return "CREATE TABLE ZANTROREPORTS(CAPTION  VARCHAR2(50 BYTE),DESIGN  BLOB,BLOBNO  NUMBER(3))";
}

// The sized text columns go through ReportColumns. The number and long-text columns are appended
// by hand, because that helper writes one type only. A name other than the first two gives the
// statement for qop_versionchangedetails, so a fourth table must have its own test ahead of the
// last return.
std::string VersionTable(const std::string& k, const std::string& table) {
    if (table == "qop_versions")
        return "create table qop_versions (" +
               ReportColumns(k, {{"Verno", 50},
                                 {"Domainname", 50},
                                 {"Servername", 50},
                                 {"Publishedon", 50},
                                 {"Publishedby", 30},
                                 {"Publishedfrom", 20}}) +
               ", comments " + LongText(k) + ", blobno " + Number(k, 3) + ")";
    if (table == "qop_versionchanges")
        return "create table qop_versionchanges (" +
               ReportColumns(k, {{"Verno", 50},
                                 {"Stype", 20},
                                 {"Name", 20},
                                 {"Caption", 50},
                                 {"Createdby", 25},
                                 {"Createdon", 25},
                                 {"Updatedby", 25},
                                 {"Updatedon", 25}}) +
               ")";
    return "create table qop_versionchangedetails (" +
           ReportColumns(k, {{"Verno", 50},
                             {"Transid", 50},
                             {"Name", 200},
                             {"Stype", 100},
                             {"Status", 250},
                             {"Property", 100},
                             {"oldvalue", 250},
                             {"Newvalue", 250}}) +
           ", Blobno " + Number(k, 3) + ", Oldvalueclob " + LongText(k) + ", Newvalueclob " + LongText(k) +
           ")";
}

// The version of each step whose objects the ensure makes (the second listing of createqofastreportstables
// finds its tables made by the first).
const char* ReportStepVersion(const std::string& step) {
    if (step == "CreateQofastreportstables") return "8.9.0.6";
    if (step == "AlterQofastlink") return "8.9.0.9";
    if (step == "CreatePublishPropstable") return "9.0.0.0";
    if (step == "createqop_versions") return "9.3.0.0";
    if (step == "CreateQoprintingTable") return "9.4.0.0";
    return "10.2.0.0";
}

}  // namespace

// Only builds the list of items; nothing is sent until the caller gives the plan to RunPlan, so
// the statements can be looked at without a database. The order of the items is the order of the
// work: heading first, then columns or ensure, then statements. An unknown step gives an empty
// plan on the statement kinds, but still an Ensure item on the ensure kinds.
TupdateMgr::TStepPlan TupdateMgr::ReportStepPlan(const std::string& step, const std::string& kind,
                                                 const TStepFacts& facts) {
    Plan plan;
    const bool ensure = IsEnsureKind(kind);
    const bool oracle = kind == "oracle";
    // The headings are added before the kind and the existing tables are looked at. They are
    // therefore in the plan even when no table is left to make.
    if (step == "CreateQofastreportstables")
        plan.push_back({Item::Heading, "Creating Qofastreportstables", ""});
    if (step == "CreatePublishPropstable") plan.push_back({Item::Heading, "Creating PublishProps table", ""});
    if (step == "AlterQofastlink") {
        // The column list, on every kind.
        plan.push_back({Item::Columns, "qofastlink", "output,c,50,0;efont,c,1,0"});
        // The column item stands before the ensure, and this step returns here on either sort of
        // kind. On "oracle" the plan is thus the Columns item alone; on an ensure kind it has two
        // items.
        if (ensure) plan.push_back({Item::Ensure, ReportStepVersion(step), step});
        return plan;
    }
    // Ensure kinds leave here without asking facts for a table. Everything below may therefore
    // assume a kind that takes written statements.
    if (ensure) {
        plan.push_back({Item::Ensure, ReportStepVersion(step), step});
        return plan;
    }
    if (step == "CreateQofastreportstables") {
        // The two tables are tested one by one, so a database that has zantroreports but not
        // qofastlink gets just the second statement.
        if (!facts.Found("zantroreports")) plan.push_back({Item::Noted, ReportTemplates(kind), ""});
        if (!facts.Found("qofastlink"))
            plan.push_back(
                {Item::Noted,
                 "CREATE TABLE QOFASTLINK(" +
                     ReportColumns(kind, {{"TRANSID", 15}, {"CAPTION", 50}, {"OUTPUT", 50}, {"EFONT", 1}}) +
                     ")",
                 ""});
    } else if (step == "CreatePublishPropstable") {
        // When the table is there the plan holds the heading alone, and the existing columns are
        // not compared with this list.
        if (!facts.Found("publishprops"))
            plan.push_back({Item::Noted,
                            "create table publishprops (" +
                                ReportColumns(kind, {{"SERVERNAME", 50},
                                                     {"SERVERPATH", 200},
                                                     {"FTP_PATH", 200},
                                                     {"FTP_PORT", 10},
                                                     {"FTP_USERNAME", 50},
                                                     {"FTP_PWD", 50},
                                                     {"DB_TYPE", 10},
                                                     {"DB_HOST", 50},
                                                     {"DB_USERNAME", 50},
                                                     {"DB_PWD", 50},
                                                     {"FTP_DIR", 200}}) +
                                ")",
                            ""});
    } else if (step == "createqop_versions") {
        // One guard: the first failure ends the step.
        if (!MsOrMy(kind) && !oracle) return plan;
        // Tables that exist are left out, so a run after a stopped one goes on with what is
        // missing. With qop_versions already made, the plan holds two items, for
        // qop_versionchanges and qop_versionchangedetails, in that order.
        for (const char* table : {"qop_versions", "qop_versionchanges", "qop_versionchangedetails"})
            if (!facts.Found(table)) plan.push_back({Item::Stopping, VersionTable(kind, table), ""});
    } else if (step == "CreateQoprintingTable") {
        // Nothing has been added to the plan for this step at this point, so an existing table or
        // an unknown kind gives an empty plan.
        if (facts.Found("Qoprinting") || (!MsOrMy(kind) && !oracle)) return plan;
        plan.push_back({Item::Noted,
                        "create table QoPrinting (Transid " + Chars(kind, 10) + ", Recordid " +
                            Number(kind, 15) + ", " +
                            ReportColumns(kind, {{"Printfilename", 250},
                                                 {"Filepath", 100},
                                                 {"Filename", 100},
                                                 {"Status", 100},
                                                 {"Source", 1}}) +
                            ")",
                        ""});
    } else if (step == "AddPublishDBVersion") {
        // The table name is qualified with the project: for a project "demo" on "oracle" the text
        // is "ALTER TABLE demo.PublishProps ADD DB_VERSION varchar2(20) ". The column is not
        // looked up first, so a repeated run plans the same statement again.
        if (MsOrMy(kind) || oracle)
            plan.push_back({Item::Failures,
                            "ALTER TABLE " + facts.project + ".PublishProps ADD DB_VERSION " +
                                (oracle ? "varchar2(20) " : "varchar(20) "),
                            ""});
    }
    return plan;
}

void TupdateMgr::CreateQofastreportstables() {
    RunPlan(ReportStepPlan("CreateQofastreportstables", StepKind(false), Facts()));
}

void TupdateMgr::AlterQofastlink() {
    RunPlan(ReportStepPlan("AlterQofastlink", StepKind(false), Facts()));
}

void TupdateMgr::CreatePublishPropstable() {
    RunPlan(ReportStepPlan("CreatePublishPropstable", StepKind(false), Facts()));
}

// The key differs from the method's name and must stay as it is, since both ReportStepPlan and
// ReportStepVersion compare it with case. The kind is lowered because the plan tests it against
// small-letter names such as "oracle".
void TupdateMgr::CreateQopVersions() {
    RunPlan(ReportStepPlan("createqop_versions", platform::LowerCase(StepKind(true)), Facts()));
}

void TupdateMgr::CreateQoprintingTable() {
    RunPlan(ReportStepPlan("CreateQoprintingTable", platform::LowerCase(StepKind(true)), Facts()));
}

void TupdateMgr::AddPublishDBVersion() {
    RunPlan(ReportStepPlan("AddPublishDBVersion", StepKind(true), Facts()));
}
