#pragma once
// Exceptions of the run-time layer. Every failure travels as an Exception carrying the message text
// that callers log or show; the derived classes let callers branch on the kind of failure.
#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A text that does not convert to the wanted type ("'x' is not a valid integer value").
class EConvertError : public Exception {
    using Exception::Exception;
};

// A file or folder operation that failed.
class EInOutError : public Exception {
    using Exception::Exception;
};

// A dataset or database failure.
class EDatabaseError : public Exception {
    using Exception::Exception;
};

// A failure that a retry cannot mend; callers that retry on failure never retry this one.
class ENotRetryable : public Exception {
    using Exception::Exception;
};

// An operation this platform cannot offer (no service manager, no network drives, ...).
class ENotSupported : public Exception {
    using Exception::Exception;
};

}  // namespace platform
