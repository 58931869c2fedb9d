#pragma once
// Test set-up of the validator without a server: the record store's test form and a validator bound to it
// as the transaction controller binds one (definition, store, the parser's SQL callbacks).
#include <memory>
#include <string>

#include "tests/transactions/StoreTestSupport.h"
#include "transactions/uValidate.h"

namespace validatetest {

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
