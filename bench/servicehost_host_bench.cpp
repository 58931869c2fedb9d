// The form service frame of a request it refuses at once (no session) in-process beside the same call through
// the service host with a kept-alive HTTP client per thread, at 1, 8 and 32 concurrent clients: calls per
// second (items), the ratio of host to in-process time, and the p50/p95/p99 latency of the host calls in
// microseconds.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchLatency.h"
#include "bench/BenchRatio.h"
#include "platform/Soap.h"
#include "servicehost/ServiceHost.h"
#include "services/InvokableRegistry.h"
#include "services/uKMVT.h"
#include "services/uKMVTStruct.h"

namespace {

const std::string kRequest = "<root qopapp=\"app1\" recordid=\"0\" transid=\"sinv\"/>";

// Members are destroyed in reverse order, so the host goes down before the registry it was given.
struct Bed {
    Bed() {
        RegisterKMVTStructInterface(registry);
        RegisterKMVTStructClass(registry, std::filesystem::temp_directory_path().string());
        THostSettings s;
        // Port 0 lets the system pick a free port; the real number is read back through Port()
        // once Start() has run, so the URL must be built after it.
        s.Port = 0;
        // One worker for each client of the largest run (32 threads); all clients share the
        // loopback address, so the per-address limit has to stay above 32 too.
        s.Workers = 32;
        s.MaxConnectionsPerAddress = 64;
        s.Folder = std::filesystem::temp_directory_path().string();
        host = std::make_unique<TServiceHost>(s, registry, nullptr);
        host->Start();
        url = "http://127.0.0.1:" + std::to_string(host->Port()) + "/soap/KMVTStruct";
        envelope = platform::SoapEnvelope("urn:uKMVTStruct-KMVTStruct", "DoFormLoad", {{"xml", kRequest}});
    }
    TInvokableRegistry registry;
    std::unique_ptr<TServiceHost> host;
    std::string url, envelope;
};

// Built on the first call and shared by all benchmark threads; initialization of a local static is
// thread-safe, so one host serves every run.
Bed& TheBed() {
    static Bed bed;
    return bed;
}

// curl may deliver a body in several pieces, hence the append; returning a count other than size *
// n would make curl abort the transfer.
size_t Collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

void BM_FrameInProcess(benchmark::State& state) {
    TKMVTStruct facade;
    for (auto _ : state) benchmark::DoNotOptimize(facade.DoFormLoad(kRequest, ""));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameInProcess);

void BM_FrameThroughHost(benchmark::State& state) {
    // Fetched before the timed loop, so starting the host is not measured.
    Bed& bed = TheBed();
    CURL* curl = curl_easy_init();
    std::string answer;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
    curl_easy_setopt(curl, CURLOPT_URL, bed.url.c_str());
    // curl keeps this pointer without copying the text; the envelope lives in the static bed and
    // outlasts the handle.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, bed.envelope.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(bed.envelope.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    std::vector<double> mine;
    for (auto _ : state) {
        // Collect only appends, so without this the answers would pile up across iterations.
        answer.clear();
        const auto t0 = std::chrono::steady_clock::now();
        if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("call failed");
        mine.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    state.SetItemsProcessed(state.iterations());
    benchlatency::SetPercentiles(state, mine);
}
// Wall time, since a client thread spends most of a call waiting and its CPU time would leave that
// out.
BENCHMARK(BM_FrameThroughHost)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();

}  // namespace

QO_BENCH_RATIOS({"BM_FrameThroughHost", "BM_FrameInProcess"})
