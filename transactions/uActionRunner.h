#pragma once
// The action engine as the transaction controller sees it. The engine lives in a library above this one,
// so the controller reaches it through this interface and a factory that the program's main() (or a
// test's main) sets; the engine implements it.
#include <functional>
#include <memory>
#include <string>

#include "platform/Xml.h"

class TQoProvider;
class TSorvoEVAL;
class TStoreData;

class IActionRunner {
public:
    virtual ~IActionRunner() = default;

    // ---- set before Execute
    virtual void SetRoot(const platform::TXMLNode& action) = 0;  // the action element
    virtual void SetSType(const std::string& value) = 0;         // "tstructs" for forms
    virtual void SetSName(const std::string& value) = 0;         // the transaction id
    virtual void SetStoreData(TStoreData* value) = 0;            // the record store; not owned
    virtual void SetRecId(const std::string& value) = 0;         // the record id as text

    // The engine's command list text; the automatic prints copy the controller's command text into it.
    virtual std::string& CommandNode() = 0;

    // Runs the action node list under the root and answers the result of its last task; a result beginning
    // "@error*" reports an error message. A walk that ends on an error raises.
    virtual std::string Execute() = 0;
    // Makes an outside parser the engine's parser (it stays the caller's); ReSetParser restores the own one.
    virtual void SetParser(TSorvoEVAL* parser) = 0;
    virtual void ReSetParser() = 0;

    // Push-notification sender, the parser's OnNotify hook.
    virtual std::string Notify(const std::string& NotifyTo, const std::string& NotifyTitle,
                               const std::string& NotifyText, const std::string& OnClickData) = 0;
    // Rebuilds and stores the global-parameters form definition; answers it as JSON.
    virtual std::string ReadQoGloDef() = 0;
    // Reposts the pending rows of table repostgenmap.
    virtual void RepostGenmap() = 0;
};

using TActionRunnerFactory = std::function<std::unique_ptr<IActionRunner>(TQoProvider& provider)>;

// The process-wide factory; main() sets it once at start-up (empty: no engine).
void SetActionRunnerFactory(TActionRunnerFactory factory);
// A new engine on the provider, owned by the caller. Raises "The action engine is not available" while no
// factory is set.
std::unique_ptr<IActionRunner> NewActionRunner(TQoProvider& provider);
