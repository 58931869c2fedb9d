#pragma once
// Test set-up of the definition models without a server: a session on a scripted driver connection
// (the empty-list query answers one blank row), a provider on it, and formula evaluators that record what
// the models ask of them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "models/uEvaluatorSeam.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "tests/models/ScriptedModelSession.h"

namespace modeltest {

// Records every registration and preparation; Prepare answers the count of prepared expressions before
// the call. `refuse`, when not empty, is the one expression whose preparation fails.
class RecordingEvaluator : public IFormulaEvaluator {
public:
    struct Var {
        std::string name, type, value;
    };
    std::vector<Var> vars;
    std::vector<std::string> prepared;
    std::string refuse;
    platform::TStringList used;
    bool fromDev = false;

    int RegisterVar(const std::string& name, const std::string& typeLetter,
                    const std::string& value) override {
        for (size_t i = 0; i < vars.size(); ++i)
            if (platform::SameText(vars[i].name, name)) {
                vars[i].type = typeLetter;
                vars[i].value = value;
                return static_cast<int>(i);
            }
        vars.push_back({name, typeLetter, value});
        return static_cast<int>(vars.size()) - 1;
    }
    int Prepare(const std::string& expression) override {
        if (!refuse.empty() && expression == refuse) throw platform::Exception("Cannot parse " + expression);
        prepared.push_back(expression);
        return static_cast<int>(prepared.size()) - 1;
    }
    bool Evaluate(const std::string&) override { return true; }
    std::string Value() const override { return {}; }
    std::string GetVarValue(const std::string&) override { return {}; }
    std::string LastVarType() const override { return {}; }
    platform::TStringList& Varsused() override { return used; }
    void SetFromDev(bool value) override { fromDev = value; }
    bool FromDev() const override { return fromDev; }
};

// The scripted session as the user alice of group sales, keeping its trace and an error log of its own.
struct ModelSession : ScriptedModelSession {
    ModelSession() {
        TGeneralFunctions& g = *dbm->gf;
        g.username = "alice";
        g.usergroup = "sales";
        g.Qop_logstr = "LOG";
        g.DoDebug->Msg = [this](const std::string& s) { trace.push_back(s); };
        g.DoDebug->Qop_logfname = dir / "error.log";
    }
    // The session traces while it is destroyed: it goes before the trace.
    ~ModelSession() {
        provider.reset();
        dbm.reset();
    }
    TGeneralFunctions& gf() { return *dbm->gf; }
    // The lines of the error log so far.
    std::vector<std::string> ErrorLog() const {
        const std::string path = dir / "error.log";
        if (!platform::FileExists(path)) return {};
        return platform::SplitString(
            platform::StringReplace(platform::ReadFileBytes(path), "\r", "", platform::rfReplaceAll), "\n");
    }
    int ErrorLines(const std::string& prefix) const {
        int n = 0;
        for (const std::string& l : ErrorLog())
            if (l.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    std::string CachePath(const std::string& transid, const std::string& field) const {
        return (dir.path() / "app" / "Structures" / "app1" / (transid + "_" + field + ".cds")).string();
    }

    std::vector<std::string> trace;
};

inline platform::TXMLDocument Doc(const std::string& xml) {
    return platform::TXMLDocument::FromXML(xml);
}

inline std::string Fixture(const std::string& name) {
    return platform::ReadFileBytes(std::string(QO_SOURCE_DIR) + "/tests/fixtures/models/" + name);
}

}  // namespace modeltest
