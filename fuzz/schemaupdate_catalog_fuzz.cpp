// The platform-table catalogue reader: the input is catalogue text. A catalogue that parses is rendered
// for every kind, and its ensure form is planned against an empty schema and against one that holds
// every table without columns, for each maker it names.
#include <cstdint>
#include <string>

#include "platform/Exception.h"
#include "provider/SchemaCatalog.h"
#include "schemaupdate/CatalogEnsure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    schemacatalog::BaselineInventory cat;
    try {
        cat = schemacatalog::ParseBaselineInventory(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const platform::Exception&) {
        return 0;
    }
    for (const char* kind : {"postgre", "mariadb", "oracle", "ms sql"}) {
        try {
            schemacatalog::BaselineSql(kind, schemacatalog::BaselineTables::All(), "s", cat);
        } catch (const platform::Exception&) {
            // a counter without a name for the kind
        }
    }
    schemaensure::LiveSchema empty, bare;
    for (const auto& t : cat.tables) bare.tables[t.name];
    for (const auto& t : cat.tables)
        for (const char* kind : {"postgre", "mysql"})
            for (const auto* live : {&empty, &bare}) {
                try {
                    schemaensure::EnsurePlan(kind, cat,
                                             schemaensure::TaggedWith(t.maker.version, t.maker.step), *live,
                                             [](const schemacatalog::BaselineSeedRow&) { return false; });
                } catch (const platform::Exception&) {
                }
            }
    return 0;
}
