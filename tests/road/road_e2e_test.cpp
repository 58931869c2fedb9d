// The road from an empty database to a working application, on PostgreSQL and on MariaDB: one deployment
// per server taken through every step in order: the schema brought to the program's version; the first
// release and the sample plugin installed by the console, the service host started and the second release
// installed while it runs; a client's invoices, their approval and mails through the host; the invoice
// lines' iview through the host; the prints of a saved invoice; the plugin uninstalled and the host
// stopped while calls run. Every step checks its results by SQL or by parsing what the programs wrote. The
// run time of each server's road is printed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>

#include "tests/road/RoadDeployment.h"
#include "tests/road/RoadInstallStep.h"
#include "tests/road/RoadIviewStep.h"
#include "tests/road/RoadPrintStep.h"
#include "tests/road/RoadSchemaStep.h"
#include "tests/road/RoadServiceStep.h"
#include "tests/road/RoadStopStep.h"
#include "tests/support/TestServers.h"

namespace {

struct Server {
    const char* server;  // the test server's name
    const char* kind;    // the registry's database kind
};

void PrintTo(const Server& s, std::ostream* os) {
    *os << s.server;
}

class RoadE2e : public ::testing::TestWithParam<Server> {};

TEST_P(RoadE2e, FromAnEmptySchemaToAWorkingApplication) {
    QO_REQUIRE_SERVER(server, GetParam().server);
    // The run time is printed however the road ends.
    struct Timer {
        const char* server;
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        ~Timer() {
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("[ road ] %s: %.1f s\n", server, s);
        }
    } timer{GetParam().server};
    road::Deployment d(server, GetParam().kind);

    road::SchemaStep(d);
    if (HasFatalFailure()) return;
    road::InstallStep(d);
    if (HasFatalFailure()) return;
    d.StartHost();
    road::UpgradeStep(d);
    if (HasFatalFailure()) return;

    roadsvc::ServiceRoad(d);
    if (HasFatalFailure()) return;
    roadiview::IviewThroughTheHost(d, d.output + "/iview");
    if (HasFatalFailure()) return;
    // The first invoice the client saved (held by its workflow, with its grid rows) is printed.
    const std::string printed = d.One("select min(sinvid) from sinv");
    ASSERT_NE(printed, "<none>");
    roadprint::PrintsOfARecord(d, std::stod(printed));
    if (HasFatalFailure()) return;

    road::UninstallStep(d);
    if (HasFatalFailure()) return;
    road::StopStep(d);
}

INSTANTIATE_TEST_SUITE_P(Servers, RoadE2e,
                         ::testing::Values(Server{"pg", "postgre"}, Server{"mariadb", "mariadb"}),
                         [](const ::testing::TestParamInfo<Server>& info) {
                             return std::string(info.param.server);
                         });

}  // namespace
