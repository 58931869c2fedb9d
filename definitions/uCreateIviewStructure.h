#pragma once
// The iview structure builder: stores an iview definition handed in as XML text (the designer's edited
// definition, or an iview file of a release) with the stored non-script actions carried over, gives a new
// iview its access rows and menu page, and keeps the page's caption and visibility in step.
#include <memory>
#include <string>

#include "data/uXDS.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

class TQoProvider;

class TCreateIviewStructure {
public:
    explicit TCreateIviewStructure(TQoProvider* Qop);
    ~TCreateIviewStructure();
    TCreateIviewStructure(const TCreateIviewStructure&) = delete;
    TCreateIviewStructure& operator=(const TCreateIviewStructure&) = delete;

    TQoProvider* Qopro;  // not owned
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

    // Stores sStructXML as iview sIviewName. sDefaultPage "f"/"false" hides the menu page; the "defpage" of
    // the document's "temp" element replaces it. Success leaves errormsg empty.
    void WriteIviewDef(const std::string& sIviewName, const std::string& sDefaultPage,
                       const std::string& sStructXML);

private:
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

    platform::TXMLDocument storedDef_;  // keeps actnode's document alive
};
