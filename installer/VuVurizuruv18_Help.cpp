#include "installer/VuVurizuruv18.h"

std::string TMain::HandleHelpCommand() {
    return "";
}
std::string TMain::HandleListCommand(const std::string&) {
    return "";
}
