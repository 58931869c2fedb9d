#pragma once
// List view definitions: the iview-shaped document in which the platform lists the saved transactions of
// one form, stored in "lviews" as one shared definition (user "all") and any number of users' copies.
// Saving the shared definition brings the users' copies in step with the form and removes the cached
// definition files.
#include <string>

#include "platform/StringList.h"
#include "platform/Xml.h"

class TQoProvider;
class TGeneralFunctions;

class TListView {
public:
    TListView();
    ~TListView();
    TListView(const TListView&) = delete;
    TListView& operator=(const TListView&) = delete;

    platform::TXMLDocument dxml;  // the iview property template
    platform::TXMLNode dnode;     // its root
    platform::TXMLNode pnode;     // the element most recently found or added
    platform::TXMLNode cnode;     // "comps" of the list view being built
    platform::TXMLNode compnode;  // "comps" of the form definition
    TQoProvider* Qop = nullptr;   // not owned
    platform::TXMLDocument xml;   // the list view document; the caller's "<root></root>" when building
    platform::TXMLNode enode;     // root of xml, set by Init
    platform::TXMLNode orgNode;   // copy of the form definition's root; may be unset
    std::string name;             // the form's transid
    std::string caption;
    std::string uname;  // "all" for the shared definition, else a user's name
    std::string source;
    std::string ptable;
    std::string block;
    platform::TStringList* flist = nullptr;  // not owned
    bool ForListView = true;

    void Init();
    void ViewDefaultProperties(const std::string& tname);
    void ViewDefaultColProperties(const std::string& fname, const std::string& fcaption,
                                  const std::string& dType, const std::string& width, const std::string& deci,
                                  const std::string& tname, const std::string& acomma,
                                  const std::string& ahide);
    void ViewDefaultSqlProperties(const std::string& sqlText);
    void ColumnsReset(const std::string& sqlText);
    void RecordidCol();
    // Shared definition: refreshes hyperlinks, updates the users' copies, stores it and removes the cached
    // files of "all" and of the session user. A user's definition is stored under the session user.
    void Save();
    // Deletes every user's row of the list view and the cached files of "all" and the session user.
    void Remove();
    // Deletes only the shared row and its cached files; users' copies stay for Save to bring in step.
    void RemoveShared();
    void ViewDefaultParamProperties(const std::string& pname, const std::string& pcaption,
                                    const std::string& pType, int ordno);
    platform::TXMLDocument GetXML();
    void SaveIntoTable();

private:
    void AddTemplateProps(const std::string& kind, platform::TXMLNode element);
    void AddCompsNode();
    bool HasFormButton(const std::string& word) const;
    void AddListViewButtons();
    void AddIviewButtons();
    void AddButton(int position, const std::string& hint, const std::string& img, const std::string& task,
                   bool listViewOrder);
    void AddHeadNode(const std::string& parent, const std::string& font);
    void AddDtasksNode();
    void AddWorkflowStatusCol();
    platform::TXMLNode FindOrAddColumn(const std::string& colname, const std::string& width);
    void SetHyperlinks(platform::TXMLNode root);
    // A link that opens the transaction of the row from column `src`.
    void FillHyperlink(platform::TXMLNode link, const std::string& src) const;
    void UpdateUserListViews();
    void RemoveMissingColumns(platform::TXMLDocument& doc);
    void AddColumnHyperlinks();
    void AddColumnHyperlink(const std::string& colname);
    void DeleteCachedFile(const std::string& user);
    void DeleteRows(const std::string& where);
    TGeneralFunctions& G() const;
};

// The query text of a user's copy without the column of a removed field: the first ", a1." + field that
// ends at a word boundary is deleted; a text without one comes back unchanged.
std::string RemoveColumnFromQuery(const std::string& query, const std::string& field);
