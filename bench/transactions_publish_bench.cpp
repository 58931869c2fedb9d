// The outbound data queue on the PostgreSQL test server: a saved record whose attachment field names 1, 3
// or 5 files of 2 MB on the image server is turned into its rapid-save message and pushed to the fake
// push-to-queue service over HTTPS (the time should grow linearly with the bytes), beside a raw POST of a
// body of the same size through the HTTP client. The message's own run reports, for 1, 3 and 5 files, the
// peak of the C++ heap it used (PeakBytes), that peak over the base64 text of its files (PeakOverBase64;
// the target is at most 4) and its real time per MB of file bytes (TimePerMB, the same for every count
// when the time is linear in the bytes). Needs the test servers (scripts/test-servers start;
// eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "bench/BenchRatio.h"
#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "models/uStructDef.h"
#include "platform/Base64.h"
#include "platform/Concat.h"
#include "platform/Files.h"
#include "platform/Http.h"
#include "platform/Json.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/FakeGitHost.h"
#include "tests/support/FormTables.h"
#include "tests/support/PublishPeers.h"
#include "transactions/uDataExchQueue.h"
#include "transactions/uStoreData.h"

// Bytes in use on the C++ heap and their peak since the last reset.
namespace {
size_t gLive = 0, gPeak = 0;
[[gnu::noinline]] void* CountedMalloc(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (p) gLive += malloc_usable_size(p);
    if (gLive > gPeak) gPeak = gLive;
    return p;
}
[[gnu::noinline]] void CountedFree(void* p) {
    if (p) gLive -= malloc_usable_size(p);
    std::free(p);
}
}  // namespace

void* operator new(size_t n) {
    void* p = CountedMalloc(n);
    if (!p) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept {
    CountedFree(p);
}
void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}

namespace {

constexpr size_t kImageBytes = 2 * 1024 * 1024;

struct Bench {
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TStructDef> def;
    std::unique_ptr<TSorvoEVAL> parser;
    TempFolder dir;
    std::string cert, key, share, error;
    std::unique_ptr<testsupport::FakePushQueue> push;

