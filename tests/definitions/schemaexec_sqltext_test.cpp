// Statement texts and change lines of the schema change executor for every database kind, through a
// provider on a recording connection that keeps a small catalogue of the tables and columns it was told to
// create. One scenario raises every handler; its statements (run mode) and its change lines (list mode)
// are compared whole with tests/fixtures/schemaexec/<kind>.txt. QO_WRITE_GOLDEN=1 rewrites those files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "data/uDBManager.h"
#include "definitions/import/uImportDiff.h"
#include "definitions/import/uImportStructDef.h"
#include "models/uStructDef.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "tests/data/XdsFakeConnection.h"
#include "tests/foundation/TempFolder.h"

namespace {

using platform::LowerCase;
using platform::TStringList;

// Only trailing blanks and line ends go. Answer relies on this for its test on the " where 1=2"
// ending, and Take uses it so that the goldens hold no stray line ends.
std::string Bare(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// The word after `prefix` (compared without case) in `sql`, lower-cased and without brackets; empty when
// `sql` does not begin with it.
std::string NameAfter(const std::string& sql, const std::string& prefix) {
    // The name ends at the first blank or opening bracket, so "Create Table [CRM].[T1] (a int)"
    // after "create table " gives "crm.t1". Callers also pass an empty prefix to get the first
    // word of a text.
    if (!platform::StartsText(prefix, sql)) return {};
    std::string name;
    for (size_t i = prefix.size(); i < sql.size() && sql[i] != ' ' && sql[i] != '('; ++i)
        if (sql[i] != '[' && sql[i] != ']') name += sql[i];
    return LowerCase(name);
}

// The type and size are the same for every column, because the catalogue remembers names only.
db::Column Col(const std::string& name) {
    db::Column c;
    c.name = name;
    c.type = platform::TFieldType::ftString;
    c.size = 20;
    return c;
}

// A session of one database kind on a recording connection.
struct Recorder {
    // The query and message callbacks set up here capture this, so a Recorder must stay at the
    // address where it was built. The provider comes last, once the connection and the general
    // functions it works with are set.
    explicit Recorder(const std::string& kind) : dbm(dir.path().string()) {
        auto owned = std::make_unique<TConnection>();
        // The reference is to the heap object, not to the owning pointer, so it stays valid after
        // owned is moved into the connection list.
        TConnection& record = *owned;
        record.ConnectionName = "app1";
        record.Driver = "dbx";
        record.DbType = kind;
        record.ConnectNo = 1;
        auto conn = std::make_unique<xdstest::FakeConnection>(kind);
        // The raw pointer is taken before ownership passes to the connection record; Take reads
        // the recorded calls through it afterwards.
        fake = conn.get();
        fake->onQuery = [this](const std::string& sql, const db::Params&) { return Answer(Bare(sql)); };
        record.dbx = std::move(conn);
        dbm.Connect->Connections.push_back(std::move(owned));
        dbm.Connection = &record;
        TGeneralFunctions& g = *dbm.gf;
        g.SQLLower = kind == "access" ? "lcase" : "lower";
        g.MsSql_Unicode_Char = "N";
        g.connectionname = "app1";
        g.DoDebug->Msg = [this](const std::string& t) { trace.push_back(t); };
        provider = std::make_unique<TQoProvider>(&dbm);
    }

    // Plays the server: it updates the catalogue, returns rows for the queries the scenario
    // depends on, and throws DbError where a real server would refuse, such as for a missing or
    // duplicate table. A null result stands for a statement without rows. The order of the
    // branches matters, since a table copy also begins with "create table" and must be caught
    // before the plain creation.
    std::unique_ptr<db::IDbResult> Answer(const std::string& sql) {
        const std::string lower = LowerCase(sql);
        // Table copies: "create table x as select * from y" and "select * into x from y".
        std::string copy, from;
        if (const size_t as = lower.find(" as select * from ");
            platform::StartsText("create table ", sql) && as != std::string::npos) {
            // The 18 below is the length of " as select * from ", and the 6 in the other branch
            // that of " from "; both step over the keyword to the source table's name.
            copy = NameAfter(sql, "create table ");
            from = NameAfter(sql.substr(as + 18) + " ", "");
        } else if (platform::StartsText("select * into ", sql)) {
            copy = NameAfter(sql, "select * into ");
            from = NameAfter(sql.substr(lower.find(" from ") + 6) + " ", "");
        }
        // A copy takes over the source's column list, so later column probes on the new table find
        // the same names. An existing target or an unknown source is refused.
        if (!copy.empty()) {
            if (tables.count(copy)) throw db::DbError("table " + copy + " exists");
            auto it = tables.find(from);
            if (it == tables.end()) throw db::DbError("no table " + from);
            tables[copy] = it->second;
            return nullptr;
        }
        if (const std::string t = NameAfter(sql, "create table "); !t.empty()) {
            if (tables.count(t)) throw db::DbError("table " + t + " exists");
            const size_t open = sql.find('(');
            auto& cols = tables[t];
            // Splitting at commas also cuts inside type brackets. "(a numeric(3,0), b int)" gives
            // the pieces "a numeric(3", "0)" and "b int)"; the middle one starts with a digit and
            // is skipped, leaving a and b. The words constraint and primary are skipped because
            // they open a table constraint, not a column.
            for (const std::string& piece : platform::SplitString(sql.substr(open + 1), ",")) {
                const std::string word = NameAfter(platform::Trim(piece) + " ", "");
                // The cast is needed because isalpha is undefined for negative char values.
                if (!word.empty() && std::isalpha(static_cast<unsigned char>(word[0])) &&
                    word != "constraint" && word != "primary")
                    cols.push_back(word);
            }
            return nullptr;
        }
        if (const std::string t = NameAfter(sql, "drop table "); !t.empty()) {
            // Erase returns how many entries went, so zero means the table was never there, and
            // the drop is refused.
            if (!tables.erase(t)) throw db::DbError("no table " + t);
            return nullptr;
        }
        if (const std::string t = NameAfter(sql, "alter table "); !t.empty()) {
            if (!tables.count(t)) throw db::DbError("no table " + t);
            // Only an added column changes the catalogue: "Alter table CRM.T1 add a  NUMERIC(3,0)"
            // appends a to crm.t1. Other alterations require the table to exist but leave its
            // column list as it is, so a column dropped by a statement still answers later probes.
            const size_t add = lower.find(" add ");
            if (add != std::string::npos && lower.find(" constraint ") == std::string::npos)
                tables[t].push_back(NameAfter(platform::Trim(sql.substr(add + 5)) + " ", ""));
            return nullptr;
        }
        if (platform::StartsText("select ", sql) && platform::EndsText(" where 1=2", sql)) {
            // Table and column probes, and the column check.
            const size_t from = lower.find(" from ");
            const std::string t = NameAfter(sql.substr(from + 6), "");
            auto it = tables.find(t);
            if (it == tables.end()) throw db::DbError("no table " + t);
            // The 7 is the length of "select ", so "select qty from crm.so where 1=2" asks for
            // qty. A star needs only the table to exist; anything else must match one column name
            // exactly, or the probe throws.
            const std::string what = LowerCase(platform::Trim(sql.substr(7, from - 7)));
            if (what != "*" && std::find(it->second.begin(), it->second.end(), what) == it->second.end())
                throw db::DbError("no column " + what);
            std::vector<db::Column> cols;
            // The answer lists all columns of the table, even when one was asked for, and has no
            // rows, as the condition 1=2 demands.
            for (const std::string& c : it->second) cols.push_back(Col(c));
            return xdstest::Rows(cols, {});
        }
        if (lower.find("from qopflds fld, qopdc dc") != std::string::npos) {
            // Only the field called shared is reported as used by another structure, oth. That is
            // what sets the deletion of the shared field in the scenario apart from the other
            // deletions.
            if (lower.find("'shared'") != std::string::npos)
                return xdstest::Rows({Col("structname")}, {{"oth"}});
            return xdstest::Rows({Col("structname")}, {});
        }
        // The record-id counter of connection 1 (new sequence rows); the sequence table has no rows yet.
        // The MySQL dialect takes the new value from the update's outcome.
        if (lower.find("connectinfo") != std::string::npos) {
            // The insert id and the lastnumber cell both say 41, so a dialect reading the outcome
            // of the update and one reading the row come to the same number, and the goldens can
            // agree on it.
            struct Counter : xdstest::FakeResult {
                uint64_t InsertId() const override { return 41; }
            };
            auto counter = std::make_unique<Counter>();
            counter->columns = {Col("lastnumber"), Col("ctid")};
            counter->rows = {{"41", ""}};
            counter->affected = 1;
            return counter;
        }
        if (lower.find("sequence") != std::string::npos && platform::StartsText("select ", sql))
            return xdstest::Rows({Col("sequenceid"), Col("prefix"), Col("lastno")}, {});
        return nullptr;
    }

    // The statements since the last call, one per line.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        // The connection keeps all calls and only the taken index moves on, so each statement is
        // handed out once. Callers also use Take just to discard what ran so far.
        for (size_t i = taken; i < fake->calls.size(); ++i) out.push_back(Bare(fake->calls[i].sql));
        taken = fake->calls.size();
        return out;
    }

    // The session is built on this folder's path, so the folder is declared before dbm: it is
    // created first and removed last.
    TempFolder dir;
    // Before the session: closing it still writes trace lines and may answer queries.
    std::map<std::string, std::vector<std::string>> tables;
    std::vector<std::string> trace;
    TDBManager dbm;
    // Not owned: the connection record inside dbm holds the object.
    xdstest::FakeConnection* fake = nullptr;
    std::unique_ptr<TQoProvider> provider;
    size_t taken = 0;
};

// The fields are chosen so that each handler finds its case: cust has a source key (a17) into
// crm.customer, pic is an image, memo is not saved (a12 False), docno is auto-numbered, and dc2 is
// a grid (a6 True). Variant replaces the first match only, so a new field placed earlier with the
// same run of tags would silently move a variant's change to another field.
const char* const kForm = R"(<root>
<so cat="tstruct"><a1>so</a1><a2>Orders</a2><a6 track="t" ausers="t" aflds="t"/><a18>True</a18><a24>crm</a24><a25>True</a25><a27>True</a27></so>
<dc1 cat="dc"><a1>dc1</a1><a2>Head</a2><a3>1</a3><a5>sohead</a5><a6>False</a6><a7>True</a7></dc1>
<code cat="field" dcno="1"><a1>Code</a1><a2>Code</a2><a3>Character</a3><a4>10</a4><a5>0</a5><a6>Accept</a6><a7/><a9>False</a9><a12>True</a12><a15>True</a15></code>
<qty cat="field" dcno="1" dbdecimal="3"><a1>qty</a1><a2>Qty</a2><a3>Numeric</a3><a4>12</a4><a5>2</a5><a6>Accept</a6><a7/><a9>True</a9><a12>True</a12><a15>True</a15></qty>
<cust cat="field" dcno="1"><a1>cust</a1><a2>Customer</a2><a3>Character</a3><a4>40</a4><a5>0</a5><a6>Select</a6><a7><a26 cap="cust" table="crm.customer">name</a26></a7><a9>False</a9><a12>True</a12><a15>True</a15><a17>True</a17></cust>
<pic cat="field" dcno="1"><a1>pic</a1><a2>Picture</a2><a3>Image</a3><a4>0</a4><a5>0</a5><a6>Accept</a6><a7/><a9>True</a9><a12>True</a12><a15>True</a15></pic>
<memo cat="field" dcno="1"><a1>memo</a1><a2>Memo</a2><a3>Text</a3><a4>0</a4><a5>0</a5><a6>Accept</a6><a7/><a9>True</a9><a12>False</a12><a15>True</a15></memo>
<odate cat="field" dcno="1"><a1>odate</a1><a2>Date</a2><a3>Date/Time</a3><a4>10</a4><a5>0</a5><a6>Accept</a6><a7/><a9>True</a9><a12>True</a12><a15>True</a15></odate>
<notes cat="field" dcno="1"><a1>notes</a1><a2>Notes</a2><a3>Text</a3><a4>0</a4><a5>0</a5><a6>Accept</a6><a7/><a9>True</a9><a12>True</a12><a15>True</a15></notes>
<docno cat="field" dcno="1"><a1>docno</a1><a2>Number</a2><a3>Character</a3><a4>20</a4><a5>0</a5><a6>AutoGenerate</a6><a7><a41><l r="f"><a42>SO</a42><a44>100</a44><a54>5</a54></l></a41></a7><a9>False</a9><a12>True</a12><a15>True</a15></docno>
<dc2 cat="dc"><a1>dc2</a1><a2>Lines</a2><a3>2</a3><a5>soline</a5><a6>True</a6><a7>True</a7></dc2>
<item cat="field" dcno="2"><a1>item</a1><a2>Item</a2><a3>Character</a3><a4>20</a4><a5>0</a5><a6>Accept</a6><a7/><a9>True</a9><a12>True</a12><a15>True</a15></item>
<dc2_image cat="field" dcno="2"><a1>dc2_image</a1><a2>Picture</a2><a3>Character</a3><a4>100</a4><a5>0</a5><a6>Accept</a6><a7/><a9>True</a9><a12>True</a12><a15>True</a15></dc2_image>
<shared cat="field" dcno="2"><a1>shared</a1><a2>Shared</a2><a3>Numeric</a3><a4>5</a4><a5>0</a5><a6>Accept</a6><a7/><a9>True</a9><a12>True</a12><a15>True</a15></shared>
</root>)";

