#pragma once
// A session object, connection record and provider without a server, for the update manager's unit tests.
#include <memory>
#include <string>
#include <vector>

#include "data/uDBManager.h"
#include "provider/uQoProvider.h"
#include "tests/foundation/TempFolder.h"

namespace updtest {

struct OfflineProject {
    explicit OfflineProject(const std::string& kind = "oracle") {
        dbm = std::make_unique<TDBManager>(dir.path().string());
        conn.DbType = kind;
        conn.ProjectName = "proj";
        dbm->Connection = &conn;
        gf().DoDebug->Msg = [this](const std::string& t) { trace.push_back(t); };
        provider = std::make_unique<TQoProvider>(dbm.get());
    }
    ~OfflineProject() {
        provider.reset();
        dbm->Connection = nullptr;
    }
    TGeneralFunctions& gf() { return *dbm->gf; }
    // The versions: the product's, the project's and the program's.
    void Versions(const std::string& file, const std::string& app, const std::string& exe) {
        gf().fileverno = file;
        gf().appverno = app;
        gf().exeverno = exe;
    }
    std::vector<std::string> trace;  // outlives the session, which traces while it ends
    TempFolder dir;
    TConnection conn;
    std::unique_ptr<TDBManager> dbm;
    std::unique_ptr<TQoProvider> provider;
};

}  // namespace updtest
