#pragma once
// Whether a session's trace keeps what it is given, for callers that would build a large line only to
// trace it.
class TDoDebug;

// True when a line given to debug->Msg goes somewhere: Msg is another handler than that of an inactive
// trace, or that handler keeps lines (writelog, or a component filter outside a service). False without a
// trace writer or handler.
bool TracesSomewhere(const TDoDebug* debug);
