// The task dispatcher over stand-in owner events: task names and spacing, results, command and message
// fragments, the "@error*" convention with and without breakonerror, the open and load commands, the
// form-control entries, and escaped values read back from the closed fragments.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "formula/USorvoEVAL.h"
#include "platform/Exception.h"
#include "platform/Json.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "tests/actions/ActionTestSupport.h"
#include "tests/transactions/StoreTestSupport.h"

using platform::TXMLDocument;
using platform::TXMLNode;

namespace {

// An engine whose owner events answer from a table and record their calls.
struct Dispatcher {
    // Routes the owner events to Call under short names. The handlers capture this, so a
    // Dispatcher must stay where it was built; a copy would still record into the first object.
    Dispatcher() {
        TDoCoreAction& x = e();
        x.SaveFromAction = [this] { return Call("save"); };
        x.DeleteDataInAction = [this] { return Call("delete"); };
        x.CancelDataInAction = [this] { return Call("cancel"); };
        x.PostIviewFromAction = [this](TXMLNode) { return Call("post"); };
        x.SetValueInAction = [this](TXMLNode) { Call("setvalue"); };
        x.DoFillInAction = [this](TXMLNode) { Call("fill"); };
        // The form name is part of the recorded event, so a test can give a separate answer for a
        // given form, such as "load:sinv".
        x.LoadDataInAction = [this](const std::string& form, TXMLNode) { return Call("load:" + form); };
    }
    // Records the event before answering, so a call that raises is still in the list. An event
    // without an entry answers "done"; an answer "throw:hard" raises an exception with the text
    // "hard", the six characters of the prefix being cut off.
    std::string Call(const std::string& event) {
        calls.push_back(event);
        const auto a = answers.find(event);
        if (a == answers.end()) return "done";
        if (a->second.rfind("throw:", 0) == 0) throw platform::Exception(a->second.substr(6));
        return a->second;
    }
    // Runs one task step: <act localnum="1"><s op="5" task="...">params</s></act>.
    std::string Run(const std::string& task, const std::string& params = "", const std::string& attrs = "") {
        // The document is kept in a member because root refers to a node of it. The attrs text
        // follows the localnum value directly, so it has to begin with a blank.
        doc = TXMLDocument::FromXML("<act localnum=\"1\"" + attrs + "><s op=\"5\" task=\"" + task + "\">" +
                                    params + "</s></act>");
        e().root = doc.DocumentElement();
        // Runs step 0 directly, without the walk of Execute, so what is seen here is the result
        // and the errors of the single step.
        return e().ExecTask(0);
    }
    // The fragment is built up as text and stays open, so cutting off its fixed opening leaves the
    // added entries, each with its trailing comma, or an empty string if there are none.
    std::string Commands() const {
        return es.engine->cmdnode.substr(std::string(TDoCoreAction::CommandOpening).size());
    }
    std::string Messages() const {
        return es.engine->msgnode.substr(std::string(TDoCoreAction::MessageOpening).size());
    }
    std::string Controls() const {
        return es.engine->formControlNode.substr(std::string(TDoCoreAction::FormControlOpening).size());
    }
    TDoCoreAction& e() { return es.e(); }

