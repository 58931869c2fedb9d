// The document converter with the LibreOffice that Debian ships: real conversions, two at once with a
// profile each, and the failures a caller shows (no converter, a converter that hangs, a failed
// conversion).
#include "platform/DocumentConverter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "tests/support/TestServers.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

struct Folder {
    Folder() {
        path = fs::temp_directory_path() / ("qo_docconv_" + std::to_string(::getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    fs::path path;
};

std::string Failure(const TDocumentConverter& c, const std::string& source, const std::string& target) {
    try {
        ConvertDocument(c, source, "xls:MS Excel 97", target);
    } catch (const EInOutError& e) {
        return e.what();
    }
    return "no failure";
}

bool HaveLibreOffice() {
    return ::access("/usr/bin/soffice", X_OK) == 0;
}

// A stand-in converter: a shell script with the given body.
std::string Script(const Folder& f, const std::string& name, const std::string& body) {
    const std::string path = f / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0700);
    return path;
}

}  // namespace

TEST(DocumentConverter, ConvertsWithAProfileOfItsOwnEachTimeAtOnce) {
    if (!HaveLibreOffice()) {
        if (testsupport::RunningUnderCi()) FAIL() << "LibreOffice (soffice) is not installed";
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    }
    Folder f;
    WriteFileBytes(f / "a b.csv", "item,qty\r\nbolt,2\r\n");
    WriteFileBytes(f / "c.csv", "item,qty\r\nnut,3\r\n");
    const TDocumentConverter converter;
    std::string first, second;
    std::thread other([&] {
        try {
            ConvertDocument(converter, f / "c.csv", "xls:MS Excel 97", f / "c.xls");
        } catch (const std::exception& e) {
            second = e.what();
        }
    });
    try {
        ConvertDocument(converter, f / "a b.csv", "xls:MS Excel 97", f / "out.xls");
    } catch (const std::exception& e) {
        first = e.what();
    }
    other.join();
    EXPECT_EQ(first, "");
    EXPECT_EQ(second, "");
    for (const char* name : {"out.xls", "c.xls"}) {
        const std::string bytes = ReadFileBytes(f / name);
        EXPECT_EQ(bytes.substr(0, 4), "\xD0\xCF\x11\xE0") << name << ": an Excel 97-2003 workbook";
    }
    // Nothing of the conversions is left behind in the source folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.path), fs::directory_iterator()), 4);
}

TEST(DocumentConverter, FailuresSayWhatWentWrong) {
    Folder f;
    WriteFileBytes(f / "in.csv", "a\r\n");
    TDocumentConverter missing;
    missing.Program = "/nonexistent/soffice";
    EXPECT_EQ(Failure(missing, f / "in.csv", f / "out.xls"),
              "LibreOffice is not installed or cannot be started (Unable to start /nonexistent/soffice: No "
              "such file or directory)");

    // A converter that hangs with a child of its own ends at the time limit, its output pipe held open by
    // the child notwithstanding.
    TDocumentConverter hangs;
    hangs.Program = Script(f, "hangs.sh", "sleep 300 &\nwait");
    hangs.TimeoutSeconds = 1;
    EXPECT_EQ(Failure(hangs, f / "in.csv", f / "out.xls"),
              "LibreOffice did not finish the conversion of " + f / "in.csv" + " within 1 seconds");

    TDocumentConverter fails;
    fails.Program = Script(f, "fails.sh", "echo cannot read the input\nexit 3");
    EXPECT_EQ(Failure(fails, f / "in.csv", f / "out.xls"),
              "LibreOffice failed to convert " + f / "in.csv" + " (exit code 3): cannot read the input");
    EXPECT_FALSE(FileExists(f / "out.xls"));
    EXPECT_EQ(Failure(missing, f / "none.csv", f / "out.xls").rfind("Cannot copy " + f / "none.csv", 0), 0u);
}
