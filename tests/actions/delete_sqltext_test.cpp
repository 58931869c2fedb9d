// Statements of the definition delete services, compared whole, with a name that holds a quote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/DefinitionDeleteSql.h"
#include "data/drivers/DbDriver.h"
#include "platform/Exception.h"

using Lines = std::vector<std::string>;

TEST(DeleteSql, FormStatementsOfTheApplicationSchema) {
    EXPECT_EQ(deletesql::FormAppStatements("o'x"),
              (Lines{"delete from qopdef_tstruct where ntransid = 'o''x'",
                     "delete from templates where type='Tstruct' and iviewid = 'o''x'",
                     "DELETE from QO_LAYOUTDESIGN_SAVED where transid = 'o''x'",
                     "DELETE from QO_LAYOUTDESIGN where transid = 'o''x'",
                     "delete from qotoolbar where stype = 'tstruct' and name = 'o''x'",
                     "delete from qopflds where tstruct = 'o''x'"}));
}

TEST(DeleteSql, FormDesignerStatements) {
    EXPECT_EQ(deletesql::FormDesignerStatements("oracle", "o'x"),
              deletesql::FormDesignerStatements("postgre", "o'x"));
    EXPECT_EQ(
        deletesql::FormDesignerStatements("postgre", "o'x"),
        (Lines{
            "delete from tstruct_mst_details s where s.mastertransid = 'o''x'",
            "delete from qopdef_fillgriddtl a where a.qopdef_fillgridid in (select a.qopdef_fillgridid from "
            "qopdef_fillgrid a where a.stransid = 'o''x')",
            "delete from qopdef_fillgrid where stransid = 'o''x'",
            "delete from qopdef_genmapdtl a where a.qopdef_genmapid in (select qopdef_genmapid from "
            "qopdef_genmap "
            "where stransid = 'o''x')",
            "delete from qopdef_genmaprowctrl a where a.qopdef_genmapid in (select qopdef_genmapid from "
            "qopdef_genmap where stransid = 'o''x')",
            "delete from qopdef_genmap where stransid = 'o''x'",
            "delete  from qopdef_mdmap a where a.STRANSID = 'o''x'",
            "delete from coretstructdtls d where d.CORETSTRUCTHDRID in (select coretstructhdrid from "
            "coretstructhdr where stransid = 'o''x')",
            "delete from coretstructdtlsauto a where a.CORETSTRUCTHDRID in (select coretstructhdrid from "
            "coretstructhdr where stransid = 'o''x')",
            "delete  from coretstructhdr where stransid = 'o''x'",
            "delete from qopdef_dc where stransid = 'o''x'",
            "delete from  qopdef_tstructfdtl a where a.qopdef_tstructid in (select b.qopdef_tstructid from "
            "qopdef_tstruct b where b.ntransid = 'o''x')",
            "delete from qopdef_tstructudtl a where a.qopdef_tstructid in (select b.qopdef_tstructid from "
            "qopdef_tstruct b where b.ntransid = 'o''x')",
            "delete from qopdef_tstruct where ntransid = 'o''x'",
            "delete from qotoolbar where stype = 'tstruct' and name = 'o''x'",
            "delete from qopdef_script where stransid = 'o''x'",
            "delete from qodef_newfield where stransid = 'o''x'",
            "delete from qopdef_toolbar_groups where stransid = 'o''x'",
            "delete from qopdef_toolbar_buttons where gtransid = 'o''x'",
            "delete from qopdef_toolbar where stransid = 'o''x'",
        }));
}

// MySQL, MariaDB and MS SQL Server name the alias of the deleted table before "from".
TEST(DeleteSql, FormDesignerStatementsWithAliases) {
    for (const char* kind : {"mysql", "mariadb", "ms sql"}) {
        const Lines a2 = deletesql::FormDesignerStatements(kind, "o'x");
        const Lines pg = deletesql::FormDesignerStatements("postgre", "o'x");
        ASSERT_EQ(a2.size(), 20u);
        EXPECT_EQ(a2[0], "delete s from tstruct_mst_details s where s.mastertransid = 'o''x'");
        EXPECT_EQ(
            a2[1],
            "delete a from qopdef_fillgriddtl a where a.qopdef_fillgridid in (select a.qopdef_fillgridid "
            "from qopdef_fillgrid a where a.stransid = 'o''x')");
        EXPECT_EQ(a2[6], "delete a from qopdef_mdmap a where a.STRANSID = 'o''x'");
        EXPECT_EQ(a2[7],
                  "delete d from coretstructdtls d where d.CORETSTRUCTHDRID in (select coretstructhdrid from "
                  "coretstructhdr where stransid = 'o''x')");
        EXPECT_EQ(a2[11],
                  "delete a from qopdef_tstructfdtl a where a.qopdef_tstructid in (select b.qopdef_tstructid "
                  "from qopdef_tstruct b where b.ntransid = 'o''x')");
        // the statements without an alias are as on the other kinds
        for (size_t i : {2u, 5u, 9u, 10u, 13u, 14u, 15u, 16u, 17u, 18u, 19u})
            EXPECT_EQ(a2[i], pg[i]) << kind << i;
    }
}

