// The ":name" parameter scanners: the client dataset's plain one and the drivers' dialect-aware one for
// every database kind, in each placeholder style. Every placeholder found is a name of the statement, and
// a scan that copies the text only when it changes gives the same statement.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/drivers/SqlParams.h"
#include "platform/DataPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string sql(reinterpret_cast<const char*>(data), size);
    platform::ScanParamNames(sql);
    for (const char* kind : {"postgre", "mysql", "mariadb", "ms sql", "access", "oracle"}) {
        const auto names = db::ParamNames(sql, kind);
        db::UniqueParamNames(sql, kind);
        for (auto style :
             {db::PlaceholderStyle::Named, db::PlaceholderStyle::Dollar, db::PlaceholderStyle::Question}) {
            const db::ParsedSql parsed = db::ParseSql(sql, kind, style);
            if (parsed.names.size() != names.size()) std::abort();
            if (parsed.changed != (parsed.text != sql)) std::abort();
            const db::ParsedSql lazy = db::ParseSql(sql, kind, style, true);
            if (lazy.changed != parsed.changed || (lazy.changed ? lazy.text : sql) != parsed.text)
                std::abort();
        }
    }
    return 0;
}
