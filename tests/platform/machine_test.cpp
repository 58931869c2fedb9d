/*
 * Compares what the machine helpers report with the system's own answers, or with the form an
 * answer must have where the value differs from host to host.
 */
#include "platform/Machine.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <pwd.h>
#include <unistd.h>

#include <thread>

using namespace platform;

TEST(Machine, UserIsTheAccountOfTheProcess) {
    passwd* p = ::getpwuid(::geteuid());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(LogonUserName(), p->pw_name);
}

TEST(Machine, ComputerNameIsTheHostName) {
    // The zeroed buffer and the length one short keep the name terminated even if it is cut off.
    char name[256] = {0};
    ::gethostname(name, sizeof name - 1);
    EXPECT_EQ(ComputerName(), name);
}

TEST(Machine, OsVersionNamesTheKernel) {
    std::string text = OsVersionText();
    EXPECT_EQ(text.rfind("Linux ", 0), 0u) << text;
}

TEST(Machine, FirstAddressIsADottedIPv4AddressOtherThanLoopback) {
    std::string address = FirstIPv4Address();
    if (address.empty()) GTEST_SKIP() << "no network interface other than the loopback";
    in_addr parsed{};
    EXPECT_EQ(::inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
    EXPECT_NE(address.rfind("127.", 0), 0u) << address;
}

TEST(Machine, MonotonicClockAdvances) {
    std::int64_t start = MonotonicMs();
    // Just a lower bound is tested, as a busy machine may sleep longer than asked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::int64_t elapsed = MonotonicMs() - start;
    EXPECT_GE(elapsed, 20);
}
