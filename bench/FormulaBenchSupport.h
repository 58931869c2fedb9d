#pragma once
// The expression the formula benchmarks share, and an evaluator without a database connection.
#include <string>

#include "tests/formula/EvalTestSupport.h"

namespace formulabench {

// 15 tokens: three variables, one function call, five operators.
inline const std::string Expression = "(qty*rate+tax)*1.05-abs(qty)/2";
inline const std::string MuparserExpression = "(qty*rate+tax)*1.05-abs(qty)/2";

// A session whose trace keeps nothing, as in production without tracing.
struct BenchSession : evaltest::EvalSession {
    BenchSession() { dbm.gf->DoDebug->writelog = false; }
};

}  // namespace formulabench
