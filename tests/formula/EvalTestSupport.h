#pragma once
// An evaluator on a session without a database connection, with its trace and error log kept in memory.
#include <memory>
#include <string>

#include "data/uDBManager.h"
#include "formula/UParse.h"
#include "foundation/uGeneralFunctions.h"
#include "provider/uQoProvider.h"
#include "tests/foundation/TempFolder.h"

namespace evaltest {

// Error-log lines start with this prefix, trace lines with three blanks.
inline const std::string LogPrefix = "LOG:";

struct EvalSession {
    // `setup` runs on the session settings before the evaluator is made.
    template <typename F>
    explicit EvalSession(F setup) {
        TGeneralFunctions& g = *dbm.gf;
        g.ShortDateFormat = platform::FixedFormatSettings();
        g.LocDecimalSeparator = '.';
        g.LocThousandSeparator = ',';
        g.DummyDate = "01/01/1900";
        g.Qop_logstr = LogPrefix;
        g.DoDebug->writelog = true;
        conn.ConnectionName = "app";
        conn.DbType = "postgre";
        conn.Driver = "dbx";
        dbm.Connection = &conn;
        setup(g);
        provider = std::make_unique<TQoProvider>(&dbm);
        ev = std::make_unique<TEVAL>(provider.get());
    }
    EvalSession() : EvalSession([](TGeneralFunctions&) {}) {}

    TGeneralFunctions& gf() { return *dbm.gf; }
    int LogLines() const {
        int n = 0;
        for (const std::string& l : dbm.gf->DoDebug->tracefile)
            if (l.rfind(LogPrefix, 0) == 0) ++n;
        return n;
    }
    ~EvalSession() {
        ev.reset();
        provider.reset();
        dbm.Connection = nullptr;
    }
    bool Traced(const std::string& line) const { return dbm.gf->DoDebug->tracefile.IndexOf(line) >= 0; }
    void ClearTrace() { dbm.gf->DoDebug->tracefile.Clear(); }
    // Evaluates and answers the value, or "ERR:" and the message.
    std::string Eval(const std::string& expr) {
        return ev->Evaluate(expr) ? ev->Value() : "ERR:" + ev->ErrorMsg;
    }

    // A connection record without a driver connection: statements fail, nothing else needs a server.
    TConnection conn;
    TempFolder dir;  // the session's registry folder
    TDBManager dbm{dir.path().string()};
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TEVAL> ev;
};

}  // namespace evaltest
