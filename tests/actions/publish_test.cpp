// Statement texts of the publisher, compared whole per database kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/DefinitionDeleteSql.h"
#include "actions/uDEZPublish.h"

using Lines = std::vector<std::string>;

TEST(PublishSql, HistoryTableOfEveryKind) {
    const std::string other =
        "Create table QoPublishHistory(Transid varchar(30),Transtype varchar(2),publishedon varchar(25),"
        "publishedby varchar(30),publishno numeric(6),remarks varchar(4000))";
    EXPECT_EQ(publishsql::HistoryTableDDL("oracle"),
              "Create table QoPublishHistory(Transid varchar2(30),Transtype varchar2(2),publishedon "
              "varchar2(25),publishedby varchar2(30),publishno numeric(6),remarks varchar2(4000))");
    for (const char* kind : {"ms sql", "postgre", "mysql", "mariadb", "access"})
        EXPECT_EQ(publishsql::HistoryTableDDL(kind), other) << kind;
}

TEST(PublishSql, BackupTableOfEveryKind) {
    struct Case {
        const char* kind;
        const char* create;
        const char* column;
    } cases[] = {
        {"oracle", "CREATE TABLE QoPublishBackup_lviews AS SELECT * FROM lviews WHERE 1=0",
         "ALTER TABLE QoPublishBackup_lviews ADD publishno numeric(6)"},
        {"ms sql", "SELECT * INTO QoPublishBackup_lviews FROM lviews WHERE 1=2",
         "ALTER TABLE QoPublishBackup_lviews ADD publishno numeric(6)"},
        {"mysql", "CREATE TABLE QoPublishBackup_lviews SELECT * FROM lviews LIMIT 0",
         "ALTER TABLE QoPublishBackup_lviews ADD COLUMN publishno numeric(6)"},
        {"mariadb", "CREATE TABLE QoPublishBackup_lviews SELECT * FROM lviews LIMIT 0",
         "ALTER TABLE QoPublishBackup_lviews ADD COLUMN publishno numeric(6)"},
        {"postgre", "CREATE TABLE QoPublishBackup_lviews AS TABLE lviews WITH NO DATA",
         "ALTER TABLE QoPublishBackup_lviews ADD COLUMN publishno numeric(6)"},
        {"access", "", ""},
    };
    for (const Case& c : cases) {
        const publishsql::TCloneStatements s =
            publishsql::CloneTable(c.kind, "lviews", "QoPublishBackup_lviews");
        EXPECT_EQ(s.create, c.create) << c.kind;
        EXPECT_EQ(s.column, c.column) << c.kind;
    }
}

namespace {

Lines Describe(const std::vector<publishsql::TBackupTable>& tables) {
    Lines out;
    for (const auto& t : tables)
        out.push_back(t.table + "|" + t.keyColumn + "|" + t.selection + "|" + t.deleteStatement);
    return out;
}

}  // namespace

