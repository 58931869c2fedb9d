// The connect time-out every driver applies: the session's own, else the QO_DB_CONNECT_TIMEOUT setting,
// else 30 seconds.
#include <cstdlib>

#include <gtest/gtest.h>

#include "data/drivers/DbDriver.h"

namespace {

class ConnectTimeoutTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so a value left behind would reach later
    // tests.
    void TearDown() override { ::unsetenv("QO_DB_CONNECT_TIMEOUT"); }
};

TEST_F(ConnectTimeoutTest, SettingOrDefault) {
    ::unsetenv("QO_DB_CONNECT_TIMEOUT");
    EXPECT_EQ(db::DefaultConnectTimeoutSeconds(), 30);
    // Anything but a whole positive number within the limit falls back to 30: "7s" is not cut down
    // to 7, and "99999" is not clamped.
    const struct {
        const char* value;
        int seconds;
    } cases[] = {{"5", 5},   {"120", 120}, {"", 30},    {"0", 30},
                 {"-4", 30}, {"7s", 30},   {"abc", 30}, {"99999", 30}};
    for (const auto& c : cases) {
        ::setenv("QO_DB_CONNECT_TIMEOUT", c.value, 1);
        EXPECT_EQ(db::DefaultConnectTimeoutSeconds(), c.seconds) << c.value;
    }
}

TEST_F(ConnectTimeoutTest, TheSessionsOwnValueComesFirst) {
    ::setenv("QO_DB_CONNECT_TIMEOUT", "4", 1);
    db::ConnectParams p;
    // An untouched connectTimeoutSeconds counts as not set, so the 4 from the environment applies
    // until 12 is assigned.
    EXPECT_EQ(db::ConnectTimeoutOf(p), 4);
    p.connectTimeoutSeconds = 12;
    EXPECT_EQ(db::ConnectTimeoutOf(p), 12);
}

}  // namespace
