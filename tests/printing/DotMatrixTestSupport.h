#pragma once
// The dot-matrix engines in tests: a session whose start folder is a fresh temporary folder, fixture
// lines of tests/fixtures/printing/dotmatrix, golden byte files and the visible text of a printed line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "data/uDBManager.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "platform/TempFolder.h"

namespace dmtest {

inline std::string Fixture(const std::string& name) {
    return std::string(QO_SOURCE_DIR) + "/tests/fixtures/printing/dotmatrix/" + name;
}

inline std::vector<std::string> FixtureLines(const std::string& name) {
    std::vector<std::string> lines = platform::SplitString(platform::ReadFileBytes(Fixture(name)), "\n");
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// Compares bytes with a golden file; QO_WRITE_GOLDEN=1 rewrites the file instead.
inline void ExpectGolden(const std::string& bytes, const std::string& name) {
    if (std::getenv("QO_WRITE_GOLDEN")) {
        platform::WriteFileBytes(Fixture(name), bytes);
        return;
    }
    EXPECT_EQ(bytes, platform::ReadFileBytes(Fixture(name))) << "golden " << name;
}

// The lines of a print file (CR LF ends).
inline std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines = platform::SplitString(bytes, "\r\n");
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// What a printer prints of a line: the ESC/P codes and control characters left out.
inline std::string Visible(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == 0x1B)
            i += i + 1 < line.size() && line[i + 1] == '-' ? 2 : 1;
        else if (c >= 0x20)
            out += line[i];
    }
    return out;
}

struct Session {
    Session() : dbm(dir.Path()) {
        dbm.gf->StartPath = dir.Path() + "/";
        dbm.gf->Qop_logstr = "LOG";
        dbm.gf->DoDebug->Qop_logfname = dir / "error.log";
    }
    std::string Read(const std::string& name) const { return platform::ReadFileBytes(dir / name); }
    bool Has(const std::string& name) const { return platform::FileExists(dir / name); }
    void Write(const std::string& name, const std::string& bytes) const {
        platform::WriteFileBytes(dir / name, bytes);
    }

    platform::TTempFolder dir;
    TDBManager dbm;
};

}  // namespace dmtest
