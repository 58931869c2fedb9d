#include "actions/PrintDocs.h"

#include "platform/Exception.h"

namespace {

TPrintDocsFactory& Factory() {
    static TPrintDocsFactory factory;
    return factory;
}

}  // namespace

void SetPrintDocsFactory(TPrintDocsFactory factory) {
    Factory() = std::move(factory);
}

std::unique_ptr<TPrintDocs> NewPrintDocs(TQoProvider& provider) {
    if (!Factory()) throw platform::Exception("The print dispatcher is not available.");
    auto docs = Factory()(provider);
    docs->Qop = &provider;
    return docs;
}
