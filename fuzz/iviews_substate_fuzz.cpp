// The subtotal state file of a paged report, read back by the query object before the next page: any
// text loads into a report with two subtotal levels without a crash or a hang, and a row number that is
// no integer fails as a conversion error.
#include <cstdint>
#include <string>

#include "fuzz/FuzzInput.h"
#include "iviews/uSorvoQuery.h"
#include "platform/Exception.h"
#include "platform/StringList.h"
#include "platform/Xml.h"
#include "tests/models/ScriptedModelSession.h"

using namespace platform;

namespace {

const char* const kDefinition =
    "<root><fz cat=\"iview\"><a0>fz</a0><a2>fz</a2><a51>-1</a51></fz>"
    "<sql1 cat=\"sql\"><a1>q1</a1><a2>select region, city, amount from t</a2><a4>ReportSql</a4></sql1>"
    "<region cat=\"querycol\"><a1>q1</a1><a2>region</a2><a3>region</a3><a4>Character</a4><a5>0</a5>"
    "<a17>100</a17></region>"
    "<city cat=\"querycol\"><a1>q1</a1><a2>city</a2><a3>city</a3><a4>Character</a4><a5>0</a5><a17>100</a17>"
    "</city>"
    "<amount cat=\"querycol\"><a1>q1</a1><a2>amount</a2><a3>amount</a3><a4>Numeric</a4><a5>2</a5>"
    "<a17>100</a17><a8>True</a8></amount>"
    "<st1 cat=\"subtotals\"><a1>region</a1><a13>0</a13><a4>{region}</a4><a5>Total</a5><a12>region</a12></st1>"
    "<st2 cat=\"subtotals\"><a1>city</a1><a13>1</a13><a4>{city}</a4><a5>Total</a5><a12>city</a12></st2>"
    "</root>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static modeltest::ScriptedModelSession session;
    TFuzzInput in(data, size);
    TSorvoQuery q(session.provider.get());
    q.xml = TXMLDocument::FromXML(kDefinition);
    q.Open("fz", "");
    q.RebuildTotalsList();
    TStringList lines;
    lines.SetText(in.Rest());
    try {
        q.RestoreSubTotals(lines);
    } catch (const EConvertError&) {
    }
    return 0;
}
