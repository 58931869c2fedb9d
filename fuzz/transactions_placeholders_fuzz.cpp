// The placeholder substitution of designer SQL, whose values are field values typed by clients: whatever
// the values, every value placeholder and list placeholder written inside the statement's literal or
// number positions stays there. The first byte chooses the general or the field-query form and whether
// the character field carries a quoting formula's value; the lines that follow are the values.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>

#include "fuzz/FormulaFuzzSession.h"
#include "fuzz/FuzzInput.h"
#include "models/uStructDef.h"
#include "platform/Xml.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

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
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\'') {
            out += s[i];
            continue;
        }
        for (++i;; ++i) {
            if (i >= s.size()) return false;
            if (s[i] != '\'') continue;
            if (i + 1 < s.size() && s[i + 1] == '\'') {
                ++i;
                continue;
            }
            break;
        }
    }
    return true;
}

std::string Doubled(const std::string& s) {
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '\'' || c == '"') out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFormulaFuzzSession session(true, true);
    static TStructDef def(*session.provider, "f", "", "", platform::TXMLDocument::FromXML(kForm));
    TFuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    const bool fieldForm = (mode & 1) != 0, quoted = (mode & 2) != 0;
    TStoreData sd(&def, "f");
    TValidate v(session.provider.get());
    v.sdef = &def;
    v.SetStoreData(&sd);
    pFld docno = def.GetField("docno");
    docno->UsedQuotedStr = quoted;
    const std::string name = in.Line(), num = in.Line();
    TSorvoEVAL& p = *v.Parser;
    p.RegisterVar("docno", "c", name);
    p.RegisterVar("num", "c", num);
    p.RegisterVar("five", "n", "5");
    for (int row = 1; row <= 3; ++row) {
        const std::string item = in.Line(), qty = in.Line();
        try {
            sd.SubmitValue("item", row, item, "", 0, 0, 0);
            sd.SubmitValue("qty", row, qty, "", 0, 0, 0);
        } catch (const std::exception&) {
            // the store refuses what is no number
        }
    }
    const std::string sql = quoted ? "select a from t where x in ({docno})"
                                   : "select a from t where x='{docno}' and y in ({item*}) and "
                                     "q in ({qty*}) and z={num} and w=p(:five)";
    std::unique_ptr<TXDS> q = v.NewDataset();
    v.DynamicSQL = sql;
    if (fieldForm)
        v.ReplaceFieldSQLParams(q, 1, "", "");
    else
        v.ReplaceSQLParams(*q, 1);
    const std::string out = q->CDS->CommandText();
    std::string bare;
    if (quoted) {
        // A quoting formula's value is taken whole only when it is a list of literals.
        const std::string head = "select a from t where x in (";
        if (out.compare(0, head.size(), head) != 0 || out.back() != ')') abort();
        const std::string inner = out.substr(head.size(), out.size() - head.size() - 1);
        const bool asList = WithoutLiterals(inner, bare) && bare.find_first_not_of(" ,") == std::string::npos;
        if (!asList && inner != Doubled(name)) abort();
        return 0;
    }
    static const std::regex shape(
        "select a from t where x= and y in \\(,*\\) and q in \\([0-9eE+.,-]*\\) and z=[0-9eE+.-]+ and "
        "w=p\\(5\\)");
    if (!WithoutLiterals(out, bare) || !std::regex_match(bare, shape)) abort();
    return 0;
}
