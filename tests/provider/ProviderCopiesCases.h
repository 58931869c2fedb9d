#pragma once
// Copies between two schemas on one real server, and the list of all the provider's server cases.
#include "platform/Streams.h"
#include "tests/provider/ProviderMessagesCases.h"
#include "tests/support/ServerCase.h"

namespace provtest {

// The provider on one schema (`app`) and a connection named "def" to a second one.
struct TwoSchemas {
    TwoSchemas(const testsupport::ServerSettings& s, const std::string& kind)
        : app(s, kind), def(s, kind), p(app, kind, s), other(def, kind, s) {
        // The session's application connection is one registry entry.
        p.gf().WebAppConXML = platform::TXMLDocument::FromXML(
            RegistryEntry("def", def.DbUser(), kind, def.DbCon(), Scramble(s.password)));
    }
    TestDb app, def;
    Prov p, other;  // the provider's session and a plain session on the other schema
};

inline void FlatCopiesBetweenSchemas(const testsupport::ServerSettings& s, const std::string& kind) {
    TwoSchemas t(s, kind);
    TQoProvider& q = *t.p.provider;
    Prov& p = t.p;
    Prov& other = t.other;

    // Nothing to copy to or from.
    q.CopyFlatTableDataBetweenDBSchema("qopages", "");
    EXPECT_EQ(p.Count("Invalid target schema connection name..."), 1);
    q.CopyFlatTableDataBetweenSchema("  ", "k", true, "def");
    EXPECT_EQ(p.Count("Invalid source table..."), 1);
    // The connection document is the one connection, whatever name is passed; one that cannot be
    // connected fails the copy.
    const platform::TXMLDocument reachable = p.gf().WebAppConXML;
    p.gf().WebAppConXML = platform::TXMLDocument::FromXML(
        RegistryEntry("def", t.def.DbUser(), kind, t.def.DbCon(), Scramble(s.password + "x")));
    try {
        q.CopyFlatTableDataBetweenSchema("qopages", "name", true, "nosuch");
        ADD_FAILURE() << "no raise";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Error in CopyFlatTableDataBetweenSchema.Error in GetDBM.", 0),
                  0u)
            << e.what();
    }
    p.gf().WebAppConXML = reachable;

    // Pages replace the target's pages whole.
    WritePages(t.app, {{"H1", "Sales", "h", "", "", 0},
                       {"P1", "Orders", "p", "H1", "tord", 1},
                       {"P2", "Bills", "p", "H1", "ibil", 1}});
    WritePages(t.def, {{"Old", "Old", "h", "", "", 0}});
    q.CopyFlatTableDataBetweenDBSchema("qopages", "def");
    EXPECT_EQ(other.One("select count(*) n from qopages"), "3");
    EXPECT_EQ(other.One("select caption from qopages where name = 'P2'"), "Bills");
    EXPECT_EQ(p.Count("qopages Record Count : 3"), 2);

    // A failure mid-copy leaves the target as it was.
    Exec(t.app, "insert into qopages (name, caption, blobno) values ('Bad', 'x', 1)");
    Exec(t.def, "alter table qopages add constraint ck_bad check (name <> 'Bad')");
    try {
        q.CopyFlatTableDataBetweenDBSchema("qopages", "def");
        ADD_FAILURE() << "no raise";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Error in CopyTableDataBetweenDBSchema.", 0), 0u) << e.what();
    }
    EXPECT_EQ(other.One("select count(*) n from qopages"), "3");
    EXPECT_EQ(p.Count("Error in CopyFlatTableDataBetweenDBSchema :"), 1);

