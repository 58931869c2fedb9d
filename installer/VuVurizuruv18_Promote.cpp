#include "installer/VuVurizuruv18.h"

std::string TMain::handlereleasecommand(const std::string&) {
    return "";
}
