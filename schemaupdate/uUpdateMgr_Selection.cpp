// The short steps that make small platform tables: pop-up sizes, the multi-select value tables, the
// per-user sequence table with the sequence prefix width and its unique key, the language source table,
// the active flags of users, roles and groups, the constraint messages, sites, the import right of users,
// print parameters and form locks, and the connection-number counter.
//
// On "oracle" and "ms sql" the statements are the ones below; on "postgre" and "mysql"/"mariadb" the tables,
// columns and keys are the catalogue's (ensure), the rows are written, and the counter is the catalogue's.
// The drop of qopages.webpage runs only where the column is there, on every kind.
#include "schemaupdate/uUpdateMgr.h"

#include <string>

#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "schemaupdate/StepText.h"

namespace {

using Item = TupdateMgr::TStepItem;
using Plan = TupdateMgr::TStepPlan;
using steptext::Chars;
using steptext::MsOrMy;

constexpr const char* kDropWebpage = "alter table qopages drop column webpage";

}  // namespace

// Turns a step name into a list of items and sends nothing itself. Names are compared with case,
// and an unknown one gives an empty plan. The items stand in the order they must run, since later
// ones can rely on earlier ones, as a row update does on a column added just before it.
TupdateMgr::TStepPlan TupdateMgr::SelectionStepPlan(const std::string& step, const std::string& kind,
                                                    const TStepFacts& facts) {
    Plan plan;
    const bool ensure = IsEnsureKind(kind);
    const bool ms = MsOrMy(kind);
    // The step name goes into the item unchanged beside the version, so renaming a step here also
    // changes the key its Ensure item carries.
    const auto ensured = [&](const char* version) { plan.push_back({Item::Ensure, version, step}); };
    if (step == "createpopupsizes") {
        if (ensure)
            ensured("7.7.7.0");
        else
            plan.push_back(
                {Item::Logged,
                 "create table popupsizes (name " + Chars(kind, 5) + ", tlhw " + Chars(kind, 25) + ")", ""});
    } else if (step == "CreateMultiSelectTables") {
        if (ensure) {
            ensured("7.7.7.1");
        } else {
            // One table per sort of value: text, number and date. They are separate items, so
            // CreateMultiSelectTables can report progress between them.
            plan.push_back(
                {Item::Noted, "create table qopselectionc (selection " + Chars(kind, 25) + ")", ""});
            plan.push_back({Item::Noted, "create table qopselectionn (selection numeric(5))", ""});
            plan.push_back(
                {Item::Noted,
                 std::string("create table qopselectiond (selection ") + (ms ? "datetime" : "date") + ")",
                 ""});
        }
    } else if (step == "createusersequencetable") {
        plan.push_back({Item::Heading, "Executing createusersequencetable", ""});
        if (ensure) {
            ensured("7.7.9.2");
        } else {
            // The prefix in usersequence is made 4 wide here, while the one in sequence is widened
            // to 30 by the next item. The altersequencetable step later brings usersequence to 30
            // as well, so a prefix of 6 characters fits there only after that step.
            plan.push_back({Item::Logged,
                            "create table usersequence(transtype " + Chars(kind, 5) + ",fieldname " +
                                Chars(kind, 20) + ",uname " + Chars(kind, 30) + ",prefix " + Chars(kind, 4) +
                                ")",
                            ""});
            plan.push_back({Item::Logged,
                            ms ? "alter table sequence alter column prefix varchar(30)"
                               : "alter table sequence modify prefix varchar2(30)",
                            ""});
            // Comes after the widening, so the key is built over the column in its final width.
            // The key cannot be added while two rows agree in all four columns.
            plan.push_back(
                {Item::Logged,
                 "alter table sequence add constraint seq_unique unique (transtype, fieldname, prefix, "
                 "prefixfield)",
                 ""});
        }
    } else if (step == "altersequencetable") {
        plan.push_back({Item::Heading, "Executing altersequencetable", ""});
        if (ensure) {
            ensured("7.7.9.3");
        } else if (ms) {
            // Widens usersequence to match sequence. The second statement repeats what
            // createusersequencetable does, and changes nothing where the column already has 30.
            plan.push_back({Item::Logged, "alter table usersequence alter column prefix varchar(30)", ""});
            plan.push_back({Item::Logged, "alter table sequence alter column prefix varchar(30)", ""});
        } else {
            plan.push_back({Item::Logged, "alter table usersequence modify prefix varchar2(30)", ""});
            plan.push_back({Item::Logged, "alter table sequence modify prefix varchar2(30)", ""});
        }
    } else if (step == "languageupdate") {
        plan.push_back({Item::Heading, "Executing languageupdate", ""});
        if (ensure) {
            ensured("7.7.9.5");
        } else if (ms) {
            // A numeric without a precision holds whole numbers on SQL Server, whereas Oracle's
            // plain NUMBER in the other branch also keeps decimals.
            plan.push_back(
                {Item::Logged,
                 "create table qolangsource( LANGNAME VARCHAR(15), FONTCHARSET VARCHAR(25), FONTNAME "
                 "VARCHAR(25), FONTSIZE numeric)",
                 ""});
            plan.push_back({Item::Logged, "alter table qolanguage add dispname varchar(75)", ""});
        } else {
            plan.push_back({Item::Logged,
                            "create table qolangsource( LANGNAME  VARCHAR2(15), FONTCHARSET VARCHAR2(25), "
                            "FONTNAME VARCHAR2(25), FONTSIZE NUMBER)",
                            ""});
            plan.push_back({Item::Logged, "alter table qolanguage add dispname varchar2(75)", ""});
        }
    } else if (step == "addactiveflag") {
        if (ensure) {
            ensured("7.7.9.6");
        } else {
            // Each table gets its own item, because one ALTER TABLE can change a single table
            // only.
            for (const char* table : {"qousers", "qouseraccess", "qousergroups"})
                plan.push_back({Item::Logged,
                                std::string("alter table ") + table + " add actflag " + Chars(kind, 1), ""});
        }
        // The column goes where it is; the catalogue has none.
        if (facts.found && facts.found("qopages.webpage"))
            plan.push_back({ensure ? Item::Run : Item::Logged, kDropWebpage, ""});
    } else if (step == "createqoconstraints") {
        // The unique name in the written table allows one message per constraint; a second row for
        // the same constraint is refused.
        if (ensure)
            ensured("7.8.1.5");
        else
            plan.push_back({Item::Logged,
                            "create table qoconstraints (constraint_name " + Chars(kind, 30) +
                                " unique,msg " + Chars(kind, 200) + ")",
                            ""});
    } else if (step == "createqosites") {
        plan.push_back({Item::Heading, "Creating qosites table", ""});
        if (ensure)
            ensured("8.1.3.0");
        else
            plan.push_back({Item::Noted,
                            ms ? "create table qosites(sitename varchar(100),siteno numeric(3))"
                               : "create table qosites(sitename varchar2(100),siteno number(3))",
                            ""});
    } else if (step == "createcolumnimportstruct") {
        if (ensure) {
            ensured("8.2.3.0");
        } else {
            plan.push_back({Item::Logged, "alter table Qousers add ImportStruct " + Chars(kind, 1), ""});
        }
        // Must follow the add or the ensure above, since it fills the column they make. It has no
        // condition: every run of the step sets ImportStruct from build again for all users,
        // replacing values changed in between.
        plan.push_back({ensure ? Item::Run : Item::Logged, "update qousers set ImportStruct = build", ""});
    } else if (step == "deletefromqoschema") {
        // PostgreSQL and MySQL know the delete only with "from"; there a missing qoschema holds no rows.
        if (ensure && !facts.Found("qoschema")) return plan;
        // Both sides are compared in small letters, the column through the database's function and
        // the project through LowerCase. For a project "Demo" with sqllower "lower", Oracle gets
        // "delete qoschema where lower(schemaname) = 'demo'". Rows of other schemas stay.
        plan.push_back({ensure ? Item::Run : Item::Noted,
                        std::string(ensure ? "delete from qoschema where " : "delete qoschema where ") +
                            facts.sqllower +
                            "(schemaname) = " + platform::QuotedStr(platform::LowerCase(facts.project)),
                        ""});
    } else if (step == "createprintprmstable") {
        plan.push_back({Item::Heading, "Creating PrintPrms table", ""});
        if (ensure) {
            ensured("8.2.7.0");
        } else {
            // The primary key on iview keeps one row of print parameters per iview.
            plan.push_back({Item::Logged,
                            "Create table printprms (iview " + Chars(kind, 30) + " primary key, prms " +
                                Chars(kind, 250) + ")",
                            ""});
            // With sname as the primary key, a second row for the same name is refused, so a form
            // can have only one lock row at a time.
            plan.push_back({Item::Logged,
                            "create table structlock(sname " + Chars(kind, 20) + ",cno " + Chars(kind, 4) +
                                ", lockedon " + Chars(kind, 25) + ", primary key(sname))",
                            ""});
        }
    } else if (step == "CreateSequence") {
        // The heading is planned on every kind, whatever its words say. On the ensure kinds it is
        // the only item, as neither branch below applies to them.
        plan.push_back({Item::Heading, "Creating ORACLE Sequence", ""});
        if (kind == "oracle") {
            // Runs from 1 to 9999 and then starts at 1 again because of CYCLE, so a number comes
            // back after 9999 others. NOCACHE keeps numbers from being set aside in memory and
            // lost at a restart.
            plan.push_back(
                {Item::Noted,
                 "CREATE SEQUENCE ConnectNoSeq INCREMENT BY 1 START WITH 1 MAXVALUE 9999 NOCACHE CYCLE", ""});
        } else if (kind == "ms sql") {
            if (!facts.Found("ConnectNoSeq"))
                plan.push_back({Item::Noted, "create table ConnectNoSeq (cno int)", ""});
            // The procedure below only updates, so the table needs a row first. On an empty table
            // the UPDATE would touch nothing and @val would stay unset.
            plan.push_back({Item::Noted, "insert ConnectNoSeq(cno) values (0)", ""});
            // The counter is advanced and its value handed out in the same UPDATE, which leaves no
            // moment between reading and writing for another caller to slip in.
            plan.push_back(
                {Item::Noted,
                 "create procedure GetNextVal(@val as int OUTPUT) as begin UPDATE ConnectNoSeq SET cno = "
                 "(case when (cno > 9999) then  1 else cno + 1 end), @val = cno; end",
                 ""});
        }
    }
    return plan;
}

