// Banner, welcome text and the web server stop dialogue.
#include "installer/uInItApp.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "foundation/uQoLog.h"
#include "installer/InstallContext.h"
#include "installer/InstallerLog.h"
#include "platform/Process.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

void Hi(const std::string& text) {
    ::WriteColored(text, clHeading);
}
void Plain(const std::string& text) {
    WriteText(text);
}

std::vector<std::string> SplitBlanks(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

}  // namespace

bool IsIISRunning() {
    return false;
}

bool StopIIS() {
    const char* setting = std::getenv("QO_WEBSERVER_STOP_COMMAND");
    const std::vector<std::string> words = SplitBlanks(setting ? setting : "");
    if (words.empty()) {
        WriteTextLine("No command to stop the web server is configured (setting QO_WEBSERVER_STOP_COMMAND).");
        WriteInstallerLog("No command to stop the web server is configured");
        return false;
    }
    try {
        const std::vector<std::string> args(words.begin() + 1, words.end());
        return RunAndWait(words[0], args).ExitCode == 0;
    } catch (const std::exception& e) {
        WriteTextLine(e.what());
        WriteInstallerLog(std::string("Unable to stop IIS: ") + e.what());
        return false;
    }
}

void TInItApp::WelcomeUser() {
    TRoutineLog log("WelcomeUser");
    WriteTextLine();
    WriteTextLine("======================================");
    WriteTextLine("         ZANTRO INSTALLER");
    WriteTextLine("======================================");
    pluginInfo();
}

void TInItApp::pluginInfo() {
    TRoutineLog log("pluginInfo");
    Plain("  \n");
    Plain("Welcome ");
    Hi("to ");
    Plain("the Zantro Installer ");
    Hi("for ");
    Plain("Zantro products.\n");
    Plain("This tool allows you ");
    Hi("to ");
    Plain("seamlessly integrate plugins,releases with your ");
    Hi("Zantro ");
    Plain("ecosystem, extending its functionality to suit your needs.\n\n");
    Hi("Get ");
    Plain("started by following the prompts ");
    Hi("to ");
    Plain("configure your settings ");
    Hi("and ");
    Hi("select ");
    Plain("the plugins or releases you wish to install.");
    Hi("For ");
    Plain("assistance, type");
    Hi("'h' ");
    Plain("or ");
    Hi("'help' ");
    Plain("for a list of available options.\n\n");
    ::WriteColored("Lets Enhance your Zantro experience together!", clProgress);
    Plain("\n\n");
}

void OfferWebServerStop(TInstallContext& Context, int waitSeconds, int abortExitCode) {
    WriteTextLine();
    ::WriteColored("We recommend you to stop iis for continuing further installation", clError);
    WriteTextLine();
    WriteTextLine();
    WriteTextLine("Would you like to stop IIS using VuVurizuruv?");
    WriteTextLine(
        "Press 'Y' to continue or 'N' to skip and stop IIS or the corresponding application pools "
        "manually.");
    WriteTextLine();

    WriteText("VuVurizuruv> ");
    std::string answer = LowerCase(Trim(ReadAnswer(Context, "the installation")));
    if (answer != "y" && answer != "n") {
        WriteTextLine();
        WriteText("VuVurizuruv> ");
        answer = LowerCase(Trim(ReadAnswer(Context, "the installation")));
    }

    if (answer == "y") {
        WriteTextLine("Stopping IIS.");
        // A stop that could not even be requested is not reported as a stopped web server.
        const bool requested = StopIIS();
        if (requested && waitSeconds > 0) std::this_thread::sleep_for(std::chrono::seconds(waitSeconds));
        if (!requested || IsIISRunning()) {
            ::WriteColored("Unable to stop IIS,Please stop and then continue", clError);
            WriteTextLine();
            WriteInstallerLog("Unable to stop IIS");
        } else {
            WriteTextLine("IIS is stopped.");
            WriteInstallerLog("IIS Status : Stopped");
        }
    } else if (answer == "n") {
        WriteTextLine(
            "Please confirm once IIS or the corresponding application pools are stopped. Press 'Y' to "
            "continue or 'N' to skip.");
        WriteText("VuVurizuruv> ");
        const std::string confirm = LowerCase(Trim(ReadAnswer(Context, "the installation")));
        WriteTextLine();
        if (confirm == "n") {
            ::WriteColored("we cannot procced further and abort the installation process.", clError);
            WriteTextLine();
            WriteInstallerLog("IIS is still running,can't proceed further");
            if (abortExitCode != 0) AbortInstaller();
            FlushInstallerLog();
            std::exit(0);
        }
    } else {
        WriteText("IIS Status : ");
        ::WriteColored("Stopped", clValue);
        WriteTextLine();
        WriteInstallerLog("IIS Status : Stopped");
    }
}

void TInItApp::InstructionBeforeStart() {
    TRoutineLog log("InstructionBeforeStart");
    try {
        ::WriteColored("This process recommends to stop your web application while installing process",
                       clError);
        WriteTextLine();
        WriteTextLine();
        WriteInstallerLog("Checking IIS Status");
        const bool running = IsIISRunning();
        WriteText("IIS Status : ");
        ::WriteColored(running ? "Running" : "Stopped", clValue);
        WriteTextLine();
        WriteInstallerLog(running ? "IIS Status : Running" : "IIS Status : Stopped");

        OfferWebServerStop(Context, StopWaitSeconds, 1);
    } catch (const std::exception& e) {
        WriteTextLine(std::string("An unexpected error occurred: ") + e.what());
        WriteInstallerLog(std::string("Error occured during IIS Starting or Stopping:") + e.what());
    }
}
