// The steps of 9.6.0.0 that make the tables of the web clients: the digital signature of printed documents
// (QoDSignConfig, QoDSignTrans, QoDSignMail), the report-view pages (qopages.INTVIEW, QoPruvoviewDet), menu
// icons, saved iview views, outgoing SMS and quick links, and the audit columns of the scheduler.
//
// On "oracle" and "ms sql" the statements are the ones below; on "postgre" and "mysql"/"mariadb" the tables
// and columns are the catalogue's (ensure), and the two foreign keys of the signature tables are added to
// the tables the ensure made.
#include "schemaupdate/uUpdateMgr.h"

#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "platform/Strings.h"
#include "schemaupdate/StepText.h"

namespace {

using Item = TupdateMgr::TStepItem;
using Plan = TupdateMgr::TStepPlan;
using steptext::Chars;
using steptext::LongText;
using steptext::MsOrMy;

// The type of a column on MS SQL and MySQL / Oracle.
std::string WebType(const std::string& kind, const char* ms, const char* oracle) {
    // The Oracle form is also the fallback for a kind that MsOrMy does not accept.
    return MsOrMy(kind) ? ms : oracle;
}

// "<project>." on MS SQL (the tables of these statements land in the project's schema there), else nothing.
std::string MsOwner(const std::string& kind, const std::string& project) {
    // With the project "sales" this gives "sales." on "ms sql" and an empty string elsewhere, so
    // callers can put it straight before a table name.
    return kind == "ms sql" ? project + "." : "";
}

// QOPMAILID and the mail and SMS columns are not part of this table yet; SignAlterations adds them
// in a later step.
std::string SignConfig(const std::string& k, const std::string& project) {
    return "CREATE TABLE " + MsOwner(k, project) + "QoDSignConfig (STRANSID " + Chars(k, 5) + ", DOCTYPE " +
           Chars(k, 30) + ", PRINTDOCNAME " + Chars(k, 50) + ", DOCNAMEFIELD " + Chars(k, 50) +
           ", USERNAME " + Chars(k, 30) + ", ROLENAME " + Chars(k, 50) + ", ORDNO " +
           WebType(k, "NUMERIC(5)", "NUMBER(5)") + ")";
}

std::string SignTrans(const std::string& k, const std::string& project) {
    // DOCDATE and SIGNEDON share this type, so both change together if it is altered.
    const std::string date = WebType(k, "DATETIME", "DATE");
    return "CREATE TABLE " + MsOwner(k, project) + "QoDSignTrans (STRANSID " + Chars(k, 5) + ", DOCTYPE " +
           Chars(k, 30) + ", DOCDATE " + date + ", DOCUMENTNAME " + Chars(k, 50) + ", USERNAME " +
           Chars(k, 30) + ", ORDNO " + WebType(k, "NUMERIC(5)", "NUMBER(5)") + ", STATUS " +
           WebType(k, "NUMERIC(1)", "NUMBER(1)") + ", SIGNEDON " + date + ")";
}

std::string SignMail(const std::string& k, const std::string& project) {
    // QOPMAILID has to be UNIQUE because the foreign keys from SignKeys refer to it, and a foreign
    // key needs a unique or primary key as its target. MS SQL numbers the rows itself through
    // IDENTITY; on Oracle the column has no numbering of its own, and the step creates the
    // sequence QoDSignMail_Seq beside the table.
    const std::string key =
        k == "ms sql" ? "QOPMAILID NUMERIC(16) IDENTITY(1,1) UNIQUE" : "QOPMAILID NUMBER(16) NOT NULL UNIQUE";
    return "CREATE TABLE " + MsOwner(k, project) + "QoDSignMail (" + key + ", FILENAME " + Chars(k, 50) +
           ", SUBJECT " + Chars(k, 500) + ", MAILCONTENT " + Chars(k, 4000) + ", SMSCONTENT " +
           Chars(k, 300) + ")";
}

std::string PruvoView(const std::string& k, const std::string& project) {
    std::string cols = "REPID " + Chars(k, 50) + ", IVNAME " + Chars(k, 15) + ", QO_USER " + Chars(k, 30);
    // These five columns share one type and width, so a further one of the same kind needs only
    // its name here.
    for (const char* c : {"USERNAME", "PASSWORD", "COMPANYNAME", "REPORTNAME", "FILTERNAME"})
        cols += std::string(", ") + c + " " + Chars(k, 200);
    // The inner choice matters only when WebType takes its first form: "mysql" gets TEXT and "ms
    // sql" VARCHAR(MAX), while Oracle gets NCLOB. REPID is the primary key, so a report id can
    // have one row at most.
    return "CREATE TABLE " + MsOwner(k, project) + "QoPruvoviewDet (" + cols + ", FILTERVALUES " +
           WebType(k, k == "mysql" ? "TEXT" : "VARCHAR(MAX)", "NCLOB") + ", REPORTTYPE " + Chars(k, 1) +
           ", PRIMARY KEY (REPID))";
}

std::vector<std::string> DotNetTables(const std::string& k, const std::string& project) {
    // Unlike MsOwner, this qualifies the names on every kind, so the project must not be empty
    // here.
    const std::string p = project + ".";
    const std::string text = LongText(k);
    // In Qosms the "unique" on recordid also serves MySQL, which accepts an auto_increment column
    // only if it is a key.
    std::vector<std::string> out = {
        "CREATE TABLE " + p + "Qoiconmenu (parentPageName " + Chars(k, 50) + " NOT NULL, iconName " +
            Chars(k, 50) + " NULL, PRIMARY KEY (parentPageName))",
        "CREATE TABLE " + p + "Qomyviews (viewname " + Chars(k, 50) + " NOT NULL, iname " + Chars(k, 10) +
            " NOT NULL, username " + Chars(k, 50) + " NOT NULL, params " + text + " NULL, filtercond " +
            text + " NULL, sortcond " + Chars(k, 50) + " NULL, hiddencols " + text + " NULL)",
        "CREATE TABLE " + p + "Qosms (recordid " +
            (k == "mysql"    ? std::string("int(16) unique NOT NULL auto_increment")
             : k == "ms sql" ? std::string("numeric(16) IDENTITY(1,1) unique NOT NULL")
                             : std::string("NUMBER(16) unique NOT NULL")) +
            ", mobileno " + Chars(k, 10) + " NULL, msg " + Chars(k, 250) + " NULL, status " +
            WebType(k, "numeric(1)", "NUMBER(1)") + " NOT NULL, senton " + WebType(k, "datetime", "DATE") +
            " NULL, remarks " + Chars(k, 1000) + " NULL)"};
    // Oracle's recordid is a plain NUMBER(16) NOT NULL, so its values have to come from outside
    // the column; this sequence can supply them. It follows the Qosms table in the list.
    if (k == "oracle")
        out.push_back("create sequence " + p + "Qosms_seq start with 1 increment by 1 nomaxvalue ");
    std::string links = "QoQuickLinksID " + std::string(k == "mysql"    ? "NUMERIC"
                                                        : k == "ms sql" ? "INT"
                                                                        : "NUMBER");
    // The "2" is put between the type name and its length, giving "Name Varchar2(100)" on Oracle
    // and "Name Varchar(100)" on the other kinds.
    for (const char* c : {"Name", "LinkName", "LinkURL", "IconURL", "LinkType"})
        links += std::string(", ") + c + " Varchar" + (k == "oracle" ? "2" : "") + "(100)";
    out.push_back("CREATE TABLE " + p + "QoQuickLinks (" + links + ")");
    return out;
}

// Returns twelve statements, five for QoDSignConfig and seven for QoDSignTrans. Each column has
// its own ALTER, because in a shared one a single column that already exists would make the whole
// statement fail.
std::vector<std::string> SignAlterations(const std::string& k, const std::string& project) {
    std::vector<std::string> out;
    const std::string owner = MsOwner(k, project);
    const std::string id = WebType(k, "NUMERIC(16)", "NUMBER(16)"),
                      flag = WebType(k, "NUMERIC(1)", "NUMBER(1)");
    // Without the default on "mysql", a row inserted there without the two status columns holds
    // NULL in them, where the other kinds store 0.
    const std::string zero = k == "mysql" ? "" : " DEFAULT(0)";
    for (const char* table : {"QoDSignConfig", "QoDSignTrans"}) {
        const std::string alter = "ALTER TABLE " + owner + table + " ADD ";
        out.push_back(alter + "QOPMAILID " + id);
        out.push_back(alter + "MAILID " + Chars(k, 30));
        out.push_back(alter + "MOBILENO " + Chars(k, 10));
        out.push_back(alter + "SENDMAIL " + Chars(k, 1));
        out.push_back(alter + "SENDSMS " + Chars(k, 1));
        // The loop variable is a const char*, so it is wrapped in a string to compare the text and
        // not the pointers.
        if (std::string(table) == "QoDSignTrans") {
            out.push_back(alter + "MAILSTATUS " + flag + zero);
            out.push_back(alter + "SMSSTATUS " + flag + zero);
        }
    }
    return out;
}

// The foreign keys of the two signature tables to QoDSignMail (`owner`: the qualifier of the tables).
std::vector<std::string> SignKeys(const std::string& owner) {
    // QOPMAILID must exist in both tables and in QoDSignMail before these run. The names come out
    // as FK_QoDSignConfig_QOPMAILID and FK_QoDSignTrans_QOPMAILID, each followed by a space;
    // AlterStructureForDigitalSignature searches for that wording to drop keys already present, so
    // change both together.
    std::vector<std::string> out;
    for (const char* table : {"QoDSignConfig", "QoDSignTrans"})
        out.push_back("ALTER TABLE " + owner + table + " ADD CONSTRAINT FK_" + table + "_QOPMAILID " +
                      "FOREIGN KEY (QOPMAILID) REFERENCES " + owner + "QoDSignMail(QOPMAILID)");
    return out;
}

}  // namespace

