// The process engine's routines without a server: parameter expansion, display data, event stamps, comma
// lists, variable registration and evaluation, the actor-filter split, the ASCII envelope text, and the
// Oracle and MS SQL forms of its dialect-dependent statements.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "formula/USorvoEVAL.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "tests/transactions/FillParamsCases.h"
#include "tests/transactions/StoreTestSupport.h"
#include "transactions/uPublishToRMQ.h"
#include "transactions/uQoPEG.h"

namespace {

// An engine on the store's test form with record values from a map and an own formula engine.
struct Engine {
    // The initialiser list follows the member order: the store and the parser are built from the
    // session, and the engine keeps a pointer to the store's form definition. Moving a member up
    // or down changes what exists when the next one is built.
    Engine() : store(session), parser(session.provider.get()), peg(&store.def) {
        // The callback reads the map through `this`, so an Engine must stay where it was built and
        // not be copied. The row number is ignored, and a name that is not in the map reads as
        // empty text, just like an empty field.
        peg.GetFieldValue = [this](const std::string& n, int) {
            auto it = values.find(n);
            return it == values.end() ? std::string() : it->second;
        };
    }
    storetest::Session session;
    storetest::Store store;
    TSorvoEVAL parser;
    TQoPEG peg;
    std::map<std::string, std::string> values;
};

// Each case gets a new engine, so variables and field values set for one input cannot leak into
// the next.
TEST(Peg, FillDynamicParams) {
    for (const fillparamstest::Case& c : fillparamstest::Cases()) {
        Engine e;
        e.peg.Parser = &e.parser;
        e.parser.RegisterVar("amt", 'n', "10");
        // The value of link itself names a parameter, so a case that uses it shows whether an
        // inserted value is expanded again.
        e.parser.RegisterVar("link", 'c', "a:amt");
        if (c.withCust) e.values["cust"] = "X";
        // The field name consists of digits, so a colon followed by 30 finds a value only when the
        // case asks for it.
        if (c.with30) e.values["30"] = "half";
        // Unknown names evaluate to an empty text here, so they keep their colon.
        e.peg.SDEvaluateExpr = [](const std::string&) { return std::string(); };
        EXPECT_EQ(e.peg.FillDynamicParams(c.input), c.expected) << c.input;
    }
}

// The lookup answers :a with :a, so an expansion that kept rescanning its own output would never
// return. A hang here, rather than a failed comparison, points to that.
TEST(Peg, AValueNamingItselfEnds) {
    const std::string out = FillTextParams("x :a y", [](const std::string&) { return std::string(":a"); });
    EXPECT_EQ(out, "x :a y");
}

// Fields outside the first frame are all set visible, so the missing "grid" can only come from the
// frame limit, and the missing "x" from the hidden flag. The visible but empty amount keeps its
// place, which gives "1" + "," + "".
TEST(Peg, DisplayDataTakesTheVisibleFieldsOfTheFirstFrame) {
    Engine e;
    // docno visible (1), docdate hidden, amount visible and empty, the other header fields hidden.
    for (auto& f : e.store.def.flds)
        f->hidden = f->FrameNo == 1 && f->FieldName != "docno" && f->FieldName != "amount";
    e.values = {{"docno", "1"}, {"docdate", "x"}, {"item", "grid"}};
    EXPECT_EQ(e.peg.getDisplayData(), "1,");
}

TEST(Peg, FormatEventStamp) {
    platform::TFormatSettings fs;
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.LongTimeFormat = "hh:nn:ss";
    fs.DateSeparator = '/';
    fs.TimeSeparator = ':';
    // The stamp is year, month, day, hour, minute, second and milliseconds without separators. The
    // last three digits, 123, do not appear in the result.
    EXPECT_EQ(FormatEventStamp("20240131235959123", fs), "31/01/2024 23:59:59");
    // Month 13 makes no date, so the settings' day-first order is not applied: the parts are put
    // out as they stand, year first.
    EXPECT_EQ(FormatEventStamp("20241331235959123", fs), "2024/13/31 23:59:59");
    EXPECT_THROW(FormatEventStamp("2024", fs), platform::Exception);
}

TEST(Peg, CommaLists) {
    // Both entries of ann go, and "you" is put in front once. The next line shows that it is also
    // added when the name was not in the list.
    EXPECT_EQ(PutYouFirst("ann,bob,ann", "ann", "you"), "you,bob");
    EXPECT_EQ(PutYouFirst("bob", "ann", "you"), "you,bob");
    EXPECT_TRUE(IsInCommaList("ann,bob", "bob"));
    // Entries are compared whole and with their case, so neither the beginning "an" nor "Ann"
    // matches ann.
    EXPECT_FALSE(IsInCommaList("ann,bob", "an"));
    EXPECT_FALSE(IsInCommaList("ann,bob", "Ann"));
    // Positions count from 1: 2 removes the b. Position 0 and a position past the end leave the
    // text unchanged.
    EXPECT_EQ(DeleteCharAt("abc", 2), "ac");
    EXPECT_EQ(DeleteCharAt("abc", 0), "abc");
    EXPECT_EQ(DeleteCharAt("abc", 4), "abc");
    EXPECT_EQ(SetTaskParamValue("", "a", "1"), "a=1,");
    // Only the first a is rewritten; the later a=3 stays. On an empty list, as above, the pair is
    // appended with a closing comma.
    EXPECT_EQ(SetTaskParamValue("a=0,b=2,a=3", "a", "1"), "a=1,b=2,a=3");
}

TEST(Peg, RegisterAndEvaluateTakeTheCallbacksFirst) {
    struct Case {
        bool callbacks, parser;
        std::string registeredBy, result;
    };
    // The first case sets both ways and expects the callbacks to win over the parser, the second
    // leaves only the parser, and the third has neither and expects empty text.
    const Case cases[] = {
        {true, true, "callback", "from callback"},
        {false, true, "parser", "7"},
        {false, false, "", ""},
    };
    for (const Case& c : cases) {
        Engine e;
        std::string registeredBy;
        if (c.callbacks) {
            e.peg.SDRegVarToParser = [&](const std::string& n, const std::string& t, const std::string& v) {
                registeredBy = "callback";
                // Name, type and value must arrive unchanged and in this order: "x", "n" and "7"
                // join to "xn7".
                EXPECT_EQ(n + t + v, "xn7");
            };
            e.peg.SDEvaluateExpr = [](const std::string&) { return std::string("from callback"); };
        }
        if (c.parser) e.peg.Parser = &e.parser;
        e.peg.RegisterToParser("x", "n", "7");
        // The parser reports nothing by itself, so its variable is read back: a 7 under x shows
        // that RegisterToParser reached it.
        if (c.parser && !c.callbacks && e.parser.GetVarValue("x") == "7") registeredBy = "parser";
        EXPECT_EQ(registeredBy, c.registeredBy);
        if (c.parser && !c.callbacks) e.parser.RegisterVar("x", 'n', "7");
        EXPECT_EQ(e.peg.EvalExpr("x"), c.result);
        // With nothing to register or evaluate with, neither call throws. The trace lines are the
        // only sign of it, and they are matched whole, routine name included.
        if (!c.parser && !c.callbacks) {
            const auto& t = e.session.trace;
            EXPECT_NE(std::find(t.begin(), t.end(), "RegisterToParser/unable register variable x"), t.end());
            EXPECT_NE(std::find(t.begin(), t.end(), "EvalExpr/unable evaluate Expr x"), t.end());
        }
    }
}

// The first call fixes the stamp in sPEGTask_EventDateTime and later calls return it, so rows
// written in one save share one stamp however long the save takes.
TEST(Peg, EventStampIsOnePerSave) {
    Engine e;
    double now = platform::EncodeDateTime(2024, 1, 31, 23, 59, 59, 123);
    e.session.gf().Clock = [&now] { return now; };
    EXPECT_EQ(e.peg.GetPEGTaskEventDateTime(), "20240131235959123");
    // A day counts as 1.0, so this is one second. It carries the clock from 23:59:59.123 on 31
    // January to 00:00:00.123 on 1 February.
    now += 1.0 / 86400;
    EXPECT_EQ(e.peg.GetPEGTaskEventDateTime(), "20240131235959123");
    // Emptying the field is what lets the next call read the clock again; without it the old stamp
    // would be returned.
    e.peg.sPEGTask_EventDateTime.clear();
    EXPECT_EQ(e.peg.GetPEGTaskEventDateTime(), "20240201000000123");
}

TEST(Peg, ActorFilterSplit) {
    // The references are the texts in parentheses, in order of appearance and across the groups
    // that ~ separates. The captions before them and the values after | are dropped.
    EXPECT_EQ(ActorFilterFieldRefs("Branch-(sinv.xbranch),Zone-(sinv.xzone)|x~Cust-(cust.ycode)|y"),
              (std::vector<std::string>{"sinv.xbranch", "sinv.xzone", "cust.ycode"}));
    EXPECT_EQ(ActorFilterFieldRefs("A-(s.xa)~A-(s.xa)"), (std::vector<std::string>{"s.xa"}));
    EXPECT_EQ(ActorFilterFieldRefs(""), std::vector<std::string>{});
    // Entries are joined with ~. An entry holding a comma is put in quotes and its own comma
    // becomes ~, so s.xb=a,b turns into "s.xb=a~b".
    EXPECT_EQ(ActorFilterText({"s.xa=1", "s.xb=a,b"}), "s.xa=1~\"s.xb=a~b\"");
    EXPECT_EQ(ActorFilterText({}), "");
}

TEST(Peg, AsciiJSONText) {
    EXPECT_EQ(AsciiJSONText("{\"a\":\"\xC3\xA9\"}"), "{\"a\":\"\\u00e9\"}");
    // The character U+1F600 does not fit in one 16-bit escape, so it becomes a surrogate pair:
    // 0xF600 above 0x10000 splits into d83d and de00.
    EXPECT_EQ(AsciiJSONText("\xF0\x9F\x98\x80"), "\\ud83d\\ude00");
    EXPECT_EQ(AsciiJSONText("\xC3"), "\\ufffd");
    // These three bytes would encode a lone surrogate, which UTF-8 does not allow, so each byte is
    // replaced on its own. The cut-off sequence above gives a single replacement.
    EXPECT_EQ(AsciiJSONText("\xED\xA0\x80"), "\\ufffd\\ufffd\\ufffd");
}

TEST(Peg, StatementsOfOracleAndMsSql) {
    using namespace qopegsql;
    // The last argument adds the Transid condition and with it the parameter :t, which the form
    // below lacks. A task counts as open while QoActiveTaskStatus has no row with its id.
    EXPECT_EQ(
        OpenTaskSQL("oracle", "lower", true),
        " WITH FilteredTasks AS (  SELECT a.TaskId, a.eventdatetime, a.IndexNo, a.SubIndexNo  FROM "
        "QoActiveTasks "
        "a  WHERE lower(ProcessName) = :p AND lower(TaskName) = :n AND lower(TaskType) = :y AND "
        "lower(KeyValue) "
        "= :v AND lower(Transid) = :t AND IndexNo = :i AND NOT EXISTS (  SELECT 1  FROM QoActiveTaskStatus b "
        " "
        "WHERE a.taskid = b.taskid  )  ) SELECT TaskId  FROM FilteredTasks  ORDER BY eventdatetime, IndexNo, "
        "SubIndexNo DESC");
    EXPECT_EQ(
        OpenTaskSQL("ms sql", "lower", false),
        "Select TaskId from QoActiveTasks a where lower(ProcessName) = :p and lower(TaskName) = :n and "
        "lower(TaskType) = :y and lower(KeyValue) = :v and IndexNo = :i and not exists(select taskid from "
        "QoActiveTaskStatus b where a.taskid=b.taskid ) order by EventDateTime, IndexNo, SubIndexNo DESC");
    // Numbering the rows within each TaskId and keeping number 1 returns a task once, even if it
    // has several rows.
    EXPECT_EQ(
        CancelOpenTasksSQL("oracle", "lower"),
        "SELECT TaskId, a.*  FROM (  SELECT a.TaskId AS taskid1, a.*, ROW_NUMBER() OVER (PARTITION BY "
        "a.TaskId "
        "ORDER BY NULL) AS rn  FROM QoActiveTasks a  WHERE lower(transid) = :t AND lower(KeyField) = :f AND "
        "lower(KeyValue) = :v AND a.TaskId NOT IN (    SELECT taskid FROM qoactivetaskstatus  )  ) a  WHERE "
        "rn "
        "= 1 ");
    EXPECT_EQ(
        CancelOpenTasksSQL("ms sql", "lower"),
        "Select b.* from (Select a.*, ROW_NUMBER() OVER (PARTITION BY a.TaskId ORDER BY a.EventDateTime) AS "
        "qo_rn from QoActiveTasks a where lower(transid) = :t and lower(KeyField) = :f and lower(KeyValue) = "
        ":v "
        "and not exists(select taskid from QoActiveTaskStatus s where s.taskid=a.taskid)) b where b.qo_rn = "
        "1");
    EXPECT_EQ(KeyFieldSQL("oracle", "lower"),
              "Select KeyField from QoProcessDefv2 where lower(transid) = :t and keyfield is not null and "
              "lower(active) = 't' order by processname, indexno");
    // Oracle stores empty text as null, so "is not null" is enough there; MS SQL keeps the two
    // apart and needs the extra comparison with ''.
    EXPECT_EQ(
        KeyFieldSQL("ms sql", "lower"),
        "Select KeyField from QoProcessDefv2 where lower(transid) = :t and keyfield is not null and keyfield "
        "<> '' and lower(active) = 't' order by processname, indexno");
    EXPECT_EQ(TableExistsSQL("oracle"), "select table_name from user_tables where lower(table_name) = :t");
    EXPECT_EQ(TableExistsSQL("ms sql"),
              "select table_name from information_schema.tables where table_schema = schema_name() and "
              "lower(table_name) = :t");
    // The table name is written into the statement, since a name cannot be bound as a parameter.
    EXPECT_EQ(
        StatusTableCreateSQL("oracle", "qopeg_sinv"),
        "Create table qopeg_sinv(EventDateTime varchar2(30),Transid varchar(5),ProcessName varchar2(200),"
        "KeyValue varchar2(500),Recordid Number(16),Status Number(1),StatusText Varchar2(4000),WithDrawn "
        "Varchar2(1))");
    EXPECT_EQ(StatusTableCreateSQL("ms sql", "qopeg_sinv"),
              "Create table qopeg_sinv(EventDateTime varchar(30),Transid varchar(5),ProcessName "
              "varchar(200),KeyValue "
              "varchar(500), Recordid Numeric(16),Status Numeric(1),StatusText Varchar(4000),WithDrawn "
              "Varchar(1))");
}

// An engine on a scripted connection: the statements it sends and the values bound to them.
TEST(Peg, StatusTableNameMustBeAnIdentifier) {
    Engine e;
    // The space makes the status table name built from this type unfit as an identifier.
    e.peg.TransType = "x y";
    auto rows = e.session.dbm->GetXDS(nullptr);
    e.session.fake->onQuery = [](const std::string&, const db::Params&) {
        return storetest::Rows({"ProcessName", "TaskName", "KeyField"}, {{"P", "T", "docno"}});
    };
    rows->SetSqlText("select 1");
    rows->open();
    // Opening the dataset has already sent a query. Clearing the list here means that whatever is
    // found in it afterwards was sent by the update itself.
    e.session.fake->calls.clear();
    e.peg.UpdatePEGStatusInQoPegTransTable(rows.get(), "made");
    EXPECT_TRUE(e.session.fake->calls.empty());
    const auto& t = e.session.trace;
    EXPECT_NE(std::find(t.begin(), t.end(),
                        "\\uQoPEG\\UpdatePEGStatusInQoPegTransTable - invalid status table name"),
              t.end());
}

}  // namespace
