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
#include "fuzz/PlaceholderFuzzForm.h"
#include "models/uStructDef.h"
#include "platform/Xml.h"
#include "printing/uQofastRun.h"
#include "transactions/uStoreData.h"

namespace {

const char* const kForm = fuzzforms::kPlaceholderForm;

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
