// The subtotal state files of paged reports on scripted sessions: where they are written for each kind
// of session, what they hold, loading a file written by hand, removing it on a first request, and names
// that may not reach a path.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/Files.h"
#include "platform/StringList.h"
#include "tests/iviews/IviewTotalsSupport.h"
#include "tests/iviews/QueryTestSupport.h"

using namespace platform;
using ivq::FakeSession;

namespace {

std::string TwoLevelIview() {
    return ivq::IviewXml("rep", "<a51>-1</a51>",
                         ivq::SqlNode("sql1", "q1", "ReportSql", "select region, city, amount from t") +
                             ivq::QueryCol("q1", "region", "Character") +
                             ivq::QueryCol("q1", "city", "Character") +
                             ivq::QueryCol("q1", "amount", "Numeric", 2, 100, "<a8>True</a8>") +
                             ivtot::Subtotal("st1", "region", 0, "{region}", "Total {region}") +
                             ivtot::Subtotal("st2", "city", 1, "{city}", "Total of {city}"));
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(NativePath(path), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SubtotalState, StoredLinesLoadBackExactly) {
    FakeSession s;
    auto q = ivq::OpenedQuery(*s.provider, TwoLevelIview());
    q->RebuildTotalsList();
    std::string folder, path;
    ASSERT_TRUE(q->SubTotalStatePath(folder, path));
    EXPECT_EQ(path, s.gf().StartPath + "Params\\app1\\rep.lst");
    // A page's state, stored as the end of a page leaves it.
    TStringList lines;
    lines.SetText(
        "s0=,,\"12,5\"\r\ns1=,,3\r\no=N,\"two\r\nlines\",7\r\nr=1,2\r\ng=,,40\r\nRunningGrpValue=N\r\nDbRow="
        "101\r\n");
    q->RestoreSubTotals(lines);
    q->StoreSubTotals();
    const std::string stored = ReadAll(path);
    EXPECT_EQ(stored,
              "s0=,,\"12,5\"\r\ns1=,,3\r\no=N,\"two\r\nlines\",7\r\nr=1,2\r\ng=,,40\r\nRunningGrpValue=N\r\n"
              "DbRow=101\r\n");
    EXPECT_FALSE(FileExists(path + ".tmp"));

    // A second query loads it: the quoted value keeps its line break.
    auto next = ivq::OpenedQuery(*s.provider, TwoLevelIview());
    next->RebuildTotalsList();
    next->LoadSubTotals();
    next->StoreSubTotals();
    EXPECT_EQ(ReadAll(path), stored);
    EXPECT_EQ(next->DbRow, 101);

    // A first request removes the file, whatever page follows.
    next->firsttime = "yes";
    next->LoadSubTotals();
    EXPECT_FALSE(FileExists(path));
}

TEST(SubtotalState, AReportWithoutSubtotalsStartsWithTheOldValues) {
    FakeSession s;
    auto q =
        ivq::OpenedQuery(*s.provider, ivq::IviewXml("rep", "", ivq::QueryCol("q1", "region", "Character")));
    q->RebuildTotalsList();
    q->StoreSubTotals();
    std::string folder, path;
    ASSERT_TRUE(q->SubTotalStatePath(folder, path));
    EXPECT_EQ(ReadAll(path).substr(0, 2), "o=");
}

TEST(SubtotalState, EachSessionKindHasItsOwnFolder) {
    struct Case {
        const char* name;
        bool service, mobile;
        const char* user;
        const char* session;
        std::string folderUnderStart;
    };
    // A service session's start path is its session folder: the mobile log lies there too, never in the
    // process's current folder.
    const std::vector<Case> cases{
        {"desktop", false, false, "ann", "s1", "Params\\app1"},
        {"service", true, false, "ann", "s1", "s1"},
        {"other session", true, false, "ann", "s2", "s2"},
        {"mobile", true, true, "ann", "s1", "MobileLog\\ann"},
        {"mobile, no user", true, true, "", "s1", "MobileLog\\s1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSession s;
        s.gf().IsService = c.service;
        s.gf().MobileWSFlag = c.mobile;
        s.gf().username = c.user;
        s.gf().SessionId = c.session;
        auto q = ivq::OpenedQuery(*s.provider, TwoLevelIview());
        std::string folder, path;
        ASSERT_TRUE(q->SubTotalStatePath(folder, path));
        EXPECT_EQ(folder, s.gf().StartPath + c.folderUnderStart);
        q->RebuildTotalsList();
        q->StoreSubTotals();
        EXPECT_TRUE(FileExists(path));
    }
}

TEST(SubtotalState, SessionsPagingAtOnceKeepTheirOwnState) {
    // Two web sessions of one service host page the same report at once, each on its own thread.
    FakeSession s1, s2;
    for (auto* s : {&s1, &s2}) {
        s->gf().IsService = true;
        s->gf().StartPath = s1.gf().StartPath;  // one service host
    }
    s1.gf().SessionId = "web1";
    s2.gf().SessionId = "web2";
    auto q1 = ivq::OpenedQuery(*s1.provider, TwoLevelIview());
    auto q2 = ivq::OpenedQuery(*s2.provider, TwoLevelIview());
    std::atomic<int> wrong{0};
    const auto page = [&wrong](TSorvoQuery& q, int base) {
        for (int i = 0; i < 50; ++i) {
            q.RebuildTotalsList();
            q.DbRow = base + i;
            q.StoreSubTotals();
            q.DbRow = 0;
            q.LoadSubTotals();
            if (q.DbRow != base + i) ++wrong;
        }
    };
    std::thread t1(page, std::ref(*q1), 1000), t2(page, std::ref(*q2), 2000);
    t1.join();
    t2.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(FileExists(s1.gf().StartPath + "web1\\rep.lst"));
    EXPECT_TRUE(FileExists(s1.gf().StartPath + "web2\\rep.lst"));
}

TEST(SubtotalState, NamesThatAreNoBareNamesStoreAndLoadNothing) {
    for (const char* user : {"..\\x", "a/b", ".."}) {
        SCOPED_TRACE(user);
        FakeSession s;
        s.gf().IsService = true;
        s.gf().MobileWSFlag = true;
        s.gf().username = user;
        auto q = ivq::OpenedQuery(*s.provider, TwoLevelIview());
        std::string folder, path;
        EXPECT_FALSE(q->SubTotalStatePath(folder, path));
        q->RebuildTotalsList();
        q->DbRow = 7;
        q->StoreSubTotals();
        q->LoadSubTotals();
        EXPECT_EQ(q->DbRow, 7);
        EXPECT_TRUE(s.Logged(std::string("Invalid file name ") + user));
    }
}

}  // namespace
