#include "foundation/TraceSinks.h"

#include <typeinfo>

#include "foundation/uDoDebug.h"

namespace {

// The type of the handler a trace writer has while it is inactive.
const std::type_info& IdleTraceType() {
    static const std::type_info& t = TDoDebug().Msg.target_type();
    return t;
}

}  // namespace

bool TracesSomewhere(const TDoDebug* debug) {
    if (!debug || !debug->Msg) return false;
    if (debug->Msg.target_type() != IdleTraceType()) return true;
    return debug->writelog || (!debug->isservice && !debug->debugcomp.empty());
}
