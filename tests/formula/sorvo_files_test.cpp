// File output from format files through the transaction evaluator, and the statement texts of the stock
// valuation per database kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "formula/USorvoEVAL.h"
#include "models/uStructDef.h"
#include "tests/formula/EvalTestSupport.h"
#include "tests/formula/InMemoryStore.h"

using evaltest::EvalSession;

namespace {

std::string F(const std::string& name, int dc) {
    const std::string n = std::to_string(dc);
    return "<" + name + " cat=\"field\" dcno=\"" + n + "\"><a1>" + name +
           "</a1><a3>Character</a3><a4>10</a4><a5>0</a5><a6>Accept</a6><a7/><a9>True</a9><a15>True</a15></" +
           name + ">";
}

std::string Dc(int n, bool grid) {
    const std::string s = std::to_string(n);
    return "<dc" + s + " cat=\"dc\"><a3>" + s + "</a3><a5>t" + s + "</a5><a6>" + (grid ? "True" : "False") +
           "</a6></dc" + s + ">";
}

// A form with the header field cust and the grid fields item and qty, three rows filled.
struct FileSession {
    FileSession()
        : doc(platform::TXMLDocument::FromXML(
              "<root><orders cat=\"tstruct\"><a1>orders</a1><a2>Orders</a2></orders>" + Dc(1, false) +
              F("cust", 1) + Dc(2, true) + F("item", 2) + F("qty", 2) + "</root>")),
          form(*s.provider, "orders", "", "", doc) {
        ev = std::make_unique<TSorvoEVAL>(s.provider.get());
        store.structdef = &form;
        store.Add("cust", 1, "ACME");
        const char* items[] = {"pen", "ink", "cap"};
        for (int r = 1; r <= 3; ++r) {
            store.Add("item", r, items[r - 1], "c", 2);
            store.Add("qty", r, std::to_string(r * 10), "n", 2);
        }
        ev->SetStoreData(&store);
    }
    std::string Path(const std::string& name) const { return (s.dir.path() / name).string(); }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream t;
        t << in.rdbuf();
        return t.str();
    }

    EvalSession s;
    platform::TXMLDocument doc;
    TStructDef form;
    storetest::InMemoryStore store;
    std::unique_ptr<TSorvoEVAL> ev;
};

struct FileCase {
    const char* format;
    const char* filewrite;
    const char* writetofile;
};

class FormatFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(FormatFiles, FillPlaceholdersFromTheTransaction) {
    FileSession t;
    const FileCase& c = GetParam();
    t.Write("fmt.txt", c.format);
    t.ev->DoFileWrite(t.Path("fmt.txt"), t.Path("out1.txt"), "");
    EXPECT_EQ(t.Read("out1.txt"), c.filewrite);
    t.ev->WriteToFile(t.Path("fmt.txt"), t.Path("out2.txt"), "");
    EXPECT_EQ(t.Read("out2.txt"), c.writetofile);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatFiles,
    ::testing::Values(
        FileCase{"To {cust} {nofield}!\r\n", "To ACME !\r\n", "To ACME !\r\n"},
        FileCase{"{cust}/{cust}\r\n", "ACME/\r\n", "ACME/\r\n"},
        FileCase{"{cust} {item} {cust}\r\n", "ACME pen \r\nACME ink \r\n cap \r\n", "ACME pen \r\n"},
        FileCase{"{item}\r\n{qty}\r\n", "pen\r\nink\r\ncap\r\n10\r\n", "pen\r\n10\r\n"},
        FileCase{"{item}\r\n{item}\r\n{item}\r\n", "pen\r\nink\r\ncap\r\n\r\n\r\n", "pen\r\nink\r\ncap\r\n"},
        FileCase{"a}b{cust\r\n{x{cust}}\r\n", "a}b{cust\r\n}\r\n", "a}b{cust\r\n}\r\n"}));

