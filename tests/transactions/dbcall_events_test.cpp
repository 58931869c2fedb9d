// The transaction controller without a server: the form's event list and its action runs, event scripts
// and their command text, sql posting through the importer interface, the dependants order, the sub-row
// functions of pop grids, detail rows and the image checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "tests/transactions/StoreTestSupport.h"
#include "transactions/uDbCall.h"
#include "transactions/uSqlPostImporter.h"

namespace {

using storetest::Session;

// The sales test form with extra root elements (actions, scripts) inserted before its end.
std::string WithElements(const std::string& extra) {
    std::string xml = storetest::Form();
    // rfind picks the last closing tag, so the extra elements become the last children of the
    // root. A form text without that tag gives npos, and insert then throws std::out_of_range.
    xml.insert(xml.rfind("</root>"), extra);
    return xml;
}

// Ties one controller to a session and to its own parsed form. The controller keeps raw pointers
// into both, so the Session must outlive the Bound, and doc is declared before call so that the
// controller is destroyed first, while its sxml still points at a live document.
struct Bound {
    Bound(Session& s, const std::string& xml, const std::string& transid = "sinv")
        : doc(platform::TXMLDocument::FromXML(xml)) {
        call.Dbm = s.dbm.get();
        call.qoprovider = s.provider.get();
        call.sxml = &doc;
        // Comes last, when the connection, provider and form document are in place. The tests read
        // the event list, structure, parser and store as soon as the constructor returns.
        call.Settransid(transid);
    }
    platform::TXMLDocument doc;
    TDbCall call;
};

// A script action: its first step a "do" step with the script lines.
std::string Script(const std::string& name, const std::string& apply, const std::vector<std::string>& lines,
                   const std::string& attrs = "", const std::string& op = "5",
                   const std::string& task = "User Defined Task") {
    std::string body;
    // The lines go in as they are, without escaping, so a script line must not hold a less-than
    // sign or an ampersand, or the form would no longer parse.
    for (const std::string& l : lines) body += "<l>" + l + "</l>";
    // attrs is joined straight onto the closing quote of the apply attribute, so a caller has to
    // begin it with a space.
    return "<" + name + " apply=\"" + apply + "\"" + attrs + "><s op=\"" + op + "\" task=\"" + task +
           "\"><x><y>" + body + "</y></x></s></" + name + ">";
}

std::vector<std::string> Entries(const TDbCall& c) {
    std::vector<std::string> out;
    // One entry reads event, element, action, such as "After DBLoad|dc2|a1". An entry for no
    // particular element leaves the middle part empty and shows two bars together: "On
    // Approve||a3".
    for (const TEventRec& e : c.EventList) out.push_back(e.Event + "|" + e.Element + "|" + e.Action);
    return out;
}

// ---- the action engine as the tests script it

struct RunnerLog {
    std::vector<std::string> runs;  // root element names, in order
    // Scripted answers, matched to the runs by position. The text "raise" makes that run throw,
    // and a run beyond the end of the list answers "ok" and its index.
    std::vector<std::string> results;
    int created = 0, parserSets = 0, parserResets = 0;
    std::string recid, stype, sname;
};

// Writes what the controller does into a RunnerLog held by reference. The controller may drop its
// engine after a run, so the record has to live outside the runner, and the log must outlive each
// runner made on it.
class FakeRunner : public IActionRunner {
public:
    explicit FakeRunner(RunnerLog& log) : log_(log) {}
    // Keeps the element name with its apply text, such as "s1:After DBLoad", so a test can tell an
    // action from a script of the same name.
    void SetRoot(const platform::TXMLNode& action) override { root_ = action.NodeName() + ":" + action.Attribute("apply"); }
    void SetSType(const std::string& v) override { log_.stype = v; }
    void SetSName(const std::string& v) override { log_.sname = v; }
    void SetStoreData(TStoreData*) override {}
    void SetRecId(const std::string& v) override { log_.recid = v; }
    std::string& CommandNode() override { return command_; }
    std::string Execute() override {
        // The run is logged before the scripted answer is looked up, so a run that raises is
        // counted too.
        log_.runs.push_back(root_);
        const size_t n = log_.runs.size() - 1;
        if (n < log_.results.size() && log_.results[n] == "raise") throw platform::Exception("action failed");
        // The index counts from the last clearing of runs. With no scripted results, the third run
        // of an event answers "ok2".
        return n < log_.results.size() ? log_.results[n] : "ok" + std::to_string(n);
    }
    void SetParser(TSorvoEVAL*) override { ++log_.parserSets; }
    void ReSetParser() override { ++log_.parserResets; }
    std::string Notify(const std::string&, const std::string&, const std::string&, const std::string&) override {
        return "";
    }
    std::string ReadQoGloDef() override { return ""; }
    void RepostGenmap() override {}

private:
    RunnerLog& log_;
    std::string root_, command_;
};

// Installs the fake engine for the length of a test. The installed function refers to the log, so
// this object must be declared after the log, and its destructor removes the function before the
// log goes.
struct RunnerFactory {
    explicit RunnerFactory(RunnerLog& log) {
        SetActionRunnerFactory([&log](TQoProvider&) {
            ++log.created;
            return std::make_unique<FakeRunner>(log);
        });
    }
    ~RunnerFactory() { SetActionRunnerFactory(nullptr); }
};

TEST(DbCallEvents, EventListHoldsActionsThenScriptsEachOnce) {
    struct Case {
        std::string name, extra;
        std::vector<std::string> want;
    };
    // In the first case a2 has no apply attribute and s2 has an empty one. Neither names an event,
    // so four actions and scripts with distinct names plus one more give only three entries,
    // actions before scripts.
    const std::vector<Case> cases = {
        {"both",
         "<actions><a1 apply=\"After DBLoad\" applyon=\"dc2\"/><a2/><a3 apply=\"On Approve\"/></actions>"
         "<scripts><s1 apply=\"After DBLoad\"/><s2 apply=\"\"/></scripts>",
         {"After DBLoad|dc2|a1", "On Approve||a3", "After DBLoad||s1"}},
        {"scripts only", "<scripts><s1 apply=\"After save transaction\"/><s2 apply=\"On Create\"/></scripts>",
         {"After save transaction||s1", "On Create||s2"}},
        {"none", "", {}},
    };
    for (const Case& k : cases) {
        Session s;
        Bound b(s, WithElements(k.extra));
        EXPECT_EQ(Entries(b.call), k.want) << k.name;
        // Without an actions element the scripts element serves as the action node as well, and
        // with neither element the action node stays empty.
        if (k.name == "scripts only") {
            EXPECT_TRUE(b.call.ActNode == b.call.ScriptNode);
        }
        if (k.name == "none") {
            EXPECT_FALSE(b.call.ActNode);
        }
    }
}

TEST(DbCallEvents, RunEventActionsRunsEveryEntryOfTheEvent) {
    Session s;
    RunnerLog log;
    RunnerFactory factory(log);
    // The script s1 shares its name with an action: both entries run the action's element.
    Bound b(s, WithElements("<actions><s1 apply=\"After DBLoad\"/><a2 apply=\"After cancel transaction\"/>"
                            "<a3 apply=\"After cancel transaction\"/></actions>"
                            "<scripts><s1 apply=\"after dbload\"/><s9 apply=\"After DBLoad\"/></scripts>"));
    TDbCall& c = b.call;
    c.LastSavedId = 41;
    // Event names are compared without regard to case, both in the call and in the script's own
    // "after dbload". The answer is that of the last run: three entries run, with indexes 0 to 2,
    // hence "ok2".
    EXPECT_EQ(c.RunEventActions("AFTER DBLOAD", ""), "ok2");
    EXPECT_EQ(log.runs, (std::vector<std::string>{"s1:After DBLoad", "s1:After DBLoad", "s9:After DBLoad"}));
    // One engine serves all three entries of the event. It gets the last saved id as text, and the
    // parser is handed back once for the whole event, not once per entry.
    EXPECT_EQ(log.created, 1);
    EXPECT_EQ(log.recid, "41");
    EXPECT_EQ(log.stype, "tstructs");
    EXPECT_EQ(log.sname, "sinv");
    EXPECT_EQ(log.parserResets, 1);
    // The engine made for this event is not left in act, unlike one that the caller has put there,
    // which is tested further down.
    EXPECT_EQ(c.act, nullptr);

    // An "@error*" result leaves its message in ErrorStr and the next action still runs.
    log.runs.clear();
    // The runs were cleared just above, so these answers start again at index 0: a2 gets the error
    // and a3 gets "done", which is also what the call returns.
    log.results = {"@error*Stock is short", "done"};
    EXPECT_EQ(c.RunEventActions("After cancel transaction", ""), "done");
    EXPECT_EQ(log.runs.size(), 2u);
    EXPECT_EQ(c.ErrorStr, "Stock is short");

    // A controller with its own engine keeps it, its parser restored also when an action raises.
    FakeRunner own(log);
    c.act = &own;
    log.runs.clear();
    log.results = {"raise"};
    const int created = log.created;
    EXPECT_THROW(c.RunEventActions("After cancel transaction", ""), platform::Exception);
    EXPECT_EQ(log.created, created);
    // Both counters run from the start of the test, so equal totals mean that each handover of the
    // parser was undone, the one before the exception included.
    EXPECT_EQ(log.parserSets, log.parserResets);
    EXPECT_EQ(c.act, &own);

    // An element narrows the event; an event without entries needs no engine.
    c.act = nullptr;
    SetActionRunnerFactory(nullptr);
    // The event has entries, but none of them is for dc9. With no factory installed, an attempt to
    // get an engine would throw, so the empty answer shows that none was asked for.
    EXPECT_EQ(c.RunEventActions("After DBLoad", "dc9"), "");
    EXPECT_EQ(c.RunEventActions("On Reject", ""), "");
    // Here entries do match, act is null and there is no factory, so the call raises instead of
    // passing over the actions silently.
    EXPECT_THROW(c.RunEventActions("After DBLoad", ""), platform::Exception);
}

TEST(DbCallEvents, EventScriptLayouts) {
    struct Case {
        std::string name, action;
        std::string ran;
        bool breakOnError;
    };
    // A script runs only from a step with op 5 whose task is "User Defined Task" or "Scripts". Op
    // 2, the task "mail", a step without lines and an action without steps all leave ran empty and
    // raise nothing.
    const std::vector<Case> cases = {
        {"script", Script("a1", "Before save transaction", {"ran := {one}", "ran := ran + {two}"}), "onetwo",
         false},
        {"task scripts, break yes", Script("a1", "Before save transaction", {"ran := {s}"}, " breakonerror=\"yes\"",
                                           "5", "Scripts"),
         "s", true},
        {"break YES is not yes", Script("a1", "Before save transaction", {"ran := {s}"}, " breakonerror=\"YES\""),
         "s", false},
        {"an if step", Script("a1", "Before save transaction", {"ran := {s}"}, "", "2"), "", false},
        {"another task", Script("a1", "Before save transaction", {"ran := {s}"}, "", "5", "mail"), "", false},
        {"no lines", "<a1 apply=\"Before save transaction\"><s op=\"5\" task=\"scripts\"><x/></s></a1>", "", false},
        {"no steps", "<a1 apply=\"Before save transaction\"/>", "", false},
    };
    for (const Case& k : cases) {
        Session s;
        Bound b(s, WithElements("<actions>" + k.action + "</actions>"));
        TDbCall& c = b.call;
        c.Parser->RegisterVar("ran", 'c', "");
        // Preset to the opposite of the expected value, so that the check below passes only if the
        // run itself has set the flag. Cases that run no script are left out of that check.
        c.BreakOnError = !k.breakOnError;
        EXPECT_EQ(c.ExecuteEventAction("before save transaction", ""), "") << k.name;
        EXPECT_EQ(c.Parser->GetVarValue("ran"), k.ran) << k.name;
        if (!k.ran.empty()) {
            EXPECT_EQ(c.BreakOnError, k.breakOnError) << k.name;
        }
        EXPECT_FALSE(c.EventActs);
        // With no files to open, the command text holds just the opening of its list.
        EXPECT_EQ(c.cmdnode, "{\"command\":[") << k.name;
    }
}

TEST(DbCallEvents, OnlyTheFirstEntryRunsAndExportedFilesBecomeOneOpenCommand) {
    Session s;
    // Both actions carry the same event and append to ran. The value "1" checked below shows that
    // the second was not run, since both together would give "12".
    Bound b(s, WithElements("<actions>" + Script("a1", "After save transaction", {"ran := ran + {1}"}) +
                            Script("a2", "After save transaction", {"ran := ran + {2}"}) + "</actions>"));
    TDbCall& c = b.call;
    c.Parser->RegisterVar("ran", 'c', "");
    c.Parser->ExpSqlFileName = "out.csv";
    c.Parser->FilesGeneratedByFunctions = "a\"b.txt,";
    c.ExecuteEventAction("After save transaction", "");
    EXPECT_EQ(c.Parser->GetVarValue("ran"), "1");
    // The exported file and the files made by functions are joined into one list: the trailing
    // comma of the second is dropped, and the quote in a"b.txt is escaped for JSON. The command
    // itself ends with a comma, ready for another to follow.
    EXPECT_EQ(c.cmdnode, "{\"command\":[{\"cmd\":\"openfile\",\"cmdval\":\"out.csv,a\\\"b.txt\"},");
    EXPECT_TRUE(static_cast<bool>(c.Parser->OnSQLPost));
    EXPECT_TRUE(static_cast<bool>(c.Parser->OnFill));
}

// ---- sql posting

struct ImportLog {
    std::vector<std::string> calls;
    TSqlPostSettings settings;
    std::string fail;
    bool released = false;
};

// Records each import as its five arguments joined by bars and then, when fail is set, throws it
// as a database error, so a failed import is logged as well.
class TestImporter : public ISqlPostImporter {
public:
    explicit TestImporter(ImportLog& log) : log_(log) {}
    void ReadFromSqlResult(const std::string& sql, const std::string& target, const std::string& group,
                           const std::string& primary, const std::string& hline) override {
        log_.calls.push_back(sql + "|" + target + "|" + group + "|" + primary + "|" + hline);
        if (!log_.fail.empty()) throw platform::EDatabaseError(log_.fail);
    }
    void ReleaseTempXDS() override { log_.released = true; }

private:
    ImportLog& log_;
};

TEST(DbCallEvents, SqlPostGoesThroughTheImporter) {
    Session s;
    Bound b(s, storetest::Form());
    TDbCall& c = b.call;
    // Blank SQL is answered before an importer is looked for. No factory is installed yet, so
    // otherwise this would give the error of the next call.
    EXPECT_EQ(c.SQLPost("  ", "sord", "g", "p", "m1"), "");
    EXPECT_EQ(c.SQLPost("select 1", "sord", "g", "p", "m1"), "@error*SQL post is not available in sord");

    ImportLog log;
    // The settings are copied into the log when the importer is made, which lets the test check
    // what the controller passed after the importer is gone.
    SetSqlPostImporterFactory([&log](TQoProvider&, const TSqlPostSettings& st) {
        log.settings = st;
        return std::make_unique<TestImporter>(log);
    });
    c.StoreData->LastSavedRecordId = 77;
    c.BreakOnError = true;
    c.EventActs = true;
    EXPECT_EQ(c.SQLPost("select a from t", "sord", "g", "p", "m1"), "");
    // The last part is empty because "m1" does not travel as the hline argument. It reaches the
    // importer through the settings, as SQLName.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"select a from t|sord|g|p|"}));
    EXPECT_EQ(log.settings.PrimaryId, 77);
    EXPECT_EQ(log.settings.MainValidate, c.Validate);
    EXPECT_EQ(log.settings.SQLName, "m1");
    EXPECT_TRUE(log.settings.BreakOnError);
    EXPECT_TRUE(log.settings.EventActs);

    log.fail = "Row 2: qty is empty";
    // The importer's exception does not leave SQLPost. It comes back as text with the "@error*"
    // mark in front and the target form behind, and its message is also written to the log file.
    EXPECT_EQ(c.SQLPost("select a from t", "sord", "", "", ""), "@error*Row 2: qty is empty in sord");
    EXPECT_TRUE(log.released);
    EXPECT_NE(platform::ReadFileBytes(s.gf().DoDebug->Qop_logfname).find("\\uDbcall\\SQLPost - Row 2: qty is empty"),
              std::string::npos);
    // The factory refers to the local log, so it has to be removed before the test ends. The first
    // calls of this test also count on no factory being installed.
    SetSqlPostImporterFactory(nullptr);
}

// ---- dependants and sub rows (the delivery form: lines dc2, batch rows pop grid dc3 by sub3_itemcode)

std::string DeliveryForm() {
    return platform::ReadFileBytes(testsupport::FormFixture("sdel.xml"));
}

TEST(DbCallDependants, GridDependantsInDcFieldAndPopGridOrder) {
    Session s;
    Bound b(s, DeliveryForm(), "sdel");
    TDbCall& c = b.call;
    TStructDef& def = *c.Struct;
    ASSERT_FALSE(def.popgrids.empty());
    const auto field = [&def](const char* n) { return def.GetField(n); };
    field("docno")->orderno = 3;
    field("remarks")->orderno = 9;
    field("packitem")->orderno = 2;
    field("batch")->orderno = 1;
    // PopIndex 0 links batch to popgrids[0], whose PopAt of 4 becomes the middle part of batch's
    // sort key.
    field("batch")->PopIndex = 0;
    def.popgrids[0]->PopAt = 4;
    const auto deps = [](pFld f, const std::string& list) {
        f->Dependents = std::make_unique<platform::TStringList>();
        f->Dependents->SetCommaText(list);
    };
    // qty lies in the grid's own DC and nosuch names no field, so neither is listed. remarks is a
    // dependant of both itemcode and qty but appears once.
    deps(field("itemcode"), "packitem,remarks,qty,nosuch");
    deps(field("qty"), "batch,remarks,docno");
    c.GridDependentFields.clear();
    c.RefreshGridDependents(def.frames[1].get());
    // Keys 0004 0002 0000, 0001 0009 0000, 0002 0004 0001 (the grid's DC, where the pop grid opens, the
    // field's order), 0001 0003 0000.
    EXPECT_EQ(c.GridDependentFields, "docno,remarks,batch,packitem");

    // Only dependants inside the DC: nothing is listed.
    deps(field("itemcode"), "qty,nosuch");
    field("qty")->Dependents.reset();
    c.GridDependentFields.clear();
    c.RefreshGridDependents(def.frames[1].get());
    EXPECT_EQ(c.GridDependentFields, "");

    // One field's dependants, without sorting and without DC and fill-grid kinds.
    const pFld qty = field("qty");
    deps(qty, "batch,remarks,docno,qty");
    // The letters pair with the names by position: batch d, remarks f, docno g, qty f. The d and g
    // kinds are dropped and qty belongs to the grid itself, which leaves remarks.
    qty->DependentTypes = "dfgf";
    c.GridDependentFields.clear();
    c.RefreshGridRowDependents(def.frames[1].get(), qty);
    EXPECT_EQ(c.GridDependentFields, "remarks");
    qty->DependentTypes = "dddg";
    c.GridDependentFields.clear();
    c.RefreshGridRowDependents(def.frames[1].get(), qty);
    EXPECT_EQ(c.GridDependentFields, "");

    field("itemcode")->orderno = 5;
    // The pop grid opens at order 4. With itemcode at 5 nothing opens there and the answer is -1;
    // at 4 it is 3, for the pop grid dc3.
    EXPECT_EQ(c.PopAtThisField(field("itemcode")), -1);
    field("itemcode")->orderno = 4;
    EXPECT_EQ(c.PopAtThisField(field("itemcode")), 3);
}

TEST(DbCallDependants, SubRowFunctions) {
    Session s;
    Bound b(s, DeliveryForm(), "sdel");
    TDbCall& c = b.call;
    TStoreData& sd = *c.StoreData;
    const auto put = [&sd](const char* f, int row, const std::string& v) { sd.SubmitValue(f, row, v, "", 0, 0, 0); };
    put("itemcode", 1, "A1");
    put("itemcode", 2, "B2");
    put("itemcode", 3, "C3");
    const std::vector<std::vector<std::string>> batches = {{"A1", "x", "1.5"}, {"B2", "y", "2"}, {"A1", "z", "3"}};
    for (size_t i = 0; i < batches.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        put("sub3_itemcode", row, batches[i][0]);
        put("batch", row, batches[i][1]);
        put("bqty", row, batches[i][2]);
    }
    // Parent row 1 holds A1, which matches sub rows 1 and 3, so the total is 1.5 + 3. The field
    // name is found whatever its case, and the matching row numbers stay in ActualRows.
    EXPECT_DOUBLE_EQ(c.DoGetSubTotal("BQTY", 1), 4.5);
    EXPECT_EQ(c.ActualRows.CommaText(), "1,3");
    EXPECT_EQ(c.ParentList.Text(), "sub3_itemcode=A1\r\n");
    EXPECT_DOUBLE_EQ(c.DoGetSubTotal("bqty", 2), 2);
    EXPECT_DOUBLE_EQ(c.DoGetSubTotal("bqty", 3), 0);  // a parent row without sub rows
    EXPECT_DOUBLE_EQ(c.DoGetSubTotal("qty", 1), 0);   // outside any pop grid
    EXPECT_DOUBLE_EQ(c.DoGetSubTotal("nosuch", 1), 0);

    s.gf().UsedQuotedStr = false;
    // An empty delimiter means a comma. The "f" asks for plain values and leaves UsedQuotedStr
    // alone, while "T" below quotes each value and sets the flag.
    EXPECT_EQ(c.DoGetSubDelimitedStr("batch", "", "f", 1), "x,z");
    EXPECT_FALSE(s.gf().UsedQuotedStr);
    EXPECT_EQ(c.DoGetSubDelimitedStr("batch", "|", "T", 1), "'x'|'z'");
    EXPECT_TRUE(s.gf().UsedQuotedStr);
    EXPECT_EQ(c.DoGetSubDelimitedStr("batch", "|", "T", 3), "");

    // The number counts from 1 among the sub rows of the parent, not among all rows: the second
    // one of A1 is store row 3, "z". Numbers 0 and 3 fall outside its two sub rows and give an
    // empty text.
    EXPECT_EQ(c.DoGetSubValue("batch", 2, 1), "z");
    EXPECT_EQ(c.DoGetSubValue("batch", 0, 1), "");
    EXPECT_EQ(c.DoGetSubValue("batch", 3, 1), "");

    // The answer is the row in the store, 3, and not its place among the parent's sub rows, which
    // would be 2.
    EXPECT_EQ(c.DoGetSubRow("batch", "z", 1), 3);
    EXPECT_EQ(c.DoGetSubRow("bqty", "3.00", 1), 3);  // numbers compare as numbers
    EXPECT_EQ(c.DoGetSubRow("batch", "y", 1), -1);    // a row of another parent
    EXPECT_EQ(c.DoGetSubRow("qty", "1", 1), -1);
}

TEST(DbCallDependants, ParentNumbersAreWrittenWithTheFieldsDecimals) {
    Session s;
    Bound b(s, DeliveryForm(), "sdel");
    TFld f;
    struct Case {
        int dec;
        std::string in, out;
    };
    // Decimals are filled up with zeros but never cut, so "1.2345" keeps its four digits at two
    // decimals. Blank input counts as zero, and surrounding spaces are dropped.
    const std::vector<Case> cases = {{2, "12", "12.00"}, {2, "12.5", "12.50"}, {2, " ", "0.00"},
                                     {2, "1.2345", "1.2345"}, {0, " 7 ", "7"}, {0, "", "0"},
                                     {3, "7", "7.000"}};
    for (const Case& k : cases) {
        f.Dec = k.dec;
        EXPECT_EQ(b.call.FormatParentNumber(&f, k.in), k.out) << k.in << " " << k.dec;
    }
}

TEST(DbCallDependants, DetailRowsCopyTheStoreBothWays) {
    Session s;
    Bound b(s, storetest::Form());
    TDbCall& c = b.call;
    c.DetailAddRow();
    c.DetailAddRow();
    ASSERT_EQ(c.DetailData.size(), 2u);
    EXPECT_EQ(c.DetailData[1]->RowNo, 2);
    c.SubmitValue("docno", "D1", "", 0, 0, 0);
    c.SubmitValue("item", "i1", "", 0, 0, 0);
    c.SubmitValue("item", "i2", "", 0, 0, 0);
    // List positions count from 0 while RowNo counts from 1, so this fills the detail row whose
    // RowNo is 1.
    c.StoreDataToFList(0);
    c.Clear();
    c.SubmitValue("docno", "D2", "", 0, 0, 0);
    c.StoreDataToFList(1);
    c.FListToStoreData(0);
    EXPECT_EQ(c.StoreData->GetFieldValue("docno", 1), "D1");
    EXPECT_EQ(c.StoreData->GetFieldValue("item", 2), "i2");
    ASSERT_FALSE(c.DetailData[0]->Fields.empty());
    // The copy held in the detail row keeps no pointer to the field definition.
    EXPECT_EQ(c.DetailData[0]->Fields[0]->fld, nullptr);
    c.FListToStoreData(1);
    EXPECT_EQ(c.StoreData->GetFieldValue("docno", 1), "D2");
    // Loading the second detail row replaces the store's contents: the items of the first do not
    // linger.
    EXPECT_EQ(c.StoreData->GetFieldValue("item", 1), "");
    c.SetRecordid(1, 9);
    EXPECT_EQ(c.DetailData[1]->RecordId, 9);

    // A deleted row that was never saved is skipped: no element, nothing written.
    c.DetailData[0]->RowNo = -1;
    c.DetailData[1]->RowNo = -1;
    // Undoes the 9 set above, since a deleted row counts as never saved only while its record id
    // is 0. The first detail row was never given an id.
    c.DetailData[1]->RecordId = 0;
    platform::TXMLDocument out = platform::TXMLDocument::FromXML("<rows/>");
    // Forgets the statements sent so far, so that the check below sees only those of
    // SaveDetailStructs.
    s.fake->calls.clear();
    c.SaveDetailStructs(out.DocumentElement());
    EXPECT_EQ(out.DocumentElement().ChildCount(), 0);
    EXPECT_TRUE(s.fake->calls.empty());
}

TEST(DbCallDependants, MandatoryImageFieldsNeedAClientValue) {
    Session s;
    Bound b(s, storetest::Form());
    TDbCall& c = b.call;
    c.Struct->HasImage = true;
    c.Struct->NoEmptyImgFlds = "photo,sign";
    c.CheckEmptyImageFields();  // no client data: nothing to check
    struct Case {
        std::string data, error;
    };
    // Values are found under data as well as in a varlist row. A missing element and an empty one
    // both count as no value, and the error names the field concerned.
    const std::vector<Case> cases = {
        {"<root><data><photo>p.png</photo></data></root>", "Image field sign can not be left empty."},
        {"<root><varlist><row><photo>p.png</photo><sign>s.png</sign></row></varlist></root>", ""},
        {"<root><data><photo/><sign>s.png</sign></data></root>", "Image field photo can not be left empty."},
    };
    for (const Case& k : cases) {
        const platform::TXMLDocument data = platform::TXMLDocument::FromXML(k.data);
        c.XMLData = &data;
        std::string error;
        try {
            c.CheckEmptyImageFields();
        } catch (const platform::Exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, k.error) << k.data;
        // XMLData points at a document local to this pass of the loop, so it is cleared before
        // that document is destroyed.
        c.XMLData = nullptr;
    }
}

}  // namespace