    actiontest::EngineSession es;
    std::map<std::string, std::string> answers;
    std::vector<std::string> calls;
    TXMLDocument doc;
};

// One task with the owner's answers and everything it should leave behind. Fields left empty are
// checked too: no calls means that no event may be raised.
struct TaskCase {
    const char* task;
    std::string params;
    std::map<std::string, std::string> answers;
    std::string result;
    std::vector<std::string> calls;
    std::string commands;
};

// Task names match in any case but are not trimmed, so "save " runs nothing. Answers other than
// "done" are treated differently by task: "delete row" returns the answer and sends no refresh,
// while "cancel transaction" returns it and still sends the refresh with the answer as cmdval. An
// empty grid name in "refresh" is replaced by the word refresh.
const TaskCase kTasks[] = {
    {"save", "", {{"save", "saved 12"}}, "saved 12", {"save"}, ""},
    {"Save", "", {}, "done", {"save"}, ""},
    {"SAVE", "", {}, "done", {"save"}, ""},
    {"save ", "", {}, "", {}, ""},
    {"delete row", "", {}, "refresh", {"delete"}, R"({"cmd":"refreshpage","cmdval":"done"},)"},
    {"delete transaction", "", {}, "refresh", {"delete"}, R"({"cmd":"refreshpage","cmdval":"done"},)"},
    {"delete row", "", {{"delete", "Row is locked"}}, "Row is locked", {"delete"}, ""},
    {"cancel transaction", "", {}, "refresh", {"cancel"}, R"({"cmd":"refreshpage","cmdval":"done"},)"},
    {"cancel transaction",
     "",
     {{"cancel", "Cannot cancel"}},
     "Cannot cancel",
     {"cancel"},
     R"({"cmd":"refreshpage","cmdval":"Cannot cancel"},)"},
    {"post", "<p/>", {}, "done", {"post"}, ""},
    {"refresh", "<p><g></g></p>", {}, "refresh", {}, R"({"cmd":"refresh","cmdval":"refresh"},)"},
    {"refresh", "<p><g>grid2</g></p>", {}, "grid2", {}, R"({"cmd":"refresh","cmdval":"grid2"},)"},
    {"new", "", {}, "", {}, R"({"cmd":"new","cmdval":"new"},)"},
    {"close window", "", {}, "", {}, R"({"cmd":"close","cmdval":"close window"},)"},
    {"clear form", "", {}, "", {}, R"({"cmd":"clear","cmdval":"clear form"},)"},
    {"set value", "<p/>", {}, "", {}, ""},  // no record store: nothing runs
    {"fill", "<p/>", {}, "", {}, ""},
    {"xml import", "", {}, "XML file Imported", {}, ""},
    {"data syncronize", "", {}, "", {}, ""},
    {"exchange data", "", {}, "", {}, ""},
    {"dbf import", "", {}, "", {}, ""},           // no report in the start folder
    {"ftp upload/download", "", {}, "", {}, ""},  // the name needs its trailing blank
    {"no such task", "", {}, "", {}, ""},
    {"print form", "<p><source>crystal</source></p>", {}, "opendocument,", {}, ""},
    {"preview form", "<p><source>other</source></p>", {}, "opendocument,", {}, ""},
    {"pdf", "<p><source>other</source></p>", {}, "", {}, ""},
    {"set focus", "<p><f>qty</f></p>", {}, "", {}, ""},
};

class Tasks : public ::testing::TestWithParam<TaskCase> {};

TEST_P(Tasks, RunByNameWithTheirResultsAndCommands) {
    const TaskCase& c = GetParam();
    Dispatcher d;
    // The answers have to be in place before the run, because the handlers look them up when they
    // are called.
    d.answers = c.answers;
    EXPECT_EQ(d.Run(c.task, c.params), c.result) << c.task;
    EXPECT_EQ(d.calls, c.calls) << c.task;
    EXPECT_EQ(d.Commands(), c.commands) << c.task;
    // None of these tasks may leave a message, not even one with an unknown name or a refused
    // delete.
    EXPECT_EQ(d.Messages(), "") << c.task;
    // Both trace lines carry the name in lower case, and they are written for unknown names as
    // well, so they show that a step was reached and left, not that a task exists.
    EXPECT_TRUE(d.es.s.Traced("Executing task - " + platform::LowerCase(c.task)));
    EXPECT_TRUE(d.es.s.Traced("Executing task " + platform::LowerCase(c.task) + " over"));
}

INSTANTIATE_TEST_SUITE_P(Table, Tasks, ::testing::ValuesIn(kTasks));

// The table above sees just an empty result for this task, because its entry goes to the
// form-control fragment and not to the commands.
TEST(Tasks, SetFocusAddsOneFormControlEntry) {
    Dispatcher d;
    d.Run("set focus", "<p><f>qty</f></p>");
    EXPECT_EQ(d.Controls(), R"({"fldname":"qty","fldact":"setfocus"},)");
}

TEST(Tasks, TheOutputTasksAreNotAvailableYet) {
    // The source decides for some names: "pdf" raises without a source or with fastreport, while
    // the table above has it pass quietly with another one. "preview form" raises here without
    // parameters but opens a document there.
    const std::pair<const char*, const char*> tasks[] = {
        {"pdf", ""},
        {"pdf", "<p><source>fastreport</source></p>"},
        {"doattach", ""},
        {"attach", ""},
        {"view attachment", ""},
        {"print form", "<p><source>doc</source></p>"},
        {"preview form", ""},
        {"ftp upload/download ", ""},
        {"ftp import/export", ""},
        {"ftp file delete", ""},
        {"ftp folder create", ""},
        {"xcall", ""},
    };
    for (const auto& [task, params] : tasks) {
        Dispatcher d;
        // One of the names ends in a blank that is part of the name, while the message shows it
        // without; hence the trim before comparing.
        const std::string message = platform::Trim(task) + std::string(" is not available");
        try {
            d.Run(task, params);
            ADD_FAILURE() << task;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.what(), message);
        }
        // Without breakonerror the error is first added to the messages.
        EXPECT_EQ(d.Messages(), message + ",");
    }
}

