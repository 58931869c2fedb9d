// The schema steps that move data. The image conversion carries 1,000 images of 100 KB held as text into
// the binary column, beside the plain copy of the same images by one "update ... set" sent through the raw
// driver (the ratio is printed). The definition rewrites (iview alignment and the print-form flag) run
// over 30 and 300 stored forms and iviews, and the cancel columns of the history tables of 30 and 300
// tracked forms (alterhistorytable; the fitted complexity shows the cost per form: linear in N). Needs the
// PostgreSQL test server (scripts/test-servers start; eval "$(scripts/test-servers env)"); without it the
// benchmarks are skipped.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "bench/UpdateBenchProject.h"
#include "data/drivers/DbDriver.h"
#include "models/ViewCodes.h"
#include "platform/Concat.h"
#include "platform/Xml.h"
#include "schemaupdate/uUpdateMgr.h"

namespace {

using platform::TXMLDocument;
using platform::TXMLNode;

// A project on a PostgreSQL baseline schema, at the program's version.
struct ProjectDb : UpdateBenchProject {
    ProjectDb() {
        if (session) session->dbm->gf->exeverno = "10.2.0.0";
    }
};

constexpr int kImages = 1000;
constexpr size_t kImageBytes = 100 * 1024;

// images.img as text (as the images were kept before 7.5), holding kImages images of kImageBytes.
void TextImages(db::IDbConnection& c) {
    c.ExecuteDirect("delete from images");
    c.ExecuteDirect("alter table images drop column if exists imgcopy");
    c.ExecuteDirect("alter table images drop column img");
    c.ExecuteDirect("alter table images add column img text");
    std::string bytes(kImageBytes, 'x');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('A' + i % 26);
    for (int n = 0; n < kImages; ++n)
        c.Execute("insert into images (name, blobno, img) values (:n, 1, :i)",
                  {db::Param::Text("n", "img" + std::to_string(n)), db::Param::Text("i", bytes)});
}

void BM_ImageConversion(benchmark::State& state) {
    ProjectDb p;
    if (!p.provider) return state.SkipWithError("test server not running");
    for (auto _ : state) {
        state.PauseTiming();
        TextImages(p.db->admin());
        TupdateMgr mgr(p.provider.get());
        state.ResumeTiming();
        mgr.ImageUpdate();
    }
}

// The same images copied by the server in one statement through the raw driver.
void BM_RawImageCopy(benchmark::State& state) {
    ProjectDb p;
    if (!p.provider) return state.SkipWithError("test server not running");
    db::IDbConnection& c = p.db->admin();
    for (auto _ : state) {
        state.PauseTiming();
        TextImages(c);
        state.ResumeTiming();
        c.ExecuteDirect("alter table images add column imgcopy bytea");
        c.ExecuteDirect("update images set imgcopy = convert_to(img, 'UTF8')");
    }
}

// Every stored iview aligned and every form given its print-form flag.
void BM_DefinitionRewrites(benchmark::State& state) {
    ProjectDb p;
    if (!p.provider) return state.SkipWithError("test server not running");
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        const std::string name = platform::Concat("d", std::to_string(i));
        TXMLDocument iv = TXMLDocument::FromXML("<root name=\"" + name + "\"></root>");
        for (int c = 0; c < 10; ++c) {
            TXMLNode col = iv.DocumentElement().AddChild(platform::Concat("c", std::to_string(c)));
            col.SetAttribute("cat", "querycol");
            col.AddChild(viewcode::kColumnDataType).SetText(c % 2 ? "Numeric" : "Character");
            col.AddChild(viewcode::kColumnAlignment).SetText("Right");
        }
        p.provider->SetStructure("iviews", name, "Iview " + name, iv, false);
        TXMLDocument form = TXMLDocument::FromXML("<root name=\"" + name + "\"><a cat=\"field\"/></root>");
        p.provider->SetStructure("tstructs", name, "Form " + name, form, false);
        if (i % 3 == 0)
            p.db->admin().ExecuteDirect("insert into prints (name, caption, sname, blobno) values ('p" +
                                        std::to_string(i) + "', 'P', 't" + name + "', 1)");
    }
    for (auto _ : state) {
        TupdateMgr mgr(p.provider.get());
        mgr.AlignmentCorrection();
        mgr.UpdatePrintForm();
    }
    state.SetComplexityN(state.range(0));
}

// A tracked form whose history table `name`history exists without the cancel columns.
void TrackedForm(UpdateBenchProject& p, const std::string& name) {
    TXMLDocument form = TXMLDocument::FromXML(
        "<root><" + name + " cat=\"tstruct\"><a1>" + name +
        "</a1><a2>Form</a2><a6 track=\"t\" ausers=\"t\" "
        "aflds=\"t\"/><a25>False</a25></" +
        name + "><dc1 cat=\"dc\"><a1>dc1</a1><a2>Head</a2><a3>1</a3><a5>" + name +
        "</a5><a6>False</a6></dc1><qty cat=\"field\" dcno=\"1\"><a1>qty</a1><a2>Qty</a2><a3>Numeric</a3>"
        "<a4>10</a4><a5>0</a5><a6>Accept</a6><a7/><a12>True</a12></qty></root>");
    p.provider->SetStructure("tstructs", name, "Form " + name, form, false);
    p.db->admin().ExecuteDirect("create table " + name + "history (recordid numeric(15), modno numeric(5))");
}

// The cancel columns added to the history table of every tracked form (each walk starts without them).
void BM_HistoryCancelColumns(benchmark::State& state) {
    ProjectDb p;
    if (!p.provider) return state.SkipWithError("test server not running");
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) TrackedForm(p, platform::Concat("h", std::to_string(i)));
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < n; ++i)
            p.db->admin().ExecuteDirect("alter table h" + std::to_string(i) +
                                        "history drop column if exists canceltrans, drop column if exists "
                                        "cancelremarks");
        TupdateMgr mgr(p.provider.get());
        state.ResumeTiming();
        mgr.AlterHistoryTable();
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_ImageConversion)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawImageCopy)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefinitionRewrites)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_HistoryCancelColumns)
    ->Arg(30)
    ->Arg(300)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

QO_BENCH_RATIOS({"BM_ImageConversion", "BM_RawImageCopy"},
                {"BM_DefinitionRewrites/300", "BM_DefinitionRewrites/30"},
                {"BM_HistoryCancelColumns/300", "BM_HistoryCancelColumns/30", 10})
