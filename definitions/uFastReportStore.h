#pragma once
// Storing report templates in zantroreports. The report engine's own template writer delegates here.
#include <string>

class TQoProvider;

// Compresses the template file `sfile` into the work file `tfile` and writes it whole (one row, blobno
// 1) into column design of the zantroreports rows that `Whrstr` selects; `tfile` is deleted afterwards,
// also on failure, which raises with the failing step's message.
void WriteFastReport(TQoProvider& provider, const std::string& Whrstr, const std::string& sfile,
                     const std::string& tfile);
