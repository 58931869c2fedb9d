#pragma once
// The numbered invoice form on a test server for the form service's benchmarks: a session bed of kind
// ("postgre" or "mariadb") with user ann (password "secret", group SALES, roles r1 and r2), the tables and
// stored definition of `form`, its sequence "INV/" and role r1 granted the form without controls. Empty,
// with `error` set, when the test server's settings are missing.
#include <memory>
#include <string>

#include "tests/services/SessionEstablishServerCases.h"
#include "tests/transactions/StoreServerCases.h"

namespace benchinvoice {

inline std::unique_ptr<sessiontest::Bed> InvoiceBed(const std::string& kind, const std::string& form,
                                                    testsupport::ServerSettings& settings,
                                                    std::string& error) {
    const auto s = testsupport::ServerFromEnv(kind == "postgre" ? "pg" : "mariadb");
    if (!s) {
        error = "no test server settings";
        return nullptr;
    }
    settings = *s;
    auto bed = std::make_unique<sessiontest::Bed>(settings, kind);
    establishtest::MakeUser(*bed);
    storeservertest::MakeTables(bed->db, kind, settings.password, form);
    storeservertest::SequenceRow(bed->db.admin(), "INV/", "T", 1, 5);
    bed->db.admin().ExecuteDirect(
        "insert into qouseraccess (rname, sname, stype, props, blobno) values ('r1', 'sinv', 't', "
        "'<root/>', 1)");
    return bed;
}

}  // namespace benchinvoice
