#pragma once
// Relational copies of the stored form definitions: for one form a header row in qoptstructs and the rows
// of its fields (qopflds), DCs (qopdc), pop-up DCs (qoppopdc), MD maps (qopmdmaps), gen maps (qopgenmaps,
// qopgenmapdtl) and fill grids (qopfillgrid, qopfgdtl), taken from the form definition model. Progress
// and failures go to the log file "dataupd.txt" in the session's log folder (DataUpdateLogPath).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/uXDS.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

class TQoProvider;
class TStructDef;
struct TPopgrid;
class TGetDependencies;

class TGeneralFunctions;

// The progress log of the relational copies: "dataupd.txt" in the session's LogFolder, else its StartPath,
// else the program's folder (never the current folder of whoever started the program).
std::string DataUpdateLogPath(const TGeneralFunctions& gf);

class TstructInTable {
public:
    // Creates or empties DataUpdateLogPath (its folder made when missing); a failure fails the construction.
    explicit TstructInTable(TQoProvider* Qopro);
    ~TstructInTable();
    TstructInTable(const TstructInTable&) = delete;
    TstructInTable& operator=(const TstructInTable&) = delete;

    TQoProvider* qop;
    platform::TStringList sl, caps, purpose, post;
    std::unique_ptr<TXDS> x, xl;
    platform::TXMLDocument xml;
    platform::TXMLNode xnode, inode, cnode;
    TStructDef* sdef = nullptr;  // owned by Structwise while it runs, else by the caller
    std::string ErrMsg;
    std::string getupdtime;

    // The dependency analyser of a complete rewrite; unset: TGetDependencies.
    std::function<std::unique_ptr<TGetDependencies>(TQoProvider*, const std::string& name,
                                                    const platform::TXMLDocument& xml)>
        NewDependencies;

    // Rewrites every flattened row of form `name` from its stored definition in one transaction; a failed
    // rewrite keeps the old rows. ErrMsg is empty on success, else "Error in - " + name + ": " + message.
    void Structwise(const std::string& name);
    // Structwise for every stored form.
    std::string saveallstruct();

    // The single steps; each needs sdef and leaves its failure in ErrMsg.
    void SaveTStruct(const std::string& name);
    void saveflds(const std::string& name);
    void saveDC(const std::string& name);
    void SavePopDc(const std::string& name, TPopgrid* popgrid);
    void saveMDMaps(const std::string& name);
    void saveGenmaps(const std::string& name);
    void saveFillgrid(const std::string& name);

private:
    void DeleteTStructRows(const std::string& name);
    void WriteLog(const std::string& line);
    void LogError(const std::string& routine, const std::string& message);
    // Writes `text` into column `column` of the rows `where` selects, as a long text.
    void WriteLongText(TXDS& d, const std::string& column, const std::string& table, const std::string& where,
                       const std::string& text);
    // On PostgreSQL inside a transaction, the rows saveflds and saveDC insert through `x` are held back
    // (TXDS::DeferInserts) and go to the server together, written before anything else runs on the
    // session; `name` names the row (a field, a DC) in the log.
    void HoldRows();
    void Posted(const std::string& name);
    // Ends the holding at the end of a step: rows not written are dropped (the step failed).
    void DropHeldRows();
    // Writes the rows held back; a refused one fails its step as its own write did: logged under its name
    // for `routine`, its error in ErrMsg. False then, with nothing held any more.
    bool WriteHeldRows(const char* routine);

    std::vector<std::string> heldRows_;  // the names of the rows held back, in order
    std::string logPath_;                // the progress log, emptied by the constructor
};
