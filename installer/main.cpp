// The installer console program.
#include <cstdlib>
#include <string>
#include <vector>

#include "installer/VuVurizuruv18.h"
#include "installer/uDbConnect.h"
#include "installer/uGitManager.h"

int main(int argc, char** argv) {
    // Trusted certificates for the Git host (PEM file); unset, the system's store.
    if (const char* caFile = std::getenv("QO_GIT_CA_FILE"); caFile && *caFile)
        TGitManager::DefaultCAFile = caFile;
    InstallGitManagerHooks();
    BindConnectionSetUp();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return RunInstaller(arguments);
}
