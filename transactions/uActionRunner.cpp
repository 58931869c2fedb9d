/*
 * Holds the factory in a function-local static, built on first use, so it can be set even during
 * static initialisation of another source file.
 */
#include "transactions/uActionRunner.h"

#include <utility>

#include "platform/Exception.h"

namespace {

TActionRunnerFactory& Factory() {
    static TActionRunnerFactory factory;
    return factory;
}

}  // namespace

void SetActionRunnerFactory(TActionRunnerFactory factory) {
    Factory() = std::move(factory);
}

std::unique_ptr<IActionRunner> NewActionRunner(TQoProvider& provider) {
    if (!Factory()) throw platform::Exception("The action engine is not available");
    return Factory()(provider);
}
