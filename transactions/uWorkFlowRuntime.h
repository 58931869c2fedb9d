#pragma once
// The approval workflow run time of one form as the transaction controller uses it. This one never
// activates: SetTransid leaves Active false, the checks answer false and the steps do nothing, except
// SaveTrans, which marks the record to be saved once more. The operations are virtual so that an active
// workflow can take its place.
#include <functional>
#include <string>
#include <vector>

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

// ---- workflow mail action links
// The link text: the bytes of the request (UTF-8) in the URL-safe base64 alphabet, without padding.
std::string EncodeLinkText(const std::string& bytes);
// False for a character outside the alphabet, a length no encoding gives, or fill bits that are not zero.
bool DecodeLinkText(const std::string& text, std::string& bytes);
// The key of the action links' signature: the setting QO_WORKFLOW_LINK_KEY ("" when unset).
std::string WorkflowLinkKey();
// HMAC-SHA256 of the request under the key, as lower-case hex digits.
std::string WorkflowLinkMac(const std::string& request, const std::string& key);
// The encoded link of a request (its nine items joined by ","): the request with its signature as tenth item.
std::string SignedLinkText(const std::string& request, const std::string& key);
// The nine items of an encoded link whose signature matches under the key; false (items empty) otherwise.
bool OpenLinkText(const std::string& enc, const std::string& key, std::vector<std::string>& items);
