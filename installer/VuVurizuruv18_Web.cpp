#include "installer/VuVurizuruv18.h"

void TMain::StructureOnlyCommand(const std::string&) {}
