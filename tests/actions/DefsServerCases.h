#pragma once
// Cases of the engine's definition services that run alike on every real server: forms created, read,
// written and saved as through the form builder from the designer rows of tests/fixtures/formdesign,
// iviews read, written, built and saved as from the iview designer rows, and the global-variables form's
// read entry; every message fragment is compared whole, once closed as the engine's owner closes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "tests/definitions/FormDesignServerCases.h"
#include "tests/definitions/IviewDesignServerCases.h"
#include "tests/support/ServerCase.h"

namespace defstest {

using ivtest::Conn;
using ivtest::Schema;
using platform::TXMLDocument;

const char* const kCreated = "Structure Created Successfully...!";
const char* const kEmpty = "Transid cannot be left empty...!";

// An engine on a connected session whose error log is kept in the trace.
struct Engine {
    Engine(const testsupport::ServerSettings& s, const std::string& kind, const char* appProps)
        : schema(s, kind, appProps), c(schema, kind, s) {
        formdesigntest::Connected(c);
        c.gf().DoDebug->writelog = true;
        engine = std::make_unique<TDoCoreAction>(c.provider.get());
    }
    ~Engine() { engine.reset(); }
    TDoCoreAction& e() { return *engine; }
    TSorvoEVAL& p() { return *engine->CoreParser; }
    // A fresh engine: empty fragments.
    void Renew() { engine = std::make_unique<TDoCoreAction>(c.provider.get()); }
    // Runs one script line as the "scripts" task of an action that breaks on errors: an error of the line
    // is answered as "raised: <message>".
    std::string Script(const std::string& line) {
        e().breakonerror = true;
        doc = TXMLDocument::FromXML("<act localnum=\"1\"><s op=\"5\" task=\"scripts\"><p><e><l>" + line +
                                    "</l></e></p></s></act>");
        e().root = doc.DocumentElement();
        try {
            return e().ExecTask(0);
        } catch (const std::exception& x) {
            return std::string("raised: ") + x.what();
        }
    }
    // The message fragment as the owner closes it; the opening alone when nothing was added.
    std::string Messages() const {
        std::string m = engine->msgnode;
        if (m == TDoCoreAction::MessageOpening) return m;
        m.pop_back();
        return m + "\"}]}";
    }
    // The error-log lines of the engine's services.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> out;
        for (const std::string& l : c.session.dbm->gf->DoDebug->tracefile)
            if (l.rfind("log\\u", 0) == 0) out.push_back(l);
        return out;
    }

    Schema schema;
    Conn c;
    std::unique_ptr<TDoCoreAction> engine;
    TXMLDocument doc;
};

// Time stamps of a definition carried escaped in a fragment, as "*".
inline std::string WithoutEscapedStamps(const std::string& fragment) {
    static const std::regex stamp(R"re(((?:created|updated)on)=\^\^dq.*?\^\^dq)re");
    return std::regex_replace(fragment, stamp, "$1=^^dq*^^dq");
}

// The designer rows of form sord under the name `to` (the designer views follow the copied rows).
inline void DesignerRowsAs(Schema& schema, const std::string& kind, const std::string& to) {
    std::vector<formdesign::TableRows> tables = formdesign::LoadDesigner();
    for (formdesign::TableRows& t : tables) {
        std::vector<formdesign::Row> kept;
        for (formdesign::Row& r : t.rows) {
            bool mine = false;
            for (auto& [col, v] : r)
                if ((col == "transid" || col == "stransid" || (t.table == "qotoolbar" && col == "name")) &&
                    v == "sord") {
                    v = to;
                    mine = true;
                }
            if (mine) kept.push_back(r);
        }
        t.rows = kept;
    }
    for (const std::string& sql : formdesign::InsertStatements(tables, kind)) schema.Exec(sql);
}

inline std::string ReadEntry(const std::string& name, const std::string& xml) {
    return std::string(TDoCoreAction::MessageOpening) + "Success\",\"transid\":\"" + name +
           "\",\"structxml\":\"" + TDoCoreAction::EscapeJsonText(xml) + "\"}]}";
}

