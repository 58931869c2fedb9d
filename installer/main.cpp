// The installer console program.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "dataexchange/uSqlPostImport.h"
#include "installer/DefinitionBuilders.h"
#include "installer/VuVurizuruv18.h"
#include "installer/uDbConnect.h"
#include "installer/uGitManager.h"

int main(int argc, char** argv) {
    // Trusted certificates for the Git host (PEM file); unset, the system's store.
    if (const char* caFile = std::getenv("QO_GIT_CA_FILE"); caFile && *caFile)
        TGitManager::DefaultCAFile = caFile;
    InstallGitManagerHooks();
    BindConnectionSetUp();
    InstallDefinitionBuilders();
    InstallActionEngine();
    RegisterSqlPostImporter();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        return RunInstaller(arguments);
    } catch (const std::exception& e) {
        // Only the working folders' creation comes here: nothing else of the start-up can run without them.
        std::cerr << "Error :" << e.what() << std::endl;
        return 1;
    }
}
