// The step that gives the forms stored before the import made look-up indexes theirs: the index of each
// detail table's parent id and of each field that allows no duplicates or is numbered.
#include "schemaupdate/uUpdateMgr.h"

#include <memory>
#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "data/uDBManager.h"
#include "definitions/LookupIndexes.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

void TupdateMgr::CreateLookupIndexes() {
    const std::string kind = StoredKindLower();
    if (kind == "access") return;
    db::IDbConnection& c = Conn();
    auto forms = c.QueryDirect("select name from tstructs where blobno = 1");
    for (int64_t r = 0; r < forms->RowCount(); ++r) {
        const std::string name = platform::Trim(CellText(*forms, r, 0));
        std::vector<TLookupIndex> wanted;
        std::string schema;
        try {
            sdef = std::make_unique<TStructDef>(*qop, name, "", "");
            wanted = FormLookupIndexes(*sdef);
            schema = sdef->SchemaName;
            sdef.reset();
            if (!schema.empty() && !platform::IsValidIdent(schema))
                throw platform::Exception("Invalid schema " + schema);
        } catch (const std::exception& e) {
            sdef.reset();
            Trace(std::string(e.what()) + " transid :" + name);
            continue;
        }
        for (const TLookupIndex& ix : wanted) {
            const std::string table = (schema.empty() ? "" : schema + ".") + ix.table;
            if (!qop->TableFound(table) || !qop->FieldFound(ix.column, table)) continue;
            if (!LookupIndexCreatesIfMissing(kind) &&
                c.QueryDirect(LookupIndexProbeSql(kind, schema, ix))->RowCount() > 0)
                continue;
            RunStatement(CreateLookupIndexSql(kind, schema, ix));
        }
    }
}
