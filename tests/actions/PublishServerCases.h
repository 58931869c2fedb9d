#pragma once
// Cases of the publisher that run alike on every real server: a design-time publish of a form's designer
// rows, toolbar rows, a list view, plain rows, an iview's designer row and a database-object script with
// a missing and a broken file; an app-schema publish of run-time definitions; a backup that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actions/uDEZPublish.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "tests/definitions/FormDesignServerCases.h"
#include "tests/definitions/IviewDesignServerCases.h"
#include "tests/support/ServerCase.h"

namespace publishtest {

using ivtest::Conn;
using ivtest::Schema;
using Lines = std::vector<std::string>;

inline std::string Folder() {
    return std::string(QO_SOURCE_DIR) + "/tests/fixtures/publish/";
}

inline Lines Items(const platform::TStringList& l) {
    Lines out;
    for (int i = 0; i < l.Count(); ++i) out.push_back(l[i]);
    return out;
}

// The error entries with their messages cut to `n` characters.
inline Lines Errors(const TDWBPublish& p, size_t n = 60) {
    Lines out;
    for (int i = 0; i < p.slErrStructs.Count(); ++i) out.push_back(p.slErrStructs[i].substr(0, n));
    return out;
}

inline const char* const kDesignFiles =
    "ts#sord#qopdef_tstruct#admin.cds,ts#sord#coretstructhdr#admin.cds,ts#sord#qotoolbar#admin.cds,"
    "ts#sord#lviews#admin.cds,tb#groups#qousergroups#admin.cds,iv#sales#dez_iviews#admin.cds,"
    "db#pubobj#script#admin.cds,ts#gone#qopdef_tstruct#admin.cds,ts#broken#qopdef_tstruct#admin.cds";

// The nine designer-table triggers of PostgreSQL on a no-op function publish_noop.
inline Lines TriggerFixtures() {
    Lines out;
    for (std::string sql : publishsql::TriggerStatements(true)) {
        // "ALTER TABLE <table> ENABLE TRIGGER <name>" gives the table and the name.
        const std::vector<std::string> w = platform::SplitString(sql, " ");
        out.push_back("create trigger " + w[5] + " before insert or update on " + w[2] +
                      " for each row execute function publish_noop()");
    }
    return out;
}

// The target's rows that the design-time publish replaces.
inline void TargetRows(Schema& schema, const std::string& kind) {
    formdesigntest::InsertDesigner(schema, kind);
    ivdesign::SalesDesignerRows(schema, kind);
    for (const char* sql : {
             "insert into qopdef_tstruct (qopdef_tstructid, ntransid, caption) values (1, 'sord', 'Old "
             "caption')",
             "insert into coretstructhdr (coretstructhdrid, stransid, name, caption) values (11, 'sord', "
             "'old1', "
             "'Old 1')",
             "insert into coretstructhdr (coretstructhdrid, stransid, name, caption) values (12, 'SORD', "
             "'old2', "
             "'Old 2')",
             "insert into coretstructdtls (coretstructhdrid) values (11)",
             "insert into lviews (name, caption, props, blobno, username) values ('sord', 'Old list', "
             "'<old/>', 1, "
             "'admin')",
             "insert into tstructs (name, caption, blobno) values ('sord', 'Old form', 1)",
             "insert into qousergroups (groupno, groupname, userroles, actflag) values (5, 'oldclerks', 'x', "
             "'T')",
             "insert into qo_layoutdesign (transid, content) values ('sord', 'layout')",
             "insert into qopublishhistory (transid, transtype, publishno) values ('old', 'ts', 41)",
         })
        schema.Exec(sql);
}

inline void DesignTimePublishBacksUpWritesAndRecords(const testsupport::ServerSettings& s,
                                                     const std::string& kind) {
    Schema schema(s, kind, formdesigntest::kAppProps);
    Conn c(schema, kind, s);
    formdesigntest::Connected(c);
    c.gf().DoDebug->writelog = true;
    TargetRows(schema, kind);
    {
        TDWBPublish p(c.provider.get());
        EXPECT_EQ(p.iPublishNo, 42);
        p.sComments = "first";
        const Lines entries = Items(p.ProcessPublishStructure(kDesignFiles, Folder()));
        EXPECT_EQ(entries, (Lines{"ts#sord", "tb#groups", "iv#sales", "db#pubobj"}));
        EXPECT_EQ(
            Errors(p),
            (Lines{("ts#gone=Publish file deosn't exist. " + Folder() + "ts#gone#qopdef_tstruct#admin.cds")
                       .substr(0, 60),
                   "ts#broken=" + Errors(p, 1000)[1].substr(10, 50)}));
        EXPECT_NE(Errors(p, 1000)[1].find("ts#broken#qopdef_tstruct#admin.cds"), std::string::npos)
            << Errors(p, 1000)[1];
    }
    // One history row per entry, all with the next publish number.
    EXPECT_EQ(c.Rows("select transid, transtype, publishedby, publishno, remarks from qopublishhistory where "
                     "publishno = 42 order by transid"),
              (Lines{"groups|tb|admin|42|first", "pubobj|db|admin|42|first", "sales|iv|admin|42|first",
                     "sord|ts|admin|42|first"}));
    EXPECT_NE(c.One("select publishedon from qopublishhistory where transid = 'sord'"), "");

    // The replaced rows stand in the backup tables with the publish number.
    EXPECT_EQ(
        c.Rows("select qopdef_tstructid, ntransid, caption, publishno from QoPublishBackup_qopdef_tstruct"),
        Lines{"1|sord|Old caption|42"});
    EXPECT_EQ(
        c.Rows("select coretstructhdrid, stransid, publishno from QoPublishBackup_coretstructhdr order by 1"),
        (Lines{"11|sord|42", "12|SORD|42"}));
    EXPECT_EQ(c.Rows("select coretstructhdrid, publishno from QoPublishBackup_coretstructdtls"),
              Lines{"11|42"});
    EXPECT_EQ(c.Rows("select name, caption, props, blobno, publishno from QoPublishBackup_lviews"),
              Lines{"sord|Old list|<old/>|1|42"});
    EXPECT_EQ(c.Rows("select name, caption, publishno from QoPublishBackup_tstructs"),
              Lines{"sord|Old form|42"});
    EXPECT_EQ(c.Count("QoPublishBackup_qotoolbar", "name = 'sord' and publishno = 42"), 5);
    EXPECT_EQ(c.Count("QoPublishBackup_qotoolbar", "name = 'sales' and publishno = 42"), 2);
    EXPECT_EQ(c.One("select script from QoPublishBackup_qotoolbar where name = 'sord' and title = 'Mail'"),
              "sendmail");
    EXPECT_EQ(c.Count("QoPublishBackup_dez_iviewcols", "iname = 'sales' and publishno = 42"), 3);
    // A numeric parent id is cleared by a plain compare where the lower-case function refuses numbers.
    const std::string plainClear =
        "SQL query : delete from QoPublishBackup_coretstructdtls WHERE CORETSTRUCTHDRID = '11'";
    EXPECT_EQ(std::count(c.trace.begin(), c.trace.end(), plainClear), kind == "postgre" ? 1 : 0);
    EXPECT_FALSE(c.provider->TableFound("QoPublishBackup_qo_layoutdesign")) << "not a design-time table";

    // The published rows replace them; rows without a record id are matched by their own key.
    EXPECT_EQ(c.Rows("select qopdef_tstructid, caption, cstring from qopdef_tstruct"),
              Lines{"1|Sales orders|line one\r\nline two: caf\u00e9"});
    EXPECT_EQ(c.Rows("select coretstructhdrid, name, sql_editor_sqltext from coretstructhdr where "
                     "lower(stransid) = 'sord' order by 1"),
              (Lines{"21|docno|select docno from sord", "22|custname|"}));
    EXPECT_EQ(c.Count("coretstructdtls"), 0);
    EXPECT_EQ(c.Rows("select title, script from qotoolbar where name = 'sord' order by ordno, title"),
              (Lines{"Mail|sendmail", "Save|", "More|", "GST|", "History|"}));
    EXPECT_EQ(c.Rows("select groupno, groupname, userroles from qousergroups order by groupno"),
              (Lines{"5|clerks|clerk", "6|buyers|buyer"}));
    EXPECT_EQ(c.Rows("select dez_iviewsid, caption, sql_editor_iviewsql from dez_iviews"),
              Lines{"7|Sales (new)|select a, b, c from t"});
    EXPECT_EQ(c.Count("dez_iviewcols"), 0);
    EXPECT_EQ(c.Count("qo_layoutdesign", "transid = 'sord'"), 1);
    // The form was rebuilt from its designer rows.
    EXPECT_TRUE(c.Stored("tstructs", "sord").DocumentElement().FindNode("sord"));
    // The script ran with the target schema's name in place of the source schema.
    schema.Exec("insert into pubobj (note) values (default)");
    EXPECT_EQ(c.One("select note from pubobj"), s.user);

    // A second publish replaces the backup rows of what it publishes.
    {
        TDWBPublish p(c.provider.get());
        EXPECT_EQ(p.iPublishNo, 43);
        EXPECT_EQ(Items(p.ProcessPublishStructure("ts#sord#qopdef_tstruct#admin.cds", Folder())),
                  Lines{"ts#sord"});
        EXPECT_EQ(Errors(p), Lines{});
    }
    EXPECT_EQ(c.Rows("select qopdef_tstructid, caption, publishno from QoPublishBackup_qopdef_tstruct"),
              Lines{"1|Sales orders|43"});
    EXPECT_EQ(c.Rows("select coretstructhdrid, publishno from QoPublishBackup_coretstructhdr order by 1"),
              (Lines{"21|43", "22|43"}));
    EXPECT_EQ(c.Count("QoPublishBackup_qotoolbar", "name = 'sord' and publishno = 43"), 5);
}

inline void AppSchemaPublishStoresCapturedDefinitions(const testsupport::ServerSettings& s,
                                                      const std::string& kind) {
    Schema schema(s, kind, formdesigntest::kAppProps);
    Conn c(schema, kind, s);
    formdesigntest::Connected(c);
    TDWBPublish p(c.provider.get());
    EXPECT_EQ(p.iPublishNo, 1);
    p.bPublishAppSchema = true;
    const Lines entries = Items(p.ProcessPublishStructure(
        "ts#inv#tstructs#admin.cds,iv#custlist#iviews#admin.cds,ts#lonely#lviews#admin.cds,"
        "ts#bad#tstructs#admin.cds,ts#sord#qopdef_tstruct#admin.cds",
        Folder()));
    EXPECT_EQ(entries, (Lines{"ts#inv", "iv#custlist", "ts#lonely", "ts#bad", "ts#sord"}));
    // Entries without a stored definition are error entries and get no history row.
    EXPECT_EQ(Errors(p), (Lines{"ts#lonely=Structure xml not found for transid lonely",
                                "ts#bad=Structure xml not found for transid bad",
                                "ts#sord=Structure xml not found for transid sord"}));
    EXPECT_EQ(c.Rows("select transid, transtype, publishno from qopublishhistory order by transid"),
              (Lines{"custlist|iv|1", "inv|ts|1"}));
    // The form's pieces were joined in piece order; the iview was stored through the iview writer.
    const platform::TXMLNode inv = c.Stored("tstructs", "inv").DocumentElement();
    ASSERT_TRUE(inv);
    EXPECT_TRUE(inv.FindNode("inv"));
    EXPECT_EQ(c.One("select caption from iviews where name = 'custlist' and blobno = 1"), "Customer list");
    EXPECT_EQ(c.Count("qopages", "name = 'PageIvcustlist'"), 1);
    EXPECT_EQ(c.Rows("select name, props from lviews where name = 'lonely'"), Lines{"lonely|<root/>"});
    EXPECT_EQ(c.Count("qopdef_tstruct"), 0) << "design-time files are not part of an app-schema publish";
}

inline void FailedBackupKeepsTheDefinition(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, formdesigntest::kAppProps);
    Conn c(schema, kind, s);
    formdesigntest::Connected(c);
    schema.Exec("drop table qopublishhistory");
    schema.Exec(
        "insert into qopdef_tstruct (qopdef_tstructid, ntransid, caption) values (1, 'sord', 'Old caption')");
    schema.Exec("insert into coretstructhdr (coretstructhdrid, stransid, name) values (11, 'sord', 'old1')");
    // A backup table that cannot take the rows.
    schema.Exec("create table QoPublishBackup_qopdef_tstruct (qopdef_tstructid numeric(16))");
    TDWBPublish p(c.provider.get());
    EXPECT_TRUE(c.provider->TableFound("QoPublishHistory")) << "made when missing";
    EXPECT_EQ(p.iPublishNo, 1);
    EXPECT_EQ(Items(p.ProcessPublishStructure("ts#sord#qopdef_tstruct#admin.cds", Folder())), Lines{});
    EXPECT_EQ(Errors(p, 41), Lines{"ts#sord=Backup of qopdef_tstruct failed: "});
    EXPECT_EQ(c.Rows("select caption from qopdef_tstruct"), Lines{"Old caption"});
    EXPECT_EQ(c.Count("coretstructhdr"), 1);
    EXPECT_EQ(c.Count("qopublishhistory"), 0);

