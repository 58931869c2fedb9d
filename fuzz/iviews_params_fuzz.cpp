// The parameter inputs of an iview run that come from outside: the saved parameter file of a user, read
// by the query object on a scripted session, and the dynamic-marker scan of the report SQL with a value
// handed in. A marker whose value has not the shape of a marker value never reaches the statement, and
// the scan ends on every input.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/FuzzInput.h"
#include "iviews/uSorvoQuery.h"
#include "models/ViewCodes.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "tests/models/ScriptedModelSession.h"

using namespace platform;

namespace {

const char* const kDefinition =
    "<root><fz cat=\"iview\"><a0>fz</a0><a2>fz</a2><a51>-1</a51></fz>"
    "<sql1 cat=\"sql\"><a1>q1</a1><a2>select 1</a2><a4>ReportSql</a4></sql1>"
    "<v cat=\"params\"><a0>v</a0><a4>Character</a4></v></root>";

// The name of the first marker of `sql` as the scan reads it, "" when there is none.
std::string FirstMarkerName(const std::string& sql) {
    const size_t open = sql.find('{'), close = sql.find('}');
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    return LowerCase(Trim(sql.substr(open + 1, close - open - 1)));
}

}  // namespace

// Input: one byte of switches (1 parent evaluator), the report SQL line, the value of marker "v", then
// the saved parameter file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static modeltest::ScriptedModelSession session;
    static const bool prepared = [] {
        TGeneralFunctions& g = *session.dbm->gf;
        g.StartPath = (session.dir / "app") + "\\";
        g.AppName = "app1";
        g.username = "fuzz";
        std::filesystem::create_directories(session.dir.path() / "app" / "Params" / "app1" / "fuzz");
        return true;
    }();
    (void)prepared;
    TFuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    const std::string sql = in.Line();
    const std::string value = in.Line();
    WriteBytes(session.dir / "app/Params/app1/fuzz/fz.xml", in.Rest());
    TSorvoEVAL parent(session.provider.get());
    try {
        TSorvoQuery q(session.provider.get());
        if (flags & 1) q.ParentParser = &parent;
        q.xml = TXMLDocument::FromXML(kDefinition);
        q.xml.DocumentElement().FindNode("sql1").FindNode(viewcode::kSqlText).SetText(sql);
        q.Open("fz", "");
        q.PrepareSQL();
        try {
            q.PaginationParamsGiven = true;
            q.LoadParamsFile();
        } catch (const std::exception&) {
        }
        q.parser->RegisterVar("v", 'c', value);
        if (q.QueryList.empty()) return 0;
        const std::string before = q.DatasetSql(*q.QueryList.front());
        bool refused = false;
        try {
            q.FillDynamicParams(*q.QueryList.front());
        } catch (const std::exception&) {
            refused = true;
        }
        // The first marker is "v" (no parent value to take over): a value of another shape fails the scan.
        if (!refused && !(flags & 1) && FirstMarkerName(before) == "v" && !IsDynamicMarkerValue(value))
            std::abort();
    } catch (const std::exception&) {
    }
    return 0;
}
