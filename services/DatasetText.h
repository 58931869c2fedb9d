#pragma once
// A dataset's command text and record count, in buffered mode (its client dataset) or not.
#include <string>

#include "data/uXDS.h"
#include "platform/ClientDataSet.h"
#include "platform/Strings.h"

inline std::string DatasetCommandText(TXDS& ds) {
    return ds.CDS ? ds.CDS->CommandText() : ds.SqlText();
}

inline void SetDatasetCommandText(TXDS& ds, const std::string& text) {
    if (ds.CDS)
        ds.CDS->SetCommandText(text);
    else
        ds.SetSqlText(text);
}

inline int DatasetRecordCount(TXDS& ds) {
    return ds.CDS ? ds.CDS->RecordCount() : 0;
}

// The row-number column that paging adds to a query; no row writer writes it.
inline bool IsRowNumberColumn(const std::string& name) {
    return platform::SameText(name, "qornum");
}
