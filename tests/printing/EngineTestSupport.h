#pragma once
// The report engine without a server: the record store's test form (tests/fixtures/forms/sinv.xml) on a
// scripted connection, a formula engine, and an engine bound to both; fixtures of tests/fixtures/printing.
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>

#include "formula/USorvoEVAL.h"
#include "platform/Files.h"
#include "printing/uQofastRun.h"
#include "tests/transactions/StoreTestSupport.h"

namespace enginetest {

inline std::string Fixture(const std::string& name) {
    return std::string(QO_SOURCE_DIR) + "/tests/fixtures/printing/" + name;
}

// The golden file's text; with QO_WRITE_GOLDEN set, `actual` is written there first.
inline std::string Golden(const std::string& name, const std::string& actual) {
    if (std::getenv("QO_WRITE_GOLDEN")) platform::WriteFileBytes(Fixture(name), actual);
    return platform::ReadFileBytes(Fixture(name));
}

// The message of what `f` raises; "" when it raises nothing.
inline std::string Fails(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& x) {
        return x.what();
    }
    return {};
}

struct Engine {
    explicit Engine(const std::string& kind = "postgre")
        : s(kind), st(s), parser(s.provider.get()), e(*s.provider) {
        e.storedata = &st.sd;
        e.parser = &parser;
        e.Structname = "sinv";
    }
    storetest::Session s;
    storetest::Store st;
    TSorvoEVAL parser;
    TQofastRunEngine e;
};

}  // namespace enginetest
