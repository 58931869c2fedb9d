#include "installer/uPatchInstallation.h"

std::string TPatchInstallation::FindFile(const std::string&, const std::string&) {
    return "";
}
std::string TPatchInstallation::ReadFile(const std::string&, const std::string&) {
    return "";
}
void TPatchInstallation::ClearDirectoryContents(const std::string&) {}
