#pragma once
// The menu page of a form or an iview: the page row in qopages with its small page document, the page
// detail row, the page's access rows for the session's roles, the page type, the reset page order and the
// application's running local number.
#include <memory>
#include <string>

#include "data/uXDS.h"
#include "platform/Xml.h"

class TQoProvider;

// Statement helpers shared by the definition builders.
namespace defsql {
// The trace line through the session's trace writer (nothing when it has none).
void Trace(TQoProvider& qop, const std::string& s);
// The error-log line Qop_logstr + "\" + unit + "\" + routine + " - " + message.
void Log(TQoProvider& qop, const std::string& unit, const std::string& routine, const std::string& message);
// A new buffered dataset of the provider's session.
std::unique_ptr<TXDS> NewBufferedXDS(TQoProvider& qop);
// Runs `sql` on `d`: opened when the session is a remote login, executed otherwise.
void Run(TQoProvider& qop, TXDS& d, const std::string& sql);
// True when the select answers at least one row.
bool HasRows(TQoProvider& qop, const std::string& sql);
// One access row per role of the session (by position, up to the first empty item; "default" skipped):
// rname = role, sname, stype, blobno 1. A failing insert is logged under unit\SavetoUserAccess and traced,
// and the next role follows.
void InsertRoleAccessRows(TQoProvider& qop, TXDS& d, const std::string& sname, const std::string& stype,
                          const std::string& unit);
}  // namespace defsql

class TAutoPageCreate {
public:
    TAutoPageCreate();
    ~TAutoPageCreate();
    TAutoPageCreate(const TAutoPageCreate&) = delete;
    TAutoPageCreate& operator=(const TAutoPageCreate&) = delete;

    platform::TXMLDocument pxml;    // the page document
    platform::TXMLDocument tmpxml;  // the empty page order stored by SavePageXML
    platform::TXMLNode inode;       // root of pxml
    platform::TXMLNode xnode;       // the element the page builder fills
    std::unique_ptr<TXDS> q;        // dataset of SavePageXML
    TQoProvider* Qop = nullptr;     // not owned
    platform::TXMLNode enode;       // root of pxml, taken by SetPageType
    std::string name;
    std::string caption;
    std::string stype;  // "tstruct" for a form, anything else for an iview
    std::string pname;  // page the access-row operations work on
    int dtopint = 0;
    bool InteractiveFlag = false;
    std::string ParentName;
    bool bSkipUserAccessDelOnWriteDef = false;
    // The page whose row (and, unless bSkipUserAccessDelOnWriteDef, access rows) the caller removed just
    // before SavePageXML, with nothing written to them since: SavePageXML does not remove them again.
    std::string removedPage;

    // Writes the page of `name` anew (page row, type, order, detail row, access rows, local number).
    void SavePageXML();
    // Removes the page `pname` and, unless bSkipUserAccessDelOnWriteDef, its access rows. Failures are
    // logged and traced, never raised; true when the statements ran.
    bool RemoveUserAccess();
    platform::TXMLDocument GetPageXML() { return pxml; }

private:
    void SavetoUserAccess();
    void BuildTStructPage();
    void BuildIviewPage();
    void BuildPage(bool form);
    int NextLocalNum();
    void SetPageType();
    // Writes props@LocalNum of the stored "app" row and of the session's AppXML.
    void SaveLocalNum();
    TGeneralFunctions& G() const;
};