// ---- errors

TEST(TaskErrors, AnErrorMarkedAtErrorIsTheResultWithoutBreakOnError) {
    Dispatcher d;
    d.answers["save"] = "throw:@error*Amount missing";
    EXPECT_EQ(d.Run("save"), "@error*Amount missing");
    EXPECT_EQ(d.Messages(), "@error*Amount missing,");
    EXPECT_EQ(d.e().Error_msg, "@error*Amount missing");
    EXPECT_TRUE(d.es.s.Traced(evaltest::LogPrefix + "\\uDoCoreAction\\ExecTask - @error*Amount missing"));
    EXPECT_TRUE(d.es.s.Traced("Error in Executing task save"));
}

// With breakonerror the marker makes no difference: both texts are raised unchanged, and nothing
// is added to the messages.
TEST(TaskErrors, UnderBreakOnErrorEveryErrorEndsTheWalkWithoutAMessage) {
    for (const std::string error : {"@error*Amount missing", "Disk full"}) {
        Dispatcher d;
        d.answers["save"] = "throw:" + error;
        // Set directly on the engine because Run calls ExecTask itself; the walk test below sets
        // it through an attribute of the action element.
        d.e().breakonerror = true;
        try {
            d.Run("save");
            ADD_FAILURE() << error;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.what(), error);
        }
        EXPECT_EQ(d.Messages(), "");
    }
}

// Without the marker the error is first added to the messages and then raised again, so the caller
// gets it in both ways.
TEST(TaskErrors, AnUnmarkedErrorIsAddedAndEndsTheWalk) {
    Dispatcher d;
    d.answers["post"] = "Posting refused";  // an answer other than "done" is an error of "post"
    EXPECT_THROW(d.Run("post", "<p/>"), platform::Exception);
    EXPECT_EQ(d.Messages(), "Posting refused,");
    EXPECT_TRUE(d.es.s.Traced("Error1 : Posting refused"));
}

// The missing handler is reported by an error that names the event, and it is handled like any
// other unmarked error: a message is added, then it is raised.
TEST(TaskErrors, AnUnassignedEventFails) {
    Dispatcher d;
    d.e().SaveFromAction = nullptr;
    EXPECT_THROW(d.Run("save"), platform::Exception);
    EXPECT_EQ(d.Messages(), "SaveFromAction is not assigned,");
}

