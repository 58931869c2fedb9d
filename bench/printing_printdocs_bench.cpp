// PDFs of one stored print format through the print dispatcher (one dispatcher per request, the format
// read from pdfprops, the output folder checked) beside direct renders of the same format by the PDF
// renderer: 10, 100 and 1,000 documents, each its own file. The ratio shows what the dispatcher adds; the
// time per document (per_doc) shows whether the cost stays linear in the number of documents.
// Needs the PostgreSQL test server (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "bench/BenchRatio.h"
#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Files.h"
#include "printing/uPDFPrint.h"
#include "printing/uPrintDocs.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

// A one-page format: headers, footers and 40 text items.
std::string Format() {
    std::string t =
        "<pdfprint name=\"bench\"><reportheader height=\"20\"><t name=\"rh\" type=\"textbox\" left=\"0\" "
        "top=\"0\" width=\"300\" height=\"14\" bold=\"true\" italic=\"false\" constant=\"Report\"/>"
        "</reportheader><page><pageheader height=\"20\"><t name=\"ph\" type=\"textbox\" left=\"300\" "
        "top=\"0\" "
        "width=\"200\" height=\"14\" bold=\"false\" italic=\"false\" constant=\"Page {pageno} of {pages}\"/>"
        "</pageheader><controls height=\"640\"><g>";
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        t += "<t" + n + " name=\"t" + n + "\" type=\"textbox\" left=\"" + std::to_string(i % 2 * 260) +
             "\" top=\"" + std::to_string(i / 2 * 30) +
             "\" width=\"250\" height=\"28\" bold=\"false\" italic=\"false\" constant=\"Item " + n +
             ": a line of text that wraps inside its box\"/>";
    }
    return t + "</g></controls><pagefooter height=\"20\"/></page><reportfooter height=\"20\"/></pdfprint>";
}

struct Bench {
    Bench() {
        settings = testsupport::ServerFromEnv("pg");
        if (!settings) return;
        db = std::make_unique<dbmtest::TestDb>(*settings, "postgre");
        session = std::make_unique<dbmtest::Session>(*db, "postgre", settings->password);
        TGeneralFunctions& g = *session->dbm->gf;
        g.DoDebug->Msg = [](const std::string&) {};
        g.StartPath = session->dir / "app\\";
        platform::ForceDirectories(session->dir / "app/PDF");
        // The scratch schema is the baseline, which holds pdfprops.
        db->admin().Execute(
            "insert into pdfprops (name, caption, props, blobno, transid) values ('bench', 'Bench', :p, 1, "
            "'sinv')",
            {db::Param::Text("p", Format())});
        provider = std::make_unique<TQoProvider>(session->dbm.get());
    }
    std::optional<testsupport::ServerSettings> settings;
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
};

Bench& B() {
    static Bench b;
    return b;
}

void PerDocument(benchmark::State& state, int docs) {
    state.counters["per_doc"] =
        benchmark::Counter(static_cast<double>(docs),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PrintDocsPdf(benchmark::State& state) {
    Bench& b = B();
    if (!b.session) return state.SkipWithError("test server not running");
    const int docs = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 1; i <= docs; ++i) {
            TPrintDocsEngine d(*b.provider);
            d.Transid = "sinv";
            d.PDFPrint(i, "bench", "doc" + std::to_string(i));
        }
    }
    PerDocument(state, docs);
}

void BM_DirectPdf(benchmark::State& state) {
    Bench& b = B();
    if (!b.session) return state.SkipWithError("test server not running");
    const int docs = static_cast<int>(state.range(0));
    const std::string xml = Format();
    const std::string folder = b.session->dir / "app/PDF/";
    for (auto _ : state) {
        for (int i = 1; i <= docs; ++i) {
            TPDFPrint p(b.session->dbm.get());
            p.PDFXML = platform::TXMLDocument::FromXML(xml);
            p.PDFFileName = folder + "raw" + std::to_string(i) + ".pdf";
            p.CreatePDF();
        }
    }
    PerDocument(state, docs);
}

}  // namespace

BENCHMARK(BM_PrintDocsPdf)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectPdf)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

QO_BENCH_RATIOS({"BM_PrintDocsPdf/10", "BM_DirectPdf/10"}, {"BM_PrintDocsPdf/100", "BM_DirectPdf/100"},
                {"BM_PrintDocsPdf/1000", "BM_DirectPdf/1000"})
