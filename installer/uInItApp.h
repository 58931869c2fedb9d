#pragma once
// The installer's banner and welcome text, and the web server stop dialogue.
#include <string>

struct TInstallContext;

class TInItApp {
public:
    explicit TInItApp(TInstallContext& context) : Context(context) {}
    TInstallContext& Context;  // the run's context (not owned)

    void WelcomeUser();
    void pluginInfo();
    void InstructionBeforeStart();

    // Seconds the dialogue waits after a stop request before it looks at the web server again.
    int StopWaitSeconds = 15;
};

// The offer to stop a running web server: asks, stops it on "y" and waits `waitSeconds`, and ends the program
// with `abortExitCode` when the operator declines twice.
void OfferWebServerStop(TInstallContext& Context, int waitSeconds, int abortExitCode);

// Whether the web server runs. There is no web server service to ask on this platform: always False.
bool IsIISRunning();
// Stops the web server with the command of the setting QO_WEBSERVER_STOP_COMMAND (program and arguments
// separated by blanks, run directly, never through a shell). True when the command ran and exited with 0.
// Without the setting: False, after a message saying so.
bool StopIIS();
