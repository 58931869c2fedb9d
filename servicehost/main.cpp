// qo_service: serves the form, login and iview services over SOAP 1.1 on HTTP until SIGTERM, SIGINT or
// SIGHUP; `qo_service update-schema ...` brings a project's metadata schema to this program's version
// instead.
#include <signal.h>

#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "data/ConnectionPool.h"
#include "foundation/SecretFile.h"
#include "foundation/uAES.h"
#include "platform/Exception.h"
#include "schemaupdate/uUpdateMgr.h"
#include "schemaupdate/uUpdateMgrVerDetails.h"
#include "servicehost/HostSettings.h"
#include "servicehost/SchemaUpdateMode.h"
#include "servicehost/ServiceHost.h"
#include "services/EngineWiring.h"
#include "services/InvokableRegistry.h"
#include "services/IviewService.h"
#include "services/LoginService.h"
#include "services/ServiceFailure.h"
#include "services/SessionFolder.h"
#include "services/uKMVCommonObj.h"
#include "services/uKMVT.h"
#include "services/uKMVTStruct.h"

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "update-schema")
        return RunSchemaUpdate(std::vector<std::string>(argv + 2, argv + argc), std::cout);
    if (mode == "--help" || mode == "-h") {
        std::cout << kServiceHostUsage << std::endl;
        return 0;
    }
    // A first word that is no option names a mode this program does not have (a mistyped update-schema).
    if (!mode.empty() && mode.rfind("--", 0) != 0) {
        std::cout << "Unknown mode " << mode << "\n" << kServiceHostUsage << std::endl;
        return 1;
    }
    // The stop signals are taken by sigwait below; every thread started later inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);  // a closed terminal or session stops the host as SIGTERM does
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::mutex logMutex;
    auto log = [&logMutex](const std::string& line) {
        std::lock_guard lock(logMutex);
        std::cerr << line << std::endl;
    };
    try {
        const THostSettings settings = ReadHostSettings(std::vector<std::string>(argv + 1, argv + argc));
        // The session key files name the live sessions: their folder is the host user's alone.
        PrepareSessionKeyFolder(settings.Folder);
        // The engine the console runs too: event actions, sqlpost, task actions, the print dispatcher with
        // its Word and text routes (a workflow mail's print attachments) and the report engine (the automatic
        // prints of a save).
        InstallServerEngine();
        // The calls' database connections, kept open from one call to the next and reset in between; it
        // outlives every call (the host below stops first).
        TConnectionPool pool(settings.DbPoolSize, settings.DbPoolIdleSeconds);
        TInvokableRegistry registry;
        RegisterKMVTStructInterface(registry);
        RegisterKMVTStructClass(registry, settings.Folder, &pool);
        // A project whose schema is older than this program is refused at login; the log says how to
        // bring it up to date.
        TLoginHostOptions login;
        login.Pool = &pool;
        login.ProgramVersion = TUpdateMgrVerDetails::LastVersion();
        login.OnVersionConflict = [&log, &settings, version = login.ProgramVersion](
                                      const std::string& project, bool unfinished) {
            if (unfinished) {
                log("Login refused: " + TupdateMgr::UnfinishedDeploymentText(project, settings.Folder));
                return;
            }
            log("Login refused: the schema of " + project + " is older than version " + version +
                "; bring it up to date with: qo_service update-schema --folder " + settings.Folder +
                " --connection " + project);
        };
        login.OnSecretRefused = [&log](const std::string& reason) {
            log("Login refused: session keys cannot be issued: " + reason);
        };
        // Sessions are signed with the deployment's secret: a host whose secret file is refused (one that
        // others may read) would log nobody in, so it does not start.
        const TSessionSettings sessions = TSessionSettings::FromEnvironment();
        std::string secretError;
        LoadOrCreateSecretFile(sessions.SecretFileIn(settings.Folder), 32, secretError);
        if (!secretError.empty()) throw platform::Exception("Session keys cannot be issued: " + secretError);
        RegisterLoginService(registry, settings.Folder, login);
        RegisterIviewService(registry, settings.Folder, &pool);
        // Fields enciphered with the key every delivered copy holds are readable by anyone who has one.
        if (FieldCipherKeyIsDelivered())
            log("The field cipher uses the delivered key: set QO_FIELD_CIPHER_KEY, the same for every "
                "program "
                "of the deployment, before the first save");
        if (const std::string note = FieldCipherKeyLengthNote(); !note.empty()) log(note);
        // What the calls tell the operator (a database server's own text in place of a client's) goes to
        // the host's log.
        InstallHostLog(log);
        TServiceHost host(settings, registry, log);
        host.Start();
        // Folders of sessions idle past the limit go, also of sessions no call asks for again.
        TSessionSweeper sweeper(sessions.KeyRootIn(settings.Folder), sessions.IdleLimitSeconds());
        std::cout << "listening on " << settings.Listen << ":" << host.Port() << std::endl;
        int sig = 0;
        sigwait(&stopSignals, &sig);
        log("Stopping on signal " + std::to_string(sig));
        host.Stop();
        return 0;
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        return 1;
    }
}
