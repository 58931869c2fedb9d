/*
 * Keeps one process-wide factory in a function-local static, built on first use, so a setter
 * running during static initialisation still finds it.
 */
#include "transactions/uQoPEGActionsFactory.h"

#include <utility>

namespace {

TQoPEGActionsFactory& PegActionsFactory() {
    static TQoPEGActionsFactory factory;
    return factory;
}

}  // namespace

void SetQoPEGActionsFactory(TQoPEGActionsFactory factory) {
    PegActionsFactory() = std::move(factory);
}

std::unique_ptr<IQoPEGActions> NewQoPEGActions() {
    return PegActionsFactory() ? PegActionsFactory()() : nullptr;
}
