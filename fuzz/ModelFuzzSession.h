#pragma once
// A session for the definition-model fuzz targets: a scripted connection (the empty-list query answers
// one blank row), a provider, a start folder of its own and an evaluator that accepts everything.
#include <memory>
#include <string>

#include "models/uEvaluatorSeam.h"
#include "platform/StringList.h"
#include "tests/models/ScriptedModelSession.h"

class TAcceptingEvaluator : public IFormulaEvaluator {
public:
    int RegisterVar(const std::string&, const std::string&, const std::string&) override { return vars_++; }
    int Prepare(const std::string&) override { return prepared_++; }
    bool Evaluate(const std::string&) override { return true; }
    std::string Value() const override { return {}; }
    std::string GetVarValue(const std::string&) override { return {}; }
    std::string LastVarType() const override { return {}; }
    platform::TStringList& Varsused() override { return used_; }
    void SetFromDev(bool) override {}
    bool FromDev() const override { return false; }

private:
    int vars_ = 0, prepared_ = 0;
    platform::TStringList used_;
};

// The scripted session, with the evaluator that accepts everything as the models' evaluator.
struct TModelFuzzSession : modeltest::ScriptedModelSession {
    TModelFuzzSession() {
        DefinitionServices().NewTransactionEvaluator = [](TQoProvider&) {
            return std::make_unique<TAcceptingEvaluator>();
        };
    }
};
