#pragma once
// Fills the field list of a text print document with every value of the loaded record and every column
// of every row of the print form's print SQLs (run by the Word engine's SQL loader).
#include <string>

#include "platform/StringList.h"
#include "platform/Xml.h"

class TQoProvider;
class TSorvoEVAL;
class TStoreData;
class Tprintdocument;

class TProvidePrintdata {
public:
    explicit TProvidePrintdata(TQoProvider* qop);

    // FillFieldList, then SlNoFrameNos is emptied.
    void PrintTransaction();
    void FillFieldList();

    Tprintdocument* FPrintdocument = nullptr;  // not owned
    TQoProvider* qop = nullptr;                // not owned
    TStoreData* StoreData = nullptr;           // not owned
    TSorvoEVAL* Parser = nullptr;              // not owned
    platform::TXMLDocument XML;                // the print form's definition
    platform::TStringList SlNoFrameNos;
};
