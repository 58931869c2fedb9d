#pragma once
// Trace lines and user messages of the formula objects that work on a database session without an
// evaluator (bills of materials, planning).
#include <functional>
#include <string>

#include "data/uDBManager.h"
#include "foundation/uDoDebug.h"
#include "platform/Console.h"

inline void SessionTrace(const TDBManager* dbm, const std::string& s) {
    TDoDebug* d = dbm && dbm->gf ? dbm->gf->DoDebug.get() : nullptr;
    if (d && d->Msg) d->Msg(s);
}

// A message for the user: to `handler` when set, else the console when interactive, else the trace.
inline void SessionMessage(const TDBManager* dbm, const std::function<void(const std::string&)>& handler,
                           const std::string& text) {
    if (handler) {
        handler(text);
        return;
    }
    if (!(dbm && dbm->gf && dbm->gf->IsService) && platform::Console().OutputIsTerminal())
        platform::Console().WriteLine(text);
    else
        SessionTrace(dbm, text);
}
