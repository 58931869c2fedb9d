#pragma once
// The iview structure builder: builds an iview definition from the iview designer tables (to store it, or
// to hand it to the designer with its page settings), stores an iview definition handed in as XML text
// (the designer's edited definition, or an iview file of a release) with the stored non-script actions
// carried over, gives a new iview its access rows and menu page, keeps the page's caption and visibility
// in step, and copies an iview's designer rows under a new name.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/uXDS.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

class TQoProvider;

// Records in each parameter element of an iview definition (children of `root` with cat "params") which
// parameters its own query (viewcode::kParamSqlName) uses: the viewcode::kParamDependencies/"s" list of
// each used parameter (found by `findParam`) names it, and the query element gets the count of distinct used
// parameters as "pcount".
void RecordParamDependencies(TQoProvider& qop, platform::TXMLNode root,
                             const std::function<platform::TXMLNode(const std::string&)>& findParam);

class TCreateIviewStructure {
public:
    explicit TCreateIviewStructure(TQoProvider* Qop);
    ~TCreateIviewStructure();
    TCreateIviewStructure(const TCreateIviewStructure&) = delete;
    TCreateIviewStructure& operator=(const TCreateIviewStructure&) = delete;

    TQoProvider* Qopro;           // not owned
    platform::TXMLDocument pxml;  // the iview property template
    platform::TXMLNode xenode;    // its document element
    platform::TXMLNode enode;
    std::string iviewname;
    std::string iviewCap;
    std::unique_ptr<TXDS> vxds;
    std::unique_ptr<TXDS> dxds;
    std::string TblName;
    std::string MergedCols;
    std::string ivwMenuPos;
    std::string ivwMenuPath;
    std::string sCreateIvwDefaultPage;
    platform::TStringList grpColList;
    bool IsColumnMerged = false;
    bool bSkipActionNodePreparation = false;
    std::string sIncludePage;
    platform::TXMLNode actnode;    // "actions" of the stored definition
    platform::TXMLNode dtasknode;  // "dtasks" handed in by the caller
    std::string errormsg;
    std::string servicename;
    std::string TblPrefix;
    std::string ColumnOrder;
    std::string ParamOrder;
    bool ChangedColumnOrder = false;
    bool ChangedParamOrder = false;
    platform::TXMLDocument ivxml;
    bool bSkipSaveStructureToDB = false;

    // Builds iview sName from the designer tables and stores it (unless bSkipSaveStructureToDB: the
    // document is then left in ivxml). DefPg "f"/"false" hides the menu page. Success leaves errormsg empty.
    void CreateAndSaveIviewStructure(const std::string& sName, std::string DefPg);
    // The definition of iview sIviewName built from the designer tables, with its page settings in
    // "temp"; nothing is stored (a new column or parameter order is applied to the designer rows). Empty,
    // with errormsg set, after a failure.
    std::string ReadIviewDef(const std::string& sIviewName);
    // Copies the designer rows of iview OldTransId to NewTransId (caption NewTransCaption) in one
    // transaction: empty on success, else the failure's text after a rollback.
    std::string SaveAsIview(const std::string& OldTransId, const std::string& NewTransId,
                            const std::string& NewTransCaption);
    // Stores sStructXML as iview sIviewName. sDefaultPage "f"/"false" hides the menu page; the "defpage" of
    // the document's "temp" element replaces it. Success leaves errormsg empty.
    void WriteIviewDef(const std::string& sIviewName, const std::string& sDefaultPage,
                       const std::string& sStructXML);

private:
    // ---- the build
    void LoadIViewTemplate();
    void NewDefinition(const std::string& name);
    void RunNodeBuilders();
    void AddTemplateProps(const std::string& category, platform::TXMLNode node);
    void AddIViewNode();
    void AddScriptNodes();
    platform::TXMLNode AddScriptLines(platform::TXMLNode exprset, const std::string& text, int& count);
    void LoadIviewPageSettings();
    void LoadIViewProps();
    void AddColumnNodes();
    void LoadColProps(platform::TXMLNode node);
    bool AddColumnMergingDetails(platform::TXMLNode node, const std::string& colname);
    void CheckAndAddConditionalFormat(platform::TXMLNode node, const std::string& colname);
    void AddSubTotalNodes();
    void LoadSobTotalProps(platform::TXMLNode node);
    void AddButtonNodes();
    bool CheckToolbarExists();
    void LoadCompAttr(platform::TXMLNode comps);
    void LoadToolbarCompAttr(platform::TXMLNode comps);
    void LoadButtonProps(platform::TXMLNode node);
    void LoadButtonProps(platform::TXMLNode node, TXDS& d);
    void AddToolbarChildNodes(platform::TXMLNode node, const std::string& key);
    void AddTasksButton(platform::TXMLNode comps);
    void AddHeaderComp(platform::TXMLNode comps);
    void AddSubCaptionLabels(platform::TXMLNode comps);
    void AddSQLNodes();
    void LoadSQLProps(platform::TXMLNode node);
    void AddParamNodes();
    void LoadParamProps(platform::TXMLNode node);
    void AddHyperLinkNodes();
    void LoadHLinkProps(platform::TXMLNode node);
    void LoadHLinkParams(platform::TXMLNode node);
    // A node builder's own failure: the error-log line and the trace of the message.
    void Report(const std::string& routine, const std::string& message) const;
    void ReleaseDatasets();

    // ---- Save-As
    std::string GetRowIdByName(const std::string& value, const std::string& table, const std::string& column);
    void UpdateRecordToIviewSQL(const std::string& NewTransId, const std::string& NewTransCaption);
    void CopyIviewParamProperties(const std::string& NewTransId);
    void CopyColumnProperties(const std::string& NewTransId, const std::string& NewTransCaption);
    std::string CopyConditionalFormatting(const std::string& NewTransId);
    void CopyCFormatDetails(const std::string& NewTransId, const std::string& map);
    void CopyHyperlinkDetails(const std::string& NewTransId);
    void CopySubtotalDetails(const std::string& NewTransId);
    void CopyColumnMergingDetails(const std::string& NewTransId);
    void CopyIviewDesktopActions(const std::string& NewTransId);
    void CopyIviewScripts(const std::string& NewTransId, const std::string& iviewsId);
    void CopyToolbarDetails(const std::string& NewTransId);
    void CopyButtonFolderDetails(const std::string& NewTransId);
    std::string CopyDefaultButtons(const std::string& NewTransId);
    void CopyUserDefinedButtons(const std::string& NewTransId, const std::string& toolbarId);

    void AddStoredActions();
    void ReadStoredActions(const std::string& name);
    void StoreIviewDef(std::string DefPg);
    void UpdateParamDependencies();
    platform::TXMLNode FindIviewNode(const std::string& name) const;
    void SavetoUserAccess();
    void CreatePageXML();
    bool CheckIviewExists(const std::string& name);
    bool CheckPageExist(const std::string& name);
    void UpdatePageCaption();
    void Trace(const std::string& s) const;

    platform::TXMLDocument storedDef_;       // keeps actnode's document alive
    std::vector<std::string> toolbarChain_;  // keys of the toolbar folders being filled, outermost first
};
