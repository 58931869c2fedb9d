#pragma once
// Record ids through the form service's save, load and amend on a real server, whatever the application
// properties hold: the version alone (what a schema update from empty wrote), properties without a site
// number, and the baseline's. The load answers the ids the save gave, header and grid rows, and an amend
// naming the record and its rows changes them and adds none, also where it leaves out a field of the form
// (the rows' price), which the validation then adds to the row. A number written with an exponent saves as
// the number it means.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/Strings.h"
#include "services/uKMVTStructObj.h"
#include "tests/services/OperationBench.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/DbCallServerCases.h"

namespace recordidtest {

// A logged-in session of ann on a database holding the invoice form and the application properties given.
struct Bench : operationbench::Bench {
    Bench(const testsupport::ServerSettings& s, const std::string& kind, const std::string& props)
        : operationbench::Bench(s, kind, "ids") {
        bed.db.StoreAppProps(props, 1);
        storeservertest::MakeTables(bed.db, kind, s.password, dbcallservertest::InvoiceForm());
        bed.db.admin().ExecuteDirect(
            "insert into qouseraccess (rname, sname, stype, props, blobno) values ('r1', 'sinv', 't', "
            "'<root/>', 1)");
    }
    std::string Save(const std::string& body) {
        return Call(&TKMVTStructObj::SaveData, "<root " + Session() + ">" + body + "</root>");
    }
    std::string Load(const std::string& id) {
        return Call(&TKMVTStructObj::LoadData,
                    "<root " + Session() + " transid=\"sinv\" recordid=\"" + id + "\"/>");
    }
    std::string One(const std::string& sql) { return storeservertest::One(bed.db.admin(), sql); }
    std::vector<std::string> Column(const std::string& sql) {
        return storeservertest::Column(bed.db.admin(), sql);
    }
};

// The invoice's data element: its record id (0 for a new record), an amount and grid rows, each row with its
// record id (0 for a new row), item and quantity.
inline std::string Invoice(const std::string& recid, const std::string& amount,
                           const std::vector<std::vector<std::string>>& rows) {
    std::string x = "<data transid=\"sinv\"><qop_recid1>" + recid +
                    "</qop_recid1><docno>A-1</docno><amount>" + amount + "</amount>";
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string r = " rowno=\"" + std::to_string(i + 1) + "\"";
        x += "<qop_recid2" + r + ">" + rows[i][0] + "</qop_recid2><item" + r + ">" + rows[i][1] +
             "</item><qty" + r + ">" + rows[i][2] + "</qty><sinvdetrow" + r + "></sinvdetrow>";
    }
    return x + "</data>";
}

inline void SavedRecordsLoadAndAmendByTheirIds(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    struct Case {
        const char* label;
        std::string props;
    };
    const std::string version = appvarstest::ServedVersion();
    const std::vector<Case> cases = {
        {"the version alone", "<root" + version + "/>"},
        {"no site number", "<root" + version + "><props><pwdsetting/></props></root>"},
        {"the baseline's",
         "<root" + version +
             "><props><envvar><siteno>1</siteno></envvar><pwdsetting></pwdsetting><mail></mail>"
             "</props></root>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bench b(s, kind, c.props);
        const std::string saved = b.Save(Invoice("0", "10", {{"0", "pen", "2"}, {"0", "ink", "3"}}));
        std::smatch m;
        ASSERT_TRUE(std::regex_search(saved, m, std::regex("recordid=([0-9]+)"))) << saved;
        const std::string id = m[1].str();
        EXPECT_EQ(b.One("select sinvid from sinv"), id);
        // The ids of a site-1 layout: site, slot, counter; 13 digits.
        EXPECT_EQ(id.size(), 13u) << id;
        const std::vector<std::string> rows = b.Column("select sinvdetid from sinvdet order by sinvdetrow");
        ASSERT_EQ(rows.size(), 2u);

        const std::string loaded = b.Load(id);
        EXPECT_NE(loaded.find("{\"n\":\"qop_recid1\",\"v\":\"" + id + "\""), std::string::npos) << loaded;
        for (const std::string& r : rows)
            EXPECT_NE(loaded.find("{\"n\":\"qop_recid2\",\"v\":\"" + r + "\""), std::string::npos) << loaded;

        // The amend names the record and its rows (without their price): the same record and rows change,
        // none is added.
        const std::string amended = b.Save(Invoice(id, "25", {{rows[0], "pen", "4"}, {rows[1], "ink", "6"}}) +
                                           "<changedrows><dc2>*</dc2></changedrows>");
        EXPECT_NE(amended.find("recordid=" + id + "\""), std::string::npos) << amended;
        EXPECT_EQ(b.Column("select concat(sinvid, ' ', amount) from sinv"),
                  std::vector<std::string>{id + " 25.00"});
        EXPECT_EQ(b.Column("select concat(sinvdetid, ' ', item, ' ', qty) from sinvdet order by sinvdetrow"),
                  (std::vector<std::string>{rows[0] + " pen 4", rows[1] + " ink 6"}));
    }
}

// A number written with an exponent, in either case and with either sign, saves as the number it means,
// with the field's two decimals; one whose whole digits the field's width of 12 cannot hold, or that
// begins as such a number and is none, is refused naming the field, and nothing is written.
inline void NumbersWithExponentsSaveAsTheNumbersTheyMean(const testsupport::ServerSettings& s,
                                                         const std::string& kind) {
    Bench b(s, kind, "<root" + appvarstest::ServedVersion() + "/>");
    // the validation's refusal, with the field and row the client marks
    const std::string wide = "Amount : value exceeds defined width^^dq , ^^dqerrfld^^dq : ^^dqamount,1";
    const struct {
        const char* amount;
        std::string stored;  // empty: refused with `refusal`
        std::string refusal = {};
    } cases[] = {
        {"1.5e2", "150.00"},
        {"2.5e1", "25.00"},
        {"1.5E2", "150.00"},
        {"1E-2", "0.01"},
        {"1E-9", "0.00"},
        {"-2.5e+1", "-25.00"},
        {"1.25e-1", "0.13"},
        {"1.5E20", "", wide},
        {"1.5e", "", "'1.5e' is not a valid floating point value in Amount"},
    };
    int saved = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        const std::string answer = b.Save(Invoice("0", c.amount, {{"0", "pen", "1"}}));
        if (c.stored.empty()) {
            EXPECT_EQ(answer, "{\"error\":[{\"msg\":\"" + c.refusal +
                                  "\"}]}*$*{\"result\":[{\"save\": \"failure\"}]}");
            EXPECT_EQ(b.One("select count(*) from sinv"), std::to_string(saved));
            continue;
        }
        std::smatch m;
        ASSERT_TRUE(std::regex_search(answer, m, std::regex("recordid=([0-9]+)"))) << answer;
        ++saved;
        EXPECT_EQ(b.One("select concat(amount, '') from sinv where sinvid = " + m[1].str()), c.stored);
    }
}

}  // namespace recordidtest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_RECORD_ID_SERVER_CASES(Suite, server, kind)                                     \
    QO_SERVER_CASES(Suite, server, kind, recordidtest, SavedRecordsLoadAndAmendByTheirIds, \
                    NumbersWithExponentsSaveAsTheNumbersTheyMean)
