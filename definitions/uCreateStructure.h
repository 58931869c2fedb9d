#pragma once
// The form structure builder: stores a form definition handed in as XML text (the designer's edited
// definition, or a form file of a release) through the import engine, which stores it and creates or
// alters the form's tables; around the import it keeps the form's menu page, its list view, the page
// order and visibility in step, and moves the rows of DC tables whose table name changed.
#include <fstream>
#include <memory>
#include <string>

#include "data/uXDS.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

class TQoProvider;
class TGeneralFunctions;
class TImportDiff;
class TImportStructDef;

class TCreateStructure {
public:
    explicit TCreateStructure(TQoProvider* Qopro);
    ~TCreateStructure();
    TCreateStructure(const TCreateStructure&) = delete;
    TCreateStructure& operator=(const TCreateStructure&) = delete;

    // Stores sStructXML as form sTransid: reads and removes "temp", carries the stored actions over, imports
    // the definition, moves renamed DC tables' rows and, unless bIsPublishStructure, rebuilds the list view
    // and restores the page's order and visibility. An empty text is a traced no-op. Raises what fails,
    // an import the engine could not complete included.
    void WriteTStructDef(const std::string& sTransid, const std::string& sStructXML);

    std::string FolderName;
    std::string FName;
    std::string errormsg;  // raised by callers when set; no operation sets it
    int dtopint = 0;
    std::string servicename;
    platform::TXMLNode inode;
    platform::TXMLDocument fxml;
    bool bSkipSaveStructureToDB = false;
    bool bSkipLviewCreationONPublish = false;
    platform::TXMLNode actnode;  // "actions" of the stored definition of the same form
    bool bIsPublishStructure = false;

private:
    friend struct TCreateStructureTestAccess;

    // ---- the import step
    void CreateImportObjects();
    void ImportStructure();
    void WriteImportLog(const std::string& s);
    // After an engine call: a failure the engine recorded closes the import log and is raised.
    void RaiseImportFailure(const std::string& prefix);
    // The page definition of a page filed under a folder, through the engine's page road.
    void ImportFormPage(platform::TXMLDocument& page);

    // ---- scripts and actions
    void AddScriptNodes();
    void KeepActionNodes();
    platform::TXMLNode ListOutExpression(platform::TXMLNode exprset, const platform::TStringList& lines,
                                         int& localnum);

    // ---- pages and menu placement
    void ResolveMenuPosition();
    bool FormPageExists(const std::string& name);
    void CreateFormPage();
    void RemoveFormPage(const std::string& kind, const std::string& name);
    std::string GetPageOrder(const std::string& name, std::string& level);
    std::string GetPageIcon(const std::string& pagename);
    void RestorePageOrder();
    void HideFormPage();
    std::string PageCondition() const;

    // ---- list view
    void DeleteListView(const std::string& name);
    void CreateListView();
    std::string GetLviewHyperlinkField(const std::string& name);

    // ---- DC table renames
    std::string CheckDCTableChange();
    void DropDCTables(const std::string& changes);
    bool IsPendingDCChange(const std::string& oldTable, const std::string& newTable);
    std::string DCTableCopySQL(const std::string& oldTable, const std::string& newTable);
    std::string DCTableDropSQL(const std::string& oldTable) const;

    // ---- helpers
    void ReadTempElement();
    std::string HeaderCaption() const;
    void Trace(const std::string& s) const;
    void DebugMsg(const std::string& s) const;
    TGeneralFunctions& G() const;
    std::string DbKind() const;

    TQoProvider* Qop;  // not owned
    platform::TXMLNode enode;
    std::string FCaption;
    std::string PageCaption;
    std::string layout;
    std::string tsIcon;
    std::unique_ptr<TXDS> MXDS, DXDS, SXDS;
    std::unique_ptr<TImportDiff> FImportDiff;
    std::unique_ptr<TImportStructDef> FImportStructDef;
    std::ofstream f1;
    std::unique_ptr<platform::TStringList> SelectedTStruct, SelectedPage;
    bool CreateDefPage = false;
    bool createlview = false;
    bool accpage = false;
    std::string menupos, menulist;
    std::string errstr;
    std::string OrdNum = "0", LvlNum = "0";
    bool bSkipPageRelatedProcess = false;
    bool bImportOnlyXMLandCreateTransactionTables = false;
    bool bSkipUserAccessDelOnWriteDef = false;
    bool bSkipActionNodePreparation = false;
    std::string sLvwHlinkField;
    std::string sIncludePage;
    std::string changeddc;              // the pending DC table change list of a write
    platform::TXMLDocument storedDef_;  // keeps actnode's document alive
};