// Changes the first occurrence only. When the text is not found, the test is marked as failed and
// the document comes back unchanged, so a stale pattern shows up here and not only as a puzzling
// golden difference.
std::string Variant(std::string xml, const std::string& from, const std::string& to) {
    const size_t at = xml.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) xml.replace(at, from.size(), to);
    return xml;
}

// Raises every handler once in a fixed order, writing each event's lines (list mode) into `out` under a
// heading, or the statements each ran (run mode).
void Scenario(Recorder& r, TImportStructDef& e, std::vector<std::string>& out) {
    TQoProvider& p = *r.provider;
    TStructDef form(p, "", "", "", platform::TXMLDocument::FromXML(kForm));
    // Removing a17 leaves cust a plain selection without a source key, the counterpart for the off
    // and on steps below.
    TStructDef keyOff(p, "", "", "", platform::TXMLDocument::FromXML(Variant(kForm, "<a17>True</a17>", "")));
    // The pattern includes the mode of entry, because docno also has width 20 and comes earlier;
    // with Accept in it, the first match is item, which goes from 20 to 30.
    TStructDef wider(p, "", "", "",
                     platform::TXMLDocument::FromXML(Variant(kForm, "<a4>20</a4><a5>0</a5><a6>Accept</a6>",
                                                             "<a4>30</a4><a5>0</a5><a6>Accept</a6>")));
    // dc1 has a6 False, so the first match is dc2, which stops being a grid here.
    TStructDef noGrid(p, "", "", "",
                      platform::TXMLDocument::FromXML(
                          Variant(kForm, "<a6>True</a6><a7>True</a7>", "<a6>False</a6><a7>True</a7>")));
    TStructDef moved(p, "", "", "",
                     platform::TXMLDocument::FromXML(Variant(kForm, "<a24>crm</a24>", "<a24>sales</a24>")));
    TStringList list;
    // A handler's result follows its statements and lines: a Boolean always, a text when not empty.
    auto step = [&](const std::string& name, auto raise) {
        // Clearing the list and discarding earlier statements ties the output to this one event;
        // building the forms or a previous step cannot leak into it.
        list.Clear();
        r.Take();
        std::string result;
        // The handler's return type selects the branch at compile time. Inside decltype the call
        // is not evaluated, so each handler runs exactly once.
        if constexpr (std::is_same_v<decltype(raise()), bool>)
            result = raise() ? "True" : "False";
        else if constexpr (std::is_same_v<decltype(raise()), std::string>)
            result = raise();
        else
            raise();
        out.push_back("## " + name);
        for (const std::string& s : r.Take()) out.push_back(s);
        for (int i = 0; i < list.Count(); ++i) out.push_back("> " + list[i]);
        if (!result.empty()) out.push_back("result: " + result);
    };
    // The field cust refers to this table, which the form itself does not create, so the catalogue
    // has to know it before the first step.
    r.tables["crm.customer"] = {"customerid", "name"};
    step("OnDeleteDetailRelations", [&] { return e.OnDeleteDetailRelations("so", &list); });
    // The steps share one catalogue and build on each other: the later ones alter or drop what
    // this one creates. Moving or inserting a step can therefore change the output of those after
    // it.
    step("OnCreateTStruct", [&] { return e.OnCreateTStruct(form, &list); });
    // The handler takes the schema with its dot and gets no list, and the lambda returns nothing,
    // so this step adds neither change lines nor a result line.
    step("OnCreateSeqInfo", [&] {
        platform::TXMLDocument doc = form.XML();
        e.OnCreateSeqInfo("so", "crm.", doc);
    });
    step("OnCreateField existing",
         [&] { return e.OnCreateField(form.GetField("code"), "crm", "so", &list); });
    step("OnFieldBasicPropertiesChange",
         [&] { return e.OnFieldBasicPropertiesChange(wider.GetField("item"), "crm", "so", &list); });
    step("OnSourceKeyChange off",
         [&] { return e.OnSourceKeyChange(keyOff.GetField("cust"), "crm", "so", &list); });
    step("OnSourceKeyChange on",
         [&] { return e.OnSourceKeyChange(form.GetField("cust"), "crm", "so", &list); });
    step("OnDeleteField numeric", [&] { return e.OnDeleteField(form.GetField("qty"), "crm", "so", &list); });
    step("OnDeleteField source key",
         [&] { return e.OnDeleteField(form.GetField("cust"), "crm", "so", &list); });
    step("OnDeleteField image", [&] { return e.OnDeleteField(form.GetField("pic"), "crm", "so", &list); });
    step("OnDeleteField shared",
         [&] { return e.OnDeleteField(form.GetField("shared"), "crm", "so", &list); });
    step("OnDeleteField auto-number",
         [&] { return e.OnDeleteField(form.GetField("docno"), "crm", "so", &list); });
    step("OnSaveValueChange not saved",
         [&] { return e.OnSaveValueChange(form.GetField("memo"), "crm", "so", &list); });
    // The two fields differ in how they are filled: code is entered by hand (Accept), docno is
    // numbered automatically (AutoGenerate).
    step("OnModeOfEntryChange", [&] {
        return e.OnModeOfEntryChange(form.GetField("code"), form.GetField("docno"), "crm", "crm", "so", "so",
                                     &list);
    });
    // Frames count from zero, so frames[1] is dc2 in both grid steps, first from the document
    // where it is no grid, then from the one where it is.
    step("OnAsGridChange off",
         [&] { return e.OnAsGridChange(noGrid.frames[1].get(), "crm", "sohead", "so", &list); });
    step("OnAsGridChange on",
         [&] { return e.OnAsGridChange(form.frames[1].get(), "crm", "sohead", "so", &list); });
    // The two forms differ only in a24, sales against crm.
    step("OnSchemaNameChange", [&] { return e.OnSchemaNameChange(moved, form, &list); });
    // The whole form was created earlier, so dc2 is deleted first and then created on its own.
    step("OnDeleteDC", [&] { return e.OnDeleteDC(form.frames[1].get(), "crm", "sohead", "so", &list); });
    step("OnCreateDC", [&] { return e.OnCreateDC(form.frames[1].get(), "crm", "sohead", "so", &list); });
    // The name is passed with blanks around it, unlike in the steps below, so the golden also
    // fixes how they are treated.
    step("OnCreateorDeleteAttachTable off",
         [&] { return e.OnCreateorDeleteAttachTable(false, "sales", " so ", &list); });
    step("OnCreateorDeleteHistoryTable off",
         [&] { return e.OnCreateorDeleteHistoryTable(false, "sales", "so", &list); });
    step("OnCreateorDeleteWorkflowTable off",
         [&] { return e.OnCreateorDeleteWorkflowTable(false, "sales", "so", &list); });
    step("OnCreateorDeleteTraceabilityTable off",
         [&] { return e.OnCreateorDeleteTraceabilityTable(false, "sales", "so", &list); });
}

