#pragma once
// Test set-up of the validator without a server: the record store's test form and a validator bound to it
// as the transaction controller binds one (definition, store, the parser's SQL callbacks).
#include <memory>
#include <string>
#include <vector>

#include "tests/transactions/StoreTestSupport.h"
#include "transactions/uValidate.h"

namespace validatetest {

// A scripted result of text columns.
inline std::unique_ptr<xdstest::FakeResult> Rows(const std::vector<std::string>& columns,
                                                 const std::vector<std::vector<std::string>>& rows) {
    auto r = std::make_unique<xdstest::FakeResult>();
    for (const std::string& c : columns) {
        db::Column col;
        col.name = c;
        col.type = platform::TFieldType::ftString;
        r->columns.push_back(col);
    }
    for (const auto& row : rows) r->rows.emplace_back(row.begin(), row.end());
    return r;
}

struct Form {
    explicit Form(storetest::Session& s, const std::string& xml = storetest::Form())
        : st(s, xml), v(s.provider.get()) {
        v.sdef = &st.def;
        v.SetStoreData(&st.sd);
        TSorvoEVAL& p = *v.Parser;
        p.OnFireSQL = [this](const std::string& n, const std::string& t) { v.OnFireSql(n, t); };
        p.OnSQLGet = [this](const std::string& n, const std::string& f, std::string& r) {
            v.SQLGETValue(n, f, r);
        };
        p.OnFindRecord = [this](const std::string& n, const std::string& f, const std::string& val,
                                std::string& r) { v.OnFindRecord(n, f, val, r); };
    }
    storetest::Store st;
    TValidate v;
    TStoreData& sd() { return st.sd; }
    TStructDef& def() { return st.def; }
};

}  // namespace validatetest
