// Routines of the SQL execution, table, planning, memory-variable and file functions. The catalogue
// registers their functions now; the routines do nothing and answer empty until their bodies are built.
#include "formula/UParse.h"

void TEVAL::CloneDir(const std::string&, const std::string&) {}

void TEVAL::CloneFile(const std::string&, const std::string&, const std::string&) {}

void TEVAL::CreateFile(const std::string&, const std::string&, const std::string&) {}

void TEVAL::RemoveFile(const std::string&) {}

void TEVAL::XCopyDir(const std::string&, const std::string&) {}

void TEVAL::XCopy(const std::string&, const std::string&, const std::string&) {}

void TEVAL::DeleteDir(const std::string&) {}

std::string TEVAL::GetCsvHeader(const std::string&) {
    return {};
}

void TEVAL::ConvertExcelToCSVFile(const std::string&, const std::string&, const std::string&,
                                  const std::string&) {}

void TEVAL::ConvertFile(const std::string&, const std::string&, const std::string&) {}