// Through Execute: the walk goes on after an "@error*" result and ends at any other error.
TEST(TaskErrors, TheWalkGoesOnAfterAMarkedErrorOnly) {
    // An empty raised means that Execute has to return; otherwise it holds the text of the
    // expected exception, and result is not looked at.
    struct Case {
        std::string attrs, saveAnswer;
        std::vector<std::string> calls;
        std::string result, raised;
    };
    // After a soft error the walk reaches the delete step, whose "refresh" becomes the result of
    // the whole action. A hard error stops it after save. With breakonerror even the soft error
    // stops it, and the failmessage "Stopped" is raised in place of the error's own text.
    const Case cases[] = {
        {"", "throw:@error*soft", {"save", "delete"}, "refresh", ""},
        {"", "throw:hard", {"save"}, "", "hard"},
        {" breakonerror=\"yes\" failmessage=\"Stopped\"", "throw:@error*soft", {"save"}, "", "Stopped"},
    };
    for (const Case& c : cases) {
        Dispatcher d;
        d.answers["save"] = c.saveAnswer;
        d.doc = TXMLDocument::FromXML("<act localnum=\"1\"" + c.attrs +
                                      "><s op=\"5\" task=\"save\"/><s op=\"5\" task=\"delete row\"/></act>");
        d.e().root = d.doc.DocumentElement();
        try {
            EXPECT_EQ(d.e().Execute(), c.result);
            // Reached when nothing was raised, so a case that expects an exception fails here.
            EXPECT_EQ(c.raised, "");
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.what(), c.raised);
        }
        // Checked on both ways out, since the calls show how far the walk came whether or not it
        // raised.
        EXPECT_EQ(d.calls, c.calls) << c.saveAnswer;
    }
}

// ---- user-defined tasks

TEST(UserDefinedTasks, FilesOfTheScriptAreOpenedAndACopyIsAsked) {
    struct Case {
        std::string sqlFile, generated;
        bool copy;
        std::string result, commands;
    };
    // The file names are joined and the trailing comma of the generated list is dropped: "out.csv"
    // and "a.txt," give "out.csv,a.txt". With no files there is no openfile command, and copytrans
    // follows it when a copy is asked for.
    const Case cases[] = {
        {"", "", false, "", ""},
        {"out.csv", "", false, "out.csv", R"({"cmd":"openfile","cmdval":"out.csv"},)"},
        {"", "a.txt,b.txt,", false, "a.txt,b.txt", R"({"cmd":"openfile","cmdval":"a.txt,b.txt"},)"},
        {"out.csv", "a.txt,", true, "out.csv,a.txt",
         R"({"cmd":"openfile","cmdval":"out.csv,a.txt"},{"cmd":"copytrans","cmdval":"true"},)"},
    };
    for (const Case& c : cases) {
        Dispatcher d;
        // The script itself writes no files, so the names are planted beforehand; this works as
        // long as the task does not clear them before the script runs.
        d.e().CoreParser->ExpSqlFileName = c.sqlFile;
        d.e().CoreParser->FilesGeneratedByFunctions = c.generated;
        d.es.gf().CopyTrans = c.copy;
        EXPECT_EQ(d.Run("user defined task", "<p><e><l>r := {x}</l></e></p>"), c.result);
        EXPECT_EQ(d.Commands(), c.commands);
        EXPECT_EQ(d.e().CoreParser->GetVarValue("r"), "x");
    }
    // "scripts" is a second task name that runs the same kind of script node.
    Dispatcher d;
    d.Run("scripts", "<p><e><l>r := {y}</l></e></p>");
    EXPECT_EQ(d.e().CoreParser->GetVarValue("r"), "y");
}

// ---- open and load

struct OpenCase {
    const char* title;
    const char* task;
    std::string params;
    std::string result;
    std::string commands;
    std::string messages;
    bool moved;
};

