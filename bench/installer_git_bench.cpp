// Files per second pulled from the local fake Git host: a plugin of 1,000 small files in 10 folders,
// beside one curl process that fetches the same listings and files over one kept-alive connection.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "installer/InstallContext.h"
#include "installer/uGitManager.h"
#include "platform/Console.h"
#include "platform/Http.h"

#include "tests/installer/FakeGitHostProcess.h"

namespace fs = std::filesystem;

namespace {

// The repository of the plugin and the fake host serving it, made once for both benchmarks.
struct Host {
    // The process id keeps two runs at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("qo_git_bench_" + std::to_string(::getpid()));
    std::unique_ptr<FakeGitHostProcess> host;
    Host() {
        fs::remove_all(dir);
        const fs::path repo = dir / "repo";
        for (int folder = 0; folder < 10; ++folder) {
            const fs::path sub = repo / "BenchPlugin" / ("Folder" + std::to_string(folder));
            fs::create_directories(sub);
            // Ten folders of 100 files make the 1,000 that both benchmarks use as a fixed number
            // in their item counts, so these loops and those numbers change together.
            for (int file = 0; file < 100; ++file) {
                std::ofstream out(sub / ("file" + std::to_string(file) + ".sql"), std::ios::binary);
                // Folder 3, file 7 gives a line of 157 bytes, so the cost per request outweighs
                // the cost per byte.
                out << "insert into bench values (" << folder << ", " << file << ", '"
                    << std::string(120, 'x') << "');\n";
            }
        }
        FakeGitHostProcess::Options options;
        options.root = repo.string();
        options.token = "bench-token";
        host = std::make_unique<FakeGitHostProcess>(options);
    }
    ~Host() {
        // Members are destroyed only after this body ends, so without the reset the host would
        // still be there while its folder is deleted.
        host.reset();
        fs::remove_all(dir);
    }
};

// Built on the first call, by whichever benchmark runs first, and destroyed at program exit.
Host& TheHost() {
    static Host h;
    return h;
}

void BM_PullPluginOf1000Files(benchmark::State& state) {
    Host& h = TheHost();
    // Reads from the console meet end of input at once and output is discarded, so neither a
    // prompt nor terminal speed enters the timing.
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    platform::TConsole console(in, out);
    SetInstallerConsole(&console);
    TInstallContext Context;
    Context.GitUrl = h.host->ContentsUrl();
    Context.AccessToken = "bench-token";
    // The trailing slash matters, because the download folder is made by plain concatenation on
    // the next line.
    Context.WorkingFolder = h.dir.string() + "/";
    Context.DownloadFolder = Context.WorkingFolder + "ZantroReleases/";

    for (auto _ : state) {
        TGitManager git(Context);
        if (!git.pullfromgit(TInstallKind::Plugin, "BenchPlugin")) state.SkipWithError("the download failed");
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * 1000), benchmark::Counter::kIsRate);

    // The console is a local of this function and was registered by address, so it is unregistered
    // before it goes out of scope.
    SetInstallerConsole(nullptr);
    ::close(in);
    ::close(out);
}
// Wall time is measured because much of the work is waiting for another process, which this
// process's CPU time would not show.
BENCHMARK(BM_PullPluginOf1000Files)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The raw side: one curl process, given every listing and file address of the plugin in a config file.
void BM_RawCurlKeepAlive1000Files(benchmark::State& state) {
    Host& h = TheHost();
    platform::THttpClient client;
    client.SetBearerToken("bench-token");
    const std::string root = h.host->ContentsUrl() + "BenchPlugin";
    const fs::path target = h.dir / "raw";
    fs::create_directories(target);
    std::ofstream config(h.dir / "curl.cfg");
    config << "silent\nfail\nheader = \"Authorization: Bearer bench-token\"\n";
    config << "url = \"" << root << "\"\noutput = \"" << (target / "listing").string() << "\"\n";
    int files = 0;
    // These listings only build the config, before the timing. Curl fetches them again in the
    // loop, giving 1 + 10 + 1,000 = 1,011 transfers per iteration.
    for (const TGitEntry& folder : ParseGitListing(client.Get(root).Body, root)) {
        const std::string url = root + "/" + folder.name;
        config << "url = \"" << url << "\"\noutput = \"" << (target / folder.name).string() << "\"\n";
        for (const TGitEntry& file : ParseGitListing(client.Get(url).Body, url)) {
            // All folders share one target and repeat the same file names, so the running count
            // keeps the outputs apart, as in file0.sql.1.
            config << "url = \"" << file.download_url << "\"\noutput = \"" << (target / file.name).string()
                   << "." << ++files << "\"\n";
        }
    }
    // Curl reads this file from another process, so buffered lines must reach the disk first.
    config.close();
    // An incomplete listing would make curl fetch less and look faster than it is.
    if (files != 1000) return state.SkipWithError("the listing does not hold 1,000 files");
    const std::string command = "curl -K '" + (h.dir / "curl.cfg").string() + "'";
    // Each iteration starts a new curl, so process start and connection setup are part of its
    // time.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_RawCurlKeepAlive1000Files)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

// The strings repeat the registered benchmark names, so renaming either function means changing
// them here too.
QO_BENCH_RATIOS({"BM_PullPluginOf1000Files", "BM_RawCurlKeepAlive1000Files"})