inline void FormsAreCreatedFromTheDesignerRows(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    Engine t(s, kind, formdesigntest::kAppProps);
    formdesigntest::InsertDesigner(t.schema, kind);
    // The publisher's road: a variable names the form; XML only.
    t.p().RegisterVar("publishtransid", 'c', "sord");
    t.e().bSkipSaveStructureToDB = true;
    t.e().bSkipLviewCreationONPublish = true;
    EXPECT_EQ(t.e().CreateTStruct("publishtransid"), kCreated);
    EXPECT_EQ(formdesign::WithoutTimeStamps(t.e().ixmlDocStructureXML.Xml()),
              formdesign::ReadFile(formdesign::FixturePath("sord.xml")));
    EXPECT_EQ(t.c.Count("tstructs"), 0);
    EXPECT_EQ(t.Messages(), std::string(TDoCoreAction::MessageOpening) + kCreated + "\"}]}");

    // A name that is no registered variable is empty.
    t.Renew();
    t.c.gf().ErrorInActionExecution.clear();
    try {
        t.e().CreateTStruct("sord");
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), kEmpty);
    }
    EXPECT_EQ(t.c.gf().ErrorInActionExecution, kEmpty);
    EXPECT_EQ(t.LogLines(),
              std::vector<std::string>{std::string("log\\uDoCoreAction\\CreateTStruct - ") + kEmpty});
    EXPECT_EQ(t.Messages(), TDoCoreAction::MessageOpening) << "a failure adds no message";

    // Stored through the import, by ":variable".
    t.Renew();
    t.p().RegisterVar("v", 'c', "sord");
    EXPECT_EQ(t.e().CreateTStruct(":v"), kCreated);
    EXPECT_TRUE(t.c.Stored("tstructs", "sord").DocumentElement());
}

inline void FormsAreReadAndWrittenBack(const testsupport::ServerSettings& s, const std::string& kind) {
    Engine t(s, kind, formdesigntest::kAppProps);
    formdesigntest::InsertDesigner(t.schema, kind);
    EXPECT_EQ(t.Script("r := CreateTStruct({form})"), std::string("raised: ") + kEmpty) << "unregistered";
    EXPECT_EQ(t.Script("r := ReadTstructDef({form})"), std::string("raised: ") + kEmpty) << "unregistered";
    const std::string golden = formdesign::ReadFile(formdesign::FixturePath("sord_read.xml"));
    // The read entry, whole, for both forms of a variable argument.
    for (const char* arg : {"{form}", "{:form}"}) {
        t.Renew();
        t.p().RegisterVar("form", 'c', "sord");
        EXPECT_EQ(t.Script(std::string("r := ReadTstructDef(") + arg + ")"), "");
        EXPECT_EQ(WithoutEscapedStamps(t.Messages()), ReadEntry("sord", platform::Trim(golden))) << arg;
        EXPECT_EQ(t.p().GetVarValue("r").substr(0, 5), "<root");
    }
    // The client's copy of structxml (its JSON string read) goes back to the write: the stored form holds
    // what the builder stores.
    const std::string m = t.Messages();
    const size_t at = m.find("\"structxml\":\"") + 13;
    const std::string fromClient =
        platform::StringReplace(m.substr(at, m.size() - at - 4), "\\\\", "\\", platform::rfReplaceAll);
    t.Renew();
    t.p().RegisterVar("v", 'c', "sord");
    t.p().RegisterVar("x", 'c', fromClient);
    EXPECT_EQ(t.e().WriteTStructDef(":v", ":x"), kCreated);
    EXPECT_EQ(t.Messages(), std::string(TDoCoreAction::MessageOpening) + kCreated + "\"}]}");
    const TXMLDocument stored = t.c.Stored("tstructs", "sord");
    ASSERT_TRUE(stored.DocumentElement());
    EXPECT_FALSE(stored.DocumentElement().FindNode("temp"));
    EXPECT_EQ(stored.DocumentElement().FindNode("sord").Attribute("cat"), "tstruct");
    // The literal name and literal XML; an empty name fails before anything is written.
    t.Renew();
    EXPECT_EQ(t.e().WriteTStructDef("sord", fromClient), kCreated);
    EXPECT_THROW(t.e().WriteTStructDef(":nosuch", fromClient), std::exception);
    EXPECT_EQ(t.c.gf().ErrorInActionExecution, kEmpty);
}

