// The flattened iview and form tables on the PostgreSQL test server: InsertIntoIViewTables for iviews of
// 10, 40 and 160 columns, Structwise for forms of 50 and
// 200 fields. The cost per item (items per second) is the figure to compare across the sizes: a writer is
// linear when the largest size costs at most 1.2 times the smallest per item.
// Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "definitions/uGetDependencies.h"
#include "definitions/uIViewTables.h"
#include "definitions/uStructInTable.h"
#include "models/ViewCodes.h"
#include "platform/Concat.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"

namespace {

// Builds one column node whose tag repeats the column name, so Column(3) gives an element c3 with
// a2 set to c3 and a3 set to "Column c3". The letter prefix is needed because an XML element name
// cannot start with a digit.
std::string Column(int i) {
    const std::string n = platform::Concat("c", std::to_string(i));
    std::string x =
        "<" + n + " cat=\"querycol\"><a1>Task1</a1><a2>" + n + "</a2><a3>Column " + n +
        "</a3><a4>Character</a4><a5>0</a5><a6/><a7>false</a7><a8>false</a8><a21>false</a21><a17>80</a17>"
        "<a61>0</a61>";
    using namespace viewcode;
    // Each of these sixteen codes becomes a child element holding "x", so the columns differ in
    // nothing but their number and the cost per column stays comparable between sizes. The codes
    // serve as tag names and must therefore be valid XML names.
    for (const char* code : {kColumnNoRepeat, kColumnApplyComma, kColumnSetFactor, kColumnAlignment,
                             kColumnColSeparator, kColumnZeroOff, kColumnComputePost, kColumnColor,
                             kColumnFont, kColumnDisplayExpression, kColumnBeforeFill, kColumnClick,
                             kColumnDblClick, kColumnTableName, kColumnSearchName, kColumnGroupHeading})
        x += std::string("<") + code + ">x</" + code + ">";
    return x + "</" + n + ">";
}

std::string IviewOf(int columns) {
    std::string x = "<root name=\"bench\" caption=\"Bench\"><comps cat=\"comps\" LocalNum=\"9\" btn=\"0\"/>";
    for (int i = 1; i <= columns; ++i) x += Column(i);
    return x + "</root>";
}

void BM_InsertIntoIViewTables(benchmark::State& state) {
    auto server = testsupport::ServerFromEnv("pg");
    if (!server) return state.SkipWithError("PostgreSQL test server not running");
    dbmtest::TestDb db(*server, "postgre");
    dbmtest::Session session(db, "postgre", server->password);
    TQoProvider provider(session.dbm.get());
    TIViewTables writer(&provider);
    const int columns = static_cast<int>(state.range(0));
    platform::TXMLDocument doc = platform::TXMLDocument::FromXML(IviewOf(columns));
    // The writer takes its input from this node and InsertIntoIViewTables has no parameters, so
    // the node must be set before the loop; doc is a local of the function and lives until the
    // last pass is over.
    writer.enode = doc.DocumentElement();
    // Nothing is reset between passes: each one after the first starts from whatever the previous
    // one left in the tables.
    for (auto _ : state) writer.InsertIntoIViewTables();
    state.SetComplexityN(columns);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * columns);
}
// Wall time is used because the database server does part of the work in another process, which
// the CPU time of this one would not show.
BENCHMARK(BM_InsertIntoIViewTables)
    ->Arg(10)
    ->Arg(40)
    ->Arg(160)
    ->Complexity(benchmark::oN)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A dependency analysis that succeeds at once: the rewrite itself is measured.
class NoDependencies : public TGetDependencies {
public:
    using TGetDependencies::TGetDependencies;
    // Computes nothing and leaves no error text behind, so the time of the analysis does not enter
    // the figures.
    void GetDependencies() override { ErrStr.clear(); }
};

// Puts all fields, f1 to fN, in the single DC dc1 as entered character fields of width 10 with an
// empty a7, so a larger form differs from a smaller one in its field count alone.
std::string FormOf(int fields) {
    std::string x =
        "<root><hdr cat=\"tstruct\"><a1>bench</a1><a2>Bench</a2></hdr>"
        "<dc1 cat=\"dc\"><a1>dc1</a1><a2>Header</a2><a3>1</a3><a5>t1</a5><a6>False</a6></dc1>";
    for (int i = 1; i <= fields; ++i) {
        const std::string n = platform::Concat("f", std::to_string(i));
        x += "<" + n + " cat=\"field\" dcno=\"1\"><a1>" + n + "</a1><a2>Field " + n +
             "</a2><a3>Character</a3><a4>10</a4><a5>0</a5><a6>Accept</a6><a7/></" + n + ">";
    }
    return x + "</root>";
}

void BM_Structwise(benchmark::State& state) {
    auto server = testsupport::ServerFromEnv("pg");
    if (!server) return state.SkipWithError("PostgreSQL test server not running");
    dbmtest::TestDb db(*server, "postgre");
    dbmtest::Session session(db, "postgre", server->password);
    session.dbm->gf->StartPath = session.dir / "app";
    session.dbm->gf->AppName = "app1";
    session.dbm->gf->connectionname = "app1";
    TQoProvider provider(session.dbm.get());
    const int fields = static_cast<int>(state.range(0));
    platform::TXMLDocument doc = platform::TXMLDocument::FromXML(FormOf(fields));
    // Structwise is given a name only, so the form has to be stored under "bench" before the first
    // pass; storing it here also keeps that cost out of the timing.
    provider.SetStructure("tstructs", "bench", "", doc, false);
    TstructInTable t(&provider);
    // Replaces the analysis Structwise would create with the empty one above, and must be assigned
    // before the loop.
    t.NewDependencies = [](TQoProvider* provider, const std::string& name,
                           const platform::TXMLDocument& definition) {
        return std::make_unique<NoDependencies>(provider, name, definition);
    };
    for (auto _ : state) {
        t.Structwise("bench");
        // Without this check a pass that failed early would count as a fast one. Leaving the loop
        // by return is allowed here because SkipWithError has been called first.
        if (!t.ErrMsg.empty()) return state.SkipWithError(t.ErrMsg.c_str());
    }
    // Hands the field count to the linear fit requested by Complexity in the registration.
    state.SetComplexityN(fields);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * fields);
}
BENCHMARK(BM_Structwise)
    ->Arg(50)
    ->Arg(200)
    ->Complexity(benchmark::oN)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
