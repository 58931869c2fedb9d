/*
 * Holds one process-wide importer factory that the setter replaces and the creator calls, raising
 * an exception while it is empty.
 */
#include "transactions/uSqlPostImporter.h"

#include <utility>

#include "platform/Exception.h"

namespace {

TSqlPostImporterFactory& Factory() {
    // Built on the first call, so static initialisation order does not matter.
    static TSqlPostImporterFactory factory;
    return factory;
}

}  // namespace

void SetSqlPostImporterFactory(TSqlPostImporterFactory factory) {
    Factory() = std::move(factory);
}

bool HasSqlPostImporter() {
    return static_cast<bool>(Factory());
}

std::unique_ptr<ISqlPostImporter> NewSqlPostImporter(TQoProvider& provider, const TSqlPostSettings& settings) {
    if (!Factory()) throw platform::Exception("The importer is not available");
    return Factory()(provider, settings);
}