inline void GlobalDefinitionEntryStandsBeforeTheMessage(const testsupport::ServerSettings& s,
                                                        const std::string& kind) {
    Engine t(s, kind, formdesigntest::kAppProps);
    t.schema.Exec(
        "insert into qop_vp (vpname, pcaption, pdatatype, datawidth, modeofentry, display, isparam, vpvalue, "
        "createdon) values ('company', 'Company', 'Character', null, 'Accept', 'f', 'T', 'ACME', "
        "'2024-01-02 10:00:00')");
    // Never stored: the builder's import refuses the form; the failure is raised, logged and adds nothing.
    t.e().createmsgnode("Saved");
    EXPECT_THROW(t.e().ReadQoGloDef(), std::exception);
    ASSERT_EQ(t.LogLines().size(), 1u);
    EXPECT_EQ(t.LogLines()[0].rfind("log\\uDoCoreAction\\ReadQoGloDef - ", 0), 0u) << t.LogLines()[0];
    EXPECT_EQ(t.Messages(), std::string(TDoCoreAction::MessageOpening) + "Saved\"}]}");

    // Stored once through the write service (the client's escaped text).
    const std::string stored =
        "<root><qoglo cat=\"tstruct\"><a1>qoglo</a1></qoglo><dc1 "
        "cat=\"dc\"><a1>dc1</a1><a3>1</a3><a5>qoglo</a5><a6>False</a6></dc1>"
        "<qoglo_user cat=\"field\" "
        "dcno=\"1\"><a1>qoglo_user</a1><a3>Character</a3><a4>30</a4><a5>0</a5><a6>Accept"
        "</a6><a7/><a8>False</a8><a9>True</a9><a12>True</a12></qoglo_user>"
        "<comps cat=\"comps\"/><qopconfigs_qoglo "
        "cat=\"config\"><CONFIGNAME>old</CONFIGNAME><CVALUE>x</CVALUE>"
        "</qopconfigs_qoglo><iframes cat=\"iframes\" layout=\"default\"><f1/></iframes></root>";
    EXPECT_EQ(t.e().WriteTStructDef("qoglo", TDoCoreAction::EscapeJsonText(stored)), kCreated);
    t.Renew();
    t.e().createmsgnode("Saved");
    const std::string once = t.e().ReadQoGloDef();
    EXPECT_EQ(once.find('"'), std::string::npos);
    EXPECT_NE(once.find("<company cat=^^dqfield^^dq"), std::string::npos) << once;
    EXPECT_EQ(t.Messages(), std::string(TDoCoreAction::MessageOpening).substr(0, 13) +
                                "\"transid\":\"qoglo\",\"structxml\":\"" +
                                TDoCoreAction::EscapeJsonText(once) + "\",\"msg\":\"Saved\"}]}");
}

inline void FormsAreSavedAsUnderAFreeName(const testsupport::ServerSettings& s, const std::string& kind) {
    Engine t(s, kind, formdesigntest::kAppProps);
    formdesigntest::InsertDesigner(t.schema, kind);
    DesignerRowsAs(t.schema, kind, "sord2");
    t.schema.Exec(
        "insert into qopdef_tstruct (qopdef_tstructid, ntransid, caption) values (1, 'sord', 'Orders')");
    // Taken names, whatever their case, and kinds that are neither form nor iview.
    struct Case {
        const char* kind;
        const char* to;
        const char* error;
    } refused[] = {
        {"tstruct", "SORD", "Transid can not be duplicate..!"},
        {"report", "sord9", ""},
    };
    for (const Case& k : refused) {
        t.Renew();
        EXPECT_EQ(
            t.Script(std::string("r := DoSaveAsStructure({") + k.kind + "},{sord},{" + k.to + "},{Copy})"),
            *k.error ? std::string("raised: ") + k.error : std::string())
            << k.kind;
        EXPECT_EQ(t.Messages(), TDoCoreAction::MessageOpening) << k.kind;
        EXPECT_EQ(t.c.Count("qopdef_tstruct"), 1) << k.kind;
    }
    // A copy that fails is raised with the builder's answer; nothing is read back or added.
    t.Renew();
    EXPECT_EQ(t.Script("r := DoSaveAsStructure({tstruct},{nosuch},{sord3},{Copy})"),
              "raised: Error in SaveAsTstruct - form nosuch not found");
    EXPECT_EQ(t.Messages(), TDoCoreAction::MessageOpening);
    EXPECT_EQ(t.p().GetVarValue("saveastransid"), "");

    t.Renew();
    ASSERT_EQ(t.Script("r := DoSaveAsStructure({ TStruct },{sord},{sord2},{Orders 2})"), "");
    EXPECT_EQ(t.p().GetVarValue("r"), "");
    EXPECT_EQ(t.p().GetVarValue("saveastransid"), "sord2");
    EXPECT_EQ(t.c.Rows("select ntransid, caption from qopdef_tstruct where ntransid = 'sord2'"),
              std::vector<std::string>{"sord2|Orders 2"});
    const std::string m = t.Messages();
    EXPECT_EQ(m.rfind(std::string(TDoCoreAction::MessageOpening) +
                          "Success\",\"transid\":\"sord2\",\"structxml\":\"<root ",
                      0),
              0u)
        << m;
    EXPECT_EQ(m.find('"', m.find("\"structxml\":\"") + 13), m.size() - 4) << "no quote inside structxml";
}

