#include "installer/uInstallation.h"

std::string TInstallation::InstallPlugin(const std::string&) {
    return "";
}
std::string TInstallation::InstallZantroStructures() {
    return "";
}
std::string TInstallation::ExecuteDBScripts() {
    return "";
}
std::string TInstallation::InstallRMQClient() {
    return "";
}
std::string TInstallation::CompletionStatus() {
    return "";
}
std::string TInstallation::IsPublicInfoFound() {
    return "";
}
std::string TInstallation::createpluginjson() {
    return "";
}
std::string TInstallation::pluginUpdate() {
    return "";
}
std::string TInstallation::AddPlugin() {
    return "";
}
std::string TInstallation::Readplugininfo(const std::string&) {
    return "";
}
