#include "installer/uPatchInstallation.h"

TPatchInstallation::TPatchInstallation() = default;
TPatchInstallation::~TPatchInstallation() = default;

std::string TPatchInstallation::databaseConnectivity(const std::string&) {
    return "";
}
std::string TPatchInstallation::InstallPatch(const std::string&) {
    return "";
}
std::string TPatchInstallation::InstallPatchWithoutweb(const std::string&) {
    return "";
}
std::string TPatchInstallation::InstallPatchWebFiles(const std::string&, const std::string&, bool) {
    return "";
}
std::string TPatchInstallation::InstallPatchScriptFiles(const std::string&, const std::string&, bool) {
    return "";
}
std::string TPatchInstallation::InstallZantroStructureFiles(const std::string&, bool) {
    return "";
}
std::string TPatchInstallation::InstallVYKFiles(const std::string&, const std::string&) {
    return "";
}
