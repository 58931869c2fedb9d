// The flattened form definition tables: createstructtables makes the seven tables of fields, DCs, MD maps,
// fill grids and gen maps that are missing, and updatestructtables, in the same run after it, rewrites the
// flattened rows of every stored form through the form-table writer.
//
// On "postgre" and "mysql"/"mariadb" the tables are the catalogue's (ensure).
#include "schemaupdate/uUpdateMgr.h"

#include <string>
#include <utility>
#include <vector>

#include "definitions/uStructInTable.h"
#include "platform/Strings.h"

namespace {

using Item = TupdateMgr::TStepItem;

// The tables in their MS SQL and MySQL form; the other kinds write varchar2, number and Nclob.
const std::vector<std::pair<const char*, const char*>>& StructTables() {
    // Built once, on the first call, and shared by reference afterwards. Each text is spliced
    // unchanged between the parentheses of a create table. Adjacent literals join with nothing
    // between them, so the space at the end of a fragment such as "datatype " is what parts a name
    // from its type. Types must keep the spellings "varchar(", "numeric(" and " text", since
    // OtherKinds finds them by exactly those characters.
    static const std::vector<std::pair<const char*, const char*>> tables = {
        {"qopflds",
         "tstruct varchar(5), itype varchar(50), fname varchar(50), caption varchar(100), datatype "
         "varchar(50), "
         "datawidth numeric(5,0), flddecimal numeric(2,0), modeofentry varchar(50), expression "
         "varchar(1000), "
         "valexpr varchar(1000), srctf varchar(100), purpose varchar(500), fldsql text, srcfld varchar(50), "
         "hidden varchar(1), readonly varchar(1), savevalue varchar(1), dcname varchar(5)"},
        {"qopdc",
         "tstruct varchar(5), dname varchar(10), caption varchar(100), tablename varchar(50), asgrid "
         "varchar(1), "
         "allowchange varchar(1), allowempty varchar(1), popup varchar(1), dcno numeric(2,0)"},
        {"qopmdmaps",
         "tstruct varchar(5), mname varchar(10), caption varchar(100), extended varchar(1), mastrans "
         "varchar(50), "
         "masfld varchar(50), detfld varchar(50), msrcfld varchar(50), dtlsrcfld varchar(50), mastable "
         "varchar(50), updatetype varchar(10), ctrlfield varchar(50), mdappend varchar(1), initondel "
         "varchar(1), "
         "maptext text, purpose text, onapprove varchar(1), onreject varchar(1)"},
        {"qopfillgrid",
         "tstruct varchar(5), fgname varchar(50), caption varchar(100), fgsql text, fromiview varchar(1), "
         "tardc "
         "varchar(5), multiselect varchar(1), autoshow varchar(1), srcdc varchar(5), validat varchar(1), "
         "exeonsave varchar(1), firmbind varchar(1), selecton varchar(15), footer varchar(200), valexpr "
         "varchar(200), addrows varchar(30), purpose text"},
        {"qopfgdtl",
         "tstruct varchar(5), fgname varchar(50), srcfld varchar(50), tarfld varchar(50), caption "
         "varchar(50)"},
        {"qopgenmaps",
         "tstruct varchar(5), gname varchar(20), caption varchar(100), targettstr varchar(30), basedondc "
         "varchar(5), ctrlfldname varchar(50), active varchar(1), qopschema varchar(50), onpost text, "
         "purpose "
         "text, onapprove varchar(1), onreject varchar(1)"},
        {"qopgenmapdtl",
         "tstruct varchar(20), gname varchar(20), tarfld varchar(50), srcfld varchar(50), trow numeric(2,0), "
         "srow "
         "numeric(2,0), control varchar(50), dgroup varchar(50), dtype varchar(6), field varchar(50), ord "
         "numeric(2,0), id varchar(1)"},
    };
    return tables;
}

// Works on plain text, not on parsed columns. The open parenthesis keeps the first two
// replacements to types with a length, and the leading space of " text" spares names that merely
// end in it: "maptext text" becomes "maptext Nclob", and "flddecimal numeric(2,0)" becomes
// "flddecimal number(2,0)". A column whose name starts with "text" would be changed too.
std::string OtherKinds(std::string columns) {
    columns = platform::StringReplace(columns, "varchar(", "varchar2(", platform::rfReplaceAll);
    columns = platform::StringReplace(columns, "numeric(", "number(", platform::rfReplaceAll);
    return platform::StringReplace(columns, " text", " Nclob", platform::rfReplaceAll);
}

}  // namespace

// Only builds the list of items; CreateStructTables hands it to RunPlan. Any step name but
// "createstructtables" gives an empty plan.
TupdateMgr::TStepPlan TupdateMgr::StructTableStepPlan(const std::string& step, const std::string& kind,
                                                      const TStepFacts& facts) {
    TStepPlan plan;
    if (step != "createstructtables") return plan;
    plan.push_back({Item::Heading, "Creating StructTables", ""});
    if (IsEnsureKind(kind)) {
        plan.push_back({Item::Ensure, "8.9.0.3", step});
        return plan;
    }
    const bool ms = kind == "ms sql" || kind == "mysql";
    // Each table is tested by itself, so a run after a partial one creates just those still
    // absent. A table that is found is left as it is, even if its columns differ from the list.
    for (const auto& [table, columns] : StructTables())
        if (!facts.Found(table))
            plan.push_back(
                {Item::Logged,
                 std::string("create table ") + table + " (" + (ms ? columns : OtherKinds(columns)) + ")",
                 ""});
    return plan;
}

// The flag is cleared first and set only after RunPlan returns. If RunPlan throws, it stays false
// and UpdateStructTables does nothing. It is also set when no table was missing, so the rows are
// still rewritten then.
void TupdateMgr::CreateStructTables() {
    structtablescreated = false;
    RunPlan(StructTableStepPlan("createstructtables", StepKind(false), Facts()));
    structtablescreated = true;
}

void TupdateMgr::UpdateStructTables() {
    if (!structtablescreated) return;
    TstructInTable writer(qop);
    writer.saveallstruct();
}
