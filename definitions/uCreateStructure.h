#pragma once
// The form structure builder: stores a form definition handed in as XML text (the designer's edited
// definition, or a form file of a release) through the import engine, which stores it and creates or
// alters the form's tables; around the import it keeps the form's menu page, its list view, the page
// order and visibility in step, and moves the rows of DC tables whose table name changed.
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data/uXDS.h"
#include "definitions/uTasks.h"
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

    // ---- the form built from the designer tables, and read back for the designer
    // Builds the definition of form stransid from the designer views into fxml and, unless
    // bSkipSaveStructureToDB, imports it and brings the list view and page icon in line.
    void SaveStructure(const std::string& stransid);
    // Empty when every DC of the form has a field, fill grid, MD map or gen map; otherwise the message
    // naming the first DC without one.
    std::string CheckFieldExists(const std::string& trnsid);
    // The definition of form sTransid built from the designer views into fxml, with the working element
    // "temp"; nothing is written.
    void ReadTStructDef(const std::string& sTransid);
    // Rebuilds the global-variables form FName from the application variables, stores it and leaves it
    // in fxml.
    void ReadQoGloDef();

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

    // ---- save as: the designer rows of form OldTransId copied under NewTransId in one transaction;
    // empty on success, the error text otherwise.
    std::string SaveAsTstruct(const std::string& OldTransId, const std::string& NewTransId,
                              const std::string& NewTransCaption);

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
    // True when the page's own row (PageTs/PageIv) and its access rows were removed.
    bool RemoveFormPage(const std::string& kind, const std::string& name);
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

    // ---- save as (the copy members; every one reads the old rows by FName)
    std::string CopyTStructProperties(const std::string& NewTransId, const std::string& NewTransCaption);
    std::string CopyDCProperties(const std::string& NewTransId, const std::string& NewTransCaption,
                                 const std::string& HeaderId);
    void CopyFieldProperties(const std::string& NewTransId, const std::string& NewTransCaption,
                             const std::string& DcIdMap);
    void CopyToolbarProperties(const std::string& NewTransId);
    void CopyButtonFolderDetails(const std::string& NewTransId);
    std::string CopyDefaultButtons(const std::string& NewTransId);
    void CopyUserDefinedButtons(const std::string& NewTransId, const std::string& ToolbarId);
    void CopyActionScriptProperties(const std::string& NewTransId, const std::string& HeaderId);
    void CopyDesktopActionProperties(const std::string& NewTransId);
    void CopyMDMapProperties(const std::string& NewTransId, const std::string& HeaderId);
    void CopyFillGridProperties(const std::string& NewTransId, const std::string& HeaderId);
    std::string CopyFillGridHeader(const std::string& NewTransId, const std::string& HeaderId);
    void CopyFillGridDetail(const std::string& NewTransId, const std::string& IdMap);
    void CopyGenMapHeaderData(const std::string& NewTransId, const std::string& HeaderId);
    void CopyGenMapDetailsData(const std::string& OldId, const std::string& NewId);
    // The first master-detail row of the old designer row OldId, written for its copy NewId; without
    // `details` its sourcedetails and dcid are copied, with it they are *details and "0".
    void CopyMasterDetailRow(const std::string& NewTransId, const std::string& OldId,
                             const std::string& NewId, const std::string& sourcetype,
                             const std::string& sourcename, const std::string& caption,
                             const std::string* details = nullptr);

    // ---- property template and the nodes built from the designer views
    void LoadPropsTemplate();
    void FindTemplateNodes();
    platform::TXMLNode GetTemplateNode(const std::string& kind) const;
    void AddTemplateProps(const std::string& kind, platform::TXMLNode node);
    bool DCHasFields(const std::string& dcname);
    bool TStructExists(const std::string& name);
    // A new definition with the nodes the build and the read write alike, up to the "comps" element.
    void AddDesignerNodes();
    // The root's page flag and time stamps.
    void StampRoot();
    void AddHeadTextNode();
    void AddFramesNode();
    void AddTStructNode();
    void AddDCNodes();
    void AddFieldNodes(const std::string& dcname);
    void AddComponentType(TXDS& d, platform::TXMLNode fld);
    void InitFieldDetails(platform::TXMLNode fld, const std::string& datatype, const std::string& sep);
    void AddListDetails(platform::TXMLNode details, TXDS& d);
    void AddFormSourceDetails(platform::TXMLNode details, TXDS& d);
    void AddSqlSourceDetails(platform::TXMLNode details, TXDS& d);
    void AddApiSourceDetails(platform::TXMLNode base, TXDS& d);
    bool GetDynamicData(const std::string& sql);
    // a63 of the Details element: one "l" per column of DynamicList.
    void AddDynamicColumns(platform::TXMLNode details);
    void AddFillGridNodes(const std::string& dcname);
    void AddFillGridMap(TXDS& d, platform::TXMLNode map);
    void AddMDMapNodes();
    void AddGenMapNodes(const std::string& dcname);
    void AddGenMapMapping(platform::TXMLNode gnode, const std::string& mapping);
    void LoadGenMapSourceList(platform::TStringList& list);
    void LoadGenMapTargetList(platform::TStringList& list, const std::string& target);
    void AppendQopConfigNode();
    void RebuildQoGloFields();
    // ---- toolbar
    // The toolbar into cnode from the form's top-level toolbar rows; a definition read back for the
    // designer also gets the Tasks button and the heading when the form has rows.
    void AddToolbar(bool readBack);
    void AddDefaultButtons(platform::TXMLNode comps);
    void AddDefaultButton(const std::string& image, const std::string& hint, const std::string& task,
                          int left);
    void AddToolbarButtons(TXDS& rows, platform::TXMLNode comps, const std::string& rowCount);
    int AddButtonRows(TXDS& rows, int n, const std::string& kind);
    void AddToolbarButton(const std::string& name, const std::string& action, const std::string& title,
                          const std::string& task, const std::string& script, const std::string& api,
                          const std::string& icon, const std::string& key, const std::string& haschildren,
                          const std::string& footer, const std::string& visible, const std::string& folder,
                          const std::string& position, int left);
    void AddButtonApi(platform::TXMLNode button, const std::string& api);
    void SetButtonProperties(platform::TXMLNode button, const std::string& caption, const std::string& image,
                             const std::string& action, const std::string& hint, const std::string& task,
                             const std::string& script, const std::string& icon, const std::string& key,
                             const std::string& footer, const std::string& visible,
                             const std::string& position, int left);
    void AddChildButtons(platform::TXMLNode button, const std::string& key, std::vector<std::string>& chain);
    void AddTasksButton(platform::TXMLNode comps);
    void AddHeadingNode(platform::TXMLNode comps);
    // A new buffered dataset of the session.
    std::unique_ptr<TXDS> NewXDS();
    // Keeps the first 199 characters of the failure's message in errstr and returns them.
    const std::string& KeepError(const std::exception& e);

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
    std::string changeddc;  // the pending DC table change list of a write
    // the designer-built definition
    platform::TXMLDocument pxml;
    platform::TXMLNode tsNode, dcNode, fldNode, fgNode, genNode, mdNode, tnode;
    platform::TXMLNode cnode;
    std::unique_ptr<TTasks> tasks;
    platform::TStringList gensrclist, gentarlist, RowCtrlFlds, DynamicList;
    std::string mAsGrid, tasgrid, tFldTypes, sourcekeys;
    std::string tarTRANSID;
    platform::TXMLDocument storedDef_;  // keeps actnode's document alive
};