// In field values a leading colon is dropped from the name, and the value is looked up as a
// variable with or without one: ":no" gives A1 and "qty" gives 3. Names and values are joined by
// "###" in the same order, so they pair up by position. For forms a double quote becomes "^^dq". A
// showin of popup in any case becomes "pop", and "frame" leaves it empty. The result lists the
// action, the name, showin and, for a load, the record.
const OpenCase kOpens[] = {
    {"a form with values", "open tstruct",
     "<p><name>sinv</name><showin>POPUP</showin><Refresh>TRUE</Refresh>"
     "<fieldvalues><f n=\":docno\" v=\":no\"/><f n=\"note\" v=\"note\"/><f n=\"qty\" "
     "v=\"qty\"/></fieldvalues></p>",
     "open,sinv,pop,",
     R"({"cmd":"opentstruct","cmdval":"sinv","showin":"pop","parentrefresh":"true","pname":"docno###note###qty","pvalue":"A1###say ^^dqhi^^dq###3"},)",
     "", true},
    {"the form named by a variable, hidden", "open tstruct",
     "<p><name>:target</name><showin>frame</showin><visible>FALSE</visible></p>", "open,sinv,,",
     R"({"cmd":"opentstruct","cmdval":"sinv","showin":"","parentrefresh":""},)", "", true},
    {"the caption when the name is empty", "open tstruct", "<p><name></name><caption>:target</caption></p>",
     "open,sinv,,", R"({"cmd":"opentstruct","cmdval":"sinv","showin":"","parentrefresh":""},)", "", true},
    {"a load whose record is there", "load transaction", "<p><name>sinv</name><showin>popup</showin></p>",
     "load,sinv,pop,recordid=77",
     R"({"cmd":"loadtstruct","cmdval":"sinv","showin":"pop","parentrefresh":"","pname":"recordid","pvalue":"77"},)",
     "", false},
    {"an iview with values, unchanged", "open iview",
     "<p><name>orders</name><showin>popup</showin><fieldvalues><f n=\":acc\" v=\"note\"/></fieldvalues></p>",
     "openiview,orders,pop,",
     R"({"cmd":"openiview","cmdval":"orders","showin":"pop","pname":"acc","pvalue":"say "hi""},)", "", true},
    {"an iview with an empty field list", "open iview", "<p><name>orders</name><fieldvalues/></p>",
     "openiview,orders,,", R"({"cmd":"openiview","cmdval":"orders","showin":"","pname":"","pvalue":""},)", "",
     true},
};

class Opens : public ::testing::TestWithParam<OpenCase> {};

TEST_P(Opens, AddTheirCommandWhole) {
    const OpenCase& c = GetParam();
    Dispatcher d;
    d.es.gf().userroles = "sales,default";
    TSorvoEVAL& p = *d.e().CoreParser;
    // The same variables are registered for every row, though a row uses few of them; recordid
    // matters to the load, which sends it as 77.
    p.RegisterVar("no", 'c', "A1");
    p.RegisterVar("note", 'c', "say \"hi\"");
    p.RegisterVar("qty", 'n', "3");
    p.RegisterVar("target", 'c', "sinv");
    p.RegisterVar("recordid", 'n', "77");
    // Any answer other than the form's own name lets the load go on to its command; the test below
    // gives the name itself as the answer.
    d.answers["load:sinv"] = "loaded";
    EXPECT_EQ(d.Run(c.task, c.params), c.result) << c.title;
    EXPECT_EQ(d.Commands(), c.commands) << c.title;
    EXPECT_EQ(d.Messages(), c.messages) << c.title;
    EXPECT_EQ(d.e().Moved_To_Other_Page, c.moved) << c.title;
}

INSTANTIATE_TEST_SUITE_P(Table, Opens, ::testing::ValuesIn(kOpens));

// Two ways to end a load without a command: with no usable record id the result still says
// recordid=0 and a message is added, while an answer equal to the form name leaves the record part
// empty and adds no message.
TEST(Opens, ALoadWithoutARecordIdOrAnsweredByTheFormAddsNoCommand) {
    // The empty id stands for not registering the variable at all, which has to come out the same
    // as a registered 0.
    for (const std::string id : {"0", ""}) {
        Dispatcher d;
        d.es.gf().userroles = "default";
        if (!id.empty()) d.e().CoreParser->RegisterVar("recordid", 'n', id);
        // The evaluator knows recordid as 0 until a value is registered.
        EXPECT_EQ(d.Run("load transaction", "<p><name>sinv</name></p>"), "load,sinv,,recordid=0");
        EXPECT_EQ(d.Commands(), "");
        EXPECT_EQ(d.Messages(), "Recordid not available to load the transaction.,");
    }
    Dispatcher d;
    d.es.gf().userroles = "default";
    // The form answers with its own name, so neither a command nor a complaint about the missing
    // record id may follow.
    d.answers["load:sinv"] = "sinv";
    EXPECT_EQ(d.Run("load transaction", "<p><name>sinv</name></p>"), "load,sinv,,");
    EXPECT_EQ(d.Commands(), "");
    EXPECT_EQ(d.Messages(), "");
}

