#pragma once
// An action engine on a session without a database connection; trace and error log kept in memory.
#include <memory>
#include <string>

#include "actions/uDoCoreAction.h"
#include "tests/formula/EvalTestSupport.h"

namespace actiontest {

struct EngineSession {
    EngineSession() { engine = std::make_unique<TDoCoreAction>(s.provider.get()); }
    ~EngineSession() { engine.reset(); }
    TDoCoreAction& e() { return *engine; }
    TGeneralFunctions& gf() { return s.gf(); }

    evaltest::EvalSession s;
    std::unique_ptr<TDoCoreAction> engine;
};

}  // namespace actiontest
