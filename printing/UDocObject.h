#pragma once
// The document object of a text print form: the page settings and the field list that the data provider
// fills with every value of the record and of the form's print SQLs, numbers already formatted for print.
#include <memory>
#include <string>
#include <vector>

class TQoProvider;
class TPrintReport;

// One value of the field list.
struct Tfieldrec {
    int FrameNo = 0;  // 99 for a column of a print SQL
    std::string Fieldname;
    std::string Fieldtype;  // first letter the data type
    int Width = 0;
    int Decimals = 0;
    std::string value;
    int rowno = 1;
    bool singular = true;  // not a grid field
};
using pPrintDocFieldRec = Tfieldrec*;

class Tprintdocument {
public:
    Tprintdocument();
    ~Tprintdocument();
    Tprintdocument(const Tprintdocument&) = delete;
    Tprintdocument& operator=(const Tprintdocument&) = delete;

    // Adds the record of Fname (case ignored) and rowno, or overwrites it. A numeric value is formatted
    // with the mask of Width and Decimals, given thousands separators and filled with blanks in front to
    // Width; raises when it is no number.
    void AddToList(int FrameNo, const std::string& Fname, const std::string& Ftype, int Width, int Decimals,
                   const std::string& value, int rowno, bool asgrid);
    void ClearFieldList();
    int IndexOfField(const std::string& name, int rowno) const;
    // While the trace is on: "Print Data" and one line per record.
    void SaveList() const;

    std::vector<std::unique_ptr<Tfieldrec>> Fieldlist;
    bool bCollated = false;
    TQoProvider* qopro = nullptr;  // not owned
    bool AutoSize = false, AutoGrow = false, ShowPrintDialog = false;
    std::string PGColumn, PaperSize, PaperSource, PaperOrientation, PrinterName, CustomPaperWidth,
        CustomPaperHeight, NoOfCopy, LeftMargin, RightMargin, TopMargin, BottomMargin, GridTables;
    std::string PrintType;
    bool DosPrint = false;
    std::string FormName;
    // The output engine: a TDosPrintDoc for a text print form (made for each text print).
    std::unique_ptr<TPrintReport> PR;
};
