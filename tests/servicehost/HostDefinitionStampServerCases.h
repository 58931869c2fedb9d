#pragma once
// What a service host keeps of definitions between calls stays right when they change: two hosts of one
// deployment each save the numbered invoice (its answer names the form's caption), then the form is
// imported again with another caption, as an install brings it, while both run; the next save on each host
// names the new caption. Access rights rewritten past their writers are kept by both hosts until the
// definition stamp moves, and the next call of each host after that obeys them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Strings.h"
#include "tests/servicehost/HostFormSaveServerCases.h"
#include "tests/support/FormTables.h"

namespace hostdefinitionstamptest {

using namespace sessiontest;
using hostformsavetest::Data;
using hostformsavetest::Header;
using hostformsavetest::InvoiceHost;
using hostformsavetest::Line;
using hostformsavetest::SessionClient;

inline const std::vector<Line>& ThreeRows() {
    static const std::vector<Line> rows = {
        {"pen", "2", "1.50", "3.00"}, {"ink", "3", "2.00", "6.00"}, {"pad", "1", "4.00", "4.00"}};
    return rows;
}

// The caption a save's answer gives ("<caption> Saved (Number-...)"), empty when it gives none.
inline std::string SavedCaption(const std::string& answer) {
    const std::string head = "{\"message\":[{\"msg\":\"";
    const size_t from = answer.find(head);
    const size_t to = answer.find(" Saved (", from);
    if (from == std::string::npos || to == std::string::npos) return "answer: " + answer;
    return answer.substr(from + head.size(), to - from - head.size());
}

// The invoice form with the caption `caption`, imported into the host's database as an install imports
// it (its tables brought in step, the definition stored).
inline void ImportInvoice(InvoiceHost& h, const testsupport::ServerSettings& s, const std::string& caption) {
    std::string form = hostformsavetest::InvoiceForm();
    form.replace(form.find("<a2>Sales</a2>"), 14, "<a2>" + caption + "</a2>");
    dbmtest::Session session(h.bed.db, h.kind, s.password);
    storeservertest::TestApp(session, "admin");
    TQoProvider provider(session.dbm.get());
    EXPECT_EQ(testsupport::MakeFormTables(provider, form).log, std::vector<std::string>{});
}

// Two hosts of one deployment on the invoice form's database, user ann logged in through each: `a` with
// the database, and a second host with its own current folder and log and the same program folder.
struct TwoHosts {
    TwoHosts(const testsupport::ServerSettings& s, const std::string& kind) : a(s, kind) {
        second.Start(hosttest::HostCommand(a.bed.Folder(), {}, logs / "host.log", cwd.path().string()),
                     "second service host");
        b.address = second.Address();
        b.Login("ann");
    }
    // The answer of a save of the three rows with the amount given, through the session of `c`.
    static std::string Save(SessionClient& c, const std::string& amount = "100") {
        return c.Call("SaveData", "", Data(Header(amount), ThreeRows()));
    }
    InvoiceHost a;
    TempFolder logs, cwd;
    testsupport::ChildServer second;
    SessionClient b;
};

inline void ImportSeenByEveryHost(const testsupport::ServerSettings& s, const std::string& kind) {
    TwoHosts h(s, kind);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(SavedCaption(h.Save(h.a)), "Sales");
        EXPECT_EQ(SavedCaption(h.Save(h.b)), "Sales");
    }
    ImportInvoice(h.a, s, "Takings");
    EXPECT_EQ(SavedCaption(h.Save(h.a)), "Takings");
    EXPECT_EQ(SavedCaption(h.Save(h.b)), "Takings");
    EXPECT_EQ(SavedCaption(h.Save(h.b)), "Takings");
}

inline void RightsKeptUntilTheStampMoves(const testsupport::ServerSettings& s, const std::string& kind) {
    TwoHosts h(s, kind);
    EXPECT_EQ(SavedCaption(h.Save(h.a, "900")), "Sales");
    EXPECT_EQ(SavedCaption(h.Save(h.b, "900")), "Sales");
    // Amounts above 500 barred for ann's role, written without moving the stamp: both hosts keep the
    // rights they read.
    h.a.bed.db.admin().ExecuteDirect(
        "update qouseraccess set props = '<root><tc><c f=\"amount\" d=\"n\" op=\"gt\" a=\"n\">500</c></tc>"
        "</root>' where rname = 'r1'");
    EXPECT_EQ(SavedCaption(h.Save(h.a, "900")), "Sales");
    EXPECT_EQ(SavedCaption(h.Save(h.b, "900")), "Sales");
    testsupport::MoveDefinitionStamp(h.a.bed.db.admin());
    const std::string denied = "<error>Access denied for saving this transaction</error>";
    EXPECT_EQ(h.Save(h.a, "900"), denied);
    EXPECT_EQ(h.Save(h.b, "900"), denied);
    EXPECT_EQ(SavedCaption(h.Save(h.b)), "Sales");
    EXPECT_EQ(h.a.One("select count(*) from sinv"), "5");
}

}  // namespace hostdefinitionstamptest

#define QO_HOST_DEFINITION_STAMP_SERVER_CASES(Suite, server, kind)                       \
    QO_SERVER_CASES(Suite, server, kind, hostdefinitionstamptest, ImportSeenByEveryHost, \
                    RightsKeptUntilTheStampMoves)