TEST(SorvoFiles, WithoutATransactionPlaceholdersTakeVariables) {
    FileSession t;
    t.ev->SetStoreData(nullptr);
    t.ev->RegisterVar("who", 'c', "{who}");  // an inserted value is not searched again
    t.Write("fmt.txt", "Hello {who} {none}\r\n");
    t.ev->DoFileWrite(t.Path("fmt.txt"), t.Path("out.txt"), "");
    EXPECT_EQ(t.Read("out.txt"), "Hello {who} \r\n");
    EXPECT_THROW(t.ev->DoFileWrite(t.Path("missing.txt"), t.Path("out.txt"), ""), platform::Exception);
}

TEST(SorvoFiles, AServiceWritesIntoItsStartFolder) {
    FileSession t;
    TGeneralFunctions& g = t.s.gf();
    g.IsService = true;
    g.StartPath = t.Path("start");
    // The format file is read from the current folder by its name alone.
    const std::string format = "qo_sorvo_format_" + std::to_string(::getpid()) + ".txt";
    std::ofstream(format, std::ios::binary) << "{cust}\r\n";
    t.ev->WriteToFile("c:\\formats\\" + format, "c:\\elsewhere\\out.txt", "");
    std::filesystem::remove(format);
    EXPECT_EQ(t.Read("start/out.txt"), "ACME\r\n");
    EXPECT_EQ(t.ev->FilesGeneratedByFunctions, "out.txt,");
}

TEST(SorvoFiles, BulkFileWriteReportsItsOwnFailures) {
    FileSession t;
    t.ev->BulkFileWrite("", t.Path("x"), "select 1");
    EXPECT_EQ(t.ev->BulkFileOutput, "");
    EXPECT_TRUE(t.s.Traced("source file not found"));
    t.ev->BulkFileWrite(t.Path("missing.txt"), t.Path("x"), "select 1");
    EXPECT_EQ(t.ev->BulkFileOutput.rfind("error", 0), 0u);
    EXPECT_EQ(t.s.LogLines(), 1);
}

TEST(SorvoStock, StatementTextsPerDatabaseKind) {
    EvalSession s;
    TValueStock v;
    v.dbm = &s.dbm;
    s.gf().SQLLower = "lower";
    EXPECT_EQ(
        v.BalanceQueryText("oracle", true),
        "Select sum(decode(plusorminus,'p',qty,-qty)) from stockvalue where itemid=:i and docdate <= :d and "
        "locid=:l");
    EXPECT_EQ(v.BalanceQueryText("access", false),
              "Select sum(iif(plusorminus='p',qty,-qty)) from stockvalue where itemid=:i and docdate <= :d");
    EXPECT_EQ(
        v.BalanceQueryText("ms sql", true),
        "Select sum(case when plusorminus='p' then qty else -qty end) from stockvalue where itemid=:i and "
        "docdate <= :d and locid=:l");
    EXPECT_EQ(
        v.WeightedQueryText(1, 2, 0, 0),
        "Select * from stockvalue where itemid = :i and DOCDATE <= :d  and Locid=:l  and Compid=:c  order by "
        "DOCDATE, DOCTIME");
    EXPECT_EQ(v.FifoLotQueryText(0, 0, 3, 0),
              "Select * from STOCKVALUE where itemid= :i and docdate <= :d and lower(plusorminus) = 'p' and "
              "locid=:l and Branchid=:br  order by DOCDATE, DOCTIME");
    v.SetQueryMode(true);
    EXPECT_EQ(v.FifoRowQueryText(1, 0, 0, 4),
              "Select * from STOCKVALUE where itemid= :i  and Locid=:l  and batchid=:bt  order by DOCDATE, "
              "DOCTIME");
    v.SetQueryMode(false);
    v.getcostrate_w_rebuild = false;
    v.w_costquery = "select 1 as rate from stockvalue";
    EXPECT_EQ(v.WeightedQueryText(0, 0, 0, 0),
              "select 1 as rate from stockvalue where itemid = :i and DOCDATE <= :d ");
}

}  // namespace
