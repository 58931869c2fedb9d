#include "definitions/uGetDependencies.h"

TGetDependencies::TGetDependencies(TQoProvider* qop, const std::string& name,
                                   const platform::TXMLDocument& xml)
    : qop_(qop), name_(name), xml_(xml) {}

TGetDependencies::~TGetDependencies() = default;

void TGetDependencies::GetDependencies() {
    ErrStr = "field dependency analysis is not available";
}