    // Form designer rows by id: new ids inserted, existing ones updated, the others kept.
    Exec(t.app, "insert into qopdef_tstruct (qopdef_tstructid, caption) values (1, 'one'), (2, 'two')");
    Exec(t.def, "insert into qopdef_tstruct (qopdef_tstructid, caption) values (2, 'old'), (3, 'three')");
    q.CopyFlatTableDataBetweenDBSchema("qopdef_tstruct", "def");
    EXPECT_EQ(other.One("select count(*) n from qopdef_tstruct"), "3");
    EXPECT_EQ(other.One("select caption from qopdef_tstruct where qopdef_tstructid = 2"), "two");
    // Any other table is counted twice and not copied.
    Exec(t.app, "insert into qofastlink (transid, caption) values ('s', 'c')");
    p.trace.clear();
    q.CopyFlatTableDataBetweenDBSchema("qofastlink", "def");
    EXPECT_EQ(p.Count("qofastlink Record Count : 1"), 2);
    EXPECT_EQ(other.One("select count(*) n from qofastlink"), "0");

    // Languages: both language tables emptied, the sources filled from the provider's languages.
    Exec(t.app,
         "insert into qolanguage (lngname, sname, dispname, compname) values ('de', 's', 'de', 'a'), ('de', "
         "'s', 'de', "
         "'b')");
    Exec(t.app, "insert into qopdef_language values ('German', 'ansi', 'Arial', 10)");
    Exec(t.def,
         "insert into qolanguage (lngname, sname, dispname, compname) values ('fr', 'old', 'fr', 'x')");
    Exec(t.def, "insert into qolangsource (langname) values ('French')");
    q.CopyFlatTableDataBetweenDBSchema("qolanguage", "def");
    EXPECT_EQ(other.One("select count(*) n from qolanguage where sname = 's'"), "2");
    EXPECT_EQ(other.One("select count(*) n from qolanguage"), "2");
    EXPECT_EQ(other.One("select count(*) n from qolangsource"), "1");
    EXPECT_EQ(other.One("select fontname from qolangsource where langname = 'German'"), "Arial");
}

inline void KeyedAndConditionedCopies(const testsupport::ServerSettings& s, const std::string& kind) {
    TwoSchemas t(s, kind);
    TQoProvider& q = *t.p.provider;
    Prov& p = t.p;
    Prov& other = t.other;
    for (TestDb* db : {&t.app, &t.def}) Exec(*db, "create table moves (k varchar(5), v numeric(5))");
    Exec(t.app, "insert into moves values ('A', 1)");
    Exec(t.app, "insert into moves values ('B', 2)");
    Exec(t.app, "insert into moves values ('A', 3)");
    Exec(t.def, "insert into moves values ('A', 9), ('C', 7)");
    // Each key's old rows go once, before its first row: all three copied rows stay.
    q.CopyFlatTableDataBetweenSchema("moves", "k", true, "def");
    EXPECT_EQ(other.One("select count(*) n from moves"), "4");
    EXPECT_EQ(other.One("select sum(v) n from moves where k = 'A'"), "4");
    EXPECT_EQ(other.One("select v from moves where k = 'C'"), "7");
    q.CopyFlatTableDataBetweenSchema("moves", "k", false, "def");
    EXPECT_EQ(other.One("select count(*) n from moves"), "7");
    EXPECT_THROW(q.CopyFlatTableDataBetweenSchema("moves", "nosuch", false, "def"), platform::Exception);
    EXPECT_EQ(other.One("select count(*) n from moves"), "7");
    EXPECT_THROW(q.CopyFlatTableDataBetweenSchema("moves", "k;drop", true, "def"), platform::Exception);

    // From the definition schema: the rows of the condition are replaced in the provider's table.
    Exec(t.def, "delete from moves");
    Exec(t.def, "insert into moves values ('a1', 1), ('a2', 2), ('b1', 3)");
    Exec(t.app, "delete from moves");
    Exec(t.app, "insert into moves values ('a0', 5), ('b0', 6)");
    q.CopyFlatTableDataFromDefToApp("moves", "def", "where k like 'a%'");
    EXPECT_EQ(p.One("select count(*) n from moves"), "3");
    EXPECT_EQ(p.One("select count(*) n from moves where k in ('a1', 'a2', 'b0')"), "3");
    EXPECT_FALSE(p.session.dbm->InTransaction());
    // Pages from there are appended, with no delete beforehand.
    WritePages(t.def, {{"D1", "Def", "h", "", "", 0}});
    WritePages(t.app, {{"A1", "App", "h", "", "", 0}});
    q.CopyFlatTableDataFromDefToApp("qopages", "def", "");
    EXPECT_EQ(p.One("select count(*) n from qopages"), "2");
}

