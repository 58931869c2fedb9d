#pragma once
// The invocation registry: the interfaces a host offers, each with its operations and the class that
// serves a call. It is filled once at start and only read afterwards, so calls on any thread may look
// it up without locks.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Exception.h"

class TCallTeardown;

// An operation that no registered interface offers.
class EInvokableNotFound : public platform::Exception {
    using Exception::Exception;
};

struct TInvokableOperation {
    std::string name;
    std::vector<std::string> params;  // parameter names in call order
    bool wide = false;                // the result is a wide text (same text on the wire)
    std::size_t index = 0;            // its place in its interface's operations (set by RegisterInterface)
};

// Runs one operation of the interface, as the caller found it there, with its arguments in parameter order
// and answers its text; what the call leaves to tear down once the text is final goes to `teardown` (the
// call's own), which its caller runs after handing the answer over.
using TInvoker = std::function<std::string(const TInvokableOperation& operation,
                                           const std::vector<std::string>& args, TCallTeardown& teardown)>;
// An invoker that tears its call down before it answers.
using TPlainInvoker =
    std::function<std::string(const TInvokableOperation& operation, const std::vector<std::string>& args)>;

struct TInvokableInterface {
    std::string name;
    std::string ns;  // empty: the host's namespace
    std::vector<TInvokableOperation> operations;
    TInvoker invoker;  // set by RegisterInvokableClass

    const TInvokableOperation* Find(const std::string& operation) const;
};

class TInvokableRegistry {
public:
    void RegisterInterface(TInvokableInterface iface);
    // Raises when the interface is not registered.
    void RegisterInvokableClass(const std::string& interfaceName, TInvoker invoker);
    void RegisterInvokableClass(const std::string& interfaceName, TPlainInvoker invoker);
    // Null when the interface is not registered.
    const TInvokableInterface* Find(const std::string& interfaceName) const;

private:
    std::map<std::string, TInvokableInterface> interfaces_;
};
