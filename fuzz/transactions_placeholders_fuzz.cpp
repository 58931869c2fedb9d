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
#include "fuzz/PlaceholderFuzzForm.h"
#include "models/uStructDef.h"
#include "platform/Xml.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

namespace {

const char* const kForm = fuzzforms::kPlaceholderForm;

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

// s with its single quotes doubled, and its double quotes too in the field-query form.
std::string Doubled(const std::string& s, bool fieldForm) {
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '\'' || (fieldForm && c == '"')) out += c;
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
        // A quoting formula's value is taken whole only in the field-query form, and only when it is a
        // list of literals.
        const std::string head = "select a from t where x in (";
        if (out.compare(0, head.size(), head) != 0 || out.back() != ')') abort();
        const std::string inner = out.substr(head.size(), out.size() - head.size() - 1);
        const bool asList = fieldForm && WithoutLiterals(inner, bare) &&
                            bare.find_first_not_of(" ,") == std::string::npos && inner == name;
        if (!asList && inner != Doubled(name, fieldForm)) abort();
        return 0;
    }
    static const std::regex shape(
        "select a from t where x= and y in \\(,*\\) and q in \\([0-9eE+.,-]*\\) and z=[0-9eE+.-]+ and "
        "w=p\\(5\\)");
    if (!WithoutLiterals(out, bare) || !std::regex_match(bare, shape)) abort();
    return 0;
}
