#pragma once
// Conditions as designers write them, read on a record whose amount is 12.5: each holds, does not hold, or
// is refused with its cause. Every road that decides by a condition (a validation on save, a process's
// branch, a workflow's selection, an action's condition, an iview's computed column) runs the same rows:
// a refused one fails its road with the cause, never deciding either way.
#include <string>
#include <vector>

#include "platform/Strings.h"

namespace conditionrows {

enum class Outcome { Holds, Fails, Refused };

struct ConditionRow {
    std::string text;
    Outcome outcome;
    std::string cause = {};  // Refused: the refusal's cause
    // Refused: the cause when the condition is the first argument of a call of three (a validation's
    // iif), where it differs
    std::string causeInCall = {};
    const std::string& CauseInCall() const { return causeInCall.empty() ? cause : causeInCall; }
};

inline std::vector<ConditionRow> Rows() {
    const std::string decimals =
        "\",\" stands outside a function's arguments: a number is written with \".\" before its decimals";
    return {
        {"amount >= 10", Outcome::Refused, "\">=\" is no operator of the language"},
        {"amount%2=0", Outcome::Refused, "\"%\" is no character of the language"},
        {"iif(amount > 10)", Outcome::Refused, "iif takes 2 or 3 arguments, not 1"},
        {"amount = 7,5", Outcome::Refused, decimals, "iif takes 2 or 3 arguments, not 4"},
        {"amount > Power(10, 400)", Outcome::Refused,
         "the result of Power is too large for its four decimals"},
        {std::string(2000, '(') + "amount > 10" + std::string(2000, ')'), Outcome::Refused,
         "brackets, calls and signs nest more than 1000 deep"},
        {"amount >\n10", Outcome::Holds},
        {"amount\t> 50", Outcome::Fails},
        {"amount > 1.5e1", Outcome::Fails},
        {"amount > 1e1", Outcome::Holds},
        {"(amount > 10) & (amount < 20)", Outcome::Holds},
    };
}

// The text in XML character data.
inline std::string XmlText(const std::string& s) {
    using platform::StringReplace;
    const auto all = platform::rfReplaceAll;
    return StringReplace(StringReplace(StringReplace(s, "&", "&amp;", all), "<", "&lt;", all), ">", "&gt;", all);
}

}  // namespace conditionrows
