#include "installer/VuVurizuruv18.h"

#include "installer/uConfig.h"
#include "installer/uDbConnect.h"
#include "installer/uGitManager.h"
#include "installer/uInItApp.h"
#include "installer/uInstallation.h"
#include "installer/uPatchInstallation.h"

TMain* MainObject = nullptr;

TMain::TMain() = default;
TMain::~TMain() = default;

void TMain::InitFolders() {}
void TMain::InitSessionGlobals() {}
void TMain::ShowWelcome() {}
std::string TMain::SetApplication(const std::vector<std::string>&) {
    return "";
}
void TMain::CommandLoop(std::string) {}
std::string TMain::parseCommand(const std::string&) {
    return "";
}
void TMain::ListReleases() {}
void TMain::ListPlugins() {}
std::string TMain::InitObj() {
    return "";
}
std::string TMain::DestroyObj() {
    return "";
}
std::string TMain::HandleQuitCommand(const std::string&) {
    return "";
}
std::string TMain::HandleUnInstallationCommand(const std::string&) {
    return "";
}
