#pragma once
// The fixture of the installer's server cases: an installer test on a scratch schema (PostgreSQL) or
// database (MariaDB) of one real server. A case is a member function of a fixture derived from it,
// registered for each server by QO_FIXTURE_CASE (tests/support/ServerCase.h).
#include <optional>
#include <string>

#include "tests/data/DbManagerTestSupport.h"
#include "tests/installer/InstallerTestSupport.h"
#include "tests/support/ServerCase.h"
#include "tests/support/TestServers.h"

// SetUp requires the test server `key` ("pg", "mariadb"; see QO_REQUIRE_SERVER: the test is skipped
// without it, and fails under CI=true) and makes the scratch database db_ of the database kind `kind`
// ("postgre", "mariadb"); TearDown drops it.
class InstallerServerTest : public InstallerTest {
protected:
    InstallerServerTest(const char* key, const char* kind) : key_(key), kind_(kind) {}

    void SetUp() override {
        InstallerTest::SetUp();
        QO_REQUIRE_SERVER(s, key_);
        server_ = s;
        db_.emplace(s, kind_);
    }
    void TearDown() override {
        db_.reset();
        InstallerTest::TearDown();
    }

    const char* const key_;
    const std::string kind_;
    testsupport::ServerSettings server_;
    std::optional<dbmtest::TestDb> db_;
};
