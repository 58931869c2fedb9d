// The installer console program.
#include <string>
#include <vector>

#include "installer/VuVurizuruv18.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    TMain main;
    MainObject = &main;
    main.SetApplication(arguments);
    return 0;
}
