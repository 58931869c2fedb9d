#pragma once
// The version list of the metadata schema: every schema step with the platform version that brought it,
// in the order the update run walks them, and the update check the service login makes with it.
//
//   TUpdateMgrVerDetails list(provider);   traces its start, holds an empty list
//   list.addRecord();                      appends the built-in 155 entries
//   list.CheckForUpdate();                 sets updateavailable: the program is newer than the project and
//                                          an entry lies above the project's version (EntryDue)
#include <memory>
#include <string>
#include <vector>

#include "platform/StringList.h"

class TQoProvider;

// One entry: the version that introduced the step, the step's name and a statement run after it (empty in
// every built-in entry).
struct Tverupd {
    std::string verno;
    std::string progname;
    std::string sql;
};
using verupd = Tverupd*;

// True when an entry of number V is due for a project of number A under a product of number F: V >= F and
// V > A (the project's own version is done).
inline bool EntryDue(double V, double F, double A) {
    return V >= F && V > A;
}

class TUpdateMgrVerDetails {
public:
    explicit TUpdateMgrVerDetails(TQoProvider* qopro);
    TUpdateMgrVerDetails(const TUpdateMgrVerDetails&) = delete;
    TUpdateMgrVerDetails& operator=(const TUpdateMgrVerDetails&) = delete;

    TQoProvider* qop = nullptr;  // not owned
    verupd v = nullptr;          // the entry added last
    std::vector<std::unique_ptr<Tverupd>> tv;
    bool updateavailable = false;

    void addRecord();
    void AddRec(const std::string& vno, const std::string& progname, const std::string& sql);
    // Appends the versions that have patch scripts, "10.1" and "10.2".
    static void addpatchrecord(platform::TStringList& sl);
    // The version of the list's last entry: the version this program brings a schema to.
    static std::string LastVersion();
    void CheckForUpdate();
};