std::vector<std::string> Render(const std::string& kind) {
    std::vector<std::string> out;
    // Each mode gets its own recorder and executor. The tables made in run mode would otherwise be
    // there already in list mode and change what the probes find.
    for (int listed = 0; listed < 2; ++listed) {
        Recorder r(kind);
        TImportStructDef e(r.provider.get(), true);
        e.CompareOnly = listed == 1;
        e.CreateLog = listed == 1;
        std::vector<std::string> log;
        e.WriteLog = [&](const std::string& line) { log.push_back(line); };
        out.push_back(listed ? "# list mode" : "# run mode");
        Scenario(r, e, out);
        // Log lines are gathered over the whole scenario and come after its last step, so they do
        // not show which event wrote them.
        for (const std::string& l : log) out.push_back("log: " + l);
    }
    return out;
}

class SchemaExecSqlText : public ::testing::TestWithParam<const char*> {};

TEST_P(SchemaExecSqlText, EveryHandlerPerKind) {
    const std::string kind = GetParam();
    // The kind "ms sql" has a blank in it, so its file is called mssql; the other kinds name their
    // files directly.
    std::string file = kind == "ms sql" ? "mssql" : kind;
    const std::string path = std::string(QO_SOURCE_DIR) + "/tests/fixtures/schemaexec/" + file + ".txt";
    std::string text;
    for (const std::string& line : Render(kind)) text += line + "\n";
    const char* write = std::getenv("QO_WRITE_GOLDEN");
    // Only the exact value 1 rewrites the file. The comparison still runs afterwards, against the
    // file just written.
    if (write && std::string(write) == "1") platform::WriteFileBytes(path, text);
    EXPECT_EQ(text, platform::ReadFileBytes(path));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SchemaExecSqlText,
                         ::testing::Values("postgre", "mysql", "mariadb", "ms sql", "oracle"),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the blank in "ms sql" has to go here too.
                             std::string n = info.param;
                             return n == "ms sql" ? std::string("mssql") : n;
                         });