// A save step follows the open step but must not run: the result of the open is the result of the
// action, and the list of calls stays empty.
TEST(Opens, TheWalkEndsAfterAnOpenTask) {
    Dispatcher d;
    d.es.gf().userroles = "default";
    d.doc = TXMLDocument::FromXML(
        "<act localnum=\"1\"><s op=\"5\" task=\"open iview\"><p><name>x</name></p></s><s op=\"5\" "
        "task=\"save\"/></act>");
    d.e().root = d.doc.DocumentElement();
    EXPECT_EQ(d.e().Execute(), "openiview,x,,");
    EXPECT_EQ(d.calls, std::vector<std::string>{});
}

// Values pass through the fragment escaping: the closed command fragment reads back as JSON with the
// values sent (forms carry "^^dq" in place of double quotes).
TEST(Opens, EscapedValuesReadBack) {
    // Holds the characters that could break a JSON string: backslashes, a tab, CR LF and double
    // quotes.
    const std::string value = "C:\\data\\in\tline\r\nnext \"q\"";
    Dispatcher d;
    d.es.gf().userroles = "default";
    d.e().CoreParser->RegisterVar("v", 'c', value);
    d.Run("open tstruct",
          "<p><name>sinv</name><fieldvalues><f n=\"a\" v=\"v\"/><f n=\"b\" v=\"v\"/></fieldvalues></p>");
    // Closes the open fragment by hand: the comma after the last entry becomes the bracket that
    // ends the array, and the brace ends the object. This needs at least one entry, or a character
    // of the opening would be overwritten.
    std::string closed = d.e().cmdnode;
    closed.back() = ']';
    closed += "}";
    const platform::TJSONValue j = platform::ParseJSON(closed);
    const std::string pvalue = j["command"][0]["pvalue"].get<std::string>();
    // The value was sent for two fields, so it comes back twice with "###" between; the double
    // quotes must be restored before comparing.
    EXPECT_EQ(platform::StringReplace(pvalue, "^^dq", "\"", platform::rfReplaceAll), value + "###" + value);

    Dispatcher m;
    // A message fragment ends inside the message text, not after an entry. So the trailing comma
    // is removed, and the string, the object, the array and the outer object are closed in turn.
    m.e().createmsgnode("line1\nline2 \\ end");
    std::string msg = m.e().msgnode;
    msg.pop_back();
    msg += "\"}]}";
    EXPECT_EQ(platform::ParseJSON(msg)["message"][0]["msg"].get<std::string>(), "line1\nline2 \\ end");
}

// ---- form control

// An engine with the record store of the test form (header docno, amount; grid item, qty in frame 2).
struct ControlSession {
    // The engine takes the provider of the store's session and a pointer to the store's data, so
    // the session and the store must exist before it. The member order below ensures that, and it
    // also destroys the engine before them.
    ControlSession() : st(ss) {
        engine = std::make_unique<TDoCoreAction>(ss.provider.get());
        engine->StoreData = &st.sd;
    }
    std::string Controls() const {
        return engine->formControlNode.substr(std::string(TDoCoreAction::FormControlOpening).size());
    }
    std::string Run(const std::string& task, const std::string& params) {
        doc = TXMLDocument::FromXML("<act localnum=\"1\"><s op=\"5\" task=\"" + task + "\">" + params +
                                    "</s></act>");
        engine->root = doc.DocumentElement();
        return engine->ExecTask(0);
    }
    storetest::Session ss;
    storetest::Store st;
    std::unique_ptr<TDoCoreAction> engine;
    TXMLDocument doc;
};

