// The look-up indexes of a form: their names within every kind's limit, and their statements per kind.
#include "definitions/LookupIndexes.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Exception.h"
#include "platform/Strings.h"

namespace {

TEST(LookupIndexes, NamesFitEveryKindAndStayTheSame) {
    EXPECT_EQ(LookupIndexName("SInvDet", "SInvId"), "qx_sinvdet_sinvid");
    // Spelled out, this name would have 43 characters. It is cut to 30: the first 21 characters of
    // the plain name, then nine that tell long names apart. Plain cutting would not do, because
    // the second field name below differs only in its 44th character.
    const std::string longName = LookupIndexName("salesinvoicedetails", "salesinvoiceheaderid");
    EXPECT_EQ(longName.size(), 30u);
    EXPECT_EQ(longName.substr(0, 21), "qx_salesinvoicedetail");
    EXPECT_TRUE(platform::IsValidIdent(longName));
    // The same input has to give the same name each time, since "if not exists" and the probe
    // recognise an index by its name.
    EXPECT_EQ(longName, LookupIndexName("salesinvoicedetails", "salesinvoiceheaderid"));
    // Two long names that share their first characters stay apart.
    EXPECT_NE(longName, LookupIndexName("salesinvoicedetails", "salesinvoiceheaderid2"));
}

TEST(LookupIndexes, StatementsPerKind) {
    const TLookupIndex lowered{"qx_customer_custname", "customer", "custname", true};
    const TLookupIndex plain{"qx_sinvdet_sinvid", "sinvdet", "sinvid", false};
    struct Case {
        const char* kind;
        const char* schema;
        const TLookupIndex& index;
        const char* sql;
    };
    // The flag for a lowered index counts only on kinds that get lower(...) in the statement;
    // mariadb and mysql index the bare column. Only postgre and mariadb carry "if not exists", so
    // on the others a repeated create would fail at the server, and the probe below can tell
    // beforehand.
    const Case cases[] = {
        {"postgre", "", lowered,
         "create index if not exists qx_customer_custname on customer (lower(custname))"},
        {"postgre", "crm", plain, "create index if not exists qx_sinvdet_sinvid on crm.sinvdet (sinvid)"},
        {"mariadb", "", lowered, "create index if not exists qx_customer_custname on customer (custname)"},
        {"mysql", "", lowered, "create index qx_customer_custname on customer (custname)"},
        {"oracle", "", lowered, "create index qx_customer_custname on customer (lower(custname))"},
        {"ms sql", "dbo", plain, "create index qx_sinvdet_sinvid on dbo.sinvdet (sinvid)"},
    };
    for (const Case& c : cases) EXPECT_EQ(CreateLookupIndexSql(c.kind, c.schema, c.index), c.sql) << c.kind;
    // With an empty schema each probe falls back to the session's own: database() on mysql, user
    // on oracle. The oracle probe looks for the name in upper case, as that catalogue stores
    // unquoted names.
    EXPECT_EQ(LookupIndexProbeSql("mysql", "", plain),
              "select 1 from information_schema.statistics where index_name = 'qx_sinvdet_sinvid' and "
              "table_name = 'sinvdet' and table_schema = database()");
    EXPECT_EQ(LookupIndexProbeSql("oracle", "", plain),
              "select 1 from all_indexes where index_name = 'QX_SINVDET_SINVID' and owner = user");
    // A name that is no identifier never reaches a statement.
    const TLookupIndex bad{"qx_x", "x; drop table y", "c", false};
    // Index name and column are valid here, so the exception can only come from the table name.
    EXPECT_THROW(CreateLookupIndexSql("postgre", "", bad), platform::Exception);
    EXPECT_THROW(LookupIndexProbeSql("mysql", "", bad), platform::Exception);
}

}  // namespace
