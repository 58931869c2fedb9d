// Result fragments, parameter lookup, the parser hand-over and the controller's factory of the engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "formula/USorvoEVAL.h"
#include "platform/Exception.h"
#include "tests/actions/ActionTestSupport.h"

namespace {

struct MessageCase {
    std::vector<std::string> messages;
    std::string fragment;
};

TEST(Fragments, MessagesLoseTheirQuotesAndAreEscaped) {
    const std::string open = TDoCoreAction::MessageOpening;
    const MessageCase cases[] = {
        {{"   "}, open},
        {{""}, open},
        {{"Saved \"ok\""}, open + "Saved ok,"},
        {{"line one\nline two"}, open + "line one\\nline two,"},
        {{"C:\\data\\a.txt", "tab\there"}, open + "C:\\\\data\\\\a.txt,tab\\there,"},
        {{"first", " ", "second"}, open + "first,second,"},
    };
    for (const MessageCase& c : cases) {
        actiontest::EngineSession es;
        for (const std::string& m : c.messages) es.e().createmsgnode(m);
        EXPECT_EQ(es.e().msgnode, c.fragment);
        EXPECT_TRUE(es.s.Traced("Creating message node"));
    }
}

TEST(Fragments, CommandsAreAppendedWithTheirKeysOpen) {
    actiontest::EngineSession es;
    es.e().createcmdnode("opentstruct", "sales");
    es.e().cmdnode += "},";
    es.e().createcmdnode("refresh", "a\\b\r");
    es.e().cmdnode += ",\"extra\":\"x\"},";
    EXPECT_EQ(es.e().cmdnode,
              "{\"command\":[{\"cmd\":\"opentstruct\",\"cmdval\":\"sales\"},"
              "{\"cmd\":\"refresh\",\"cmdval\":\"a\\\\b\\r\",\"extra\":\"x\"},");
}

TEST(Fragments, OpeningsAreSetAtCreate) {
    actiontest::EngineSession es;
    EXPECT_EQ(es.e().fldnode, "{\"data\":[");
    EXPECT_EQ(es.e().cmdnode, "{\"command\":[");
    EXPECT_EQ(es.e().formControlNode, "{\"formcontrol\":[");
    EXPECT_EQ(es.e().msgnode, "{\"message\":[{\"msg\":\"");
    EXPECT_FALSE(es.e().Moved_To_Other_Page);
    EXPECT_FALSE(es.e().breakonerror);
    EXPECT_TRUE(es.e().cxds->buffered());
}

TEST(Fragments, PlainTextIsInsertedAsItIs) {
    EXPECT_EQ(FragmentText("plain text, 12.5 & <b>"), "plain text, 12.5 & <b>");
    EXPECT_EQ(FragmentText("q\"d"), "q\"d");
    EXPECT_EQ(FragmentText(std::string("a\x01"
                                       "b\x1f",
                                       4)),
              "a\\u0001b\\u001f");
    EXPECT_EQ(FragmentText("\xc3\xa4"), "\xc3\xa4");
}

// ---- parameters

struct ParamCase {
    std::string param;
    bool withHandler;
    std::string value;
};

TEST(Parameters, VariablesAndTaskVariables) {
    const ParamCase cases[] = {
        {"amount", false, "12"},       {"unknown", false, ""}, {":load1.amount", false, ""},
        {":load1.amount", true, "99"}, {":load1", true, ""},   {":none.amount", true, ""},
        {":load1.missing", true, ""},
    };
    for (const ParamCase& c : cases) {
        actiontest::EngineSession es;
        es.e().CoreParser->RegisterVar("amount", 'n', "12");
        TSorvoEVAL other(es.s.provider.get());
        other.RegisterVar("amount", 'n', "99");
        std::vector<std::string> asked;
        if (c.withHandler)
            es.e().OnGetparser = [&](const std::string& task) -> TSorvoEVAL* {
                asked.push_back(task);
                return task == "load1" ? &other : nullptr;
            };
        EXPECT_EQ(es.e().GetParamValue(c.param), c.value) << c.param;
        if (c.param == ":load1.amount" && c.withHandler) {
            EXPECT_EQ(asked, std::vector<std::string>{"load1"});
        }
        if (c.param == ":load1") {
            EXPECT_TRUE(asked.empty());
        }
    }
}

TEST(Parameters, TaskNameAndVariableAreCutAtTheirLengths) {
    actiontest::EngineSession es;
    std::string task;
    TSorvoEVAL other(es.s.provider.get());
    const std::string longName(120, 'v');
    other.RegisterVar(longName.substr(0, 100 - 6), 'c', "cut");
    es.e().OnGetparser = [&](const std::string& t) -> TSorvoEVAL* {
        task = t;
        return &other;
    };
    // The rest after the colon is read to 100 characters: "task1." and 94 characters of the name.
    EXPECT_EQ(es.e().GetParamValue(":task1." + longName), "cut");
    EXPECT_EQ(task, "task1");
}

TEST(Parsers, AnOutsideParserIsCurrentUntilResetAndStaysTheCallers) {
    actiontest::EngineSession es;
    es.e().CoreParser->RegisterVar("who", 'c', "own");
    auto outside = std::make_unique<TSorvoEVAL>(es.s.provider.get());
    outside->RegisterVar("who", 'c', "outside");
    es.e().SetParser(outside.get());
    EXPECT_EQ(es.e().CoreParser, outside.get());
    EXPECT_EQ(es.e().GetParamValue("who"), "outside");
    es.e().ReSetParser();
    EXPECT_EQ(es.e().GetParamValue("who"), "own");
    // The engine may go before the outside parser, and the outside one after it: each frees only its own.
    es.e().SetParser(outside.get());
    es.engine.reset();
    EXPECT_EQ(outside->GetVarValue("who"), "outside");
}

// ---- the controller's view

TEST(Runner, TheFactoryMakesTheEngine) {
    actiontest::EngineSession es;
    SetActionRunnerFactory(nullptr);
    EXPECT_THROW(NewActionRunner(*es.s.provider), platform::Exception);
    InstallActionEngine();
    std::unique_ptr<IActionRunner> runner = NewActionRunner(*es.s.provider);
    ASSERT_NE(dynamic_cast<TDoCoreAction*>(runner.get()), nullptr);
    runner->SetSType("tstructs");
    runner->SetSName("sales");
    runner->SetRecId("12");
    auto& engine = dynamic_cast<TDoCoreAction&>(*runner);
    EXPECT_EQ(engine.stype + engine.sName + engine.RecId, "tstructssales12");
    runner->CommandNode() += "x";
    EXPECT_EQ(engine.cmdnode, "{\"command\":[x");
    SetActionRunnerFactory(nullptr);
}

TEST(Runner, AProviderWithoutSessionIsRefused) {
    EXPECT_THROW(TDoCoreAction engine(nullptr), platform::Exception);
}

}  // namespace