inline void OneRecordCopyWithLongColumns(const testsupport::ServerSettings& s, const std::string& kind) {
    TwoSchemas t(s, kind);
    TQoProvider& q = *t.p.provider;
    Prov& other = t.other;
    const std::string bin = kind == "postgre" ? "bytea" : "longblob";
    for (TestDb* db : {&t.app, &t.def})
        Exec(*db, "create table docs (id numeric(10), title varchar(20), body text, pic " + bin +
                      ", blobno numeric(3))");
    Exec(t.app, "insert into docs (id, title, blobno) values (1, 'first', 1), (2, 'second', 1)");
    const std::string body = "Grüße " + std::string(5000, 'x'), pic = Bytes(20000, 4);
    platform::TStringStream bodyStream(body), picStream(pic);
    t.p.session.dbm->WriteMemo("body", "docs", "id = 1", bodyStream, false);
    t.p.session.dbm->WriteMemo("pic", "docs", "id = 1", picStream, true);
    // The record is inserted the first time and updated after, each long value in its own column.
    q.CopyTableDataBetweenDBSchema("def", "docs", "id = 1", "");
    EXPECT_EQ(other.One("select count(*) n from docs"), "1");
    EXPECT_EQ(other.One("select title from docs"), "first");
    EXPECT_EQ(other.session.dbm->ReadPieces("body", "docs", "id = 1", true), body);
    EXPECT_EQ(other.session.dbm->ReadPieces("pic", "docs", "id = 1", false), pic);
    Exec(t.app, "update docs set title = 'renamed' where id = 1");
    q.CopyTableDataBetweenDBSchema("def", "docs", "id = 1", "");
    EXPECT_EQ(other.One("select count(*) n from docs"), "1");
    EXPECT_EQ(other.One("select title from docs"), "renamed");
    EXPECT_EQ(other.session.dbm->ReadPieces("pic", "docs", "id = 1", false), pic);
    // No condition: nothing is written.
    EXPECT_THROW(q.CopyTableDataBetweenDBSchema("def", "docs", "", ""), platform::Exception);
    EXPECT_EQ(other.One("select count(*) n from docs"), "1");
}

}  // namespace provtest

// The provider's cases (those above and those of the headers this one includes) as tests of `Suite` on one
// server ("pg" or "mariadb", database kind `kind`): each server's test file holds this one line, so a case
// added to the list runs on both.
#define QO_PROVIDER_SERVER_CASES(Suite, server, kind)                                                       \
    QO_SERVER_CASES(Suite, server, kind, provtest, ExecSQLAnswersSchemaAndRows, ProbesAnswerTrueAndFalse,   \
                    SchemaChangesReachTheCatalog, KeptColumnsGoWithTheirTablesChange, DefinitionsRoundTrip, \
                    KeptDefinitionsReadOnce, PagesAndMenus, LocksUnderTwoSessions, ProcessDefinitions,      \
                    RandomMenuEditsKeepTheTree, MenuEditingCases, NestedMenuDocuments,                      \
                    TwoThousandGrantsComeInChunks, AccessRightsRoundTrip, MergedAccessOfTwoRoles,           \
                    AccessOfEachRoleReadTogether, DefinitionWithAccessOfQuotedNames, WorkflowFormLists,     \
                    UsersAndGroups, PasswordChanges, RefusedPasswordChangeIsUndone,                         \
                    PagedAdministrationLists, AttachmentsAndImages, MailSettingsRoundTrip,                  \
                    PrintFormsAndTemplates, MessagesBetweenUsers, UserProfileWithPicture,                   \
                    FlatCopiesBetweenSchemas, KeyedAndConditionedCopies, OneRecordCopyWithLongColumns)
