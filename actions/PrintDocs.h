#pragma once
// The print dispatcher as the action engine drives it: print forms, PDFs and report templates of one
// record, or of the records selected in an iview, rendered into files. It lives in a library above this
// one and comes from a factory that its library sets.
#include <functional>
#include <memory>
#include <string>

#include "platform/StringList.h"

class TQoProvider;
class TSorvoEVAL;
class TStoreData;

class TPrintDocs {
public:
    virtual ~TPrintDocs() = default;

    TQoProvider* Qop = nullptr;        // not owned
    TStoreData* storedata = nullptr;   // not owned; nil: the record is loaded by the dispatcher
    TSorvoEVAL* parser = nullptr;      // not owned
    std::string Transid;               // form name
    bool CallFromIview = false;        // no record store: the dispatcher loads the record itself
    bool FromRemoteDoAction = false;
    bool isScheduled = false;
    bool SavefrToDB = false;           // the produced document is also stored in the database
    bool SaveFastRepAsHtml = false;    // report templates rendered as HTML
    bool DoFastPrint = false;
    bool exportfp3 = false;
    platform::TStringList RecidList;        // record ids of the selected rows
    platform::TStringList F_PrintformList;  // print form per record id
    bool MultiPrintDocs = false;       // read after rendering: several documents were produced

    // Runs the queued print jobs of the form into the PrintJobs folder.
    virtual bool BulkPrint() = 0;
    // Renders the report template(s) FormName for the record; answers the file name(s), "|"-separated.
    virtual std::string FastReportPrint(double Recordid, const std::string& FormName,
                                        const std::string& FileName) = 0;
    // Creates the PDF of the record; answers the produced file name(s), "|"-separated.
    virtual std::string PDFPrint(double Recordid, const std::string& FormName, const std::string& FileName) = 0;
    // Prints a print form by its stored definition into FileName (the mail sender's document hook).
    virtual void PrintDocForm(bool PrintMode, const std::string& PrintType, const std::string& FormName,
                              const std::string& FileName) = 0;
    // Prints the record with the print form formname into filename.
    virtual void PrintDocument(double recordid, const std::string& formname, const std::string& filename,
                               bool printmode) = 0;
};

using TPrintDocsFactory = std::function<std::unique_ptr<TPrintDocs>(TQoProvider& provider)>;
// The process-wide factory of print dispatchers (empty: none).
void SetPrintDocsFactory(TPrintDocsFactory factory);
// A new dispatcher on the provider, its Qop set. Raises "The print dispatcher is not available." while no
// factory is set.
std::unique_ptr<TPrintDocs> NewPrintDocs(TQoProvider& provider);