void TupdateMgr::CreatePopupSizes() {
    RunPlan(SelectionStepPlan("createpopupsizes", StepKind(false), Facts()));
}

// Runs each item as a plan of its own so that the progress callback, when one is set, is called
// before every table. That makes three calls on the statement kinds and one on the ensure kinds,
// where the plan is a single item.
void TupdateMgr::CreateMultiSelectTables() {
    for (const TStepItem& item : SelectionStepPlan("CreateMultiSelectTables", StepKind(false), Facts())) {
        if (pb) pb();
        RunPlan({item});
    }
}

void TupdateMgr::CreateUserSequenceTable() {
    RunPlan(SelectionStepPlan("createusersequencetable", StepKind(true), Facts()));
}

void TupdateMgr::AlterSequenceTable() {
    RunPlan(SelectionStepPlan("altersequencetable", StepKind(true), Facts()));
}

void TupdateMgr::LanguageUpdate() {
    RunPlan(SelectionStepPlan("languageupdate", StepKind(true), Facts()));
}

// Replaces the lookup in its copy of the facts, because the plan asks for a column here. The key
// "qopages.webpage" is sent to FieldFound, and other names still go to TableFound. Without this
// the key would be looked up as a table and the drop would not be planned for an existing column.
// The key must be spelled the same here and in the plan.
void TupdateMgr::AddActiveFlag() {
    TStepFacts facts = Facts();
    facts.found = [this](const std::string& what) {
        return what == "qopages.webpage" ? qop->FieldFound("webpage", "qopages") : qop->TableFound(what);
    };
    RunPlan(SelectionStepPlan("addactiveflag", StepKind(true), facts));
}

void TupdateMgr::CreateQoConstraints() {
    RunPlan(SelectionStepPlan("createqoconstraints", StepKind(false), Facts()));
}

void TupdateMgr::CreateQoSites() {
    RunPlan(SelectionStepPlan("createqosites", StepKind(false), Facts()));
}

void TupdateMgr::CreateColumnImportStruct() {
    RunPlan(SelectionStepPlan("createcolumnimportstruct", StepKind(false), Facts()));
}

// Facts supplies three things the plan relies on here: the project whose rows go, the name of the
// lowering function, and the lookup of qoschema on the ensure kinds.
void TupdateMgr::DeleteFromQoSchema() {
    RunPlan(SelectionStepPlan("deletefromqoschema", StepKind(false), Facts()));
}

// This one step also makes structlock, the table of form locks, although its name and heading
// speak of print parameters only.
void TupdateMgr::CreatePrintPrmsTable() {
    RunPlan(SelectionStepPlan("createprintprmstable", StepKind(false), Facts()));
}

void TupdateMgr::CreateSequence() {
    RunPlan(SelectionStepPlan("CreateSequence", StepKind(false), Facts()));
}
