#pragma once
// The iview made from SQL text: from a name, a caption, a SQL text and a parameter text, either the rows
// of the iview designer tables (header, SQL, parameters, a column per result column, default buttons and
// components, the subtotal header), written in one transaction, or a stored definition with access rows,
// page and flattened tables. The result columns are learned by describing the SQL, never by running it.
#include <memory>
#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "data/uXDS.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

class TQoProvider;

class TCreateIview {
public:
    explicit TCreateIview(TQoProvider* Qop);
    ~TCreateIview();
    TCreateIview(const TCreateIview&) = delete;
    TCreateIview& operator=(const TCreateIview&) = delete;

    TQoProvider* Qopro;  // not owned
    platform::TXMLDocument pxml, vxml;
    platform::TXMLNode penode, venode;
    std::string iViewName;
    std::string iViewCap;
    platform::TStringList ParamList;
    std::unique_ptr<TXDS> vxds, cxds, qxds;
    bool wNewIview = false;
    double IviewMainid = 0;
    double Iviewsqld = 0;
    int RecCount = 0;
    // Record id of the designer record that asked for the iview; "0" when none.
    std::string recid = "0";

    // The designer rows of the iview, in one transaction; empty on success, a failure is raised (after
    // the rollback, and, when recid is not "0", the removal of the name's dez_iviews and dez_iviewcomps
    // rows). paramtext: comma list of name~type~value.
    std::string CreateIview(const std::string& ivName, const std::string& ivCap, const std::string& sqltext,
                            const std::string& paramtext);
    // The stored definition built or completed from the texts (paramtext: name=type items), with access
    // rows and, for defPage t/true, the page of a new iview, and the flattened tables; empty on success,
    // else the failure's message (nothing raised, nothing undone).
    std::string CreateIviewXML(const std::string& ivName, const std::string& ivCap,
                               const std::string& sqltext, const std::string& paramtext,
                               const std::string& defPage);

    // The SQL text without its "{dynamicfilter...}" blocks; "Invalid SQL" for one without its "}".
    std::string ChangeSQLForDynamicFilter(const std::string& sql);
    // Every "{name}" replaced by the value paramtext gives name (empty when none); a token and its other
    // occurrences (ignoring case) get the first one's value, and inserted text is not searched again.
    static std::string ReplaceBraceParams(const std::string& sqltext, const std::string& paramtext);
    // Field 3 of the first name~type~value item of paramtext whose name is `name` (case-sensitive).
    static std::string FindParamValue(const std::string& paramtext, const std::string& name);

    // The result columns of the iview SQL, learned by ExecuteIviewSQL.
    const std::vector<db::Column>& ResultColumns() const { return columns_; }

private:
    // ---- definition nodes
    void LoadIViewPropsXML();
    void AddDefProps(const std::string& kind, platform::TXMLNode node);
    platform::TXMLNode AddParamNode(const std::string& name, int ord, const std::string& type);
    void AddIviewNode();
    void AddCompNode();
    void defualtbtnadd(platform::TXMLNode comps);
    void AddSqlNode(const std::string& sqltext);
    void AddParamNodes(const std::string& paramtext);
    void AddColumnNodes();
    platform::TXMLNode AddQueryColumnNode(const std::string& name, platform::TFieldType kind);

    // ---- the SQL
    void ExecuteIviewSQL(const std::string& paramtext);

    // ---- the XML path
    void StoreDependencies();
    platform::TXMLNode FindParamNode(const std::string& name);
    void SaveIview(const std::string& defPage);
    void SavetoUserAccess();
    bool CheckIviewExists(const std::string& name);
    void CreatePageXML();

    // ---- designer rows
    void StoreIviewDetails();
    bool IviewExists(const std::string& name);
    void StoreSqlDetails(const std::string& sqltext);
    bool SqlExists();
    void StoreParams(const std::string& paramtext);
    void LoadParams();
    void StoreParamDetails(platform::TXMLNode node);
    void RemoveDeletedParams(const std::string& paramtext);
    void StoreQueryCols();
    void LoadColumns();
    void StoreColDetails(platform::TXMLNode node, int ordno);
    void RemoveDeletedCols();
    void StoreDefaultButtons();
    void StoreCompsDetails(platform::TXMLNode comps);
    void StoreSubTotalDetails();
    bool SubTotalExists();
    bool CheckPageExist(const std::string& name);
    void UpdatePageCaption();
    void DeleteIviewRows(const std::string& name);

    // The bookkeeping columns of a designer row: record id, user, times, cancel.
    void SubmitBookkeeping(TXDS& d, const std::string& idColumn);
    void Trace(const std::string& s) const;
    void Log(const std::string& routine, const std::string& message) const;
    // Runs `work` in the common frame of a designer step: start line, on failure the error-log and trace
    // lines and the failure raised again, else the end line (when it has one).
    template <class Work>
    void Framed(const char* routine, const char* startLine, const char* endLine, Work&& work);

    std::vector<db::Column> columns_;
};
