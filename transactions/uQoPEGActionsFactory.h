#pragma once
// The task actions as the process engine sees them. The task-action object lives in a library above this
// one, so the engine reaches it through this interface and a process-wide factory that the program's
// main() and the service host set once at start-up; the task-action object implements it.
#include <functional>
#include <memory>
#include <string>

class TQoProvider;
class TDBManager;
class TKMVDataObj;

class IQoPEGActions {
public:
    virtual ~IQoPEGActions() = default;

    // ---- set before Init
    virtual void SetQoProvider(TQoProvider* value) = 0;         // not owned
    virtual void Setdbm(TDBManager* value) = 0;                 // not owned
    virtual void SetObject_KMVDataObj(TKMVDataObj* value) = 0;  // not owned; null: Init makes its own
    virtual void SetTransType(const std::string& value) = 0;
    virtual void SetbIsAmendment(bool value) = 0;
    virtual void SetbIsPEGAttached(bool value) = 0;
    virtual void Setbautoapproval(bool value) = 0;
    virtual void SetbIsPEGApprovalOnSave(bool value) = 0;

    // Works through the given form data object, or makes its own on the provider and session.
    virtual void Init() = 0;
    // The actions; each traps and traces its own errors.
    virtual void CallPEGApproveUsingTaskId(const std::string& pTaskId) = 0;
    virtual void DoAutoApprovalForOrphanTasks(const std::string& pTransid, const std::string& pTaskId,
                                              const std::string& pProcessName, const std::string& pTaskName,
                                              const std::string& pKeyField, const std::string& pKeyValue) = 0;
    virtual void DoAutoForwardForSameUser(const std::string& pTaskId) = 0;
};

using TQoPEGActionsFactory = std::function<std::unique_ptr<IQoPEGActions>()>;

// The process-wide factory; main() and the service host set it once (empty: no task actions).
void SetQoPEGActionsFactory(TQoPEGActionsFactory factory);
// A new task-action object, owned by the caller; null while no factory is set.
std::unique_ptr<IQoPEGActions> NewQoPEGActions();