// Builds the items without running them. The scheduler step is handled first and returns on its
// own, because it has a heading and uses Logged items, while the other steps send their statements
// as Failures.
TupdateMgr::TStepPlan TupdateMgr::WebClientStepPlan(const std::string& step, const std::string& kind,
                                                    const TStepFacts& facts) {
    Plan plan;
    const bool ensure = IsEnsureKind(kind);
    const bool named = kind == "mysql" || kind == "ms sql" || kind == "oracle";
    const std::string& project = facts.project;
    const auto failures = [&](const std::string& sql) { plan.push_back({Item::Failures, sql, ""}); };
    if (step == "AddFieldsInQoScheduler") {
        plan.push_back({Item::Heading, "Creating Field in QoScheduler tables", ""});
        if (ensure) return plan.push_back({Item::Ensure, "9.6.0.0", step}), plan;
        // For a kind without statements of its own the plan holds the heading alone.
        if (!MsOrMy(kind) && kind != "oracle") return plan;
        const std::vector<const char*> audit = {"createdon", "createdby", "importedon", "importedby",
                                                "updatedby"};
        // An existing table gets one ALTER for each audit column, with no look at which columns it
        // already has. A missing table is created further down with the same five columns
        // included, so both paths end with the same audit list.
        if (facts.Found("qoscheduler")) {
            for (const char* c : audit)
                plan.push_back({Item::Logged,
                                std::string("alter table qoscheduler add ") + c + " " + Chars(kind, 25), ""});
            return plan;
        }
        std::string cols = "name " + Chars(kind, 15) + ", caption " + Chars(kind, 50) + ", props " +
                           WebType(kind, "Text", "nclob") + ", blobno " +
                           WebType(kind, "numeric(3)", "number(3)") + ", updusername " + Chars(kind, 25) +
                           ", mwd " + WebType(kind, "numeric(1)", "number(1)") + ", dys " + Chars(kind, 100) +
                           ", schedule " + Chars(kind, 15) + ", time " + Chars(kind, 15) + ", updatedon " +
                           Chars(kind, 25) + ", readonly " + Chars(kind, 1);
        for (const char* c : audit) cols += std::string(", ") + c + " " + Chars(kind, 25);
        plan.push_back(
            {Item::Logged, "create table qoscheduler (" + cols + ", primary key (name, blobno))", ""});
        return plan;
    }
    if (ensure) {
        // The ensure item must stand before the keys, which refer to the tables it makes. The keys
        // are unqualified here, so they resolve in the connection's current schema or database.
        plan.push_back({Item::Ensure, "9.6.0.0", step});
        if (step == "AlterStructureForDigitalSignature")
            for (const std::string& sql : SignKeys("")) failures(sql);
        return plan;
    }
    if (step == "AddStructureForDigitalSignature") {
        if (!named) return plan;
        failures(SignConfig(kind, project));
        failures(SignTrans(kind, project));
    } else if (step == "AlterQoPagesTableForPruvoView") {
        if (!named) return plan;
        failures("ALTER TABLE " + MsOwner(kind, project) + "QOPAGES ADD INTVIEW " + Chars(kind, 1));
        failures(PruvoView(kind, project));
    } else if (step == "AddTablesForDOTNetChanges") {
        if (!named) return plan;
        for (const std::string& sql : DotNetTables(kind, project)) failures(sql);
    } else if (step == "AlterStructureForDigitalSignature") {
        // The order matters: QoDSignMail is created first, then SignAlterations puts QOPMAILID
        // into the two signature tables, and only then can the keys link them.
        if (named) {
            failures(SignMail(kind, project));
            if (kind == "oracle")
                failures("CREATE SEQUENCE QoDSignMail_Seq START WITH 1 INCREMENT BY 1 NOMAXVALUE");
            for (const std::string& sql : SignAlterations(kind, project)) failures(sql);
        }
        // This stands outside the test for the named kinds, so any kind that gets this far
        // receives the two keys, qualified with the project.
        for (const std::string& sql : SignKeys(project + ".")) failures(sql);
    }
    return plan;
}

