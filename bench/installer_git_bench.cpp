// Files per second pulled from the local fake Git host: a plugin of 1,000 small files in 10 folders.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "installer/InstallerGlobals.h"
#include "installer/uGitManager.h"
#include "platform/Console.h"

#include "tests/installer/FakeGitHostProcess.h"

namespace fs = std::filesystem;

static void BM_PullPluginOf1000Files(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("qo_git_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const fs::path repo = dir / "repo";
    for (int folder = 0; folder < 10; ++folder) {
        const fs::path sub = repo / "BenchPlugin" / ("Folder" + std::to_string(folder));
        fs::create_directories(sub);
        for (int file = 0; file < 100; ++file) {
            std::ofstream out(sub / ("file" + std::to_string(file) + ".sql"), std::ios::binary);
            out << "insert into bench values (" << folder << ", " << file << ", '" << std::string(120, 'x')
                << "');\n";
        }
    }
    FakeGitHostProcess::Options options;
    options.root = repo.string();
    options.token = "bench-token";
    FakeGitHostProcess host(options);

    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    platform::TConsole console(in, out);
    SetInstallerConsole(&console);
    GitUrl = host.ContentsUrl();
    AccessToken = "bench-token";
    WorkingFolder = dir.string() + "/";
    DownloadFolder = WorkingFolder + "ZantroReleases/";
    InstallKind = "Plugin";
    PluginName = "BenchPlugin";

    for (auto _ : state) {
        DownloadFailed = false;
        TGitManager git;
        git.pullfromgit();
        if (DownloadFailed) state.SkipWithError("the download failed");
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * 1000), benchmark::Counter::kIsRate);

    SetInstallerConsole(nullptr);
    ::close(in);
    ::close(out);
    fs::remove_all(dir);
}
BENCHMARK(BM_PullPluginOf1000Files)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
