// The designer rows a form is built from (texts the designer's users type: names, list values, source
// SQL with dynamic filters, sequence definitions, fill-grid and gen-map mapping texts, row controls,
// toolbar icons): every view the form builder reads answers one row whose columns take the lines of the
// input in turn, and the form is built as XML only. A failure must arrive as an exception with a message;
// anything else (a crash, a hang on a toolbar key under itself) is a fault.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "definitions/uCreateStructure.h"
#include "platform/StringList.h"
#include "tests/definitions/FakeProviderSession.h"

namespace {

const char* const kColumns[] = {"transid",
                                "stransid",
                                "dcname",
                                "name",
                                "caption",
                                "savecontrol",
                                "deletecontrol",
                                "layouttype",
                                "trackchanges",
                                "trackchangesmadeby",
                                "selectuserlist",
                                "trackchangesfield",
                                "selectfieldlist",
                                "attachment",
                                "listview",
                                "workflow",
                                "schema",
                                "purpose",
                                "isacoretrans",
                                "includepage",
                                "menuposition",
                                "menulist",
                                "tablename",
                                "asgrid",
                                "allowchange",
                                "adddcrows",
                                "deletedcrows",
                                "allowempty",
                                "modeofentry",
                                "customdatatype",
                                "separator",
                                "datatype",
                                "datawidth",
                                "fdecimal",
                                "tabstop",
                                "hidden",
                                "readonly",
                                "setcarry",
                                "savevalue",
                                "allowduplicate",
                                "onlypositive",
                                "applycomma",
                                "clientvalidation",
                                "expression",
                                "validateexpression",
                                "mask",
                                "pattern",
                                "hint",
                                "password_character",
                                "password_alphanumeric",
                                "password_minlength",
                                "password_expirydays",
                                "search_sql",
                                "displaydetail",
                                "componenttype",
                                "def_table",
                                "dsf",
                                "suggestive",
                                "refresh",
                                "autoselect",
                                "detail",
                                "def_sequence",
                                "sourcekey",
                                "master",
                                "source",
                                "windowwidth",
                                "windowheight",
                                "combobox",
                                "listvalues",
                                "selectfield",
                                "source_table",
                                "datasource",
                                "selectform",
                                "fromtransid",
                                "sql",
                                "sourcefield",
                                "savenormalized",
                                "execapidefname",
                                "execapiurl",
                                "execapiparameterstring",
                                "execapiheaderstring",
                                "execapirequeststring",
                                "apifieldname",
                                "apiresponsetype",
                                "apiresponseformat",
                                "hideinsearch",
                                "mastertstruct",
                                "masterfield",
                                "sql_editor_sql",
                                "targetdc",
                                "sourcedc",
                                "multiselect",
                                "autoshow",
                                "vvalidate",
                                "executeonsave",
                                "firmbind",
                                "selecton",
                                "footerstring",
                                "addrows",
                                "columnproperty",
                                "autoselectallrows",
                                "groupfield",
                                "mappingdetails",
                                "extended",
                                "mastertransaction",
                                "detailfield",
                                "mastersearchfield",
                                "detailsearchfield",
                                "mastertable",
                                "updatetype",
                                "controlfield",
                                "append",
                                "initondel",
                                "onapprove",
                                "onreject",
                                "maptext",
                                "targettrasid",
                                "basedondc",
                                "controlfieldname",
                                "active",
                                "schemaoftarget",
                                "rowcontrol",
                                "mapping",
                                "onpost",
                                "event",
                                "object",
                                "control_type",
                                "exp_editor_script",
                                "title",
                                "key",
                                "folder",
                                "action",
                                "task",
                                "script",
                                "api",
                                "icon",
                                "parent",
                                "haschildren",
                                "ordno",
                                "footer",
                                "visible",
                                "position",
                                "apicategory",
                                "execapimethod",
                                "oldtablename",
                                "deleteoldtable",
                                "cnt"};

}  // namespace

// Turns the input into lines, scripts the shared session to answer from them, and lets a fresh
// builder make one form. The result of the build is not checked: returning normally counts as a
// pass, whether the form was built or refused with a message. What fails a run is the abort on an
// empty message, a crash, or a throw of something not derived from std::exception, which the
// handler lets through.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static deftest::FakeProviderSession session("postgre", "lower");  // one session for every input
    platform::TStringList lines;
    // The size is passed along because the input has no terminator and may hold zero bytes; built
    // from the pointer alone, the string would stop at the first zero or read past the end.
    lines.SetText(std::string(reinterpret_cast<const char*>(data), size));
    // Must stay ahead of the code below: with no lines the modulo in the callback would divide by
    // zero, and lines[0] would name an entry that is not there.
    if (lines.Count() == 0) return 0;
    // The session outlives the input, so what it recorded for the previous one is dropped here;
    // otherwise the call list would grow over the whole run.
    session.fake->calls.clear();
    session.trace.clear();
    // The callback holds a reference to this call's local list but is stored in the static
    // session, so it has to be set anew for each input before any statement runs. The builder is
    // declared after the list and so is destroyed before it, which keeps the reference valid for
    // the builder's whole life.
    session.fake->onQuery = [&lines](const std::string& sql,
                                     const db::Params&) -> std::unique_ptr<db::IDbResult> {
        // Stored definitions and the stored form check find nothing; every designer statement one row.
        if (sql.find("from tstructs") != std::string::npos) return nullptr;
        // The answer is the same whatever table or columns the statement names, since its text is
        // looked at only for the test above. One line of input can therefore turn up in several
        // views at once.
        std::vector<db::Column> cols;
        std::vector<std::optional<std::string>> row;
        int i = 0;
        for (const char* c : kColumns) {
            cols.push_back(deftest::TextColumn(c));
            // Each value is a present text: an empty input line gives an empty string, not a null,
            // so null columns are not exercised here. Lines beyond the number of columns never
            // reach a row.
            row.push_back(lines[i++ % lines.Count()]);
        }
        // Columns and values were pushed in the same loop, so their counts agree. Exactly one row
        // is returned for each statement.
        return xdstest::Rows(std::move(cols), {row});
    };
    TCreateStructure b(session.provider.get());
    // The first line is also what "transid", index 0 of the column table, holds in every row, so
    // the form's name and the rows' "transid" agree.
    b.FName = lines[0];
    // Set before the build starts, because a flag changed after SaveStructure could not affect
    // that call.
    b.bSkipSaveStructureToDB = true;
    try {
        b.SaveStructure(lines[0]);
    } catch (const std::exception& e) {
        if (std::string(e.what()).empty()) std::abort();  // a failure always says what failed
    }
    return 0;
}
