#pragma once
// The cases of the named-parameter filling of display texts, shared by the process engine and the task
// actions (one routine fills both): a parser variable amt of 10 and link of "a:amt"; the record value
// cust of X when `withCust`, the value of the name 30 of "half" when `with30`.
#include <string>
#include <vector>

namespace fillparamstest {

struct Case {
    std::string input, expected;
    bool withCust, with30;
};

inline const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"Total :amt for :cust", "Total 10 for X", true, false},
        {"Total :amt for :cust", "Total 10 for :cust", false, false},
        {"Order :amt for :custname", "Order 10 for :custname", false, false},
        {"Amount:", "Amount:", true, false},
        {"a: b", "a: b", true, false},
        {"   ", "   ", true, false},
        {"no colon", "no colon", true, false},
        {"From 10:30", "From 10:30", false, false},
        {"From 10:30", "From 10half", false, true},
        // A value holding a colon is scanned again: its own parameter resolves in the result.
        {"See :link", "See a10", false, false},
    };
    return cases;
}

}  // namespace fillparamstest
