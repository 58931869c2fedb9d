#pragma once
// The flattened iview tables: beside its definition document in "iviews", every iview keeps a relational
// copy in IVIEWMAIN, IVIEWCOLS, IVIEWSUBTOTALS, IVIEWBUTTONS, IVIEWCOMPS, IVIEWPARAMS, IVIEWSQL,
// IVIEWHYPLINK and IVIEWHYPPARVAL, keyed by the iview name (INAME). The writer replaces an iview's rows from
// its definition; each row (or each hyperlinks element) is written on its own, and a failing one is reported
// and passed over.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "data/uXDS.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

class TQoProvider;

class TIViewTables {
public:
    // Opens the writer's log file in the current folder: "iviewtbl_service.txt", or, while that name is held
    // by another writer (of this process or another), the stem with 1, 12, 123, ... appended. Raises
    // EInOutError when no name of at most 259 characters can be opened.
    explicit TIViewTables(TQoProvider* qop);
    ~TIViewTables();
    TIViewTables(const TIViewTables&) = delete;
    TIViewTables& operator=(const TIViewTables&) = delete;

    platform::TXMLNode enode;  // root of the definition to flatten; the caller keeps its document alive
    // Progress display of UpdateIViewTables; unset: none.
    std::function<void(const std::string& text)> pnlBtm;
    std::string iname;
    std::string ErrorMsg;

    // Replaces the rows of the iview whose root element is enode (name and caption from its attributes).
    void InsertIntoIViewTables();
    // Rebuilds the rows of every iview stored in "iviews".
    void UpdateIViewTables();
    // Deletes the rows of iview iname from every table but IVIEWCOMPS.
    void DeleteRecordsInIviewTables();

    // The name of the log file this writer holds.
    const std::string& LogFileName() const { return logName_; }

private:
    void WriteTables();
    void InsertIntoIViewMainTable();
    void InsertIntoIViewColsTable();
    void InsertIntoIviewSubTotalsTable();
    void InsertIntoIviewButtonsTable();
    void InsertIntoIviewCompsTable(const platform::TXMLNode& comps);
    void InsertIntoIviewParamsTable();
    void InsertIntoIviewSqlTable();
    void InsertIntoIviewHyperlinksTable();
    void InsertIntoIviewHypParValTable(const std::string& name, const std::string& hypName,
                                       const platform::TXMLNode& hyperlink);
    // Error log, trace and log file.
    void Report(const std::string& routine, const std::string& message);
    void OpenLogFile();

    TQoProvider* qopro;
    std::unique_ptr<TXDS> cxds, ixds, Sxds;
    std::string icaption;
    std::string errorstr;
    platform::TXMLDocument document_;  // the definition UpdateIViewTables loaded
    int logFd_ = -1;
    std::string logName_;
    platform::TStringList SQL_LIST;
};
