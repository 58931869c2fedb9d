#pragma once
// Export of form data: the records of a form's list statement, with the request's conditions, written to
// a delimited text file or an .xlsx workbook, and each run recorded in the table Exportdatadetails.
#include <string>
#include <vector>

#include "models/uStructDef.h"
#include "platform/StringList.h"

class TQoProvider;
class TFrameSQL;

class TExportData {
public:
    std::string Separator = ",";
    std::string Expfile, Qcsv, transid, Sel_flds, withheader, Exp_Header;
    TQoProvider* Qop = nullptr;     // not owned
    TStructDef* sdef = nullptr;     // not owned
    TFrameSQL* FrameSQL = nullptr;  // while a statement is built
    bool forExpHead = false;

    std::string ListDcFields(const std::string& CommaStr);
    std::string CreateFrameSQl(TStructDef& Tsdef, platform::TStringList& ViewFields,
                               const platform::TStringList& CondStr);
    // The number of records written; "0" when the statement returns none (and then nothing is written).
    std::string ExecuteQuery(const std::string& QueryStr, const std::string& Selected_Fields,
                             const std::string& ExpFile_Type);
    int CountFields(const std::string& text) const;
    std::string ItemFieldName(const std::string& item) const;
    void LogExport(int count);

    // The exported values of the records: one row each, the columns from the sixth on.
    using TRows = std::vector<std::vector<std::string>>;
    void DbtoCsvExport(const TRows& rows);
    void DbtoExcelExport(const TRows& rows);

private:
    void Trace(const std::string& s) const;
};
