// The steps of the first versions (3.2 to 7.4.4.8): the first metadata tables, the audit columns, the
// message tables and the inbox page. On "oracle" and "ms sql" each statement runs as written (Oracle
// types) and a failure is traced and passed over; on "postgre" and "mysql"/"mariadb" the tables and
// columns are the catalogue's, made by the ensure of the step, and only the rows are inserted (each where its
// table lacks it).
#include "schemaupdate/uUpdateMgr.h"

#include <string>

namespace {

using Item = TupdateMgr::TStepItem;
using Plan = TupdateMgr::TStepPlan;

// The inbox page as one row: the iview of the messages above the form of the selected one.
constexpr const char* kInboxPage =
    "<root img=\"send.bmp\" visible=\"T\" updatedon=\"\" name=\"inbox\" caption=\"Inbox Messages\" "
    "readonly=\"Y\" updusername=\"admin\">"
    "<inboxiview paged=\"False\" align=\"none\" cat=\"cntr\" parent=\"ClientPanel\" "
    "font=\"Tahoma,8,ffff,clWindowText\" tlhw=\"13,9,308,772\" color=\"$00FAF7F1\"/>"
    "<view__inbox cat=\"iview\" name=\"inbox\" parent=\"inboxiview\"/>"
    "<inboxtstruct paged=\"False\" align=\"none\" cat=\"cntr\" parent=\"ClientPanel\" "
    "font=\"Tahoma,8,ffff,clWindowText\" tlhw=\"323,9,297,773\" color=\"$00FAF7F1\"/>"
    "<relations cat=\"rel\"><r1 master=\"iinbox\" source=\"sname\" detail=\":sname\" "
    "container=\"inboxtstruct\" autorefrsh=\"true\"><p1 n=\"recordid\" v=\":recordid\"/></r1></relations>"
    "</root>";

// Spliced into column lists with no comma at either end, so each table supplies its own
// separators. The time of change is kept as text here, not as a date.
const char* const kAudit = "updatedon varchar2(25), readonly varchar2(1), updusername varchar2(25)";

// One shape serves tstructs, iviews and qoprops. The key is name plus blobno, so a long text can
// be spread over several rows of one name; ReadAppPropsDocument joins the props of 'app' in blobno
// order.
std::string Definitions(const std::string& name) {
    return "create table " + name +
           " (name varchar2(15), caption varchar2(50), props Nclob, blobno numeric(3), " + kAudit +
           ", primary key (name, blobno))";
}

// The statements as written: the DDL in Oracle types, then the rows.
struct TBaseStatements {
    // Run in the order listed, before any of the rows.
    std::vector<std::string> ddl;
    // Filled by update733 alone. The same rows are written a second time in AbsentRows for the
    // kinds that ensure their tables, so a change to a row belongs in both places.
    std::vector<std::string> dml;
};

// Picks the statements by the step's name, which must match exactly; a name without a branch gives
// two empty lists.
TBaseStatements Statements(const std::string& step) {
    // Shared by update32 and update731. On a schema that got the table from the first, the second
    // create fails, and that failure is passed over.
    const std::string connections =
        "create table connections (sessionid varchar2(50), logintime date, username varchar2(50), usergroup "
        "varchar2(30), project varchar2(50))";
    if (step == "update32")
        return {{"create table searchdef (transid varchar2(50), username varchar(30), props Nclob, primary "
                 "key (transid, username))",
                 Definitions("tstructs"), Definitions("iviews"), Definitions("qoprops"),
                 "create table images (name varchar2(50), img Nclob, blobno numeric(3), updatedon "
                 "varchar2(50), primary key (name, blobno))",
                 "create table qoroles (rolename varchar2(50), roledesc varchar2(100), roleaccess Nclob, "
                 "blobno numeric(3), updatedon varchar2(25), updusername varchar2(25), primary key "
                 "(rolename))",
                 "create table qousergroups (groupno numeric(7), groupname varchar2(30), userroles "
                 "varchar2(250))",
                 "create table qousers (username varchar2(30), password varchar2(50), usergroup "
                 "varchar2(30), build char(1))",
                 std::string("create table qopages (name varchar2(15), caption varchar2(50), props Nclob, "
                             "blobno numeric(3), img varchar2(50), visible char(1), ") +
                     kAudit + ", primary key (name, blobno))",
                 std::string("create table printprops (NAME VARCHAR2(25), CAPTION VARCHAR2(25), BLOBNO "
                             "numeric(3), PROPS NCLOB, ") +
                     kAudit + ")",
                 "create table prints (NAME VARCHAR2(25), CAPTION VARCHAR2(25), SNAME VARCHAR2(15), "
                 "TEMPLATE BLOB, PRINTDOCTYPE VARCHAR2(1), BLOBNO NUMBER)",
                 std::string("create table qoptree (NAME VARCHAR2(25), CAPTION VARCHAR2(25), PROPS NCLOB, "
                             "BLOBNO NUMBER, ") +
                     kAudit + ")",
                 "create table qoptreeviews (VNAME VARCHAR2(50), VIEWNAME VARCHAR2(50), TREENAME "
                 "VARCHAR2(50), APPLYON VARCHAR2(1))",
                 "create table qoptreeviewdetails (VIEWNAME VARCHAR2(50), TSTRUCT_NODE VARCHAR2(50), "
                 "TREENAME VARCHAR2(50), IVIEWNAME VARCHAR2(50))",
                 "create table connectinfo (CONNECTNO NUMBER(4), LASTUPDATED DATE, LASTNUMBER NUMBER(9), "
                 "ACTIVE CHAR(1))",
                 connections,
                 std::string("create table lviews (name varchar2(15), caption varchar2(50), username "
                             "varchar2(30), props Nclob, blobno numeric(3), ") +
                     kAudit + ", primary key (name, blobno))"},
                {}};
    // For schemas whose tables predate these columns. After a complete update32 only qousers.email
    // is new: the other columns are already in its create statements, so those alters fail and are
    // passed over. One column per statement matters for this, since a combined alter would lose
    // the new column along with the existing one.
    if (step == "update33")
        return {
            {"alter table iviews add updatedon varchar2(25)",
             "alter table tstructs add updatedon varchar2(25)",
             "alter table qoprops add updatedon varchar2(25)",
             "alter table qopages add updatedon varchar2(25)", "alter table qousers add build char(1)",
             "alter table iviews add (readonly varchar2(1))",
             "alter table iviews add (updusername varchar2(25))",
             "alter table tstructs add (readonly varchar2(1))",
             "alter table tstructs add (updusername varchar2(25))",
             "alter table qoprops add (readonly varchar2(1))",
             "alter table qoprops add (updusername varchar2(25))",
             "alter table images add updatedon varchar2(50)", "alter table qousers add email varchar2(50)",
             "alter table qoroles add (updatedon varchar2(25))",
             "alter table qoroles add (updusername varchar2(25))"},
            {}};
    if (step == "update731")
        return {{"alter table qousers add manage varchar2(1)", "alter table qousers add groupno numeric(3)",
                 connections},
                {}};
    // Relies on qopages and iviews from update32. The page text sits inside a single-quoted SQL
    // literal, so it may hold double quotes as it stands, but a single quote added to it would
    // have to be doubled.
    if (step == "update733")
        return {{"create table msgs2 (msgtime date, msg Nclob, msgfrom varchar2(30), msgto varchar2(30), "
                 "sname varchar2(5), recordid numeric(15))"},
                {std::string("insert into qopages (name, caption, blobno, props) values ('inbox', 'inbox', "
                             "'1', '") +
                     kInboxPage + "')",
                 "insert into iviews (name, caption, blobno) values ('inbox', 'Inbox', '1')"}};
    // The two qoroles columns are also in update32 and update33; here they reach only a schema
    // that still lacks them.
    if (step == "update736")
        return {{std::string("create table pdfprops (NAME VARCHAR2(50), CAPTION VARCHAR2(50), BLOBNO "
                             "NUMERIC(2), PROPS NCLOB, ") +
                     kAudit + ", TRANSID VARCHAR2(5))",
                 "alter table qoroles add updatedon varchar2(25)",
                 "alter table qoroles add updusername varchar2(25)"},
                {}};
    if (step == "update741")
        return {{"create table MSGSERVICE (USERNAME VARCHAR2(25), SERVNO varchar2(15), ipaddress "
                 "varchar2(15))"},
                {}};
    return {};
}

// The rows of update733 on "postgre" and "mysql"/"mariadb", each inserted only where its table lacks it: the
// step run again (on MariaDB after its inserts committed without the step's ledger row) adds nothing, as the
// inserts as written add nothing there on the other kinds (they fail on the key and are passed over).
std::vector<std::string> AbsentRows(const std::string& step, const std::string& kind) {
    // No other step has rows, so for those the loop in BaseStepPlan adds nothing after the ensure.
    if (step != "update733") return {};
    // Builds the tail of an insert ... select. PostgreSQL accepts a where without a from, the
    // other kinds get the one-row dual. For qopages on "mysql" it gives: from dual where not
    // exists (select 1 from qopages where name = 'inbox' and blobno = 1).
    const auto absent = [&kind](const std::string& table) {
        return std::string(kind == "postgre" ? "" : " from dual") + " where not exists (select 1 from " +
               table + " where name = 'inbox' and blobno = 1)";
    };
    // Each insert tests its own table on the full key, so when just one of the two rows is
    // missing, just that one is added.
    return {std::string("insert into qopages (name, caption, blobno, props) select 'inbox', 'inbox', 1, '") +
                kInboxPage + "'" + absent("qopages"),
            "insert into iviews (name, caption, blobno) select 'inbox', 'Inbox', 1" + absent("iviews")};
}

// The version passed with the step's name in its Ensure item. The final 7.3 covers update731,
// update733 and update736, and also any name not listed, so a new step of another version needs
// its own line.
std::string Version(const std::string& step) {
    if (step == "update32") return "3.2";
    if (step == "update33") return "3.3";
    if (step == "update741") return "7.4";
    if (step == "update7444") return "7.4.4.8";
    return "7.3";
}

// The capital in the text differs from step to step, so it is not derived from the name alone. An
// empty result, as for update33, means the plan gets no heading.
std::string Heading(const std::string& step) {
    if (step == "update32" || step == "update731" || step == "update733") return "Executing " + step;
    if (step == "update736") return "Executing Update736";
    if (step == "update741") return "Executing Update741";
    return "";
}

}  // namespace

