// The formula language's two roads read every text alike: a direct evaluation and a prepared one (run
// twice) of the same text, each on an evaluator of its own with the same variables, give the same value
// and type, the same failure or the same refusal. A difference aborts. Texts that name a function whose
// value is not the text's alone (the clock, the database, files, a second reading as Eval's, which the
// prepared road stops at by design) are left out.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "formula/UParse.h"
#include "fuzz/FormulaFuzzSession.h"
#include "platform/Exception.h"
#include "platform/Strings.h"

namespace {

// The functions whose value is their arguments' alone.
bool IsPure(const std::string& lowerName) {
    static const std::unordered_set<std::string> names = {"power",
                                                          "abs",
                                                          "isempty",
                                                          "isemptyvalue",
                                                          "upper",
                                                          "lower",
                                                          "dtoc",
                                                          "cmonthyear",
                                                          "makedate",
                                                          "rnd",
                                                          "stuff",
                                                          "round",
                                                          "iif",
                                                          "amtword",
                                                          "curramtword",
                                                          "val",
                                                          "str",
                                                          "substr",
                                                          "addtodate",
                                                          "dayofdate",
                                                          "monthofdate",
                                                          "yearofdate",
                                                          "mandy",
                                                          "dayselapsed",
                                                          "timeelapsed",
                                                          "getlength",
                                                          "addtotime",
                                                          "formatdatetime",
                                                          "addtomonth",
                                                          "lastdayofmonth",
                                                          "validencodedate",
                                                          "trim",
                                                          "regvar",
                                                          "isvarempty",
                                                          "extractnum",
                                                          "trimspace",
                                                          "findandreplace",
                                                          "mod",
                                                          "convertmd5",
                                                          "qopceil",
                                                          "qopfloor",
                                                          "days360",
                                                          "networkdays",
                                                          "encryptstr",
                                                          "decryptstr",
                                                          "stringpos",
                                                          "buildtreelink"};
    return names.count(lowerName) > 0;
}

// True when a word of the text followed by "(" is not a pure function's name (inside texts in braces too:
// that only leaves out more).
bool CallsAnImpureFunction(const std::string& text) {
    std::string word;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
            word += c;
            continue;
        }
        if (!word.empty()) {
            size_t j = i;
            while (j < text.size() && static_cast<unsigned char>(text[j]) <= ' ') ++j;
            if (j < text.size() && text[j] == '(' && !IsPure(platform::LowerCase(word))) return true;
        }
        word.clear();
    }
    return false;
}

void Define(TEVAL& ev) {
    ev.RegisterVar("a", "n", "12");
    ev.RegisterVar("amount", "n", "75");
    ev.RegisterVar("blank", "n", "");
    ev.RegisterVar("b", "c", "abc");
    ev.RegisterVar("name", "c", "größe");
    ev.RegisterVar("d", "d", "01/02/2024");
}

// What one road made of the text: a value and its type, or the message of its failure.
struct Outcome {
    bool ok = false;
    std::string value;
    char type = 0;
    std::string failure;
    bool operator==(const Outcome&) const = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFormulaFuzzSession session(true, true);
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (CallsAnImpureFunction(text)) return 0;
    TEVAL direct(session.provider.get());
    Define(direct);
    Outcome d;
    try {
        d.ok = direct.Evaluate(text);
        if (d.ok) {
            d.value = direct.Value();
            d.type = direct.ExpressionType;
        } else {
            d.failure = direct.ErrorMsg;
        }
    } catch (const std::exception& e) {
        d.failure = e.what();
    }
    TEVAL prepared(session.provider.get());
    Define(prepared);
    const int handle = prepared.Prepare(text);
    for (int run = 0; run < 2; ++run) {
        Outcome p;
        try {
            p.ok = prepared.EvalPrepared(handle);
            p.value = prepared.Value();
            p.type = prepared.ExpressionType;
        } catch (const std::exception& e) {
            p.ok = false;
            p.value.clear();
            p.failure = e.what();
        }
        if (!(p == d)) {
            std::fprintf(stderr, "roads differ on [%s]: direct %d [%s] %c [%s], prepared %d [%s] %c [%s]\n",
                         text.c_str(), d.ok, d.value.c_str(), d.type ? d.type : '-', d.failure.c_str(), p.ok,
                         p.value.c_str(), p.type ? p.type : '-', p.failure.c_str());
            std::abort();
        }
    }
    return 0;
}
