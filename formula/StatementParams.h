#pragma once
// A dataset's statement text and parameter names. A buffered dataset runs the statement of its client
// dataset, an unbuffered one that of its driver query.
#include <string>
#include <vector>

#include "data/uXDS.h"
#include "platform/ClientDataSet.h"

inline void SetStatementText(TXDS& q, const std::string& sql) {
    if (q.CDS)
        q.CDS->SetCommandText(sql);
    else
        q.SetSqlText(sql);
}

// The parameter names in the order AssignParam numbers them.
inline std::vector<std::string> StatementParamNames(TXDS& q) {
    const platform::TStringList& names = q.GetParamNames();
    std::vector<std::string> out;
    if (q.CDS) {
        const platform::TParams& ps = q.CDS->Params();
        for (int i = 0; i < ps.Count(); ++i) out.push_back(ps[i].Name);
    } else {
        for (int i = 0; i < names.Count(); ++i) out.push_back(names[i]);
    }
    return out;
}
