/*
 * Checks two guards that act when their scope ends, whether by falling through or by an exception.
 * ScopeExit runs a callback unless it was released, and Restore puts a variable's earlier value
 * back.
 */
#include "platform/ScopeExit.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Exception.h"

using namespace platform;

namespace {

// Runs `work` under a guard that counts its clean-ups; true when the work failed.
template <typename Work>
bool Guarded(int& cleanUps, bool release, const Work& work) {
    // The guard is made before the work and inside the try, so a throw destroys it on the way to
    // the handler and the count is final when the function returns.
    try {
        ScopeExit guard([&] { ++cleanUps; });
        work();
        // Failing work skips this line, so the case with both flags set still counts one clean-up.
        if (release) guard.Release();
    } catch (const Exception&) {
        return true;
    }
    return false;
}

}  // namespace

TEST(ScopeExit, RunsOnReturnAndOnFailureUnlessReleased) {
    struct Case {
        bool fails, release;
        int cleanUps;
    };
    for (const Case& c :
         {Case{false, false, 1}, Case{true, false, 1}, Case{false, true, 0}, Case{true, true, 1}}) {
        int cleanUps = 0;
        const bool failed = Guarded(cleanUps, c.release, [&] {
            if (c.fails) throw Exception("work failed");
        });
        EXPECT_EQ(failed, c.fails);
        EXPECT_EQ(cleanUps, c.cleanUps) << "fails " << c.fails << ", release " << c.release;
    }
}

TEST(ScopeExit, AFailingCleanUpReachesTheCallerOnlyOnTheSuccessPath) {
    const auto run = [](bool workFails) {
        try {
            // During unwinding, an exception leaving a destructor would end the program, so the
            // clean-up's error has to be swallowed there and "work failed" arrives. With nothing
            // pending, the clean-up's own error must pass out to the caller.
            ScopeExit guard([] { throw Exception("clean-up failed"); });
            if (workFails) throw EInOutError("work failed");
        } catch (const Exception& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(run(true), "work failed");
    EXPECT_EQ(run(false), "clean-up failed");
}

TEST(Restore, SetsForTheScopeAndPutsTheOldValueBack) {
    std::string value = "old";
    {
        Restore<std::string> set(value, "new");
        EXPECT_EQ(value, "new");
    }
    EXPECT_EQ(value, "old");
    try {
        Restore set(value, std::string("new"));
        throw Exception("work failed");
    } catch (const Exception&) {
        // Unwinding has already destroyed the guard when the handler runs.
        EXPECT_EQ(value, "old");
    }
    {
        // Without a new value the variable stays as it is; only later changes are undone.
        Restore keep(value);
        value = "changed by the work";
    }
    EXPECT_EQ(value, "old");
}