// The step name must match the text compared in WebClientStepPlan, and on the ensure kinds it is
// also passed on in the Ensure item. This step has to come before
// AlterStructureForDigitalSignature, which alters the two tables created here.
void TupdateMgr::AddStructureForDigitalSignature() {
    RunPlan(WebClientStepPlan("AddStructureForDigitalSignature", StepKind(true), Facts()));
}

void TupdateMgr::AlterQoPagesTableForPruvoView() {
    RunPlan(WebClientStepPlan("AlterQoPagesTableForPruvoView", StepKind(true), Facts()));
}

void TupdateMgr::AddTablesForDOTNetChanges() {
    RunPlan(WebClientStepPlan("AddTablesForDOTNetChanges", StepKind(true), Facts()));
}

void TupdateMgr::AlterStructureForDigitalSignature() {
    TStepPlan plan = WebClientStepPlan("AlterStructureForDigitalSignature", StepKind(true), Facts());
    if (IsEnsureKind(StoredKind())) {
        // A foreign key that is there already is not added again.
        db::IDbConnection& c = Conn();
        const std::string here = c.Kind() == "postgre" ? "current_schema()" : "database()";
        // The names are read before the plan runs and are limited to the current schema or
        // database, so a key of the same name elsewhere does not count.
        auto r = c.QueryDirect(
            "select lower(constraint_name) from information_schema.table_constraints where constraint_type = "
            "'FOREIGN KEY' and table_schema = " +
            here);
        std::vector<std::string> present;
        for (int64_t i = 0; i < r->RowCount(); ++i) present.push_back(CellText(*r, i, 0));
        // Both sides are compared in lower case. A present key "fk_qodsigntrans_qopmailid" matches
        // "add constraint fk_qodsigntrans_qopmailid foreign key", and that item is dropped. The
        // space after the name stops a shorter name from matching as a prefix. The Ensure item has
        // no constraint clause and therefore stays.
        std::erase_if(plan, [&](const TStepItem& item) {
            for (const std::string& k : present)
                if (platform::LowerCase(item.text).find("constraint " + k + " ") != std::string::npos)
                    return true;
            return false;
        });
    }
    RunPlan(plan);
}

void TupdateMgr::AddFieldsInQoScheduler() {
    RunPlan(WebClientStepPlan("AddFieldsInQoScheduler", StepKind(false), Facts()));
}