// Entries come in a fixed order: transaction, dcs, fields, buttons. Actions are trimmed and put in
// lower case, so " Show " becomes "show". An empty action (dc3, item, x) and a field the store
// does not know (nosuch) add nothing.
TEST(FieldAccess, EntriesForTheTransactionDcsFieldsAndButtons) {
    ControlSession c;
    // Three rows of qty give three entries for the one field: qty001F2 is the name, the row in
    // three digits and the frame number. The header field amount gets a single entry with row 000
    // and frame 0.
    for (int r = 1; r <= 3; ++r) c.st.Put("qty", r, "1");
    EXPECT_EQ(c.Run("field access",
                    "<p><readonlytrans>True</readonlytrans>"
                    "<dcvalues><d n=\"dc2\" v=\" Show \"/><d n=\"dc3\" v=\"\"/></dcvalues>"
                    "<fieldvalues><f n=\"qty\" v=\"disable\"/><f n=\"amount\" v=\"hide\"/><f n=\"nosuch\" "
                    "v=\"hide\"/>"
                    "<f n=\"item\" v=\"\"/></fieldvalues>"
                    "<btnvalues><b n=\"save\" v=\"Enable\"/><b n=\"x\" v=\"\"/></btnvalues></p>"),
              "");
    EXPECT_EQ(c.Controls(),
              R"({"readonlytrans":"yes"},{"dc":"dc2","dcact":"show"},)"
              R"({"fldname":"qty001F2","fldact":"disable"},{"fldname":"qty002F2","fldact":"disable"},)"
              R"({"fldname":"qty003F2","fldact":"disable"},{"fldname":"amount000F0","fldact":"hide"},)"
              R"({"btnname":"save","btnact":"enable"},)");
}

// The value is compared with its case: "True" above gives yes, while "true" gives no. The store is
// empty here, yet qty still gets an entry for row 1, so the action also reaches a grid without
// data.
TEST(FieldAccess, ReadOnlyIsYesOnlyForTrueAndAnEmptyGridStillHasRowOne) {
    ControlSession c;
    c.Run("field access",
          "<p><readonlytrans>true</readonlytrans><fieldvalues><f n=\"qty\" v=\"hide\"/></fieldvalues></p>");
    EXPECT_EQ(c.Controls(), R"({"readonlytrans":"no"},{"fldname":"qty001F2","fldact":"hide"},)");
    // Without a record store the fields add nothing.
    c.engine->StoreData = nullptr;
    // Entries are appended, so the fragment is set back to its opening; otherwise the entries of
    // the first run would still be seen.
    c.engine->formControlNode = TDoCoreAction::FormControlOpening;
    c.Run("field access", "<p><fieldvalues><f n=\"qty\" v=\"hide\"/></fieldvalues></p>");
    EXPECT_EQ(c.Controls(), "");
}

// VisibleDCs gathers the shown names, each after a comma, and hiding a dc does not take its name
// out again. checkFillGrid holds that list without the leading comma, plus a name that is later
// hidden or disabled: showing dc10 and then disabling dc1 gives 'dc10','dc1'. If nothing was shown
// before, a hide leaves both empty.
TEST(FieldAccess, ShownDcsAreKeptForTheFillGridCheck) {
    struct Case {
        std::vector<std::string> tasks;
        std::string visible, check;
    };
    auto dcs = [](const std::string& dc, const std::string& act) {
        return "<p><dcvalues><d n=\"" + dc + "\" v=\"" + act + "\"/></dcvalues></p>";
    };
    const Case cases[] = {
        {{dcs("dc1", "show"), dcs("dc1", "hide")}, ",'dc1'", "'dc1','dc1'"},
        {{dcs("dc10", "show"), dcs("dc1", "disable")}, ",'dc10'", "'dc10','dc1'"},
        {{dcs("a", "show"), dcs("b", "show")}, ",'a','b'", "'a','b'"},
        {{dcs("dc1", "hide")}, "", ""},
    };
    for (const Case& k : cases) {
        ControlSession c;
        // The tasks share one session because the lists are built up from task to task.
        for (const std::string& t : k.tasks) c.Run("field access", t);
        EXPECT_EQ(c.engine->VisibleDCs, k.visible) << k.tasks.front();
        EXPECT_EQ(c.engine->checkFillGrid, k.check) << k.tasks.front();
    }
}

