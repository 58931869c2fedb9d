#pragma once
// An environment setting held for a scope: set (or unset, with an empty value) when made, put back as it
// was when destroyed.
#include <cstdlib>
#include <string>

namespace testsupport {

class ScopedSetting {
public:
    ScopedSetting(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old, had_ = true;
        value.empty() ? ::unsetenv(name) : ::setenv(name, value.c_str(), 1);
    }
    ~ScopedSetting() { had_ ? ::setenv(name_, saved_.c_str(), 1) : ::unsetenv(name_); }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    const char* name_;
    std::string saved_;
    bool had_ = false;
};

}  // namespace testsupport
