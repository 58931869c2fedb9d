#pragma once
// Run-log lines of installer routines: "<name> function started.." on entry, "<name> function ends.." on
// exit (also when the routine leaves by an exception).
#include <string>

class TRoutineLog {
public:
    explicit TRoutineLog(std::string name);
    ~TRoutineLog();
    TRoutineLog(const TRoutineLog&) = delete;
    TRoutineLog& operator=(const TRoutineLog&) = delete;

private:
    std::string name_;
};