TEST(PublishSql, FormTablesOfBothModes) {
    const std::string t = "'o''x'";
    const Lines common = {
        "tstructs|name||delete from tstructs where lower(name) = " + t,
        "lviews|name||delete from lviews where lower(name) = " + t,
        "qotoolbar|name||delete from qotoolbar where stype = 'tstruct' and lower(name) = " + t,
    };
    Lines runtime = common;
    runtime.insert(runtime.end(),
                   {"qo_layoutdesign|transid||delete from qo_layoutdesign where lower(transid) = " + t,
                    "qopdef_tstruct|ntransid||delete from qopdef_tstruct where lower(ntransid) = " + t,
                    "qopflds|tstruct||delete from qopflds where lower(tstruct) = " + t});
    EXPECT_EQ(Describe(publishsql::FormTables("O'x", true)), runtime);

    const std::string fill =
        "(select a.qopdef_fillgridid from qopdef_fillgrid a where lower(a.stransid) = " + t + ")";
    const std::string gen = "(select qopdef_genmapid from qopdef_genmap where lower(stransid) = " + t + ")";
    const std::string hdr = "(select coretstructhdrid from coretstructhdr where lower(stransid) = " + t + ")";
    const std::string ts =
        "(select b.qopdef_tstructid from qopdef_tstruct b where lower(b.ntransid) = " + t + ")";
    Lines design = common;
    design.insert(
        design.end(),
        {"tstruct_mst_details|mastertransid||delete from tstruct_mst_details s where lower(s.mastertransid) "
         "= " +
             t,
         "qopdef_fillgriddtl|qopdef_fillgridid|select * from qopdef_fillgriddtl a where a.qopdef_fillgridid "
         "in " +
             fill + "|delete from qopdef_fillgriddtl a where a.qopdef_fillgridid in " + fill,
         "qopdef_fillgrid|stransid||delete from qopdef_fillgrid where lower(stransid) = " + t,
         "qopdef_genmapdtl|qopdef_genmapid|select * from qopdef_genmapdtl a where a.qopdef_genmapid in " +
             gen + "|delete from qopdef_genmapdtl a where a.qopdef_genmapid in " + gen,
         "qopdef_genmaprowctrl|qopdef_genmapid|select *  from qopdef_genmaprowctrl a where a.qopdef_genmapid "
         "in " +
             gen + "|delete from qopdef_genmaprowctrl a where a.qopdef_genmapid in " + gen,
         "qopdef_genmap|stransid||delete from qopdef_genmap where lower(stransid) = " + t,
         "qopdef_mdmap|stransid||delete  from qopdef_mdmap a where lower(a.STRANSID) = " + t,
         "coretstructdtls|CORETSTRUCTHDRID|select *  from coretstructdtls d where d.CORETSTRUCTHDRID in " +
             hdr + "|delete from coretstructdtls d where d.CORETSTRUCTHDRID in " + hdr,
         "coretstructdtlsauto|CORETSTRUCTHDRID|select * from coretstructdtlsauto a where a.CORETSTRUCTHDRID "
         "in " +
             hdr + "|delete from coretstructdtlsauto a where a.CORETSTRUCTHDRID in " + hdr,
         "coretstructhdr|stransid||delete  from coretstructhdr where lower(stransid) = " + t,
         "qopdef_dc|stransid||delete from qopdef_dc where lower(stransid) = " + t,
         "qopdef_tstructfdtl|qopdef_tstructid|select * from  qopdef_tstructfdtl a where a.qopdef_tstructid "
         "in " +
             ts + "|delete from  qopdef_tstructfdtl a where a.qopdef_tstructid in " + ts,
         "qopdef_tstructudtl|qopdef_tstructid|select * from qopdef_tstructudtl a where a.qopdef_tstructid "
         "in " +
             ts + "|delete from qopdef_tstructudtl a where a.qopdef_tstructid in " + ts,
         "qopdef_tstruct|ntransid||delete from qopdef_tstruct where lower(ntransid) = " + t,
         "qopdef_script|stransid||delete from qopdef_script where lower(stransid) = " + t,
         "qodef_newfield|stransid||delete from qodef_newfield where lower(stransid) = " + t,
         "qopdef_toolbar_groups|stransid||delete from qopdef_toolbar_groups where lower(stransid) = " + t,
         "qopdef_toolbar_buttons|gtransid||delete from qopdef_toolbar_buttons where lower(gtransid) = " + t,
         "qopdef_toolbar|stransid||delete from qopdef_toolbar where lower(stransid) = " + t});
    EXPECT_EQ(Describe(publishsql::FormTables("O'x", false)), design);
}

TEST(PublishSql, IviewTablesOfBothModes) {
    const std::string t = "'salesorder'";
    const Lines common = {
        "iviews|name||delete from iviews where lower(name) = " + t,
        "qotoolbar|name||delete from qotoolbar where stype = 'iview' and lower(name) = " + t,
    };
    Lines runtime = common;
    runtime.push_back("dez_iviews|name||delete from dez_iviews where lower(name) = " + t);
    EXPECT_EQ(Describe(publishsql::IviewTables("SalesOrder", true)), runtime);
    Lines design = common;
    design.insert(
        design.end(),
        {"dez_iviewbuttons|iname||delete from dez_iviewbuttons where lower(iname)  = " + t,
         "dez_iviewcols|iname||delete from dez_iviewcols where lower(iname) = " + t,
         "dez_iviewcomps|iname||delete from dez_iviewcomps where lower(iname) = " + t,
         "dez_iviewhypparval|hiname||delete from dez_iviewhypparval where lower(hiname) = " + t,
         "dez_iviewhyplink|iname||delete from dez_iviewhyplink where lower(iname) = " + t,
         "dez_iviewmain|iname||delete from dez_iviewmain where lower(iname) = " + t,
         "dez_iviewparams|iname||delete from dez_iviewparams where lower(iname) = " + t,
         "dez_iviews|name||delete from dez_iviews where lower(name) = " + t,
         "dez_iviewsql|iname||delete from dez_iviewsql where lower(iname) = " + t,
         "dez_iviewsubtotals|iname||delete from dez_iviewsubtotals where lower(iname) = " + t,
         "dez_iviewscripts|iname||delete from dez_iviewscripts where lower(iname) = " + t,
         "dez_iviewsubtotalshdrs|hiname||delete from dez_iviewsubtotalshdrs where lower(hiname) = " + t,
         "dez_iviewcformatdtl|hiname||delete from dez_iviewcformatdtl where lower(hiname) = " + t,
         "dez_iviewcformat|iname||delete from dez_iviewcformat where lower(iname) = " + t});
    EXPECT_EQ(Describe(publishsql::IviewTables("SalesOrder", false)), design);
}

