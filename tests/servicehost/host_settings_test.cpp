// The host's settings table against the README's: the same keys in the same order with the defaults a
// host starts with, and each number key held to its bounds by the parser.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/Exception.h"
#include "platform/Strings.h"
#include "servicehost/HostSettings.h"

namespace {

struct ReadmeSetting {
    std::string key, defaultText;
};

// The rows of the README's table that follows "Settings come from `DIR/servicehost.config`": each key of
// a row's first cell with its default, the second cell's item in the same place (one item: every key's).
std::vector<ReadmeSetting> ReadmeSettings() {
    std::ifstream in(std::string(QO_SOURCE_DIR) + "/README.md");
    std::string line;
    while (std::getline(in, line) &&
           !platform::StartsStr("Settings come from `DIR/servicehost.config`", line)) {
    }
    std::vector<ReadmeSetting> out;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (!platform::StartsStr("|", line)) {
            if (inTable) break;
            continue;
        }
        inTable = true;
        const std::vector<std::string> cells = platform::SplitString(line, "|");
        if (cells.size() < 3) continue;
        const std::string first = platform::Trim(cells[1]);
        if (!platform::StartsStr("`", first)) continue;  // the heading and its rule
        std::vector<std::string> keys, defaults;
        for (const std::string& k : platform::SplitString(first, ","))
            keys.push_back(platform::StringReplace(platform::Trim(k), "`", "", platform::rfReplaceAll));
        for (const std::string& d : platform::SplitString(cells[2], ","))
            defaults.push_back(platform::Trim(d));
        for (size_t i = 0; i < keys.size(); ++i)
            out.push_back({keys[i], defaults.size() == keys.size() ? defaults[i] : defaults.front()});
    }
    return out;
}

// A default as the README writes it.
std::string DefaultText(const THostSettingKey& k) {
    const THostSettings defaults;
    return std::visit(
        [&](auto member) -> std::string {
            const auto& value = defaults.*member;
            using T = std::remove_cvref_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>)
                return value.empty() ? "none" : value;
            else if constexpr (std::is_same_v<T, std::vector<TAddressRange>>)
                return value.empty() ? "none" : "?";
            else if constexpr (std::is_same_v<T, int>) {
                if (value == 0 && member == &THostSettings::Workers) return "2 per core";
                if (value == 0 && member == &THostSettings::DbPoolSize) return "as many as `Workers`";
                return std::to_string(value);
            } else
                return std::to_string(value);
        },
        k.member);
}

TEST(HostSettings, TheReadmeTableListsEveryKeyWithItsDefault) {
    const std::vector<ReadmeSetting> readme = ReadmeSettings();
    const auto keys = HostSettingKeys();
    ASSERT_EQ(readme.size(), keys.size()) << "rows of the README's settings table";
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(readme[i].key, keys[i].key) << "row " << i;
        EXPECT_EQ(readme[i].defaultText, DefaultText(keys[i])) << keys[i].key;
    }
}

template <typename T>
std::string NumberText(const T& value) {
    if constexpr (std::is_arithmetic_v<T>)
        return std::to_string(value);
    else
        return "not a number";
}

TEST(HostSettings, NumbersAreHeldToTheirBounds) {
    for (const THostSettingKey& k : HostSettingKeys()) {
        if (k.min == k.max) continue;  // a text or a list
        SCOPED_TRACE(k.key);
        THostSettings s;
        ApplyHostSetting(s, k.key, std::to_string(k.max));
        ApplyHostSetting(s, k.key, std::to_string(k.min));
        EXPECT_EQ(std::visit([&](auto member) { return NumberText(s.*member); }, k.member),
                  std::to_string(k.min));
        for (const int64_t outside : {k.min - 1, k.max + 1}) {
            try {
                ApplyHostSetting(s, k.key, std::to_string(outside));
                ADD_FAILURE() << outside << " taken";
            } catch (const platform::Exception& e) {
                EXPECT_EQ(std::string(e.what()), "Setting " + std::string(k.key) + " is not a number from " +
                                                     std::to_string(k.min) + " to " + std::to_string(k.max) +
                                                     ": " + std::to_string(outside));
            }
        }
    }
}

TEST(HostSettings, SettingsLinesApplyInOrder) {
    THostSettings s;
    std::istringstream lines("# a comment\n\n  Port = 9000 \nListen=0.0.0.0\nPort=9001\n");
    ApplyHostSettingsLines(s, lines, "servicehost.config");
    EXPECT_EQ(s.Port, 9001);
    EXPECT_EQ(s.Listen, "0.0.0.0");
    std::istringstream bad("Port 9000\n");
    EXPECT_THROW(ApplyHostSettingsLines(s, bad, "servicehost.config"), platform::Exception);
    std::istringstream unknown("Ports=1\n");
    EXPECT_THROW(ApplyHostSettingsLines(s, unknown, "servicehost.config"), platform::Exception);
}

// A host pinned to some cores (taskset, a container's CPU set) has two workers per core it may run on, and
// as many pooled connections, whatever the cores of the machine.
TEST(HostSettings, WorkersDefaultToTwoPerCoreTheHostMayUse) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE && cores.size() < 2; ++c)
        if (CPU_ISSET(c, &all)) cores.push_back(c);
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("qo-workers-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string folder = dir.string();
    for (size_t n = 1; n <= cores.size(); ++n) {
        int workers = 0, pool = 0, bare = 0;
        // In a thread of its own: the test's thread keeps its cores.
        std::thread pinned([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (size_t i = 0; i < n; ++i) CPU_SET(cores[i], &some);
            if (sched_setaffinity(0, sizeof some, &some) != 0) return;
            const THostSettings s = ReadHostSettings({"--folder", folder});
            workers = s.Workers;
            pool = s.DbPoolSize;
            bare = DefaultWorkers();
        });
        pinned.join();
        EXPECT_EQ(workers, static_cast<int>(2 * n)) << n << " cores";
        EXPECT_EQ(pool, workers);
        EXPECT_EQ(bare, workers);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