inline const char* const kIviewProps = "<root><props/></root>";

inline void IviewsAreReadWrittenAndBuilt(const testsupport::ServerSettings& s, const std::string& kind) {
    Engine t(s, kind, kIviewProps);
    ivdesign::SalesDesignerRows(t.schema, kind);
    // Read without a stored iview: built from the designer rows alone.
    ASSERT_EQ(t.Script("r := ReadIviewDef({sales})"), "");
    const std::string m = t.Messages();
    const std::string read = t.p().GetVarValue("r");
    ASSERT_EQ(read.substr(0, 5), "<root") << m;
    EXPECT_EQ(m, ReadEntry("sales", platform::Trim(read)));
    // The client's copy goes back to the write.
    const size_t at = m.find("\"structxml\":\"") + 13;
    const std::string fromClient =
        platform::StringReplace(m.substr(at, m.size() - at - 4), "\\\\", "\\", platform::rfReplaceAll);
    t.Renew();
    EXPECT_EQ(t.e().WriteIviewDef("sales", "t", fromClient), "Iview created successfully...!");
    EXPECT_EQ(t.Messages(),
              std::string(TDoCoreAction::MessageOpening) + "Iview created successfully...!\"}]}");
    EXPECT_TRUE(t.c.Stored("iviews", "sales").DocumentElement());

    // Built from the designer rows: XML only, then stored; nothing is added to the messages. The stored
    // definition's non-script actions are carried into the build.
    t.Renew();
    t.e().bSkipSaveStructureToDB = true;
    t.schema.Exec("delete from iviews");
    TXMLDocument withActions = TXMLDocument::FromXML(
        "<root><actions cat=\"actions\"><recalc script=\"true\"/><mailit cap=\"Mail\"/></actions></root>");
    t.c.provider->SetStructure("iviews", "sales", "Sales", withActions, false);
    EXPECT_EQ(t.e().SaveIview("sales", "t"), "");
    const platform::TXMLNode built = t.e().ixmlDocStructureXML.DocumentElement();
    ASSERT_TRUE(built);
    ASSERT_TRUE(built.FindNode("actions"));
    EXPECT_TRUE(built.FindNode("actions").FindNode("mailit"));
    EXPECT_FALSE(built.FindNode("actions").FindNode("recalc"));
    t.schema.Exec("delete from iviews");
    t.e().bSkipSaveStructureToDB = false;
    EXPECT_EQ(t.e().SaveIview("sales", "t"), "");
    EXPECT_TRUE(t.c.Stored("iviews", "sales").DocumentElement());
    EXPECT_EQ(t.Messages(), TDoCoreAction::MessageOpening);

    // The client's new column and parameter orders, on its request document, reach the designer rows.
    t.Renew();
    t.e().MainXML = TXMLDocument::FromXML(
        "<root changedColumnOrder=\"c=100,a=90,b=70\" changedParamOrder=\"upto , cust\"/>");
    ASSERT_EQ(t.Script("r := ReadIviewDef({sales})"), "");
    EXPECT_EQ(
        t.c.Rows(
            "select f_name, ordno, column_width from dez_iviewcols where iname = 'sales' order by ordno"),
        (std::vector<std::string>{"c|1|100", "a|2|90", "b|3|70"}));
    EXPECT_EQ(t.c.Rows("select pname, pord from dez_iviewparams where iname = 'sales' order by ordno"),
              (std::vector<std::string>{"upto|1", "cust|2"}));
}