// The replay splits lines at the first "=" and the first separators only.
TEST(ChangeLines, SplitAsTheReplayReadsThem) {
    // The kind decides how far the value is split. Field lines split into all five parts;
    // CreateTable splits once, so "a numeric(3)<<<>>>b" stays whole in rest; Query puts the entire
    // text into rest, including its "=" signs. Kinds match by exact case: "createfield" is unknown
    // and leaves all parts empty.
    struct Case {
        const char* kind;
        const char* value;
        bool known;
        const char* table;
        const char* field;
        const char* dtype;
        int width, dec;
        const char* rest;
    } cases[] = {
        {"CreateField", "crm.t1<<<>>>qty<<<>>>n<<<>>>12<<<>>>3", true, "crm.t1", "qty", "n", 12, 3, ""},
        {"EditField", "t1<<<>>>c<<<>>>c<<<>>>30<<<>>>0", true, "t1", "c", "c", 30, 0, ""},
        {"CreateTable", "t1<<<>>>a numeric(3)<<<>>>b", true, "t1", "", "", 0, 0, "a numeric(3)<<<>>>b"},
        {"AddConstraint", "t1<<<>>>FK_a_so FOREIGN KEY(a) REFERENCES b ( bid ) ", true, "t1", "", "", 0, 0,
         "FK_a_so FOREIGN KEY(a) REFERENCES b ( bid ) "},
        {"DeleteFields", "t1<<<>>>t1row", true, "t1", "", "", 0, 0, "t1row"},
        {"DropTable", "crm.t1", true, "crm.t1", "", "", 0, 0, ""},
        {"Query", "update t set a=0 where b = 'x=y'", true, "", "", "", 0, 0,
         "update t set a=0 where b = 'x=y'"},
        {"createfield", "t1<<<>>>a<<<>>>n<<<>>>1<<<>>>0", false, "", "", "", 0, 0, ""},
        {"Other", "x", false, "", "", "", 0, 0, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        // A new object for each case, so parts that a kind does not fill are compared with their
        // defaults and not with leftovers of the previous line.
        TChangeLineParts p;
        EXPECT_EQ(SplitChangeLine(k.kind, k.value, p), k.known);
        EXPECT_EQ(p.table, k.table);
        EXPECT_EQ(p.field, k.field);
        EXPECT_EQ(p.dtype, k.dtype);
        EXPECT_EQ(p.width, k.width);
        EXPECT_EQ(p.dec, k.dec);
        EXPECT_EQ(p.rest, k.rest);
    }
    TChangeLineParts p;
    // A width that is no number and, below, a line without width and decimals both raise the
    // conversion error, so a damaged line is not taken as width 0.
    EXPECT_THROW(SplitChangeLine("CreateField", "t<<<>>>a<<<>>>n<<<>>>wide<<<>>>0", p),
                 platform::EConvertError);
    EXPECT_THROW(SplitChangeLine("EditField", "t<<<>>>a", p), platform::EConvertError);
}

// Numeric columns recorded per table, and the statements that zero their empty cells.
TEST(AddedNumericFields, RecordedOncePerColumnAndZeroedPerColumn) {
    Recorder r("postgre");
    TImportStructDef e(r.provider.get(), true);
    // netamount goes in before amount on purpose of the check: a search for amount as mere text
    // would find it inside netamount and leave the column out. T1 joins the entry of t1, whose
    // first spelling stays.
    e.AddNumericField("t1", "netamount");
    e.AddNumericField("t1", "amount");
    e.AddNumericField("t1", "amount");
    e.AddNumericField("T1", "qty");
    e.AddNumericField("t2", "rate");
    EXPECT_EQ(e.AddedNumericFields.ToVector(),
              (std::vector<std::string>{"t1=netamount,amount,qty", "t2=rate"}));
    r.Take();
    // One update per column, in the order of recording. The list is emptied afterwards, so the
    // second call below sends nothing.
    e.InitAddedNumericFields();
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"update t1 set netamount=0 where netamount is null",
                                                  "update t1 set amount=0 where amount is null",
                                                  "update t1 set qty=0 where qty is null",
                                                  "update t2 set rate=0 where rate is null"}));
    EXPECT_EQ(e.AddedNumericFields.Count(), 0);
    e.InitAddedNumericFields();
    EXPECT_EQ(r.Take(), std::vector<std::string>{});
}

