#pragma once
// The road's service step (tests/road/RoadServiceStep.h) on a deployment of its own: a test database with
// the baseline tables, the application properties at the version the host serves, the customer form and the
// road's invoice form made as an import of new forms makes them, the SMTP sink, and the service host started
// on its folder.
#include <gtest/gtest.h>

#include <string>

#include "platform/Files.h"
#include "provider/uQoProvider.h"
#include "tests/foundation/TempFolder.h"
#include "tests/road/RoadServiceStep.h"
#include "tests/servicehost/HostTestSupport.h"
#include "tests/services/AppVarsServerCases.h"
#include "tests/services/SessionServerCases.h"
#include "tests/support/ChildServer.h"
#include "tests/support/FormTables.h"
#include "tests/support/PublishPeers.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/StoreServerCases.h"

namespace roadservicetest {

// The members the step reads, over a bed of the session tests.
struct Deployment {
    Deployment(const testsupport::ServerSettings& s, const std::string& kind_)
        : kind(kind_), bed(s, kind_), smtp(sinkDir / "sink", {}) {
        bed.db.StoreAppProps(appvarstest::Props("", appvarstest::ServedVersion()), 1);
        {
            dbmtest::Session session(bed.db, kind, s.password);
            storeservertest::TestApp(session, "admin");
            TQoProvider provider(session.dbm.get());
            for (const std::string& form : {testsupport::FormFixture("cust.xml"),
                                            std::string(QO_SOURCE_DIR) + "/tests/fixtures/road/sinv.xml"})
                EXPECT_EQ(testsupport::MakeFormTablesFromFile(provider, form).log,
                          std::vector<std::string>{});
        }
        folder = bed.Folder();
        host.Start({hosttest::Program(), "--folder", folder, "--port", "0"}, "service host");
        address = host.Address();
    }
    db::IDbConnection& admin() { return bed.db.admin(); }

    std::string kind;
    sessiontest::Bed bed;
    TempFolder sinkDir;
    testsupport::SmtpSink smtp;
    testsupport::ChildServer host;
    std::string address, folder, project = "app1";
};

inline void ClientRoad(const testsupport::ServerSettings& s, const std::string& kind) {
    Deployment d(s, kind);
    roadsvc::ServiceRoad(d);
}

}  // namespace roadservicetest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_ROAD_SERVICE_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, roadservicetest, ClientRoad)
