#pragma once
// The approval workflow run time of one form as the transaction controller uses it. This one never
// activates: SetTransid leaves Active false, the checks answer false and the steps do nothing, except
// SaveTrans, which marks the record to be saved once more. The operations are virtual so that an active
// workflow can take its place.
#include <functional>
#include <string>

class TQoProvider;
class TSorvoEVAL;

class TWorkflowRuntime {
public:
    explicit TWorkflowRuntime(TQoProvider* Qop) : qop(Qop) {}
    virtual ~TWorkflowRuntime() = default;
    TWorkflowRuntime(const TWorkflowRuntime&) = delete;
    TWorkflowRuntime& operator=(const TWorkflowRuntime&) = delete;

    bool Active = false, AllowReApprove = false;
    std::string Wwkid, AppStatus, StrStatus, WActList, Wapplevel, EnblAppLevel;
    bool ProcessForDelegatedUser = false, AllowEdit = false, AllowCancel = false, EnabledTrans = false,
         ToBeSaved = false, chkmailcont = false;
    TSorvoEVAL* Parser = nullptr;  // not owned
    std::string Schema;
    std::function<void()> WorkFlowAction;  // raised after each workflow step applied to the record
    TQoProvider* qop = nullptr;            // not owned

    virtual void SetTransid(const std::string& transid);
    virtual void CheckOptionsAfterApproval(const std::string& transid, const std::string& wkid);
    virtual void DeleteWFData(const std::string& Transid, double Recid);
    virtual bool DoWorkflowProcess(const std::string& transid, const std::string& tblName,
                                   const std::string& Recordid);
    virtual bool EnableToolbar(const std::string& transid, const std::string& recordid,
                               const std::string& ptabname);
    virtual bool ResetWorkFlowProcess(const std::string& pTabName, const std::string& Transid,
                                      const std::string& Recordid);
    virtual std::string SaveTrans();
    virtual void UpdateCancelInQoTasks(const std::string& Transid, double Recid);
    virtual bool UpdatePrimaryTable(const std::string& transid, const std::string& Ptabname,
                                    const std::string& recordid);
};