// Names from a definition that are not identifiers never reach a statement.
TEST(SchemaExecNames, InvalidNamesSkipTheirStep) {
    Recorder r("postgre");
    TImportStructDef e(r.provider.get(), true);
    std::vector<std::string> log;
    e.WriteLog = [&](const std::string& line) { log.push_back(line); };
    // Two names are spoiled: the table of dc1 and the column qty. All other names stay valid, so
    // the handler still has work to do around the skipped steps.
    const std::string bad =
        Variant(Variant(kForm, "<a5>sohead</a5>", "<a5>so head;drop</a5>"), "<a1>qty</a1>", "<a1>q'ty</a1>");
    TStructDef form(*r.provider, "", "", "", platform::TXMLDocument::FromXML(bad));
    TStringList list;
    r.Take();
    e.OnCreateTStruct(form, &list);
    for (const std::string& s : r.Take()) {
        EXPECT_EQ(s.find("drop"), std::string::npos) << s;
        EXPECT_EQ(s.find("q'ty"), std::string::npos) << s;
    }
    // At least two lines are expected for the two bad names, but only the wording for the table
    // name is fixed.
    EXPECT_GE(log.size(), 2u);
    EXPECT_NE(
        std::find(log.begin(), log.end(), "Invalid table name 'so head;drop': the schema change is skipped"),
        log.end());
}

