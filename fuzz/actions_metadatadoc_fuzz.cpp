// The incoming metadata document (another schema's tables, columns and keys, sent by a client): the text
// is unescaped and read; every table the reader accepts has only identifiers for its names and column
// lists, and defaults without a statement separator or comment outside quoted text. A table the reader
// accepts in breach of that aborts; malformed XML raises and is fine.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "actions/MetadataSql.h"
#include "actions/uDoCoreAction.h"
#include "provider/uQoProvider.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        for (const metasql::MetaTable& t :
             metasql::ReadMetadataDocument(TDoCoreAction::UnescapeJsonText(text))) {
            if (!t.refused.empty()) continue;
            Require(qosql::IsTableName(t.name));
            for (const metasql::MetaColumn& c : t.columns) {
                Require(qosql::IsIdentifier(c.name));
                if (c.hasDefault) Require(metasql::IsSafeDefault(c.defaultValue));
                for (const char* kind : {"postgre", "mysql", "oracle", "ms sql"})
                    Require(metasql::IsSafeDefault(metasql::GetDefaultValue(kind, c.defaultValue)));
            }
            for (const metasql::MetaConstraint& k : t.constraints) {
                Require(qosql::IsIdentifier(k.name) && qosql::IsTableName(k.table) &&
                        metasql::IsNameList(k.columns));
                if (k.type == "f") Require(qosql::IsTableName(k.rtable) && metasql::IsNameList(k.rcolumns));
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