    // The folder: "Publish" beside the program when none is given, a long-path prefix dropped; listed
    // names reach only the files of the folder.
    p.ProcessPublishStructure("ts#a#tstructs#u.cds", "");
    EXPECT_EQ(p.slErrStructs.Values("ts#a"), "Publish file deosn't exist. " +
                                                 platform::IncludeTrailingPathDelimiter(
                                                     platform::ExtractFilePath(platform::ProgramFileName())) +
                                                 "Publish\\ts#a#tstructs#u.cds");
    p.ProcessPublishStructure("tb#groups#qousergroups#admin.cds,../publish/tb#g2#qousergroups#admin.cds",
                              "\\\\?\\" + Folder());
    EXPECT_EQ(c.Count("qousergroups"), 2);
    EXPECT_EQ(p.slErrStructs.Values("../publish/tb#g2"),
              "Invalid publish file name ../publish/tb#g2#qousergroups#admin.cds");
}

}  // namespace publishtest

#define QO_PUBLISH_SERVER_CASES(Suite, key, kind)                                            \
    QO_SERVER_CASES(Suite, key, kind, publishtest, DesignTimePublishBacksUpWritesAndRecords, \
                    AppSchemaPublishStoresCapturedDefinitions, FailedBackupKeepsTheDefinition)
