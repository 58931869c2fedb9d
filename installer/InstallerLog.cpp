#include "installer/InstallerLog.h"

#include <utility>

#include "foundation/uQoLog.h"

TRoutineLog::TRoutineLog(std::string name) : name_(std::move(name)) {
    WriteInstallerLog(name_ + " function started..");
}

TRoutineLog::~TRoutineLog() {
    try {
        WriteInstallerLog(name_ + " function ends..");
    } catch (...) {
        // a run log that cannot be written must not end the program from a destructor
    }
}
