#pragma once
// Runs the transfer tasks one step at a time on an engine without a database connection; its trace and
// error log are kept in memory.
#include <cstdlib>
#include <string>

#include "actions/uDoCoreAction.h"
#include "platform/Xml.h"
#include "tests/actions/ActionTestSupport.h"

namespace transfertest {

struct TaskRunner {
    // <act localnum="1"><s op="5" task="TASK" id="row7"><p>PARAMS</p></s></act>, step 0.
    std::string Run(const std::string& task, const std::string& params) {
        doc = platform::TXMLDocument::FromXML("<act localnum=\"1\"><s op=\"5\" task=\"" + task +
                                              "\" id=\"row7\"><p>" + params + "</p></s></act>");
        e().root = doc.DocumentElement();
        return e().ExecTask(0);
    }
    std::string Messages() const {
        return es.engine->msgnode.substr(std::string(TDoCoreAction::MessageOpening).size());
    }
    // An error-log line: the log prefix and the text.
    bool Logged(const std::string& text) const { return es.s.Traced(evaltest::LogPrefix + text); }
    // Whether any trace or log line holds the text.
    bool InAnyLine(const std::string& text) const {
        for (const std::string& line : es.s.dbm.gf->DoDebug->tracefile)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    TDoCoreAction& e() { return es.e(); }

    actiontest::EngineSession es;
    platform::TXMLDocument doc;
};

// Sets an environment setting for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { had_ ? setenv(name_, saved_.c_str(), 1) : unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::string saved_;
    bool had_ = false;
};

}  // namespace transfertest
