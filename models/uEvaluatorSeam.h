#pragma once
// The formula evaluator as the definition models see it. The models lie below the formula engine in
// the library order, so they reach it through this interface and a factory that the program's main()
// (or a test's main) sets; the formula engine's evaluators implement it.
#include <functional>
#include <memory>
#include <string>

#include "platform/StringList.h"

class TQoProvider;

class IFormulaEvaluator {
public:
    virtual ~IFormulaEvaluator() = default;
    // Registers the variable, or updates its type and value when the name exists; answers its position
    // in the evaluator's variable list.
    virtual int RegisterVar(const std::string& name, const std::string& typeLetter, const std::string& value) = 0;
    // Parses the expression once for later evaluation; answers its index in the list of prepared
    // expressions. A parse error raises.
    virtual int Prepare(const std::string& expression) = 0;
    // Evaluates one expression text; true on success with the result in Value().
    virtual bool Evaluate(const std::string& expression) = 0;
    virtual std::string Value() const = 0;
    // The variable's value as text (empty when unknown); sets LastVarType().
    virtual std::string GetVarValue(const std::string& name) = 0;
    virtual std::string LastVarType() const = 0;
    // Lower-cased names of the registered variables that evaluations referred to, each once, in order of
    // first use; the caller empties it before an evaluation.
    virtual platform::TStringList& Varsused() = 0;
    // With true, business functions that take a field name as text add that name to Varsused().
    virtual void SetFromDev(bool value) = 0;
    virtual bool FromDev() const = 0;
};

// Services of the layers above that the definition models call.
struct TDefinitionServices {
    // A new transaction-bound evaluator on the provider, with no transaction attached; the caller owns it.
    std::function<std::unique_ptr<IFormulaEvaluator>(TQoProvider& provider)> NewTransactionEvaluator;
};

// The process-wide record; main() sets its members once at start-up.
TDefinitionServices& DefinitionServices();
