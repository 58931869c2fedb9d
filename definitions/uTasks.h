#pragma once
// The task catalogue: the platform's vocabulary of form and iview tasks and their shortcut letters.
#include <string>

class TQoProvider;

class TTasks {
public:
    explicit TTasks(TQoProvider* QoPro) : qop(QoPro) {}
    virtual ~TTasks() = default;
    TTasks(const TTasks&) = delete;
    TTasks& operator=(const TTasks&) = delete;

    // The Ctrl shortcut letter of a form task (one leading "_" ignored, letter case too); empty when the
    // task has none.
    std::string TStructShortCutKey(const std::string& task);

private:
    TQoProvider* qop;  // not owned
};
