// The installer console program.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "installer/DefinitionBuilders.h"
#include "installer/InstallContext.h"
#include "installer/VuVurizuruv18.h"
#include "installer/uDbConnect.h"
#include "installer/uGitManager.h"
#include "services/EngineWiring.h"

int main(int argc, char** argv) {
    // Trusted certificates for the Git host (PEM file); unset, the system's store.
    if (const char* caFile = std::getenv("QO_GIT_CA_FILE"); caFile && *caFile)
        TGitManager::DefaultCAFile = caFile;
    // The drivers bound each statement by QO_DB_COMMAND_TIMEOUT: the installer's default is 10 minutes, so
    // that a server that stops answering mid-statement ends the install instead of holding it (set before
    // anything else runs; 0 turns the bound off).
    ::setenv("QO_DB_COMMAND_TIMEOUT", std::to_string(DbCommandTimeoutSeconds()).c_str(), 1);
    // The longest one Git-host request (a listing or one file) may take: QO_GIT_FILE_TIMEOUT seconds.
    if (const char* timeout = std::getenv("QO_GIT_FILE_TIMEOUT"); timeout && *timeout) {
        char* end = nullptr;
        const long seconds = std::strtol(timeout, &end, 10);
        if (*end == '\0' && seconds >= 0 && seconds <= 86400)
            TGitManager::DefaultTotalTimeoutMs = seconds * 1000;
    }
    // The run's context: the command loop and everything it makes work on it.
    TInstallContext context;
    InstallGitManagerHooks(context);
    BindConnectionSetUp(context);
    InstallDefinitionBuilders();
    InstallServerEngine();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        return RunInstaller(context, arguments);
    } catch (const std::exception& e) {
        // Only the working folders' creation comes here: nothing else of the start-up can run without them.
        std::cerr << "Error :" << e.what() << std::endl;
        return 1;
    }
}