TEST(PublishSql, TriggerStatements) {
    const Lines off = {
        "ALTER TABLE coretstructhdr DISABLE TRIGGER coretstructhdr_t1",
        "ALTER TABLE qopdef_tstruct DISABLE TRIGGER insert_toolbar",
        "ALTER TABLE dez_iviews DISABLE TRIGGER insert_ivtoolbar",
        "ALTER TABLE qopdef_toolbar DISABLE TRIGGER trg_qopdef_toolbar",
        "ALTER TABLE qopdef_toolbar DISABLE TRIGGER trg_upd_qopdef_toolbar",
        "ALTER TABLE qopdef_toolbar_buttons DISABLE TRIGGER trg_ins_qopdef_toolbar_btn",
        "ALTER TABLE qopdef_toolbar_buttons DISABLE TRIGGER trg_upd_qopdef_toolbar_btn",
        "ALTER TABLE qopdef_toolbar_groups DISABLE TRIGGER trg_ins_qopdef_toolbar_grp",
        "ALTER TABLE qopdef_toolbar_groups DISABLE TRIGGER trg_upd_qopdef_toolbar_grp",
    };
    EXPECT_EQ(publishsql::TriggerStatements(false), off);
    const Lines on = publishsql::TriggerStatements(true);
    ASSERT_EQ(on.size(), off.size());
    for (size_t i = 0; i < on.size(); ++i) {
        std::string expected = off[i];
        expected.replace(expected.find("DISABLE"), 7, "ENABLE");
        EXPECT_EQ(on[i], expected);
    }
}

TEST(PublishSql, KeyFiltersColumnsAndNumbers) {
    EXPECT_EQ(publishsql::KeyFilter("lower", "qopdef_tstruct", "ntransid", "o'x"),
              "lower(ntransid) = 'o''x'");
    EXPECT_EQ(publishsql::KeyFilter("lcase", "t", "tID", "5"), "tID = '5'");
    EXPECT_EQ(publishsql::KeyFilter("lower", "QoPublishBackup_qopdef_fillgriddtl", "qopdef_fillgridid", "7"),
              "lower(qopdef_fillgridid) = '7'");

    struct Col {
        const char* kind;
        const char* name;
        const char* sql;
    } columns[] = {
        {"mariadb", "key", "`key`"}, {"mysql", "KEY", "`KEY`"},  {"ms sql", "key", "[key]"},
        {"postgre", "key", "key"},   {"oracle", "name", "name"},
    };
    for (const Col& c : columns)
        EXPECT_EQ(publishsql::Column(c.kind, c.name), c.sql) << c.kind << " " << c.name;
    for (const char* bad : {"a b", "x;drop", "", "1a", "a)"})
        EXPECT_THROW(publishsql::Column("postgre", bad), std::exception) << bad;

    for (const char* ok : {"1", "-12", "+3", "12.50", "1234567890123456"})
        EXPECT_EQ(publishsql::NumberValue(ok, "tid"), ok);
    for (const char* bad : {"", "1 or 1=1", "1.", ".5", "0x10", "1e5", "--1", "5)"}) {
        try {
            publishsql::NumberValue(bad, "tid");
            ADD_FAILURE() << bad;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid number '") + bad + "' in column tid");
        }
    }
}

// MySQL, MariaDB and MS SQL Server run the deletes that name a table alias in their own form.
TEST(PublishSql, AliasedDeletesOfTheMySqlFamily) {
    const std::vector<publishsql::TBackupTable> tables = publishsql::FormTables("s", false);
    Lines aliased;
    for (const auto& t : tables)
        if (deletesql::AliasedDelete("mariadb", t.deleteStatement) != t.deleteStatement)
            aliased.push_back(deletesql::AliasedDelete("mariadb", t.deleteStatement));
    EXPECT_EQ(
        aliased,
        (Lines{
            "delete s from tstruct_mst_details s where lower(s.mastertransid) = 's'",
            "delete a from qopdef_fillgriddtl a where a.qopdef_fillgridid in (select a.qopdef_fillgridid "
            "from qopdef_fillgrid a where lower(a.stransid) = 's')",
            "delete a from qopdef_genmapdtl a where a.qopdef_genmapid in (select qopdef_genmapid from "
            "qopdef_genmap where lower(stransid) = 's')",
            "delete a from qopdef_genmaprowctrl a where a.qopdef_genmapid in (select qopdef_genmapid from "
            "qopdef_genmap where lower(stransid) = 's')",
            "delete a from qopdef_mdmap a where lower(a.STRANSID) = 's'",
            "delete d from coretstructdtls d where d.CORETSTRUCTHDRID in (select coretstructhdrid from "
            "coretstructhdr where lower(stransid) = 's')",
            "delete a from coretstructdtlsauto a where a.CORETSTRUCTHDRID in (select coretstructhdrid from "
            "coretstructhdr where lower(stransid) = 's')",
            "delete a from qopdef_tstructfdtl a where a.qopdef_tstructid in (select b.qopdef_tstructid from "
            "qopdef_tstruct b where lower(b.ntransid) = 's')",
            "delete a from qopdef_tstructudtl a where a.qopdef_tstructid in (select b.qopdef_tstructid from "
            "qopdef_tstruct b where lower(b.ntransid) = 's')"}));
}
