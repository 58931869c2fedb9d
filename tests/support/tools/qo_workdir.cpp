// qo_workdir: writes an installer working folder for a demo or a manual test.
//
//   qo_workdir --dir DIR --git-url URL [--admin-password P] [--active NAME]
//              --connection NAME,KIND,HOST:PORT,DBUSER[,VERSION,RELEASE] [--connection ...]
//
// KIND is "postgre" or "mariadb"; DBUSER is "user\database\schema" (PostgreSQL) or "user\database"
// (MariaDB). The database password is read from the environment variable QO_WORKDIR_DB_PASSWORD, so that
// it does not show in the process list.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/Strings.h"
#include "tests/support/WorkingFolder.h"

namespace {

int Usage(const std::string& message) {
    std::cerr << "qo_workdir: " << message << "\n"
              << "usage: qo_workdir --dir DIR --git-url URL [--admin-password P] [--active NAME]\n"
              << "                  --connection NAME,KIND,HOST:PORT,DBUSER[,VERSION,RELEASE] ...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    testsupport::WorkingFolderLayout layout;
    const char* password = std::getenv("QO_WORKDIR_DB_PASSWORD");
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return Usage("missing value after " + option);
        const std::string value = argv[++i];
        if (option == "--dir") {
            layout.dir = value;
        } else if (option == "--git-url") {
            layout.gitUrl = value;
        } else if (option == "--admin-password") {
            layout.adminPassword = value;
        } else if (option == "--active") {
            layout.activeApp = value;
        } else if (option == "--connection") {
            const std::vector<std::string> items = platform::SplitString(value, ",");
            if (items.size() != 4 && items.size() != 6) return Usage("bad --connection " + value);
            testsupport::WorkingFolderConnection c;
            c.name = platform::LowerCase(items[0]);
            c.kind = items[1];
            c.dbcon = items[2];
            c.dbuser = items[3];
            c.password = password ? password : "";
            if (items.size() == 6) {
                c.currentVersion = items[4];
                c.currentRelease = items[5];
            }
            layout.connections.push_back(c);
        } else {
            return Usage("unknown option " + option);
        }
    }
    if (layout.dir.empty() || layout.gitUrl.empty() || layout.connections.empty())
        return Usage("--dir, --git-url and one --connection are needed");
    try {
        testsupport::WriteWorkingFolder(layout);
    } catch (const std::exception& e) {
        std::cerr << "qo_workdir: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