inline void IviewsAreSavedAsWithTheirHeaderRow(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    Engine t(s, kind, kIviewProps);
    ivdesign::SalesDesignerRows(t.schema, kind);
    ivdesign::SourceTable(t.schema, kind);
    t.schema.Exec("update dez_iviewhyplink set dez_iviewhyplinkid = 31");
    t.schema.Exec("update dez_iviewhypparval set dez_iviewhyplinkid = 31");
    t.schema.Exec(
        "update dez_iviews set sql_editor_iviewsql = 'select a, c from t where x = :cust', iviewparams = "
        "'cust~c~x', stype = 'iview', task = 'Task1', xmlgeneratedon = '2024-03-04 05:06:07' where name = "
        "'sales'");
    // The designer's iview from an SQL text; a failure is logged and raised with the builder's text.
    ASSERT_EQ(t.Script("r := CreateIview({rep1},{Report},{select a, c from t},{})"), "");
    EXPECT_EQ(t.c.Rows("select f_name from dez_iviewcols where iname = 'rep1' order by ordno"),
              (std::vector<std::string>{"a", "c"}));
    const std::string bad = kind == "postgre" ? "select a as \"x y\" from t" : "select a as `x y` from t";
    const std::string failed = t.Script("r := CreateIview({rep2},{Broken},{" + bad + "},{})");
    ASSERT_EQ(failed.rfind("raised: ", 0), 0u) << failed;
    const std::vector<std::string> log = t.LogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "log\\uSorvoEval\\CreateIview - " + failed.substr(8)),
              log.end())
        << platform::JoinStrings(log, "\n");
    EXPECT_EQ(t.c.Count("dez_iviewcols", "iname = 'rep2'"), 0);

    t.Renew();
    EXPECT_EQ(t.Script("r := DoSaveAsStructure({iview},{sales},{SALES},{Copy})"),
              "raised: Iview name can not be duplicate..!");
    EXPECT_EQ(t.c.Count("dez_iviews"), 1);

    t.Renew();
    ASSERT_EQ(t.Script("r := DoSaveAsStructure({Iview},{SALES},{sales2},{Sales 2})"), "");
    EXPECT_EQ(
        t.c.Rows("select name, replacechar, caption, menuposition, captitle, iviewparams, "
                 "sql_editor_iviewsql, stype, task, pagecreate, username, createdby, cancel, app_level, "
                 "app_desc, app_slevel, sourceid, recid from dez_iviews where name = 'sales2'"),
        std::vector<std::string>{"sales2|sales2|Sales 2|Default|Sales 2(sales2)|cust~c~x|select a, c from t "
                                 "where x = :cust|iview|Task1|" +
                                 t.c.One("select pagecreate from dez_iviews where name = 'sales'") +
                                 "|admin|admin|F|1|1|0|0|0"});
    EXPECT_EQ(t.c.One("select xmlgeneratedon from dez_iviews where name = 'sales2'"),
              t.c.One("select xmlgeneratedon from dez_iviews where name = 'sales'"));
    EXPECT_EQ(
        t.c.One("select dez_iviewsid from dez_iviews where name = 'sales2'").find_first_not_of("0123456789"),
        std::string::npos);
    EXPECT_EQ(t.c.Rows("select f_name from dez_iviewcols where iname = 'sales2' order by ordno"),
              (std::vector<std::string>{"a", "b", "c"}))
        << "the copy holds the source's columns";
    const std::string m = t.Messages();
    EXPECT_EQ(m.rfind(std::string(TDoCoreAction::MessageOpening) +
                          "Success\",\"transid\":\"sales2\",\"structxml\":\"<root",
                      0),
              0u)
        << m;
}

}  // namespace defstest

#define QO_DEFS_SERVER_CASES(Suite, key, kind)                                               \
    QO_SERVER_CASES(Suite, key, kind, defstest, FormsAreCreatedFromTheDesignerRows,          \
                    FormsAreReadAndWrittenBack, GlobalDefinitionEntryStandsBeforeTheMessage, \
                    FormsAreSavedAsUnderAFreeName, IviewsAreReadWrittenAndBuilt,             \
                    IviewsAreSavedAsWithTheirHeaderRow)
