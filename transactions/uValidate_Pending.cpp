// Operations of the validator whose bodies are not built yet: each raises until its own source file
// takes it over.
#include "platform/Exception.h"
#include "transactions/uValidate.h"

namespace {
[[noreturn]] void NotBuilt(const char* name) {
    throw platform::Exception(std::string("TValidate.") + name + ": not built yet");
}
}  // namespace

// ---- whole-transaction validation

// ---- field entry and exit
bool TValidate::EnterField(const std::string&, int) {
    NotBuilt("EnterField");
}
bool TValidate::ExitField(const std::string&, int, const std::string&, double) {
    NotBuilt("ExitField");
}
void TValidate::FillAutoGenValue(int) {
    NotBuilt("FillAutoGenValue");
}
void TValidate::QueuePostAutoGen(int) {
    NotBuilt("QueuePostAutoGen");
}
std::string TValidate::EvaluateTaxRows(pFld, int) {
    NotBuilt("EvaluateTaxRows");
}

// ---- popup grids

// ---- field preparation and drop-downs

// ---- field refresh

// ---- field preparation for web clients

// ---- popup parent rows
