#include "installer/uPatchInstallation.h"

std::string TPatchInstallation::pushfoldertoOr(const std::string&, const std::string&) {
    return "";
}
