// The SQL script splitter of the script runner: a downloaded script cut into statements, each shown and
// routed as the runner does.
#include <cstdint>
#include <string>

#include "installer/uInstallDbScripts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const std::string& statement : SplitScriptStatements(text)) {
        ScriptDisplayText(statement);
        ScriptRouteOf(statement, "postgre");
        ScriptRouteOf(statement, "oracle");
    }
    return 0;
}
