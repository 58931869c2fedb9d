#pragma once
// Installer tests: a fresh working folder, a context of the test's own, and a console whose input is a
// given text and whose output is collected (plain, as on a pipe).
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "installer/InstallContext.h"
#include "installer/uConfig.h"
#include "platform/Console.h"

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteWhole(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Everything a pseudo terminal's master side has to give, until nothing more arrives for a moment.
inline std::string DrainPty(int master) {
    std::string out;
    char buffer[256];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 300) <= 0) break;
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

// Clears what a run leaves in `Context` (for a test that starts a second run on the same context).
inline void ResetInstallContext(TInstallContext& Context) {
    for (std::string* s :
         {&Context.WorkingFolder, &Context.DownloadFolder, &Context.PluginFolder, &Context.ActiveApp,
          &Context.ProjectName, &Context.ProjectNameEntered, &Context.GitUrl, &Context.AccessToken,
          &Context.AdminPassword, &Context.AppArchitecture, &Context.CurrentVersion, &Context.CurrentRelease,
          &Context.DbType})
        s->clear();
    for (const TFolderSetting& folder : FolderSettings()) (Context.*folder.value).clear();
    Context.PluginList.clear();
    Context.VersionList.clear();
    Context.ReleaseList.clear();
    Context.FetchPluginList = Context.FetchReleaseList = Context.FetchVersionList = nullptr;
    Context.TestApplicationConnection = nullptr;
    ResetRunOutcome(Context);
}

class InstallerTest : public ::testing::Test {
public:
    TInstallContext Context;  // the run's context, new for each test (the shared cases reach it too)

protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        dir_ = std::filesystem::temp_directory_path() /
               ("qo_installer_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        Context.WorkingFolder = dir_.string() + "/";
        outPath_ = (dir_ / "console.out").string();
        Input("");
    }
    void TearDown() override {
        SetInstallerConsole(nullptr);
        console_.reset();
        if (inFd_ >= 0) ::close(inFd_);
        if (outFd_ >= 0) ::close(outFd_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Starts a new console reading the given text; the output collected so far is dropped.
    void Input(const std::string& text) {
        SetInstallerConsole(nullptr);
        console_.reset();
        if (inFd_ >= 0) ::close(inFd_);
        if (outFd_ >= 0) ::close(outFd_);
        const std::string inPath = (dir_ / "console.in").string();
        WriteWhole(inPath, text);
        inFd_ = ::open(inPath.c_str(), O_RDONLY);
        outFd_ = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        console_ = std::make_unique<platform::TConsole>(inFd_, outFd_);
        SetInstallerConsole(console_.get());
    }
    std::string Output() const { return ReadWhole(outPath_); }
    std::string File(const std::string& name) const { return (dir_ / name).string(); }
    const std::filesystem::path& Dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::string outPath_;
    int inFd_ = -1;
    int outFd_ = -1;
    std::unique_ptr<platform::TConsole> console_;
};
