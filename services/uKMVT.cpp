// The facade of the form service and its registration.
#include "services/uKMVT.h"

#include <memory>

#include "services/CallTeardown.h"
#include "services/InvokableRegistry.h"
#include "services/uKMVTStructObj.h"

std::string TKMVTStruct::Run(const std::function<std::string(TKMVTStructObj&)>& op) const {
    auto obj = std::make_unique<TKMVTStructObj>();
    obj->ProgramFolder = programFolder_;
    obj->Pool = pool_;
    obj->Teardown = teardown_;
    std::string answer = op(*obj);
    if (teardown_) teardown_->Destroy(std::move(obj));
    return answer;
}

#define QO_KMVT_FORWARD1(name, p1, answer)                         \
    std::string TKMVTStruct::name(const std::string& p1) {         \
        return Run([&](TKMVTStructObj& o) { return o.name(p1); }); \
    }
#define QO_KMVT_FORWARD2(name, p1, p2, answer, ...)                               \
    std::string TKMVTStruct::name(const std::string& p1, const std::string& p2) { \
        return Run([&](TKMVTStructObj& o) { return o.name(p1, p2); });            \
    }
QO_KMVTSTRUCT_OPERATIONS(QO_KMVT_FORWARD1, QO_KMVT_FORWARD2)
#undef QO_KMVT_FORWARD1
#undef QO_KMVT_FORWARD2

void RegisterKMVTStructClass(TInvokableRegistry& registry, const std::string& programFolder,
                             TConnectionPool* pool) {
    registry.RegisterInvokableClass(
        "KMVTStruct",
        TInvoker([programFolder, pool](const std::string& operation, const std::vector<std::string>& args,
                                       TCallTeardown& teardown) {
            for (const TKMVTStructOperation& op : KMVTStructOperations()) {
                if (operation != op.name) continue;
                TKMVTStruct facade(programFolder, pool, &teardown);
                return op.call(facade, args);
            }
            throw EInvokableNotFound("Operation " + operation + " is not part of KMVTStruct");
        }));
}
