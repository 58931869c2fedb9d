// The table metadata readers, the metadata update and the flattened form table refresh on MariaDB, and a
// MariaDB schema brought in line with the document read on PostgreSQL.
#include "tests/actions/MetadataServerCases.h"

QO_METADATA_SERVER_CASES(MetadataMariaDb, "mariadb", "mariadb")

namespace {

using metatest::World;

// The developer-studio tables on MariaDB, each off in its own way: qop_cards with an extra column, a
// narrower one, another default and no keys; qopdef_jobs without its foreign key; sect4 missing.
void CreateDeviatingTables(World& w) {
    w.Exec(
        "create table qop_cards (cardid numeric(10) not null, cardname varchar(40) default 'other' not null, "
        "caption varchar(60), qty numeric(12,2), created datetime, notes text, legacy varchar(10))");
    w.Exec("insert into qop_cards (cardid, cardname, caption, legacy) values (1, 'one', 'First', 'x')");
    w.Exec(
        "create table qopdef_jobs (jobid numeric(10) not null, cardid numeric(10), qty numeric(5) default 0, "
        "constraint qopdef_jobs_pk primary key (jobid))");
    w.Exec("insert into qopdef_jobs (jobid, cardid) values (7, 1)");
}

// Both servers at once, so registered here alone: the document is read on PostgreSQL and applied to
// MariaDB tables that deviate in MariaDB's own column types; the one-server cases above read and apply on
// the same server.
TEST(MetadataMariaDb, PostgreSqlDocumentBringsMariaDbInLine) {
    QO_REQUIRE_SERVER(pg, "pg");
    QO_REQUIRE_SERVER(maria, "mariadb");
    const std::string tables = "qop_cards,qopdef_jobs,sect4";

    World source(pg, "postgre");
    metatest::CreateDeveloperTables(source);
    ASSERT_EQ(source.e().GetMETAdata(), "MetaData fetched successfully.");
    const std::string document = metatest::MetadataXmlOf(source);
    const std::vector<std::string> wanted = metatest::Signature(source, tables);

    World target(maria, "mariadb");
    CreateDeviatingTables(target);
    ASSERT_NE(metatest::Signature(target, tables), wanted);
    target.c.trace.clear();
    EXPECT_EQ(target.e().UpdateMETAdata(document), "MetaData updated successfully.");
    EXPECT_EQ(metatest::Signature(target, tables), wanted);
    const std::vector<std::string> ddl = target.Ddl();
    auto ran = [&ddl](const std::string& part) {
        return std::any_of(ddl.begin(), ddl.end(),
                           [&](const std::string& l) { return platform::ContainsText(l, part); });
    };
    EXPECT_TRUE(ran("Create Table SECT4")) << platform::JoinStrings(ddl, "\n");
    EXPECT_TRUE(ran("Drop Column legacy"));
    EXPECT_TRUE(ran("add Constraint  qop_cards_pk PRIMARY KEY (cardid)"));
    EXPECT_TRUE(
        ran("add Constraint  qopdef_jobs_card_fk FOREIGN KEY (cardid)  REFERENCES qop_cards(cardid)"));
    // The rows stay, the default is the document's.
    EXPECT_EQ(target.c.One("select cardid, cardname, caption from qop_cards"), "1|one|First");
    EXPECT_EQ(target.c.One("select jobid, cardid from qopdef_jobs"), "7|1");
    target.Exec("insert into qop_cards (cardid) values (2)");
    EXPECT_EQ(target.c.One("select cardname from qop_cards where cardid = 2"), "none");

    // A second run finds nothing to do.
    target.c.trace.clear();
    EXPECT_EQ(target.e().UpdateMETAdata(document), "MetaData updated successfully.");
    EXPECT_EQ(target.Ddl(), std::vector<std::string>{});
    EXPECT_EQ(target.CatalogueQueries(), 2);
}

}  // namespace
