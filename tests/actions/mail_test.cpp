// The message tasks without a server: "show message" with its references, and parser variables as SQL
// literals of each database kind.
#include <gtest/gtest.h>

#include <string>

#include "actions/uDoCoreAction.h"
#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "platform/DateTime.h"
#include "platform/Xml.h"
#include "tests/actions/ActionTestSupport.h"

namespace {

struct Engine {
    actiontest::EngineSession es;
    platform::TXMLDocument doc;
    TDoCoreAction& e() { return es.e(); }
    TSorvoEVAL& p() { return *es.e().CoreParser; }
    std::string Run(const std::string& task, const std::string& params) {
        doc = platform::TXMLDocument::FromXML("<act localnum=\"1\"><s op=\"5\" task=\"" + task + "\">" +
                                              params + "</s></act>");
        e().root = doc.DocumentElement();
        return e().ExecTask(0);
    }
    std::string Messages() const {
        return es.engine->msgnode.substr(std::string(TDoCoreAction::MessageOpening).size());
    }
};

// The lines of a "show message" node, with an optional type after them.
std::string ShowNode(const std::vector<std::string>& lines, const std::string& mtype = "") {
    std::string x = "<p><lines>";
    for (size_t i = 0; i < lines.size(); ++i)
        x += "<l" + std::to_string(i) + ">" + lines[i] + "</l" + std::to_string(i) + ">";
    x += "</lines>";
    if (!mtype.empty()) x += "<mtype>" + mtype + "</mtype>";
    return x + "</p>";
}

TEST(MailTasks, ShowMessageComposesTheLines) {
    struct Case {
        std::vector<std::string> lines;
        std::string mtype, answer;
    };
    const Case cases[] = {
        // A line without a reference replaces what was gathered; a line with one is appended with a blank.
        {{"Total :amt", "Done"}, "", "Done"},
        {{"Done", "Total :amt"}, "", "DoneTotal 12.5 "},
        {{"Done"}, "w", "w`Done"},
        // Every reference of a line, an unknown name giving nothing, a reference at the line's end.
        {{":who owes :amt and :nosuch x"}, "", "Kim owes 12.5 and  x "},
        {{"Again :amt :amt"}, "", "Again 12.5 12.5 "},
        // A value that holds a reference (its own) is not looked up again.
        {{"Loop :self end"}, "", "Loop :self end "},
        {{"Next :ref"}, "", "Next :amt "},
    };
    for (const Case& c : cases) {
        Engine t;
        t.p().RegisterVar("amt", 'n', "12.5");
        t.p().RegisterVar("who", 'c', "Kim");
        t.p().RegisterVar("self", 'c', ":self");
        t.p().RegisterVar("ref", 'c', ":amt");
        EXPECT_EQ(t.Run("show message", ShowNode(c.lines, c.mtype)), c.answer) << c.lines[0];
        // The answer is also one message entry.
        EXPECT_EQ(t.Messages(), c.answer + ",") << c.lines[0];
    }
    // A node without a first child answers the error text.
    Engine t;
    EXPECT_EQ(t.Run("show message", "<p></p>"), "List index out of bounds (0)");
}

TEST(MailTasks, GetPValueWritesLiteralsOfTheKind) {
    struct Case {
        const char* kind;
        char type;
        const char* value;
        const char* literal;
    };
    const Case cases[] = {
        {"postgre", 'c', "O'Brien", "'O''Brien'"},
        {"postgre", 'n', "12.50", "12.50"},
        {"postgre", 'm', "memo 'x'", "'memo ''x'''"},
        {"postgre", 'd', "05/03/2024", "to_timestamp('05/03/2024 00:00:00','dd/mm/yyyy hh24:mi:ss')"},
        {"oracle", 'd', "05/03/2024 10:20:30", "to_date('05/03/2024 10:20:30','dd/mm/yyyy hh24:mi:ss')"},
        {"ms sql", 'd', "05/03/2024 10:20:30", "CONVERT(VARCHAR(23), '03/05/2024 10:20:30', 101)"},
        {"mysql", 'd', "05/03/2024", "date_format('2024-03-05', '%Y-%m-%d %T')"},
    };
    for (const Case& c : cases) {
        Engine t;
        t.es.s.conn.DbType = c.kind;
        t.es.gf().DbDateString = DialectOf(c.kind).DbDateString;
        t.p().RegisterVar("v", c.type, c.value);
        EXPECT_EQ(t.e().GetPValue("v"), c.literal) << c.kind << " " << c.type << " " << c.value;
    }
    Engine t;
    EXPECT_EQ(t.e().GetPValue("unregistered"), "''");
    t.p().RegisterVar("when", 'd', "not a date");
    EXPECT_THROW(t.e().GetPValue("when"), std::exception);
}

}  // namespace
