#pragma once
// Test set-up of the validator without a server: the record store's test form and a validator bound to it
// as the transaction controller binds one (definition, store, the parser's SQL callbacks).
#include <memory>
#include <string>
#include <vector>

#include "tests/transactions/StoreTestSupport.h"
#include "transactions/uValidate.h"

namespace validatetest {

using storetest::Rows;

// Binds v as the transaction controller does: definition, store and the parser's SQL callbacks.
inline void Bind(TValidate& v, TStructDef& def, TStoreData& sd) {
    v.sdef = &def;
    v.SetStoreData(&sd);
    TSorvoEVAL& p = *v.Parser;
    p.OnFireSQL = [&v](const std::string& n, const std::string& t) { v.OnFireSql(n, t); };
    p.OnSQLGet = [&v](const std::string& n, const std::string& f, std::string& r) { v.SQLGETValue(n, f, r); };
    p.OnFindRecord = [&v](const std::string& n, const std::string& f, const std::string& val,
                          std::string& r) { v.OnFindRecord(n, f, val, r); };
}

struct Form {
    explicit Form(storetest::Session& s, const std::string& xml = storetest::Form())
        : st(s, xml), v(s.provider.get()) {
        Bind(v, st.def, st.sd);
    }
    storetest::Store st;
    TValidate v;
    TStoreData& sd() { return st.sd; }
    TStructDef& def() { return st.def; }
};

}  // namespace validatetest
