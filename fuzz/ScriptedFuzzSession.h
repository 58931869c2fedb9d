#pragma once
// The fuzz session of the form data targets: fixed formats, service mode, on a scripted connection that
// answers every statement with no rows (binding a form runs a few lookups).
#include <memory>

#include "fuzz/FormulaFuzzSession.h"
#include "tests/data/XdsFakeConnection.h"

inline TFormulaFuzzSession& ScriptedFuzzSession() {
    static TFormulaFuzzSession session(true, true);
    static const bool scripted = [] {
        session.conn.dbx = std::make_unique<xdstest::FakeConnection>("postgre");
        return true;
    }();
    (void)scripted;
    return session;
}
