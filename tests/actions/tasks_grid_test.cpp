// "import into grid": the delimited file of "__file" in the start folder and its column map handed to the
// owner, once per matching file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "formula/USorvoEVAL.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Xml.h"
#include "tests/actions/ActionTestSupport.h"

using platform::TXMLDocument;

namespace {

// What one call of CopyCSVToDCInAction passed on. The column map is kept as its CommaText, so a
// case can compare names, numbers and order as one string.
struct Call {
    std::string file, grid, hline, sep, map;
};

// An engine whose owner records the import instead of carrying it out. The callback captures this,
// so a copied session would still write into the calls of the one it was copied from; each test
// therefore builds its own in place.
struct GridSession {
    GridSession() {
        start = (es.s.dir.path() / "app").string();
        std::filesystem::create_directories(start);
        es.gf().StartPath = start;
        es.e().CopyCSVToDCInAction = [this](const std::string& f, const std::string& g, const std::string& h,
                                            const std::string& s, platform::TStringList& m) {
            calls.push_back({f, g, h, s, m.CommaText()});
        };
    }
    void File(const std::string& name, const std::string& bytes) {
        platform::WriteFileBytes(start + "/" + name, bytes);
    }
    // Runs the grid task with the given parameters and hands back its answer. The document is held
    // in a member, so the tree that root was taken from is still there after the call returns.
    std::string Run(const std::string& params) {
        doc = TXMLDocument::FromXML("<act localnum=\"1\"><s op=\"5\" task=\"import into grid\">" + params +
                                    "</s></act>");
        es.e().root = doc.DocumentElement();
        return es.e().ExecTask(0);
    }
    actiontest::EngineSession es;
    std::string start;
    std::vector<Call> calls;
    TXMLDocument doc;
};

// A file's bytes and the task's parameters, with the map, header flag and separator the owner must
// get for them.
struct MapCase {
    const char* title;
    std::string bytes, params;
    std::string map, hline, sep;
};

// With mapinfile the names come from the file: "code;qty" split at ";" gives code=col_1 and
// qty=col_2. Without it they come from the f nodes, in node order with n as the column number, so
// n=2 before n=1 gives qty=col_2,item=col_1, and hline stays empty. The separator is "," when none
// is given. In the third row the first name is the whole line ",qty,rate"; it holds commas, so
// CommaText puts that entry in quotes.
const MapCase kMaps[] = {
    {"header line split at the separator", "code;qty\r\nA;1\r\n",
     "<p><name>dc2</name><mapinfile>TRUE</mapinfile><seperator>;</seperator></p>", "code=col_1,qty=col_2",
     "hline", ";"},
    {"the first non-empty line", "\r\n\r\nitem,price\r\n",
     "<p><name>dc2</name><mapinfile>true</mapinfile></p>", "item=col_1,price=col_2", "hline", ","},
    {"an empty column takes the rest of the line", ",qty,rate\r\n",
     "<p><name>dc2</name><mapinfile>true</mapinfile></p>", "\",qty,rate=col_1\",qty=col_2,rate=col_3",
     "hline", ","},
    {"without mapinfile the field values map", "A;1\r\n",
     "<p><name>dc2</name><fieldvalues><f n=\"2\" v=\"qty\"/><f n=\"1\" v=\"item\"/></fieldvalues></p>",
     "qty=col_2,item=col_1", "", ","},
    {"mapinfile false uses the field values", "x\r\n",
     "<p><name>dc2</name><mapinfile>false</mapinfile><fieldvalues><f n=\"1\" v=\"item\"/></fieldvalues></p>",
     "item=col_1", "", ","},
};

class GridMaps : public ::testing::TestWithParam<MapCase> {};

TEST_P(GridMaps, ReachTheOwnerWithTheFile) {
    const MapCase& c = GetParam();
    GridSession g;
    g.File("lines.csv", c.bytes);
    // The folder of this path is not the start folder. The import still finds lines.csv there, so
    // only the file name may count.
    g.es.e().CoreParser->RegisterVar("__file", 'c', "D:\\client\\lines.csv");
    EXPECT_EQ(g.Run(c.params), "File imported to dc successfully") << c.title;
    // The checks below read calls[0], so the test must stop here when nothing was recorded.
    ASSERT_EQ(g.calls.size(), 1u) << c.title;
    EXPECT_EQ(g.calls[0].map, c.map) << c.title;
    EXPECT_EQ(g.calls[0].hline, c.hline) << c.title;
    EXPECT_EQ(g.calls[0].sep, c.sep) << c.title;
    EXPECT_EQ(g.calls[0].grid, "dc2");
    EXPECT_TRUE(platform::FileExists(platform::NativePath(g.calls[0].file))) << g.calls[0].file;
}

INSTANTIATE_TEST_SUITE_P(Table, GridMaps, ::testing::ValuesIn(kMaps));

// "b?.csv" fits b1.csv and b2.csv but not c1.csv. The owner is called once for each, in name
// order, while the task gives a single answer for the whole run.
TEST(GridImport, EveryMatchingFileIsHandedOn) {
    GridSession g;
    g.File("b1.csv", "x\r\n");
    g.File("b2.csv", "y\r\n");
    g.File("c1.csv", "z\r\n");
    g.es.e().CoreParser->RegisterVar("__file", 'c', "b?.csv");
    EXPECT_EQ(g.Run("<p><name>dc2</name></p>"), "File imported to dc successfully");
    ASSERT_EQ(g.calls.size(), 2u);
    EXPECT_EQ(platform::ExtractFileName(platform::NativePath(g.calls[0].file)), "b1.csv");
    EXPECT_EQ(platform::ExtractFileName(platform::NativePath(g.calls[1].file)), "b2.csv");
}

// A plain name that is not there and a pattern without a match have different texts. Each failure
// is the task's answer and a log line, and Error_msg stays empty.
TEST(GridImport, FailuresAreAnsweredAndLogged) {
    struct Case {
        std::string file;
        bool assigned;
        std::string result;
    };
    const Case cases[] = {
        {"", true, "File not found"},
        {"missing.csv", true, "File not found"},
        {"none*.csv", true, "Specified File not found"},
        {"lines.csv", false, "CopyCSVToDCInAction is not assigned"},
    };
    for (const Case& c : cases) {
        // A new session for each row keeps the log and the recorded calls of one failure out of
        // the next.
        GridSession g;
        g.File("lines.csv", "a\r\n");
        // lines.csv does exist in this row, so the unset callback is the only thing that can stop
        // the import.
        if (!c.assigned) g.es.e().CopyCSVToDCInAction = nullptr;
        g.es.e().CoreParser->RegisterVar("__file", 'c', c.file);
        EXPECT_EQ(g.Run("<p><name>dc2</name></p>"), c.result) << c.file;
        EXPECT_TRUE(g.calls.empty());
        EXPECT_TRUE(g.es.s.Traced(evaltest::LogPrefix + "\\uDoCoreAction\\CopyCSVToDC - " + c.result))
            << c.file;
        EXPECT_EQ(g.es.e().Error_msg, "");
    }
    // Called directly with an empty node, the method answers with an empty text and not with "File
    // not found".
    GridSession g;
    EXPECT_EQ(g.es.e().CopyCSVToDC(platform::TXMLNode()), "");
}

}  // namespace

namespace {

// "dbf import" only tells the client to open the report the start folder holds.
TEST(ImportReport, DbfImportOpensTheReportWhenThereIsOne) {
    // The answer is empty and the completion is logged in both passes; only the openfile command
    // in cmdnode depends on Results.txt. Without the report cmdnode holds just its opening.
    for (bool report : {false, true}) {
        GridSession g;
        if (report) g.File("Results.txt", "Summary\r\n");
        // The document is built here because Run always names the grid task.
        g.doc = TXMLDocument::FromXML("<act localnum=\"1\"><s op=\"5\" task=\"dbf import\"/></act>");
        g.es.e().root = g.doc.DocumentElement();
        EXPECT_EQ(g.es.e().ExecTask(0), "");
        EXPECT_EQ(g.es.e().cmdnode, std::string(TDoCoreAction::CommandOpening) +
                                        (report ? R"({"cmd":"openfile","cmdval":"Results.txt"},)" : ""));
        EXPECT_TRUE(g.es.s.Traced("dbf import completed."));
    }
}

}  // namespace
