#pragma once
// The controller's data packets on a real server: a saved invoice written as packets of the four actions,
// decompressed and compared whole with tests/fixtures/packets/<action>.xml. Record ids, the row ids and
// the bookkeeping times of the run stand there as {id}, {row1}, {row2}, {createdon} and {modifiedon}.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "foundation/uCompress.h"
#include "platform/Files.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/DbCallServerCases.h"

namespace packetservertest {

using storeservertest::Column;
using storeservertest::One;

inline std::string Golden(const std::string& action) {
    return platform::ReadFileBytes(std::string(QO_SOURCE_DIR) + "/tests/fixtures/packets/" + action + ".xml");
}

inline std::string Masked(std::string text, const std::map<std::string, std::string>& values) {
    for (const auto& [value, name] : values)
        text = platform::StringReplace(text, "\"" + value + "\"", "\"" + name + "\"", platform::rfReplaceAll);
    for (const char* a : {"createdon", "modifiedon"})
        text = std::regex_replace(text, std::regex(std::string(" ") + a + "=\"[^\"]*\""),
                                  std::string(" ") + a + "=\"{" + a + "}\"");
    return text;
}

// The golden packets carry the date field as PostgreSQL writes it; a MySQL-dialect kind writes its own
// date form.
inline std::string Expected(const std::string& action, const std::string& kind) {
    const std::string golden = Golden(action);
    if (kind != "mariadb" && kind != "mysql") return golden;
    return platform::StringReplace(golden, ">05/03/2024 00:00:00<", ">2024-03-05<", platform::rfReplaceAll);
}

inline void PacketsOfTheFourActions(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::NumberedForm());
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
    dbcallservertest::Caller c(db, kind, s.password);
    c.Fill(2);
    ASSERT_EQ(c.Save(), "");
    TDbCall& call = *c.call;
    const std::string id = RecordIdText(call.LastSavedId);
    db::IDbConnection& a = db.admin();
    const std::vector<std::string> rows = Column(a, "select sinvdetid from sinvdet order by sinvdetrow");
    ASSERT_EQ(rows.size(), 2u);
    const std::map<std::string, std::string> values = {
        {id, "{id}"}, {rows[0], "{row1}"}, {rows[1], "{row2}"}};

    TDBManager& dbm = *c.session.dbm;
    platform::ForceDirectories(platform::NativePath(dbm.gf->StartPath));
    for (const std::string action : {"a", "d", "c", "m"}) {
        SCOPED_TRACE(action);
        if (action == "m") {  // an edit: the packet carries the values as they were loaded
            call.LoadData(call.LastSavedId);
            call.maxrows.Clear();  // the grid keeps its rows
            call.SubmitValue("amount", "30", "", 0, 0, 0);
            ASSERT_EQ(c.Save(), "");
        }
        std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
        q->SetSqlText("select 'sinv' as totransid, 'alice' as username, " + id +
                      " as recordid, 'p7' as pktid, '" + action + "' as action, 'pkt" + action +
                      "' as pktdate");
        q->open();
        const std::string file = c.session.dir / ("out" + action + ".pkt");
        call.Createpkt(*q, file);
        q->close();
        EXPECT_FALSE(platform::FileExists(c.session.dbm->gf->StartPath + "pkt" + action + ".xml"));
        const std::string xml = TCompress::DecompressText(platform::ReadFileBytes(file), true);
        EXPECT_EQ(Masked(xml, values), Expected(action, kind)) << xml;
    }

    std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
    q->SetSqlText(
        "select 'sinv' as totransid, 'u' as username, 1 as recordid, 'p' as pktid, 'd' as action, "
        "'../up' as pktdate");
    q->open();
    EXPECT_THROW(call.Createpkt(*q, c.session.dir / "x.pkt"), platform::Exception);
    q->close();
}

}  // namespace packetservertest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_PACKET_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, packetservertest, PacketsOfTheFourActions)
