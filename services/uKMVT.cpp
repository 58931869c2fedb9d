// The facade of the form service and its registration.
#include "services/uKMVT.h"

#include <memory>

#include "services/CallTeardown.h"
#include "services/InvokableRegistry.h"
#include "services/uKMVTStructObj.h"

// Gives each call a fresh service object: the macro-made forwarders hand Run a lambda, and Run
// sets folder, pool and teardown before the operation uses them, then passes ownership to the
// teardown. Without a teardown, or when the operation throws, the object is destroyed on leaving
// Run. The registered invoker reaches the forwarders through the operation table.
std::string TKMVTStruct::Run(const std::function<std::string(TKMVTStructObj&)>& op) const {
    auto obj = std::make_unique<TKMVTStructObj>();
    obj->ProgramFolder = programFolder_;
    obj->Pool = pool_;
    obj->Teardown = teardown_;
    std::string answer = op(*obj);
    if (teardown_) teardown_->Destroy(std::move(obj));
    return answer;
}

#define QO_KMVT_FORWARD1(name, p1, answer)                                         \
    std::string TKMVTStruct::name(const std::string& p1) {                         \
        return Run([&](TKMVTStructObj& structObj) { return structObj.name(p1); }); \
    }
// The trailing `...` takes the extra column of a quick-data row, unused here: FastLoadData goes to
// the service object's own FastLoadData, not to LoadData.
#define QO_KMVT_FORWARD2(name, p1, p2, answer, ...)                                    \
    std::string TKMVTStruct::name(const std::string& p1, const std::string& p2) {      \
        return Run([&](TKMVTStructObj& structObj) { return structObj.name(p1, p2); }); \
    }
QO_KMVTSTRUCT_OPERATIONS(QO_KMVT_FORWARD1, QO_KMVT_FORWARD2)
#undef QO_KMVT_FORWARD1
#undef QO_KMVT_FORWARD2

void RegisterKMVTStructClass(TInvokableRegistry& registry, const std::string& programFolder,
                             TConnectionPool* pool) {
    // The invoker outlives this function, so it copies the folder; the pool stays a bare pointer
    // and must live as long as the registration.
    registry.RegisterInvokableClass(
        "KMVTStruct",
        TInvoker([programFolder, pool](const TInvokableOperation& operation,
                                       const std::vector<std::string>& args, TCallTeardown& teardown) {
            // The interface is made from the operation table, in its order (RegisterKMVTStructInterface):
            // the operation the caller found is the table's row at its place.
            const std::vector<TKMVTStructOperation>& table = KMVTStructOperations();
            // The bounds test comes first because the second test subscripts the table.
            if (operation.index >= table.size() || operation.name != table[operation.index].name)
                throw EInvokableNotFound("Operation " + operation.name + " is not part of KMVTStruct");
            TKMVTStruct facade(programFolder, pool, &teardown);
            return table[operation.index].call(facade, args);
        }));
}
