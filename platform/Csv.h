#pragma once
// Comma-separated text as RFC 4180 writes it: records of fields, a field quoted when it holds the
// delimiter, a quote or a line break, a quote inside a quoted field doubled.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using TCsvRecord = std::vector<std::string>;

// The records of a CSV text. Records end with CR LF, LF or CR; an empty line is a record without fields;
// blanks around a field are part of it. Raises EConvertError, naming the record, on a quote inside an
// unquoted field, text after a closing quote or a quoted field left open at the end.
std::vector<TCsvRecord> ParseCsv(std::string_view text, char delimiter = ',');

// One record as a line without its line end, each field quoted only where it needs to be.
std::string FormatCsvRecord(const TCsvRecord& fields, char delimiter = ',');

}  // namespace platform
