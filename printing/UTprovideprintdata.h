#pragma once
// Fills the field list of a text print document with every value of the loaded record and every column
// of every row of the print form's print SQLs (run by the Word engine's SQL loader). Setting a document
// table id reads that DOCTABLE row and the INPUTSQL rows of its document, left in the datasets for a caller.
#include <memory>
#include <string>

#include "platform/StringList.h"
#include "platform/Xml.h"

class TQoProvider;
class TXDS;
class TSorvoEVAL;
class TStoreData;
class Tprintdocument;

class TProvidePrintdata {
public:
    explicit TProvidePrintdata(TQoProvider* qop);
    ~TProvidePrintdata();

    // FillFieldList, then SlNoFrameNos is emptied.
    void PrintTransaction();
    void FillFieldList();

    // Stores the id and reads its document table row (DOCNAME, DOCTYPE) and the document's input SQLs.
    void SetDocTableId(int id);
    int DocTableId() const { return fDocTableId; }

    Tprintdocument* FPrintdocument = nullptr;  // not owned
    TQoProvider* qop = nullptr;                // not owned
    TStoreData* StoreData = nullptr;           // not owned
    TSorvoEVAL* Parser = nullptr;              // not owned
    platform::TXMLDocument XML;                // the print form's definition
    platform::TStringList SlNoFrameNos;
    // The document table row read by SetDocTableId and the input SQLs of its document (INPUTSQLID,
    // SQLTEXT), placed on the first row; made on the first read.
    std::unique_ptr<TXDS> Doctable, InputSQL;
    std::string DOCNAME, DOCTYPE;

private:
    void LoadDocTable();
    int fDocTableId = 0;
};
