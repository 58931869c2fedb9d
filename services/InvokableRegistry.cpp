/*
 * Keeps interfaces in a map by name, filled in two steps: the interface with its operations first,
 * then the invoker that serves them.
 */
#include "services/InvokableRegistry.h"

const TInvokableOperation* TInvokableInterface::Find(const std::string& operation) const {
    // Names match case-sensitively; of two operations with the same name, the first wins.
    for (const TInvokableOperation& op : operations)
        if (op.name == operation) return &op;
    return nullptr;
}

void TInvokableRegistry::RegisterInterface(TInvokableInterface iface) {
    // Overwrites any index the caller set: the second operation gets 1.
    for (std::size_t i = 0; i < iface.operations.size(); ++i) iface.operations[i].index = i;
    const std::string name = iface.name;
    // Registering a name again replaces the whole entry, including an invoker set earlier.
    interfaces_[name] = std::move(iface);
}

void TInvokableRegistry::RegisterInvokableClass(const std::string& interfaceName, TInvoker invoker) {
    auto it = interfaces_.find(interfaceName);
    if (it == interfaces_.end())
        throw platform::Exception("Interface " + interfaceName + " is not registered");
    it->second.invoker = std::move(invoker);
}

void TInvokableRegistry::RegisterInvokableClass(const std::string& interfaceName, TPlainInvoker invoker) {
    // The wrapper ignores the teardown argument, so a plain invoker leaves nothing in it.
    RegisterInvokableClass(interfaceName, TInvoker([invoker = std::move(invoker)](
                                                       const TInvokableOperation& operation,
                                                       const std::vector<std::string>& args,
                                                       TCallTeardown&) { return invoker(operation, args); }));
}

const TInvokableInterface* TInvokableRegistry::Find(const std::string& interfaceName) const {
    auto it = interfaces_.find(interfaceName);
    return it == interfaces_.end() ? nullptr : &it->second;
}
