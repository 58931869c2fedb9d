#pragma once
// Whether a session's trace keeps what it is given, for callers that would build a line only to trace it.
#include "foundation/uDoDebug.h"

// debug->Traces(); false without a trace writer.
inline bool TracesSomewhere(const TDoDebug* debug) {
    return debug && debug->Traces();
}
