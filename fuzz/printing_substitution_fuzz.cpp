// The record values and template texts a report run substitutes (record values typed by clients, texts
// from template files): the lines of the input are a text field, a numeric field and three grid rows of a
// text and a numeric field; the rest is a template text. Every substitution ends, and in a statement the
// values stay inside their literals or enter as numbers.
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

#include "formula/USorvoEVAL.h"
#include "fuzz/FormulaFuzzSession.h"
#include "fuzz/FuzzInput.h"
#include "models/uStructDef.h"
#include "platform/Xml.h"
#include "printing/uQofastRun.h"
#include "transactions/uStoreData.h"

namespace {

const char* const kForm =
    "<root><f cat=\"tstruct\"><a1>f</a1><a2>F</a2></f>"
    "<dc1 cat=\"dc\"><a1>dc1</a1><a2>H</a2><a3>1</a3><a5>ft</a5><a6>False</a6></dc1>"
    "<docno cat=\"field\" dcno=\"1\"><a1>docno</a1><a2>No</a2><a3>Character</a3><a4>20</a4><a5>0</a5>"
    "<a6>Accept</a6><a7/><a12>True</a12></docno>"
    "<num cat=\"field\" dcno=\"1\"><a1>num</a1><a2>Num</a2><a3>Numeric</a3><a4>12</a4><a5>2</a5>"
    "<a6>Accept</a6><a7/><a12>True</a12></num>"
    "<dc2 cat=\"dc\"><a1>dc2</a1><a2>L</a2><a3>2</a3><a5>ftdet</a5><a6>True</a6></dc2>"
    "<item cat=\"field\" dcno=\"2\"><a1>item</a1><a2>Item</a2><a3>Character</a3><a4>20</a4><a5>0</a5>"
    "<a6>Accept</a6><a7/><a12>True</a12></item>"
    "<qty cat=\"field\" dcno=\"2\"><a1>qty</a1><a2>Qty</a2><a3>Numeric</a3><a4>10</a4><a5>0</a5>"
    "<a6>Accept</a6><a7/><a12>True</a12></qty>"
    "</root>";

// The statement without its string literals; false when a literal is left open.
bool WithoutLiterals(const std::string& s, std::string& out) {
    out.clear();
    bool inside = false;
    for (char c : s) {
        if (c == '\'')
            inside = !inside;
        else if (!inside)
            out += c;
    }
    return !inside;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFormulaFuzzSession session(true, true);
    static TStructDef def(*session.provider, "f", "", "", platform::TXMLDocument::FromXML(kForm));
    TFuzzInput in(data, size);
    TStoreData sd(&def, "f");
    auto put = [&](const std::string& field, int row, const std::string& value) {
        try {
            sd.SubmitValue(field, row, value, "", 0, 0, 0);
        } catch (const std::exception&) {
            // the store refuses what is no number
        }
    };
    put("docno", 1, in.Line());
    put("num", 1, in.Line());
    for (int row = 1; row <= 3; ++row) {
        put("item", row, in.Line());
        put("qty", row, in.Line());
    }
    const std::string text = in.Rest();
    TSorvoEVAL parser(session.provider.get());
    parser.RegisterVar("five", "n", "5");
    TQofastRunEngine e(*session.provider);
    e.storedata = &sd;
    e.parser = &parser;

    e.FillDynamicParams(text);
    e.EvalFRContent(text);
    TQofastRunEngine::StripHtmlTags(e.ReplaceFieldPlaceholders(text));
    e.ReplaceSqlFieldParams(text);

    const std::string sql =
        "select a from t where x='{docno}' and y in ({item*}) and q in ({qty*}) and z={num}";
    const std::string out = e.ReplaceSqlFieldParams(sql);
    static const std::regex shape(
        "select a from t where x= and y in \\(,*\\) and q in \\([0-9.,+-]*\\) and z=[0-9.+-]+");
    std::string bare;
    if (out != sql && (!WithoutLiterals(out, bare) || !std::regex_match(bare, shape))) abort();
    return 0;
}
