#pragma once
// The definition side of approval workflows: workflow rows with their props document and mail settings,
// their attachments to forms, the lists a workflow editor needs, the condition document built from the
// editor's condition text, the history table and workflow columns of a form, and the people side (identity
// user fields, roles, users and delegations). Every operation works directly on the platform tables.
#include <functional>
#include <memory>
#include <string>

#include "platform/StringList.h"
#include "platform/Xml.h"

class TGeneralFunctions;
class TQoProvider;
class TXDS;

class TWorkflow {
public:
    explicit TWorkflow(TQoProvider* Qop);
    ~TWorkflow();
    TWorkflow(const TWorkflow&) = delete;
    TWorkflow& operator=(const TWorkflow&) = delete;

    // ---- fields, in declaration order
    TQoProvider* Qopro = nullptr;   // not owned
    std::unique_ptr<TXDS> Workqry;  // buffered; the read queries
    std::unique_ptr<TXDS> uQry;     // buffered; column checks of the user fields
    std::string Wname;
    std::string Wcaption;
    platform::TXMLDocument workXML;
    std::string Wschema;  // empty, or the form's schema followed by "." (GetSchemaAndTables)
    std::string WPtable;  // primary table of the form (GetSchemaAndTables)
    std::string SType;    // subtype written into QoAttachWorkflow.subtype

    // The yes/no questions of the history-table move (createWorkTables with four names); the answer is
    // true for Yes. Unassigned: there is nobody to ask, which answers No.
    std::function<bool(const std::string& question)> OnAskYesNo;

    void Init() {}

    // ---- workflow rows
    // The name for a new workflow: "WK" + (the largest wno + 1).
    std::string GetId();
    std::string SaveWorkflow(const std::string& name, const std::string& caption,
                             const platform::TXMLDocument& WorkXML, const std::string& mailcont,
                             const std::string& chkurl, const std::string& chksub, bool chkmsoutlook,
                             const std::string& chkattach, bool chkauth);
    // name=caption per workflow, ordered by name.
    std::unique_ptr<platform::TStringList> ListWorkflows();
    platform::TXMLDocument GetWorkflowprops(const std::string& wfname);
    bool CheckDuplicateCaption(const std::string& wkname, const std::string& wkid);
    bool CheckDuplicate(const std::string& WkCaption);
    // The message for the user. The first form refuses while the workflow is attached to a form.
    std::string Remove(const std::string& wkname, const std::string& wkid);
    std::string Remove(const std::string& wkname, const std::string& wkid, const std::string& Version);

    // ---- attachments
    // Sets Wschema and WPtable from the form definition; runs before SaveAttachInfo and
    // SaveMultiCondAttachInfo of the same form.
    void GetSchemaAndTables(const std::string& transid);
    void SaveAttachInfo(const std::string& Condtionstr, const std::string& wkid, const std::string& transid,
                        const std::string& Condtion, const std::string& sCancel, const std::string& sEdit,
                        const std::string& sReapproval);
    bool SaveAttach(const std::string& wkid, const std::string& transid, const std::string& wCondtion,
                    const std::string& wCondtionstr, const std::string& sCancel, const std::string& sEdit,
                    const std::string& sReapproval);
    void SaveMultiCondAttachInfo(const std::string& transid, const platform::TXMLDocument& AttachXML);
    bool SaveMultiCondAttach(const std::string& transid, const platform::TXMLDocument& AttachXML);
    platform::TXMLDocument GetMultiCondAttachDetails(const std::string& transid);
    platform::TXMLDocument GetAttachDetails(const std::string& transid);
    platform::TXMLDocument GetAttachDetails(const std::string& transid, const std::string& wkid);
    // The wkid attached to a form for a subtype, or empty.
    std::string GetId(const std::string& transid, const std::string& stype);
    // name~caption items joined by ",".
    std::string GetWorkflowNames(const std::string& transid);
    std::unique_ptr<platform::TStringList> GetWorkflowConditions(const std::string& transid,
                                                                 const std::string& wfname);
    // One line per form with workflow enabled.
    std::unique_ptr<platform::TStringList> LoadTransactions();
    void DeleteAttaches(const std::string& transid);
    void RemoveCondition(const std::string& wkid, const std::string& Wf_condition,
                         const std::string& CONDTEXT);
    // Adds one element "l1", "l2", ... per clause of the condition text under Wfcondtext.
    void ExtractFldFromConditon(const std::string& exprstr, platform::TXMLNode Wfcondtext);
    // The history table of a form (and the workflow columns of its primary table).
    bool createWorkTables(const std::string& schname, const std::string& tabname,
                          const std::string& Ptabname);
    // Moves a history table from oldschema to schname, asking through OnAskYesNo.
    bool createWorkTables(const std::string& oldschema, const std::string& schname,
                          const std::string& tabname, const std::string& ptabname);
    void AlterPrimaryTable(const std::string& ptabname);

    // ---- user fields, roles, users and delegations
    // "ReportingTo", the registered user fields and "Custom", as the installation knows them.
    std::unique_ptr<platform::TStringList> GetUserIdentity();
    // Three parallel lists: field names, data-type texts, sizes as decimal text.
    void AddUserFields(const platform::TStringList& slfields, const platform::TStringList& sldatatype,
                       const platform::TStringList& slsize);
    void DeleteUserFields(const platform::TStringList& slfields);
    // An open dataset with the one column rname.
    std::unique_ptr<TXDS> GetRoles();
    std::unique_ptr<platform::TStringList> LoadUsers();
    platform::TXMLDocument LoadDelegations();
    // Dates as text in the session's formats; the result is empty on success, else the error message.
    std::string SaveDelegation(const std::string& fromuser, const std::string& touser,
                               const std::string& fromdt, const std::string& todt);
    std::string RemoveDelegation(const std::string& fromuser, const std::string& touser,
                                 const std::string& fromdt, const std::string& todt);

private:
    TGeneralFunctions& G() const;
    std::string Kind() const;
    void Trace(const std::string& s) const;
    // Closes `d`, sets its statement and opens it.
    static void OpenQuery(TXDS& d, const std::string& sql);
    std::unique_ptr<TXDS> NewDataset(bool buffered) const;
    // A date in the session's date template for the database kind.
    std::string DateLiteral(double d) const;
    void AddConditionClause(const std::string& clause, platform::TXMLNode node, int n,
                            const std::string& joiner);
    void RegisterTempUserFields(const platform::TStringList& names, const platform::TStringList& types,
                                const platform::TStringList& sizes);
};