    Bench() {
        const auto s = testsupport::ServerFromEnv("pg");
        if (!s) {
            error = "no test server settings";
            return;
        }
        db = std::make_unique<dbmtest::TestDb>(*s, "postgre");
        session = std::make_unique<dbmtest::Session>(*db, "postgre", s->password);
        TGeneralFunctions& g = *session->dbm->gf;
        g.StartPath = (session->dir / "app") + "\\";
        g.username = "alice";
        g.AppName = "app1";
        g.connectionname = "app1";
        provider = std::make_unique<TQoProvider>(session->dbm.get());
        std::string form = platform::ReadFileBytes(testsupport::FormFixture("sinv.xml"));
        for (const std::string& xml : {platform::ReadFileBytes(testsupport::FormFixture("cust.xml")), form}) {
            const testsupport::FormTablesResult made = testsupport::MakeFormTables(*provider, xml);
            if (!made.log.empty()) {
                error = "form tables: " + made.log.front();
                return;
            }
        }
        form.replace(form.find("</root>"), 7,
                     "<dc2_image cat=\"field\" dcno=\"2\"><a1>dc2_image</a1><a2>Files</a2><a3>Character</a3>"
                     "<a4>200</a4><a5>0</a5><a6>Accept</a6><a7/><a12>True</a12></dc2_image></root>");
        def = std::make_unique<TStructDef>(*provider, "sinv", "", "", platform::TXMLDocument::FromXML(form));
        // QO_BENCH_NO_JOBLOG=1: without the API job table, so that the request's row costs nothing.
        if (const char* e = std::getenv("QO_BENCH_NO_JOBLOG"); e && *e == '1')
            db->admin().ExecuteDirect("drop table qoapijobdetails");
        testsupport::MakeSelfSignedCertificate(dir.path().string(), cert, key);
        push = std::make_unique<testsupport::FakePushQueue>(dir.path().string(), cert, key);
        TSorvoEVAL::DefaultAPICAFile = cert;
        share = dir / "share";
        platform::ForceDirectories(share + "/img/sinv/dc2_image");
        std::string bytes(kImageBytes, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
        for (int i = 1; i <= 5; ++i)
            platform::WriteFileBytes(share + "/img/sinv/dc2_image/601-i" + std::to_string(i) + ".bin", bytes);
        parser = std::make_unique<TSorvoEVAL>(provider.get());
        parser->RegisterVar("QoRMQAPIURL", 'c', push->Url());
        parser->RegisterVar("QoRapidSaveURL", 'c', "http://127.0.0.1:9/rapidsave");
        parser->RegisterVar("QopImageServer", 'c', share);
        parser->RegisterVar("QopImagePath", 'c', "img");
    }
    // One message of `images` files built, and pushed unless `build` only, as a save's queue rule does.
    void Push(int images, bool buildOnly = false) {
        TStoreData sd(def.get(), "sinv");
        sd.SetPrimaryTableName("sinv");
        sd.LastSavedRecordId = 501;
        sd.SubmitValue("docno", 1, "INV/9", "", 0, 0, 501);
        std::string names;
        for (int i = 1; i <= images; ++i)
            names += platform::Concat(i > 1 ? "," : "", "i", std::to_string(i), ".bin");
        sd.SubmitValue("dc2_image", 1, names, "", 0, 0, 601);
        TDataExchQueue q(def.get());
        q.StoreData = &sd;
        q.ParserObject = parser.get();
        q.PrepareSettings();
        platform::TJSONValue message = q.BuildRapidSaveInput("", "", true, false, true);
        if (!buildOnly) q.PushRapidSaveInput("q1", std::move(message));
    }
};

Bench& Shared() {
    static Bench b;
    return b;
}

void BM_PushImages(benchmark::State& state) {
    Bench& b = Shared();
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    const int images = static_cast<int>(state.range(0));
    const size_t base = gLive;
    gPeak = gLive;
    for (auto _ : state) b.Push(images);
    const double b64 = static_cast<double>((kImageBytes + 2) / 3 * 4) * images;
    state.counters["PeakBytes"] = static_cast<double>(gPeak - base);
    state.counters["PeakOverBase64"] = static_cast<double>(gPeak - base) / b64;
    // seconds per MB: the MB pushed, as a rate, inverted
    state.counters["TimePerMB"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * images * kImageBytes / (1024 * 1024),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * images *
                            static_cast<int64_t>(kImageBytes));
}
BENCHMARK(BM_PushImages)->Arg(5)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The message alone, without the push: the part of the peak that building it takes.
void BM_BuildMessage(benchmark::State& state) {
    Bench& b = Shared();
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    const size_t base = gLive;
    gPeak = gLive;
    for (auto _ : state) b.Push(5, true);
    state.counters["PeakOverBase64"] =
        static_cast<double>(gPeak - base) / (static_cast<double>((kImageBytes + 2) / 3 * 4) * 5);
}
BENCHMARK(BM_BuildMessage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes as base64 text in one POST body through the HTTP client, without the message.
void BM_RawPostImages(benchmark::State& state) {
    Bench& b = Shared();
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    const int images = static_cast<int>(state.range(0));
    std::string body = "{\"queuedata\":\"";
    for (int i = 0; i < images; ++i)
        body += platform::EncodeBase64(platform::ReadFileBytes(b.share + "/img/sinv/dc2_image/601-i1.bin"));
    body += "\"}";
    const size_t base = gLive;
    gPeak = gLive;
    for (auto _ : state) {
        platform::THttpClient client;
        client.CAFile = b.cert;
        client.ContentType = "application/json";
        benchmark::DoNotOptimize(client.Post(b.push->Url(), body));
    }
    state.counters["PeakBytes"] = static_cast<double>(gPeak - base);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * images *
                            static_cast<int64_t>(kImageBytes));
}
BENCHMARK(BM_RawPostImages)->Arg(5)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

QO_BENCH_RATIOS({"BM_PushImages/5/real_time", "BM_RawPostImages/5/real_time"},
                {"BM_PushImages/1/real_time", "BM_RawPostImages/1/real_time"})
