#include "installer/VuVurizuruv18.h"

void TMain::InstallCommand(const std::string&) {}
void TMain::UpgradeCommand(const std::string&) {}
void TMain::BulkInstallCommand(const std::string&) {}
std::vector<std::string> TMain::ReadCommandListFile(const std::string&, bool& found) {
    found = false;
    return {};
}
std::string TMain::HandleInstallationCommand(const std::string&) {
    return "";
}
std::string TMain::HandleStructureInstallation(const std::string&) {
    return "";
}
std::string TMain::IIsStatus() {
    return "";
}
int TMain::findpatchindex(const std::string&) {
    return -1;
}
int TMain::findLatestPatchAccordingToVersion(const std::string&) {
    return -1;
}
int TMain::findindex(const std::vector<std::string>&, const std::string&) {
    return -1;
}
int TMain::ExtractPatchNumber(const std::string&) {
    return 0;
}
std::string TMain::findfolder(const std::string&, const std::string&) {
    return "";
}
bool TMain::SearchCommand(const std::string&) {
    return false;
}
