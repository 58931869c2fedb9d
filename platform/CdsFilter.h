#pragma once
// Filter expressions of the client dataset: comparisons of fields with quoted texts and numbers
// (= <> != < > <= >=), "like", "in (...)", "is [not] null", lower/upper/trim, and/or/not and
// parentheses. A null value compares as unknown: it is neither "= ''" nor "<> ''".
#include <memory>
#include <string>
#include <vector>

#include "platform/DataPacket.h"

namespace platform {

struct TFilterNode;

class TCdsFilter {
public:
    // Compiles the expression for rows of the given columns; raises EDatabaseError for a syntax error
    // or a name that is no column.
    TCdsFilter(const std::string& expression, const std::vector<TFieldDef>& fields, bool caseInsensitive,
               bool partialCompare = true);
    ~TCdsFilter();
    TCdsFilter(TCdsFilter&&) noexcept;
    TCdsFilter& operator=(TCdsFilter&&) noexcept;

    bool Matches(const TValues& row) const;

private:
    std::unique_ptr<TFilterNode> root_;
    std::vector<TValueKind> kinds_;
    std::vector<TFieldType> types_;
    bool caseInsensitive_;
    bool partialCompare_;
    friend struct TFilterEval;
};

}  // namespace platform