TEST(DeleteSql, IviewStatementsOfTheApplicationSchema) {
    EXPECT_EQ(deletesql::IviewAppStatements("o'x", "d'or"),
              (Lines{"delete from dez_iviews where name = 'o''x'",
                     "delete from templates where type='Iview' and iviewid = 'o''x'",
                     "delete from qop_smartviews_config where (username = 'all' or username = 'd''or') and "
                     "ivname = 'o''x'"}));
}

TEST(DeleteSql, IviewDesignerStatements) {
    EXPECT_EQ(
        deletesql::IviewDesignerStatements("o'x"),
        (Lines{"delete from dez_iviewbuttons where iname  = 'o''x'",
               "delete from dez_iviewcformatdtl where dez_iviewcformatid  in (select dez_iviewcformatid from "
               "dez_iviewcformat where iname = 'o''x')",
               "delete from dez_iviewcformat where iname = 'o''x'",
               "delete from dez_iviewcols where iname = 'o''x'",
               "delete from dez_iviewcomps where iname = 'o''x'",
               "delete from dez_iviewhypparval where hiname = 'o''x'",
               "delete from dez_iviewhyplink where iname = 'o''x'",
               "delete from dez_iviewmain where iname = 'o''x'",
               "delete from dez_iviewparams where iname = 'o''x'",
               "delete from dez_iviews where name = 'o''x'", "delete from dez_iviewsql where iname = 'o''x'",
               "delete from dez_iviewsubtotals where iname = 'o''x'",
               "delete from qotoolbar where stype = 'iview' and name = 'o''x'",
               "delete from dez_iviewscripts where iname = 'o''x'",
               "delete from dez_iviewsubtotalshdrs where hiname = 'o''x'",
               "delete from dez_iviewcformatdtl where hiname = 'o''x'"}));
}

TEST(DeleteSql, FlattenedFormCopies) {
    EXPECT_EQ(
        deletesql::FlatStructStatements("o'x"),
        (Lines{"delete from qoptstructs where tstruct = 'o''x'", "delete from qopflds where tstruct = 'o''x'",
               "delete from qopdc where tstruct = 'o''x'", "delete from qoppopdc where tstruct = 'o''x'",
               "delete from qopmdmaps where tstruct = 'o''x'",
               "delete from qopgenmaps where tstruct = 'o''x'",
               "delete from qopgenmapdtl where tstruct = 'o''x'",
               "delete from qopfillgrid where tstruct = 'o''x'",
               "delete from qopfgdtl where tstruct = 'o''x'"}));
}

struct DropCase {
    std::string kind, tables;
    Lines statements;
};

TEST(DeleteSql, DropsOfContainerTablesPerKind) {
    const DropCase cases[] = {
        {"postgre", "abc_dc1, abc_dc2", {"DROP TABLE IF EXISTS abc_dc1", "DROP TABLE IF EXISTS abc_dc2"}},
        {"oracle", "abc_dc1, abc_dc2", {"DROP TABLE abc_dc1", "DROP TABLE abc_dc2"}},
        {"ms sql", "abc_dc1, abc_dc2", {"DROP TABLE abc_dc1", "DROP TABLE abc_dc2"}},
        {"mysql", "abc_dc1, abc_dc2", {"DROP TABLE abc_dc1", "DROP TABLE abc_dc2"}},
        {"mariadb", "abc_dc1,abc_dc2", {"DROP TABLE abc_dc1", "DROP TABLE abc_dc2"}},
        {"postgre", "abc_dc1;drop,abc_dc2", {"DROP TABLE IF EXISTS abc_dc2"}},
        {"postgre", "abc;x,,  ,t-1,t.2,\"t\"", {}},
        {"postgre", "", {}},
        {"mysql", " T_1 ", {"DROP TABLE T_1"}},
    };
    for (const DropCase& c : cases)
        EXPECT_EQ(deletesql::DropTableStatements(c.kind, c.tables), c.statements)
            << c.kind << " " << c.tables;
}

struct MissingCase {
    std::string kind;
    int code;
    std::string state;
    bool missing;
};

TEST(DeleteSql, MissingTablesAndColumnsPerKind) {
    const MissingCase cases[] = {
        {"postgre", 7, "42P01", true},  {"postgre", 7, "42703", true},     {"postgre", 7, "55000", false},
        {"postgre", 1146, "", false},   {"mariadb", 1146, "42S02", true},  {"mariadb", 1054, "42S22", true},
        {"mysql", 1051, "42S02", true}, {"mariadb", 1288, "HY000", false}, {"oracle", 942, "42S02", true},
        {"oracle", 904, "42S22", true}, {"oracle", 1031, "", false},       {"ms sql", 208, "42S02", true},
        {"ms sql", 207, "42S22", true}, {"ms sql", 3701, "42S02", true},   {"ms sql", 547, "23000", false},
    };
    for (const MissingCase& c : cases)
        EXPECT_EQ(deletesql::MissingObject(c.kind, db::DbError("x", c.code, c.state)), c.missing)
            << c.kind << " " << c.code;
    EXPECT_FALSE(deletesql::MissingObject("postgre", platform::Exception("relation does not exist")));
}
