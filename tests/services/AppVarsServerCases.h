/*
 * Checks on a real server what a login loads from the stored properties and from database tables.
 * A case first stores its data with StoreAppProps or Exec, then Run starts a Login call whose
 * during hook calls the loader and inspects the call's TGeneralFunctions from inside. Entries
 * flattens the loaded variables for comparison, and an error raised by the load comes back as
 * Result.error. Each case makes its own Bed, and the calls within a case share that database, so
 * rows added between two loads change what the second one sees and the order of the steps matters.
 */
#pragma once
// The application variables, groups and roles a login loads, on a real server. Each case runs a "Login"
// call and loads inside it, as the password login does at its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "formula/UParse.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "schemaupdate/uUpdateMgr.h"
#include "schemaupdate/uUpdateMgrVerDetails.h"
#include "tests/services/SessionServerCases.h"
#include "tests/support/ServerCase.h"

namespace appvarstest {

using namespace sessiontest;

// The appverno attribute of a schema at the version the service host serves (its logins compare equal).
inline std::string ServedVersion() {
    // The leading space lets the text follow the element name app directly when it is passed as
    // attrs to Props.
    return " appverno=\"" + TUpdateMgrVerDetails::LastVersion() + "\"";
}

// Puts appvars in as ready XML without escaping, so a caller writes whole elements and escapes its
// own values. attrs must begin with a space; left empty, the project has no version attribute. The
// user variables u1 and u2 are the same in every project built here.
inline std::string Props(const std::string& appvars, const std::string& attrs = "") {
    return "<app" + attrs + "><props><appvars>" + appvars +
           "</appvars><uservars><u1/><u2/></uservars></props></app>";
}

// The entries of AppVars, each with its type letter: "name=value:letter", and a check of the alignment.
inline std::vector<std::string> Entries(TKMVCommonObj& obj) {
    TGeneralFunctions& g = *obj.dbm->gf;
    // The two lists are parallel: letter i belongs to entry i. A fatal assertion would need a
    // function returning void, so a mismatch is recorded here and the loop below still runs.
    EXPECT_EQ(static_cast<int>(g.AppVarTypes.size()), g.AppVars->Count())
        << "AppVars and AppVarTypes aligned";
    std::vector<std::string> r;
    // Bounded by the shorter list, so a misalignment reported above does not become a read past
    // the end: five entries with four letters give four results.
    for (int i = 0; i < g.AppVars->Count() && i < static_cast<int>(g.AppVarTypes.size()); ++i)
        r.push_back((*g.AppVars)[i] + ":" + g.AppVarTypes[i]);
    return r;
}

// Runs the statement as it stands on the admin connection, outside any login call. Nothing is
// quoted here, so a caller doubles the quotes in its own values, as in 'n''1'.
inline void Exec(Bed& bed, const std::string& sql) {
    bed.db.admin().ExecuteDirect(sql);
}

// Scripts, the login gate and the version test.
inline void PropertiesGateAndVersion(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    // B is a formula over A, so with A at 5 it must come out as 6. millions and qop_lockonread
    // also drive flags, which the checks below read separately from the variable list.
    bed.db.StoreAppProps(Props("<A value=\"5\"/><B><l>B:=A+1</l></B><millions>T</millions>"
                               "<qop_proceed value=\"T\"/><qop_lockonread value=\"True\"/>"),
                         2);
    Result r =
        Run(bed, {.service = "Login", .during = [](TKMVCommonObj& obj) {
                      obj.LoadAppVars();
                      TGeneralFunctions& g = *obj.dbm->gf;
                      // millions is absent from the list because LoadAppVars turns it into the
                      // Millions flag. qop_lockonread sets its flag and stays a variable as well.
                      EXPECT_EQ(Entries(obj), (std::vector<std::string>{"A=5:c", "B=6:c", "qop_proceed=T:c",
                                                                        "qop_lockonread=True:c"}));
                      EXPECT_TRUE(g.Millions);
                      EXPECT_TRUE(g.Qop_LockOnRead);
                      EXPECT_EQ(g.UserVars->CommaText(), "u1,u2");
                      // The variant keeps "millions" as a variable and reads the stored properties.
                      obj.LoadNewAppVars();
                      // Index 2 is the place of millions among the stored properties, after A and
                      // B.
                      EXPECT_EQ(g.AppVars->IndexOfName("millions"), 2);
                      // Five is the four entries of the first load plus millions. A load that
                      // added to the earlier list instead of replacing it would give nine.
                      EXPECT_EQ(g.AppVars->Count(), 5);
                      EXPECT_EQ(static_cast<int>(g.AppVarTypes.size()), 5);
                  }});
    EXPECT_EQ(r.error, "");

    // One project's properties and the exact login error expected for them; an empty answer means
    // the login is admitted.
    struct Gate {
        const char* label;
        std::string appvars;
        std::string answer;
    } gates[] = {
        {"refused", "<qop_proceed value=\"f\"/><qop_loginmessage value=\"Maintenance\"/>", "Maintenance"},
        {"allowed upper case", "<qop_proceed value=\"TRUE\"/><qop_loginmessage value=\"M\"/>", ""},
        {"not set", "<qop_loginmessage value=\"M\"/>", ""}};
    // The refused login answers with the project's own qop_loginmessage. The other two rows carry
    // a message as well, which must not show: TRUE is accepted in upper case, and a missing
    // qop_proceed does not block the login.
    for (const Gate& g : gates) {
        bed.db.StoreAppProps(Props(g.appvars), 1);
        EXPECT_EQ(
            Run(bed, {.service = "Login", .during = [](TKMVCommonObj& obj) { obj.LoadAppVars(); }}).error,
            g.answer)
            << g.label;
    }

    // The project's version against the program's. An older project is refused, equal versions
    // pass, and with both sides empty there is no conflict.
    struct Version {
        const char* label;
        std::string appverno, exeverno;
        std::string answer;
    } versions[] = {{"entry due", "1.0", "99.0", "Error in login - Version conflict"},
                    {"project at the program's version", "99.0", "99.0", ""},
                    {"no version", "", "", ""}};
    for (const Version& v : versions) {
        // An empty version leaves the attribute out altogether instead of writing an empty one.
        bed.db.StoreAppProps(
            Props("<x value=\"1\"/>", v.appverno.empty() ? "" : " appverno=\"" + v.appverno + "\""), 1);
        // The hook captures this copy by value, so it does not depend on the loop variable.
        const std::string exe = v.exeverno;
        EXPECT_EQ(Run(bed, {.service = "Login",
                            .before =
                                [exe](TKMVCommonObj& obj) {
                                    // Set in the before hook, because the comparison is made
                                    // inside LoadAppVars and needs the program's version by then.
                                    obj.dbm->gf->exeverno = exe;
                                    obj.dbm->gf->fileverno = "0";
                                },
                            .during = [](TKMVCommonObj& obj) { obj.LoadAppVars(); }})
                      .error,
                  v.answer)
            << v.label;
    }
}

// The login refuses a project whose schema lags behind the program (here at 9.7.0.0) and admits it once the
// schema updater has run.
inline void VersionGateAroundTheUpdate(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    bed.db.StoreAppProps(Props("<x value=\"1\"/>", " appverno=\"9.7.0.0\""), 1);
    // Shared by all three calls below, so the program's version is the same before, during and
    // after the update.
    const auto program = [](TKMVCommonObj& obj) {
        obj.dbm->gf->exeverno = "10.2.0.0";
        obj.dbm->gf->fileverno = "0";
    };
    // The same login is run twice. With nothing else changed in between, a different answer can
    // come only from what the update stored.
    const auto login = [&] {
        return Run(bed, {.service = "Login",
                         .before = program,
                         .during = [](TKMVCommonObj& obj) { obj.LoadAppVars(); }})
            .error;
    };
    EXPECT_EQ(login(), "Error in login - Version conflict");
    // The update runs in a call of its own on the project (the login's call needs no session).
    const Result run = Run(bed, {.service = "Login", .before = program, .during = [&](TKMVCommonObj& obj) {
                                     // This call never reaches LoadAppVars, so the version
                                     // conflict does not stop it although the project is still
                                     // old.
                                     TGeneralFunctions& gf = *obj.dbm->gf;
                                     // The division binds tighter than the plus, so the slash is
                                     // added to the end of the joined path.
                                     gf.StartPath = bed.dir / "start" + "/";
                                     gf.userroles = "default";
                                     gf.connectionname = "app1";
                                     // Built after the path, the role and the connection name are
                                     // set on gf, so that they are in place for the whole update.
                                     TupdateMgr mgr(obj.QoProvider.get());
                                     mgr.execUpdate();
                                 }});
    // Checked before the second login, so a failed update is reported as such and not just as
    // another version conflict.
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(login(), "");
}

// Sets up the qoglo form and its table so that two sources of types can be told apart. region and
// Budget2 have field rows, while amount, startd and notes exist as columns only. Budget2 is a
// varchar column with field type n, and its field name differs from the column in case.
inline void MakeGlobalVarsForm(Bed& bed, const std::string& kind) {
    Exec(bed, "insert into tstructs (name, blobno) values ('qoglo', 1)");
    Exec(bed, "insert into qopflds (tstruct, fname, datatype) values ('qoglo', 'region', 'c')");
    Exec(bed, "insert into qopflds (tstruct, fname, datatype) values ('qoglo', 'Budget2', 'n')");
    // The long text type has a different name on each server.
    const std::string text = kind == "postgre" ? "text" : "longtext";
    Exec(bed,
         "create table qoglovar (qoglovarid numeric(16,0), username varchar(50), region varchar(20), "
         "budget2 varchar(20), amount numeric(12,2), startd date, notes " +
             text + ")");
}

// The user's global variables: types from the form's fields or the column, replacement in place.
inline void UserGlobalVars(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    bed.db.StoreAppProps(Props("<region value=\"none\"/><z value=\"1\"/>"), 1);
    // Runs one login as the given user and returns the entries it loaded. The entries are copied
    // out inside the hook, while the call's object is at hand.
    auto load = [&](const std::string& user) {
        std::vector<std::string> entries;
        std::string parserRegion;
        Result r = Run(bed, {.service = "Login", .user = user, .during = [&](TKMVCommonObj& obj) {
                                 // Set before LoadAppVars, which picks the row of qoglovar by this
                                 // name.
                                 obj.dbm->gf->username = user;
                                 obj.LoadAppVars();
                                 entries = Entries(obj);
                             }});
        EXPECT_EQ(r.error, "") << user;
        return entries;
    };
    // No global-variables form: nothing is added.
    EXPECT_EQ(load("admin"), (std::vector<std::string>{"region=none:c", "z=1:c"}));

    MakeGlobalVarsForm(bed, kind);
    // The values follow the column order of the table: record id, user, region, budget2, amount,
    // startd, notes. The doubled quote stores n'1.
    Exec(bed, "insert into qoglovar values (7, 'admin', 'north', '12', 3.5, '2024-02-01', 'n''1')");
    const std::vector<std::string> admin = load("admin");
    // Fatal, because the checks below index up to 6. The seven are region and z from the
    // properties, the record id, and the four columns that are new names; username is not among
    // them.
    ASSERT_EQ(admin.size(), 7u);
    EXPECT_EQ(admin[0], "region=north:c");  // replaced in place, with its letter
    EXPECT_EQ(admin[1], "z=1:c");
    EXPECT_EQ(admin[2], "qoglo_recordid=7:n");
    EXPECT_EQ(admin[3], "budget2=12:n");  // the form's field type, not the column's
    // For the number and the date just the name, the letter and, for the date, a value that is not
    // empty are checked, so the exact text format is left open.
    EXPECT_EQ(admin[4].substr(0, 7), "amount=");
    EXPECT_EQ(admin[4].back(), 'n');
    EXPECT_EQ(admin[5].substr(0, 7), "startd=");
    EXPECT_NE(admin[5], "startd=:d");
    EXPECT_EQ(admin[5].back(), 'd');
    EXPECT_EQ(admin[6], "notes=n'1:c");

    // A user without a row: every variable still there, empty.
    EXPECT_EQ(load("nobody"), (std::vector<std::string>{"region=:c", "z=1:c", "qoglo_recordid=:n",
                                                        "budget2=:n", "amount=:n", "startd=:d", "notes=:c"}));
}

// Creates two server functions that return a JSON array with one object, whose key is the function
// name plus c and whose value is the argument plus a mark. memone called with 5 gives the key
// memonec and the value 5R1, so a result shows both which function ran and what it was given.
inline void MakeMemFunctions(Bed& bed, const std::string& kind) {
    for (const char* name : {"memone", "memtwo"}) {
        const std::string n = name;
        const std::string v = n == "memone" ? "R1" : "R2";
        // The servers differ in how a function body is written and in how text is joined, but both
        // versions return the same text.
        if (kind == "postgre")
            Exec(bed, "create function " + n + "(x text) returns text as $$ select '[{\"" + n +
                          "c\":\"' || x || '" + v + "\"}]' $$ language sql");
        else
            Exec(bed, "create function " + n + "(x varchar(50)) returns varchar(200) return concat('[{\"" +
                          n + "c\":\"', x, '" + v + "\"}]')");
    }
}

// DB variables and configuration parameters at login and while a form loads.
inline void DbVariablesAndConfigParams(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    MakeMemFunctions(bed, kind);
    // A is the argument named in db_function_params, so a result of 5R1 proves that the name was
    // replaced by its value.
    bed.db.StoreAppProps(Props("<A value=\"5\"/>"), 1);
    // This row is due at both events. It yields the variable memone at login and adds nothing to
    // forms_transids.
    Exec(bed,
         "insert into qopdef_qovars (db_function, db_function_params, event_onlogin, event_onformload) "
         "values ('memone', 'A', 'T', 'T')");  // login counts first
    Exec(bed,
         "insert into qopdef_qovars (db_function, db_function_params, forms_transid, event_onformload) "
         "values ('memone', 'A', 'a,b', 'T')");
    Exec(bed,
         "insert into qopdef_qovars (db_function, db_function_params, forms_transid, event_onformload) "
         "values ('memtwo', 'A', 'c', 'T')");
    // Blanks alone as the form list must add no entry to forms_transids, which stays at a, b and
    // c.
    Exec(bed,
         "insert into qopdef_qovars (db_function, db_function_params, forms_transid, event_onformload) "
         "values ('memtwo', 'A', '  ', 'T')");
    // Carriage return and line feed are made on the server. At login the pair becomes a single br
    // mark, so g1 reads x, the mark, y.
    const std::string crlf =
        kind == "postgre" ? "'x' || chr(13) || chr(10) || 'y'" : "concat('x', char(13), char(10), 'y')";
    Exec(bed, "insert into qoconfigdata values ('g1', " + crlf + ", 'Global')");
    const std::string lf = kind == "postgre" ? "'l1' || chr(10) || 'l2'" : "concat('l1', char(10), 'l2')";
    Exec(bed, "insert into qoconfigdata values ('p1', " + lf + ", 'f1')");
    Exec(bed, "insert into qoconfigdata values ('p2', 'v\"2', 'f1')");

    Result r =
        Run(bed, {.service = "Login", .during = [](TKMVCommonObj& obj) {
                      obj.LoadAppVars();
                      // The lists of forms begin and end with a comma, so a name can be looked up
                      // whole, as ,b, for instance. The parameters of f1 are not loaded here; just
                      // the form's name appears in configparam_transids.
                      EXPECT_EQ(Entries(obj),
                                (std::vector<std::string>{"A=5:c", "memone=5R1:c", "forms_transids=,a,b,c,:c",
                                                          "g1=x<br>y:c", "configparam_transids=,f1,:c"}));
                      TGeneralFunctions& g = *obj.dbm->gf;
                      g.ServiceName = "Get Form";
                      TEVAL parser(obj.QoProvider.get());
                      // A marker value that shows whether a call touched the field.
                      g.QoMemVars = "before";
                      // Form c has a row of its own, so it is the unknown kind "other" that leaves
                      // the field alone; in the next call it is the form zz, which has no row.
                      obj.GetDBVarsForFormsAndReports("c", "other", parser);
                      EXPECT_EQ(g.QoMemVars, "before");
                      obj.GetDBVarsForFormsAndReports("zz", "tstruct", parser);
                      EXPECT_EQ(g.QoMemVars, "before");
                      // b matches the second name of the list a,b. The result replaces the marker
                      // text, and memone is registered in the parser as well.
                      obj.GetDBVarsForFormsAndReports("b", "tstruct", parser);
                      EXPECT_EQ(g.QoMemVars, "*#*[{\"memonec\":\"5R1\"}]");
                      EXPECT_EQ(parser.GetVarValue("memone"), "5R1");
                      obj.GetDBVarsForFormsAndReports("o'b", "tstruct", parser);  // quoted, no match
                      EXPECT_EQ(g.QoMemVars, "*#*[{\"memonec\":\"5R1\"}]");

                      EXPECT_EQ(obj.GetConfigParamForFormsAndReports("f1", parser),
                                "{\"configdata\":{\"p1\":\"l1<br>l2\",\"p2\":\"v\\\"2\"}}");
                      // The JSON above carries a br mark, while the parser keeps the real line
                      // feed.
                      EXPECT_EQ(parser.GetVarValue("p1"), "l1\nl2");
                      // The quotes must stay part of the form name. Were they read as SQL, the
                      // condition would hold for every row and the answer would not be empty.
                      EXPECT_EQ(obj.GetConfigParamForFormsAndReports("Global' or 'x'='x", parser), "");
                      EXPECT_EQ(obj.GetConfigParamForFormsAndReports("none", parser), "");
                  }});
    EXPECT_EQ(r.error, "");
}

// Two form-load rows matched by one form give both results, in row order.
inline void FormLoadCollectsEveryRow(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    MakeMemFunctions(bed, kind);
    Exec(bed,
         "insert into qopdef_qovars (db_function, db_function_params, reports_transid, event_onreportload) "
         "values ('memone', 'q', 'r9', 'T')");
    // r9 stands second in this list, so the match has to look inside the list and not compare the
    // whole column.
    Exec(bed,
         "insert into qopdef_qovars (db_function, db_function_params, reports_transid, event_onreportload) "
         "values ('memtwo', 'q', 'r8,r9', 'T')");
    Result r = Run(bed, {.service = "Login", .during = [](TKMVCommonObj& obj) {
                             TGeneralFunctions& g = *obj.dbm->gf;
                             g.ServiceName = "Get Report";
                             TEVAL parser(obj.QoProvider.get());
                             // The argument q is registered in the parser by the case itself, so
                             // its value "-" must show up in both results, as -R1 and -R2.
                             parser.RegisterVar("q", 'c', "-");
                             obj.GetDBVarsForFormsAndReports("r9", "iview", parser);
                             EXPECT_EQ(g.QoMemVars, "*#*[{\"memonec\":\"-R1\"}]*#*[{\"memtwoc\":\"-R2\"}]");
                             // Cleared because a call without a match leaves the field as it was.
                             // The same name asked for as a form must find nothing, since both
                             // rows are set up for reports.
                             g.QoMemVars.clear();
                             obj.GetDBVarsForFormsAndReports("r9", "tstruct", parser);
                             EXPECT_EQ(g.QoMemVars, "");
                         }});
    EXPECT_EQ(r.error, "");
}

// Groups valid on the server date and their roles.
inline void GroupsAndRoles(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    // The server's own date, so the test machine's clock and time zone play no part.
    const std::string today = "current_date";
    // start and end are pasted into the statement as SQL, so null and current_date work as
    // expressions and literal dates bring their own quotes. The rows cover an open range, one that
    // has ended, one not yet begun, one ending today, which still counts, and one closed at both
    // ends.
    struct Row {
        const char* group;
        std::string start, end;
    } rows[] = {{"SALES", "null", "null"},
                {"OLD", "null", "'2000-01-01'"},
                {"LATER", "'2999-01-01'", "null"},
                {"TODAY", "null", today},
                {"O'NE", "'2000-01-01'", "'2999-01-01'"}};
    for (const Row& r : rows)
        Exec(bed, "insert into qouserlevelgroups (username, usergroup, startdate, enddate) values ('u1', " +
                      platform::QuotedStr(r.group) + ", " + r.start + ", " + r.end + ")");
    Exec(bed,
         "insert into qouserlevelgroups (username, usergroup, startdate, enddate) values ('u2', 'OLD', null, "
         "'2000-01-01')");
    Exec(bed, "insert into qousergroups (groupname, userroles) values ('SALES', 'r1,r2')");
    Exec(bed, "insert into qousergroups (groupname, userroles) values ('TODAY', 'r2')");
    Exec(bed, "insert into qousergroups (groupname, userroles) values ('O''NE', 'r3')");
    // The ended group has a role too, so it would show up in userroles if the dates were ignored.
    Exec(bed, "insert into qousergroups (groupname, userroles) values ('OLD', 'old')");
    Result r =
        Run(bed, {.service = "Login", .during = [](TKMVCommonObj& obj) {
                      TGeneralFunctions& g = *obj.dbm->gf;
                      g.usergroup.clear();
                      g.userroles.clear();
                      obj.GetUserRoleResponsibility("u1");
                      // Sorts both lists before comparing, as the order of the groups is not part
                      // of the check. Duplicates are kept.
                      auto set = [](const std::string& list) {
                          std::vector<std::string> v = platform::SplitString(list, ",");
                          std::sort(v.begin(), v.end());
                          return v;
                      };
                      EXPECT_EQ(set(g.usergroup), (std::vector<std::string>{"O'NE", "SALES", "TODAY"}));
                      // r2 appears twice, once from SALES and once from TODAY: roles are joined
                      // without removing repeats.
                      EXPECT_EQ(set(g.userroles), (std::vector<std::string>{"r1", "r2", "r2", "r3"}));
                      // Both fields get a value first to show the difference. u2 has just an ended
                      // group, so the group list is emptied while the roles stay as they were.
                      g.usergroup = "x";
                      g.userroles = "keep";
                      obj.GetUserRoleResponsibility("u2");
                      EXPECT_EQ(g.usergroup, "");
                      EXPECT_EQ(g.userroles, "keep");
                  }});
    EXPECT_EQ(r.error, "");
}

}  // namespace appvarstest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_APP_VARS_SERVER_CASES(Suite, server, kind)                                           \
    QO_SERVER_CASES(Suite, server, kind, appvarstest, PropertiesGateAndVersion, UserGlobalVars, \
                    DbVariablesAndConfigParams, FormLoadCollectsEveryRow, GroupsAndRoles,       \
                    VersionGateAroundTheUpdate)
