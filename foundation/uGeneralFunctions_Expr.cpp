// Session object: condition texts of the formula language built from a comparison chosen in words.
#include "foundation/uGeneralFunctions.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

enum class Op { None, LessEq, GreaterEq, NotEqual, Equal, Less, Greater, Between, IsEmpty, Containing };

Op OperatorOf(const std::string& words) {
    if (words == "less than or equal to") return Op::LessEq;
    if (words == "greater than or equal to") return Op::GreaterEq;
    if (words == "not equal to") return Op::NotEqual;
    if (words == "equal to") return Op::Equal;
    if (words == "less than") return Op::Less;
    if (words == "greater than") return Op::Greater;
    if (words == "between") return Op::Between;
    if (words == "isempty") return Op::IsEmpty;
    if (words == "containing") return Op::Containing;
    return Op::None;
}

std::string ValueTerm(const std::string& dtype, const std::string& value) {
    if (!value.empty() && value[0] == ':') return value.substr(1);
    if (dtype == "d") return "ctod({" + value + "})";
    if (dtype == "n") return value;
    return "{" + value + "}";
}

std::string BoundTerm(const std::string& dtype, const std::string& bound) {
    if (!bound.empty() && bound[0] == ':') return bound.substr(1);
    if (dtype == "d") return "ctod({" + bound + "})";
    return bound;
}

// The bare condition, or the iif expression around it.
std::string BuildCondition(Op op, bool asIif, const std::string& f, const std::string& dtype,
                           const std::string& fldvalue, const std::string& fldvalue1) {
    const std::string V = ValueTerm(dtype, fldvalue);
    std::string cond;
    switch (op) {
        case Op::None:
            return std::string();
        case Op::LessEq:
            cond = "((" + f + " < " + V + ") | (" + f + " = " + V + "))";
            break;
        case Op::GreaterEq:
            cond = "((" + f + " > " + V + ") | (" + f + " = " + V + "))";
            break;
        case Op::NotEqual:
            cond = "(" + f + " # " + V + ")";
            break;
        case Op::Equal:
            cond = "(" + f + " = " + V + ")";
            break;
        case Op::Less:
            cond = "(" + f + " < " + V + ")";
            break;
        case Op::Greater:
            cond = "(" + f + " > " + V + ")";
            break;
        case Op::Between: {
            const std::string B1 = BoundTerm(dtype, fldvalue);
            const std::string B2 = BoundTerm(dtype, fldvalue1);
            cond = "(((" + f + " > " + B1 + ") | (" + f + " = " + B1 + ")) & ((" + f + " < " + B2 + ") | (" +
                   f + " = " + B2 + ")))";
            break;
        }
        case Op::IsEmpty:
            return "isemptyvalue (" + f + " , {" + dtype + "})";
        case Op::Containing:
            cond = "({" + fldvalue + "} $ " + f + ")";
            break;
    }
    if (!asIif) return cond;
    // The iif form drops the outer parentheses of single comparisons and writes " , " before {T}.
    const bool single =
        op == Op::NotEqual || op == Op::Equal || op == Op::Less || op == Op::Greater || op == Op::Containing;
    if (single) return "iif " + cond.substr(0, cond.size() - 1) + " , {T} , {F})";
    return "iif " + cond.substr(0, cond.size() - 1) + ", {T} , {F})";
}

}  // namespace

std::string TGeneralFunctions::ConvertToExpr(const std::string& fldname, const std::string& dtype,
                                             const std::string& op, const std::string& fldvalue,
                                             const std::string& fldvalue1) const {
    std::string words = LowerCase(op);
    for (char& c : words)
        if (c == '_') c = ' ';
    return BuildCondition(OperatorOf(words), true, fldname, dtype, fldvalue, fldvalue1);
}

std::string TGeneralFunctions::GetCondStr(const std::string& fldname, const std::string& dtype,
                                          const std::string& op, const std::string& fldvalue,
                                          const std::string& fldvalue1) const {
    return BuildCondition(OperatorOf(LowerCase(op)), false, fldname, dtype, fldvalue, fldvalue1);
}

std::string TGeneralFunctions::ConvertToExprSet(const std::string& exprstr) const {
    static const struct {
        const char* phrase;
        const char* sign;
    } kPhrases[] = {{"Less Than or Equal to", "<="},
                    {"Greater Than or Equal to", ">="},
                    {"Not Equal to", "#"},
                    {"Equal to", "="},
                    {"Less Than", "<"},
                    {"Greater Than", ">"},
                    {"Between", "."},
                    {"Contains", "."},
                    {"Is Empty", "."}};
    int found = -1;
    for (int i = 0; i < 9; ++i) {
        if (exprstr.find(kPhrases[i].phrase) != std::string::npos) {
            found = i;
            break;
        }
    }
    if (found < 0) return std::string();
    const std::string sign = kPhrases[found].sign;
    const std::string line = FindAndReplace(exprstr, kPhrases[found].phrase, sign);
    const size_t at = line.find(sign);
    const std::string L = line.substr(0, at);
    const std::string R = Trim(line.substr(at + sign.size()));
    const bool param = !R.empty() && R[0] == ':';
    const std::string R1 = param ? R.substr(1) : R;
    const std::string head = L + "-iif (";
    switch (found) {
        case 0:
        case 1: {
            const std::string cmp = found == 0 ? " < " : " > ";
            if (param) return head + "(" + L + cmp + R1 + ") | (" + L + " = " + R1 + "), {T} , {F})";
            return head + "(" + L + cmp + "{" + R + "}) | (" + L + " = {" + R + "}), {T} , {F})";
        }
        case 2:
        case 3:
        case 4:
        case 5: {
            const std::string piece = " " + sign + " ";
            if (param) return head + L + piece + R1 + " , {T} , {F})";
            return head + L + piece + "{" + R + "} , {T} , {F})";
        }
        case 6: {
            const size_t comma = R1.find(',');
            std::string V1, V2;
            if (comma != std::string::npos) {
                V1 = R1.substr(0, comma);
                V2 = R1.substr(comma + 1);
            }
            if (param) {
                if (!V2.empty() && V2[0] == ':') V2.erase(0, 1);
                return head + "(" + L + " > " + V1 + ") | (" + L + " = " + V1 + ") & (" + L + " < " + V2 +
                       ") | (" + L + " = " + V2 + "), {T} , {F})";
            }
            return head + "(" + L + " > {" + V1 + "}) | (" + L + " = {" + V1 + "}) & (" + L + " < {" + V2 +
                   "}) | (" + L + " = {" + V2 + "}), {T} , {F})";
        }
        case 7:
            return head + "{" + R + "} $ " + L + " , {T} , {F})";
        default:
            return L + "-isemptyvalue (" + L + " , {" + "})";
    }
}

std::string TGeneralFunctions::SQLTrimLower(const std::string& dbtype) const {
    return dbtype == "access" ? "LCase(Trim(" : "Lower(Trim(";
}