// Only builds the list; RunPlan carries it out. The kind is compared exactly and must come in
// lower case. For update733, "mysql" gives a heading, an ensure of 7.3 and two Run inserts, while
// "oracle" gives a heading and three Logged statements: the create of msgs2, then the two inserts.
TupdateMgr::TStepPlan TupdateMgr::BaseStepPlan(const std::string& step, const std::string& kind) {
    Plan plan;
    // Returns before the kind is looked at, so this step asks for no ensure either.
    if (step == "update7444") return plan;
    if (const std::string h = Heading(step); !h.empty()) plan.push_back({Item::Heading, h, ""});
    const TBaseStatements s = Statements(step);
    if (kind == "postgre" || kind == "mysql" || kind == "mariadb") {
        // Must precede the rows, whose inserts name tables and columns the ensure provides. The
        // statements in s are not used on these kinds.
        plan.push_back({Item::Ensure, Version(step), step});
        for (const std::string& sql : AbsentRows(step, kind)) plan.push_back({Item::Run, sql, ""});
        return plan;
    }
    // Every kind not named above ends up here, not just "oracle" and "ms sql". Tables come first,
    // because the rows may need them.
    for (const std::string& sql : s.ddl) plan.push_back({Item::Logged, sql, ""});
    for (const std::string& sql : s.dml) plan.push_back({Item::Logged, sql, ""});
    return plan;
}

// The name given here selects the statements, version and heading, so it has to stay the same in
// all of those functions. The methods below follow the same pattern.
void TupdateMgr::Update32() {
    RunPlan(BaseStepPlan("update32", StoredKindLower()));
}

void TupdateMgr::Update33() {
    RunPlan(BaseStepPlan("update33", StoredKindLower()));
}

void TupdateMgr::Update731() {
    RunPlan(BaseStepPlan("update731", StoredKindLower()));
}

void TupdateMgr::Update733() {
    RunPlan(BaseStepPlan("update733", StoredKindLower()));
}

void TupdateMgr::Update736() {
    RunPlan(BaseStepPlan("update736", StoredKindLower()));
}

void TupdateMgr::Update741() {
    RunPlan(BaseStepPlan("update741", StoredKindLower()));
}

// Changes nothing in the schema, in line with the empty plan BaseStepPlan returns for update7444.
void TupdateMgr::Update7444() {}
