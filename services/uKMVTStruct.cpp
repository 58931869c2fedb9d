// The operation table of the form service's interface and its registration.
#include "services/uKMVTStruct.h"

#include "services/InvokableRegistry.h"

// Turns the operation list into a table of names, parameter names and call lambdas, built on first
// use and shared by later callers, and publishes the same rows to the registry as an interface.
// The lambdas index args without a size check, so a caller must supply at least as many arguments
// as the row has parameters.
const std::vector<TKMVTStructOperation>& KMVTStructOperations() {
    static const std::vector<TKMVTStructOperation> table = {
#define QO_KMVT_ROW1(name, p1, answer)             \
    {#name,                                        \
     {#p1},                                        \
     TKMVTAnswer::answer == TKMVTAnswer::WideText, \
     [](KMVTStruct& service, const std::vector<std::string>& args) { return service.name(args[0]); }},
#define QO_KMVT_ROW2(name, p1, p2, answer, ...)                      \
    {#name,                                                          \
     {#p1, #p2},                                                     \
     TKMVTAnswer::answer == TKMVTAnswer::WideText,                   \
     [](KMVTStruct& service, const std::vector<std::string>& args) { \
         return service.name(args[0], args[1]);                      \
     }},
        QO_KMVTSTRUCT_OPERATIONS(QO_KMVT_ROW1, QO_KMVT_ROW2)
#undef QO_KMVT_ROW1
#undef QO_KMVT_ROW2
    };
    return table;
}

// Rows are appended in table order and must stay so, because the facade's invoker looks an
// operation up by its index in that same table and rejects it when the name there differs.
void RegisterKMVTStructInterface(TInvokableRegistry& registry) {
    TInvokableInterface iface;
    iface.name = "KMVTStruct";
    for (const TKMVTStructOperation& op : KMVTStructOperations()) {
        TInvokableOperation o;
        o.name = op.name;
        o.params.assign(op.params.begin(), op.params.end());
        o.wide = op.wide;
        iface.operations.push_back(std::move(o));
    }
    registry.RegisterInterface(std::move(iface));
}
