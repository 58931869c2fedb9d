#include "installer/VuVurizuruv18.h"

std::string TMain::HandleAllConfigCommand(const std::string&, bool) {
    return "";
}
std::string TMain::HandleConfigCommand() {
    return "";
}
std::string TMain::HandleDebug() {
    return "";
}