// Schema-qualified tables in the provider's statements: MS SQL brackets schema and table apart.
TEST(QualifiedTables, ProviderStatementsTakeSchemaAndTable) {
    // Schema and table are upper-cased and, on MS SQL, bracketed separately; one pair around
    // "CRM.T1" would name a single object with a dot in it. The column text passes through
    // unchanged.
    EXPECT_EQ(qosql::CreateTable("ms sql", "crm.t1", "a int"), "Create Table [CRM].[T1] (a int)");
    EXPECT_EQ(qosql::CreateField("postgre", "crm.t1", "a  NUMERIC(3,0)"),
              "Alter table CRM.T1 add a  NUMERIC(3,0)");
    EXPECT_EQ(qosql::DropTable("crm.t1"), "Drop Table CRM.T1");
    // A qualified name has exactly one dot with text on both sides. A third part, an empty schema
    // or an empty table is refused.
    EXPECT_THROW(qosql::DropTable("crm.t1.x"), platform::EDatabaseError);
    EXPECT_THROW(qosql::DropTable(".t1"), platform::EDatabaseError);
    EXPECT_THROW(qosql::DropTable("crm."), platform::EDatabaseError);
    // CheckIdentifier takes a single name only, so a qualified one has to be split before its
    // parts are checked.
    EXPECT_THROW(qosql::CheckIdentifier("crm.t1"), platform::EDatabaseError);
}

}  // namespace