// Parameters are taken in threes by position: field, caption, row. An empty row is accepted, and
// the row does not appear in the entry. A caption of two single quotes gives an empty caption, and
// so does :x, a variable that was never registered.
TEST(Captions, TriplesOfFieldCaptionAndRow) {
    ControlSession c;
    c.engine->CoreParser->RegisterVar("r", 'n', "2");
    c.Run(
        "set caption",
        "<p><f>qty</f><c>Quantity</c><r>1</r><f>amount</f><c>''</c><r></r><f>item</f><c>:x</c><r>3</r></p>");
    EXPECT_EQ(c.Controls(),
              R"({"fldname":"qty","setcaption":"Quantity"},{"fldname":"amount","setcaption":""},)"
              R"({"fldname":"item","setcaption":""},)");
}

// Triples are handled one after another, so the entry of the first is already in the fragment when
// the second fails. The second case has all three parts, but its row "x" is not a number.
TEST(Captions, AnIncompleteTripleOrABadRowFailsAfterTheCompleteOnes) {
    for (const std::string params :
         {"<p><f>qty</f><c>Quantity</c><r>1</r><f>amount</f><c>Net</c></p>",
          "<p><f>qty</f><c>Quantity</c><r>1</r><f>amount</f><c>Net</c><r>x</r></p>"}) {
        ControlSession c;
        EXPECT_THROW(c.Run("set caption", params), platform::Exception);
        EXPECT_EQ(c.Controls(), R"({"fldname":"qty","setcaption":"Quantity"},)");
    }
}

// Inside the braces a leading colon reads a variable, so {:cap} gives "Net Amount", while {Net
// Qty} is taken as it stands. The line for the unknown field nosuch adds no entry and does not
// make the task raise.
TEST(Captions, TheScriptFunctionSetsCaptionsOfKnownFields) {
    ControlSession c;
    c.engine->CoreParser->RegisterVar("cap", 'c', "Net Amount");
    c.Run("scripts",
          "<p><e><l>SetCaption({amount},{:cap})</l><l>SetCaption({qty},{Net Qty})</l>"
          "<l>SetCaption({nosuch},{X})</l></e></p>");
    EXPECT_EQ(c.Controls(),
              R"({"fldname":"amount","setcaption":"Net Amount"},{"fldname":"qty","setcaption":"Net Qty"},)");
}

}  // namespace

namespace {

// In the task table the same two names raise no event, because that engine has no record store.
// Here one is attached, and the handler gets the parameter node of the step, seen from the names
// p1 and p2.
TEST(Tasks, SetValueAndFillRaiseTheirEventsWhileARecordStoreIsAttached) {
    ControlSession c;
    std::vector<std::string> calls;
    c.engine->SetValueInAction = [&](TXMLNode n) { calls.push_back("set " + n.NodeName()); };
    c.engine->DoFillInAction = [&](TXMLNode n) { calls.push_back("fill " + n.NodeName()); };
    EXPECT_EQ(c.Run("set value", "<p1/>"), "");
    EXPECT_EQ(c.Run("fill", "<p2/>"), "");
    EXPECT_EQ(calls, (std::vector<std::string>{"set p1", "fill p2"}));
    // With a record store attached, a missing handler is an error and not a task that is quietly
    // skipped.
    c.engine->DoFillInAction = nullptr;
    EXPECT_THROW(c.Run("fill", "<p2/>"), platform::Exception);
}

}  // namespace
