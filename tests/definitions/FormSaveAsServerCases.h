/*
 * Seeds one form's rows into a test schema, runs TCreateStructure::SaveAsTstruct against a real
 * server and reads the result back with SQL. The three cases share the same shape: a Schema, a
 * Conn built on it, seed rows sent through the schema, then a builder that works on the
 * connection's provider. Results are compared as text, one string per row with the columns joined
 * by "|" and a null shown as nothing between the bars. Seeded ids and transids are literals that
 * the checks rely on, so a change to a seed row usually means a change to an expectation further
 * down. The macro at the end binds the cases to a server's test suite.
 */
#pragma once
// Cases of the form "save as" (the designer rows of a form copied under a new transid) that run alike on
// every real server; the per-server test files call them.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "definitions/uCreateStructure.h"
#include "tests/definitions/IviewServerCases.h"
#include "tests/support/ServerCase.h"

namespace formsaveas {

using ivtest::Conn;
using ivtest::Schema;

// Designer rows of form "So": a header, two DCs (dc2 a grid), three fields (one of a DC that is not
// copied), a toolbar folder, two toolbar rows and two buttons, a desktop action, a script, two MD maps,
// two fill grids sharing a source field, two gen maps with three and one detail rows, and master-detail
// rows for the header (two), the DCs, the fields, the script, the maps and the fill grids.
// The field designer's "separator" column, quoted where the server reserves the word.
inline std::string Separator(const std::string& kind) {
    // Only the exact text "postgre" gets the bare name. Any other kind gets backquotes, the MySQL
    // way to quote an identifier, so a server with another quoting rule needs its own branch here.
    return kind == "postgre" ? "separator" : "`separator`";
}

// The transid is stored in mixed case on purpose: 'So' in the header, the action and the
// master-detail rows, 'SO' in DC1, 'so' in the rest. A copy that compared case-sensitively would
// lose some of these rows. The ids given here stay below 300, which the fresh-id check depends on.
inline void SalesOrderRows(Schema& schema, const std::string& kind) {
    // The ids tie the rows together: fields 21 and 22 name DCs 11 and 12 in dcid, buttons 43 and
    // 44 name toolbar 41, and details 93 to 96 name gen maps 91 and 92. Two links lead nowhere by
    // design: field 23 points to DC 99 and fill-grid detail 85 to fill grid 99. Values such as
    // tablename 'so2old' or menuposition 'Sales' are there to be replaced, so that a plain
    // carry-over shows up.
    const std::string rows[] = {
        "insert into qopdef_tstruct (qopdef_tstructid, ntransid, caption, fieldcount, schema, purpose, "
        "allgenmaps, menuposition) values (100, 'So', 'Sales order', 3, 'app', 'Orders', 'gm1,gm2', 'Sales')",
        "insert into qopdef_dc (qopdef_dcid, stransid, name, caption, ctdc, asgrid, tablename, sourceid, "
        "mapname) values (11, 'SO', 'DC1', 'Header', 1, 'f', 'so1', 100, 'x')",
        "insert into qopdef_dc (qopdef_dcid, stransid, name, caption, ctdc, asgrid, tablename) values (12, "
        "'so', 'dc2', 'Lines', 2, 'T', 'so2old')",
        "insert into coretstructhdr (coretstructhdrid, stransid, dcname, name, caption, dcid, dcselect, "
        "datawidth, modeofentry, apidefname, apifieldname, " +
            Separator(kind) +
            ", sql_editor_sqltext, hidden) values "
            "(21, 'so', 'dc1', 'custname', 'Customer', 11, 'Sales order(dc1)', 40, 'accept', 'orders_api', "
            "'cust', ',', 'select a from b where c = ''x''', 'F')",
        "insert into coretstructhdr (coretstructhdrid, stransid, dcname, name, caption, dcid, dcselect, "
        "datawidth) values (22, 'so', 'dc2', 'item', 'Item', 12, 'Lines(dc2)', 20)",
        "insert into coretstructhdr (coretstructhdrid, stransid, dcname, name, caption, dcid) values (23, "
        "'so', 'dc3', 'stray', 'Stray', 99)",
        "insert into qopdef_toolbar_groups (qopdef_toolbar_groupsid, stransid, grpname, grpcaption, mordno) "
        "values (31, 'so', 'g1', 'More', 2)",
        "insert into qopdef_toolbar (qopdef_toolbarid, stransid, stype, defaultbtns) values (41, 'so', "
        "'tstruct', 'new,save')",
        "insert into qopdef_toolbar (qopdef_toolbarid, stransid, stype) values (42, 'so', 'tstruct')",
        "insert into qopdef_toolbar_buttons (qopdef_toolbar_buttonsid, qopdef_toolbarid, gtransid, btnname, "
        "btnapi, qopdef_toolbar_buttonsrow) values (43, 41, 'so', 'b2', 'postapi', 2)",
        "insert into qopdef_toolbar_buttons (qopdef_toolbar_buttonsid, qopdef_toolbarid, gtransid, btnname, "
        "qopdef_toolbar_buttonsrow) values (44, 41, 'so', 'b1', 1)",
        "insert into qoaction (structname, structtype, actionname, actnode) values ('So', 'tstruct', 'post', "
        "'<post/>')",
        "insert into qopdef_script (qopdef_scriptid, stransid, name, caption, event, exp_editor_script, "
        "qopdef_tstructid) values (61, 'so', 's1', 'Recalc', 'onsave', 'a := 1', 100)",
        // A row of the new transid left from an earlier try is updated, not doubled.
        "insert into qopdef_script (qopdef_scriptid, stransid, name, caption) values (69, 'so2', 's1', "
        "'stale')",
        "insert into qopdef_mdmap (qopdef_mdmapid, stransid, name, caption, mastertransid, allmdmaps) values "
        "(71, 'so', 'm1', 'Map 1', 'inv', 'm1,m2')",
        "insert into qopdef_mdmap (qopdef_mdmapid, stransid, name, caption, mastertransid) values (72, 'so', "
        "'m2', 'Map 2', 'inv')",
        "insert into qopdef_fillgrid (qopdef_fillgridid, stransid, name, caption, allfillgrids) values (81, "
        "'so', 'fg1', 'Fill 1', 'fg1,fg2')",
        "insert into qopdef_fillgrid (qopdef_fillgridid, stransid, name, caption) values (82, 'so', 'fg2', "
        "'Fill 2')",
        "insert into qopdef_fillgriddtl (qopdef_fillgriddtlid, htransid, qopdef_fillgridid, sourcefield, "
        "targetfield) values (83, 'so', 81, 'item', 'a')",
        "insert into qopdef_fillgriddtl (qopdef_fillgriddtlid, htransid, qopdef_fillgridid, sourcefield, "
        "targetfield) values (84, 'so', 82, 'item', 'b')",
        "insert into qopdef_fillgriddtl (qopdef_fillgriddtlid, htransid, qopdef_fillgridid, sourcefield) "
        "values (85, 'so', 99, 'lost')",
        "insert into qopdef_genmap (qopdef_genmapid, stransid, name, caption, targettrasid, allgenmaps) "
        "values "
        "(91, 'so', 'gm1', 'Gen 1', 'inv', 'all')",
        "insert into qopdef_genmap (qopdef_genmapid, stransid, name, caption, targettrasid) values (92, "
        "'so', "
        "'gm2', 'Gen 2', 'inv')",
        "insert into qopdef_genmapdtl (qopdef_genmapdtlid, qopdef_genmapid, qopdef_genmapdtlrow, source, "
        "targetfield) values (93, 91, 1, 'custname', 'cust')",
        "insert into qopdef_genmapdtl (qopdef_genmapdtlid, qopdef_genmapid, qopdef_genmapdtlrow, source, "
        "targetfield) values (94, 91, 2, 'item', 'item')",
        "insert into qopdef_genmapdtl (qopdef_genmapdtlid, qopdef_genmapid, qopdef_genmapdtlrow, source, "
        "targetfield) values (95, 91, 3, 'qty', 'qty')",
        "insert into qopdef_genmapdtl (qopdef_genmapdtlid, qopdef_genmapid, qopdef_genmapdtlrow, source, "
        "targetfield) values (96, 92, 1, 'custname', 'cust')",
    };
    for (const std::string& r : rows) schema.Exec(r);
    // Master-detail rows: the header has two (only the first is copied); the third field has none.
    struct Mst {
        // source holds the id of the row being described, and type says which table that id
        // belongs to: 203 with source 11 and "DC" describes DC1.
        int id, source;
        const char* type;
        const char* details;
        int dcid;
    };
    // The DC entries carry details "old dc1" and "old dc2" and a dcid of 5, which the copy must
    // overwrite. The field entries carry the real DC ids 11 and 12, which it must keep. Field 23
    // has no entry, so three fields are copied but only two Inputfield rows.
    const Mst msts[] = {{201, 100, "Tstruct", "first", 0}, {202, 100, "Tstruct", "second", 0},
                        {203, 11, "DC", "old dc1", 5},     {204, 12, "DC", "old dc2", 5},
                        {205, 21, "Inputfield", "f1", 11}, {206, 22, "Inputfield", "f2", 12},
                        {207, 61, "Script", "s", 0},       {208, 71, "Mdmaps", "m", 0},
                        {209, 72, "Mdmaps", "m", 0},       {210, 81, "FillGrid", "g", 0},
                        {211, 82, "FillGrid", "g", 0},     {212, 91, "Genmap", "gm", 0},
                        {213, 92, "Genmap", "gm", 0}};
    // app_desc 7 and wkid 'w1' are the same in every row, so the later check can look for them in
    // the copies to see that columns the copy does not set are carried over.
    for (const Mst& m : msts)
        schema.Exec(
            "insert into tstruct_mst_details (tstruct_mst_detailsid, mastertransid, sourceid, sourcetype, "
            "sourcedetails, dcid, app_desc, wkid, mapname) values (" +
            std::to_string(m.id) + ", 'So', " + std::to_string(m.source) + ", '" + m.type + "', '" +
            m.details + "', " + std::to_string(m.dcid) + ", 7, 'w1', 'mp')");
}

// Every designer table the copy writes, with its id column and the column that names the form.
struct CopiedTable {
    const char* table;
    const char* id;
    // The column differs by table (ntransid, stransid, gtransid, htransid or mastertransid), so
    // queries over the list have to take the name from here.
    const char* transid;
};
// Two tables are left out and handled in RowsOf: qoaction, which is matched by structname, and
// qopdef_genmapdtl, which is reached through its gen map. The fresh-id loop therefore does not
// look at their rows.
inline const std::vector<CopiedTable>& CopiedTables() {
    static const std::vector<CopiedTable> t = {
        {"qopdef_tstruct", "qopdef_tstructid", "ntransid"},
        {"qopdef_dc", "qopdef_dcid", "stransid"},
        {"coretstructhdr", "coretstructhdrid", "stransid"},
        {"qopdef_toolbar_groups", "qopdef_toolbar_groupsid", "stransid"},
        {"qopdef_toolbar", "qopdef_toolbarid", "stransid"},
        {"qopdef_toolbar_buttons", "qopdef_toolbar_buttonsid", "gtransid"},
        {"qopdef_script", "qopdef_scriptid", "stransid"},
        {"qopdef_mdmap", "qopdef_mdmapid", "stransid"},
        {"qopdef_fillgrid", "qopdef_fillgridid", "stransid"},
        {"qopdef_fillgriddtl", "qopdef_fillgriddtlid", "htransid"},
        {"qopdef_genmap", "qopdef_genmapid", "stransid"},
        {"tstruct_mst_details", "tstruct_mst_detailsid", "mastertransid"},
    };
    return t;
}

// Adds up the rows that belong to one transid over the listed tables, the actions and the gen-map
// details. The transid is pasted into the SQL as it stands, so it must be a plain literal without
// quotes.
inline int RowsOf(Conn& c, const std::string& transid) {
    int n = c.Count("qoaction", "structname = '" + transid + "'");
    for (const CopiedTable& t : CopiedTables())
        n += c.Count(t.table, std::string(t.transid) + " = '" + transid + "'");
    // A detail row is counted through the gen map it points to: for the copied sales order that is
    // three rows of gm1 and one of gm2. A detail row whose gen map does not exist is not counted.
    return n + c.Count("qopdef_genmapdtl d, qopdef_genmap g",
                       "d.qopdef_genmapid = g.qopdef_genmapid and g.stransid = '" + transid + "'");
}

// Copies the full form and then checks it table by table. The source is asked for as "sO", a
// spelling that no seeded row has, so the lookup has to ignore case.
inline void SaveAsCopiesEveryDesignerRow(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    // Declared after the schema it is built on, and so destroyed before it. The builder below
    // borrows the provider as a raw pointer and is declared later still, so it goes first.
    Conn c(schema, kind, s);
    SalesOrderRows(schema, kind);
    // Taken after seeding and before the copy. All three spellings are added because a server may
    // compare case-sensitively. On one that ignores case each row is counted three times, but the
    // sum at the end is made in the same way, so the two still compare.
    const int oldRows = RowsOf(c, "so") + RowsOf(c, "So") + RowsOf(c, "SO");

    TCreateStructure b(c.provider.get());
    // A non-empty name shows that the copy clears it. Emptying the trace makes its first entry the
    // first message of the copy itself.
    b.FName = "kept";
    c.trace.clear();
    // The empty string is the success result. ASSERT leaves the function on failure, since the
    // reads below need the copied rows.
    ASSERT_EQ(b.SaveAsTstruct("sO", "so2", "Sales 2"), "");
    EXPECT_EQ(b.FName, "");
    EXPECT_EQ(c.trace.front(), "SaveAsTstruct module starts");
    EXPECT_EQ(c.trace.back(), "SaveAsTstruct module ends");

    // Fresh ids, as plain digits, distinct from every old id and from each other.
    std::set<std::string> ids;
    // regex_match needs the whole text to be digits, so an id read back as "1e+05", "301.0" or
    // empty text fails.
    const std::regex digits("[0-9]+");
    for (const CopiedTable& t : CopiedTables())
        for (const std::string& id : c.Rows(std::string("select ") + t.id + " from " + t.table + " where " +
                                            t.transid + " = 'so2'")) {
            EXPECT_TRUE(std::regex_match(id, digits)) << t.table << " " << id;
            // The highest seeded id is 213, so anything above 300 cannot be an old id carried
            // over. The leftover script row 69 is covered too: it already has transid so2, so its
            // update must also give it a new id.
            EXPECT_GT(std::stol(id), 300) << t.table;
            // The set spans all the listed tables, so an id used once in each of two tables fails
            // as well.
            EXPECT_TRUE(ids.insert(id).second) << t.table << " " << id;
        }
    // Kept as text because it is pasted into later where clauses and into the expected script row.
    const std::string header = c.One("select qopdef_tstructid from qopdef_tstruct where ntransid = 'so2'");
    // caption comes from the call and pcaptitle is made of transid and caption, "so2(Sales 2)".
    // fieldcount, schema and purpose are carried over, while menuposition becomes "Default" in
    // place of the seeded 'Sales'.
    EXPECT_EQ(
        c.Rows("select caption, pcaptitle, menuposition, fieldcount, schema, purpose, sourceid, cancel, "
               "app_level, app_desc, createdby from qopdef_tstruct where ntransid = 'so2'"),
        std::vector<std::string>{"Sales 2|so2(Sales 2)|Default|3|app|Orders|0|F|1|1|admin"});

    // The table name is the new transid followed by the DC number, so dc2 gets so22 and not its
    // old 'so2old'. DC1 takes the caption of the new form, while dc2 keeps "Lines". "DC1" sorts
    // before "dc2" whether or not the server minds case.
    EXPECT_EQ(c.Rows("select name, caption, tablename, toldtablename, oldtablename, replacechar, mapname, "
                     "dupchk_dccaption, asgrid from qopdef_dc where stransid = 'so2' order by name"),
              (std::vector<std::string>{"DC1|Sales 2|so21|so21|so21|so21|ad_nf1|so2Sales 2|f",
                                        "dc2|Lines|so22|so22|so22|so22||so2Lines|T"}));
    EXPECT_EQ(c.Count("qopdef_dc", "stransid = 'so2' and qopdef_tstructid = " + header), 2);
    // Both DCs hold the header id in qopdef_tstructid, but only DC1 has it in sourceid as well;
    // dc2 gets 0.
    EXPECT_EQ(c.One("select sourceid from qopdef_dc where stransid = 'so2' and name = 'DC1'"), header);
    EXPECT_EQ(c.One("select sourceid from qopdef_dc where stransid = 'so2' and name = 'dc2'"), "0");

    // Fields point to the copied DCs; the one of a DC that was not copied has none.
    EXPECT_EQ(
        c.Rows(
            "select f.name, d.name, f.dcselect, f.dupchk, f.dupchkname from coretstructhdr f, qopdef_dc "
            "d where f.stransid = 'so2' and d.stransid = 'so2' and f.dcid = d.qopdef_dcid order by f.name"),
        (std::vector<std::string>{"custname|DC1|Sales 2(dc1)|so2custname|so2custname",
                                  "item|dc2|Lines(dc2)|so2item|so2item"}));
    // The join above cannot show this field, because a null dcid matches no DC. Its old dcid 99
    // names no DC row, yet the field itself must still be copied.
    EXPECT_EQ(c.Count("coretstructhdr", "stransid = 'so2' and name = 'stray' and dcid is null"), 1);
    // The seed doubles the quotes, so the stored text is c = 'x'. Reading it back unchanged shows
    // that quotes inside a value survive the copy, as does the lone comma.
    EXPECT_EQ(c.Rows("select apidefname, apifieldname, " + Separator(kind) +
                     ", sql_editor_sqltext, datawidth, modeofentry "
                     "from coretstructhdr where stransid = 'so2' and name = 'custname'"),
              std::vector<std::string>{"orders_api|cust|,|select a from b where c = 'x'|40|accept"});

    // Toolbar: the first toolbar row only, its id in every button; buttons in their row order.
    EXPECT_EQ(c.Rows("select grpname, ngrpname, grpcaption, dupchk, mordno from qopdef_toolbar_groups where "
                     "stransid = 'so2'"),
              std::vector<std::string>{"g1|g1|More|so2tstructMore|2"});
    EXPECT_EQ(c.Rows("select defaultbtns from qopdef_toolbar where stransid = 'so2'"),
              std::vector<std::string>{"new,save"});
    // Sorted by the new id and not by row number: b2 was seeded first with the lower id, so b1
    // coming first shows that ids are handed out in row order. The join also demands that both
    // buttons point to the one copied toolbar row.
    EXPECT_EQ(
        c.Rows("select b.btnname, b.btnapi, b.qopdef_toolbar_buttonsrow from qopdef_toolbar_buttons b, "
               "qopdef_toolbar t where b.gtransid = 'so2' and t.stransid = 'so2' and b.qopdef_toolbarid = "
               "t.qopdef_toolbarid order by b.qopdef_toolbar_buttonsid"),
        (std::vector<std::string>{"b1||1", "b2|postapi|2"}));
    EXPECT_EQ(c.Rows("select actionname, structtype, actnode from qoaction where structname = 'so2'"),
              std::vector<std::string>{"post|tstruct|<post/>"});
    // The leftover so2 row had the caption 'stale' and no script text. A single row with "Recalc"
    // and the new header id means it was overwritten in full.
    EXPECT_EQ(
        c.Rows("select caption, exp_editor_script, qopdef_tstructid from qopdef_script where stransid = "
               "'so2'"),
        std::vector<std::string>{"Recalc|a := 1|" + header});

    // Maps and fill grids hang on the new header; the fill-grid details on the new fill grids, both rows
    // of the shared source field kept; the gen-map details on the new gen maps.
    EXPECT_EQ(
        c.Rows("select name, dupchk, mastertransid, allmdmaps, sourceid from qopdef_mdmap where stransid = "
               "'so2' and qopdef_tstructid = " +
               header + " order by name"),
        (std::vector<std::string>{"m1|so2m1|inv|m1,m2|0", "m2|so2m2|inv||0"}));
    // recid must repeat the row's own new id. The comparison sits in the where clause, so a wrong
    // recid or header id makes the count fall below 2.
    EXPECT_EQ(c.Count("qopdef_fillgrid",
                      "stransid = 'so2' and recid = qopdef_fillgridid and qopdef_tstructid = " + header),
              2);
    EXPECT_EQ(
        c.Rows("select g.name, d.sourcefield, d.targetfield from qopdef_fillgriddtl d, qopdef_fillgrid g "
               "where d.htransid = 'so2' and g.stransid = 'so2' and d.qopdef_fillgridid = "
               "g.qopdef_fillgridid order by g.name"),
        (std::vector<std::string>{"fg1|item|a", "fg2|item|b"}));
    // Detail 85 named fill grid 99, which has no row. It is copied with a null link and does not
    // keep the old number.
    EXPECT_EQ(c.Count("qopdef_fillgriddtl",
                      "htransid = 'so2' and sourcefield = 'lost' and qopdef_fillgridid is null"),
              1);
    // allgenmaps becomes the map's own name in each row, whatever the seed held ('all' for gm1,
    // nothing for gm2). This differs from allmdmaps above, which is carried over as it was.
    EXPECT_EQ(
        c.Rows("select name, allgenmaps, dupchk, targettrasid from qopdef_genmap where stransid = 'so2' and "
               "recid = qopdef_genmapid order by name"),
        (std::vector<std::string>{"gm1|gm1|so2gm1|inv", "gm2|gm2|so2gm2|inv"}));
    // The join goes through the new gen-map ids, so a detail row that kept the old 91 or 92 would
    // be missing here.
    EXPECT_EQ(
        c.Rows("select g.name, d.qopdef_genmapdtlrow, d.source from qopdef_genmapdtl d, qopdef_genmap g "
               "where d.qopdef_genmapid = g.qopdef_genmapid and g.stransid = 'so2' order by g.name, "
               "d.qopdef_genmapdtlrow"),
        (std::vector<std::string>{"gm1|1|custname", "gm1|2|item", "gm1|3|qty", "gm2|1|custname"}));

    // Master-detail rows point to the new rows and keep what the member does not set.
    struct MstOf {
        const char* type;
        const char* table;
        const char* id;
        const char* transid;
        // Rows expected for this type after the copy; the numbers follow from the seed, for
        // example one Tstruct row out of two.
        int rows;
    };
    const MstOf kinds[] = {{"Tstruct", "qopdef_tstruct", "qopdef_tstructid", "ntransid", 1},
                           {"DC", "qopdef_dc", "qopdef_dcid", "stransid", 2},
                           {"Inputfield", "coretstructhdr", "coretstructhdrid", "stransid", 2},
                           {"Script", "qopdef_script", "qopdef_scriptid", "stransid", 1},
                           {"Mdmaps", "qopdef_mdmap", "qopdef_mdmapid", "stransid", 2},
                           {"FillGrid", "qopdef_fillgrid", "qopdef_fillgridid", "stransid", 2},
                           {"Genmap", "qopdef_genmap", "qopdef_genmapid", "stransid", 2}};
    for (const MstOf& k : kinds) {
        // The first count takes every copied row of the type, the second only those whose sourceid
        // is the id of a new row. If the DC rows kept sourceid 11 and 12, the first would still be
        // 2 but the second 0. Both are needed, as the join alone would not notice extra rows that
        // point elsewhere.
        EXPECT_EQ(c.Count("tstruct_mst_details",
                          std::string("mastertransid = 'so2' and sourcetype = '") + k.type + "'"),
                  k.rows)
            << k.type;
        EXPECT_EQ(c.Count(std::string("tstruct_mst_details m, ") + k.table + " r",
                          std::string("m.mastertransid = 'so2' and m.sourcetype = '") + k.type + "' and r." +
                              k.transid + " = 'so2' and m.sourceid = r." + k.id +
                              " and m.cancel = 'F' and "
                              "m.app_desc = 7 and m.wkid = 'w1'"),
                  k.rows)
            << k.type;
    }
    EXPECT_EQ(c.Rows("select sourcename, soucecaption, sourcedetails from tstruct_mst_details where "
                     "mastertransid = 'so2' and sourcetype = 'Tstruct'"),
              std::vector<std::string>{"so2|Sales 2|first"});
    // sourcedetails is built anew from the new table name and the grid flag: asgrid 'f' gives
    // "Grid:False" and 'T' gives "Grid:True". The seeded dcid 5 becomes 0.
    EXPECT_EQ(c.Rows("select sourcename, soucecaption, sourcedetails, dcid from tstruct_mst_details where "
                     "mastertransid = 'so2' and sourcetype = 'DC' order by sourcename"),
              (std::vector<std::string>{"DC1|Sales 2|Tablename:so21, Grid:False|0",
                                        "dc2|Lines|Tablename:so22, Grid:True|0"}));
    // Here dcid keeps the old DC ids 11 and 12, unlike dcid in coretstructhdr, which moves to the
    // new DCs.
    EXPECT_EQ(c.Rows("select sourcename, dcid from tstruct_mst_details where mastertransid = 'so2' and "
                     "sourcetype = 'Inputfield' order by sourcename"),
              (std::vector<std::string>{"custname|11", "item|12"}));

    EXPECT_EQ(c.Count("qopdef_script", "stransid = 'so2'"), 1);               // the stale row was updated
    EXPECT_EQ(RowsOf(c, "so") + RowsOf(c, "So") + RowsOf(c, "SO"), oldRows);  // the old rows are only read
}

// Uses one builder for three calls in a row: an unknown form, a copy that breaks near its end, and
// the same copy again once the table is repaired. The order matters, because the last call shows
// that the failure left neither rows nor builder state in the way.
inline void FailedSaveAsLeavesNothing(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    SalesOrderRows(schema, kind);
    TCreateStructure b(c.provider.get());

    // No header row: an error, and nothing written.
    EXPECT_EQ(b.SaveAsTstruct("nosuch", "so3", "Sales 3"), "Error in SaveAsTstruct - form nosuch not found");
    EXPECT_EQ(b.FName, "");

    // The last member fails on its details: the whole copy is undone and the texts nest.
    schema.Exec("alter table qopdef_genmapdtl drop column sourcedl");
    // Drops the messages of the unknown-form call, so the searches below see only this copy.
    c.trace.clear();
    // Each level puts its own "Error in ..." before the text it received, so the outermost member
    // comes first.
    const std::string prefix =
        "Error in SaveAsTstruct - Error in CopyGenMapHeaderData - Error in CopyGenMapDetailsData - ";
    const std::string r = b.SaveAsTstruct("so", "so3", "Sales 3");
    // rfind with position 0 can match only at the start, which makes this a "starts with" test.
    // What follows the prefix is not compared, only required to be non-empty by the next check.
    EXPECT_EQ(r.rfind(prefix, 0), 0u) << r;
    EXPECT_GT(r.size(), prefix.size()) << r;
    EXPECT_EQ(b.FName, "");
    // The failure comes in the last member, when the rows of the earlier ones have already been
    // written, so zero means they were rolled back.
    EXPECT_EQ(RowsOf(c, "so3"), 0);
    // Cuts off the two outer prefixes, which leaves "Error in CopyGenMapDetailsData - " and the
    // cause: the text as it stood at the innermost level.
    const std::string inner =
        r.substr(std::string("Error in SaveAsTstruct - Error in CopyGenMapHeaderData - ").size());
    // std::find compares whole messages, so the trace must hold exactly the text that the level
    // returned.
    const auto innerAt = std::find(c.trace.begin(), c.trace.end(), inner);
    const auto outerAt =
        std::find(c.trace.begin(), c.trace.end(), r.substr(std::string("Error in SaveAsTstruct - ").size()));
    EXPECT_NE(innerAt, c.trace.end());
    EXPECT_LT(innerAt, outerAt);
    EXPECT_NE(std::find(c.trace.begin(), c.trace.end(), r), c.trace.end());

    // The builder runs another copy afterwards.
    schema.Exec("alter table qopdef_genmapdtl add sourcedl varchar(100)");
    // Same builder and same new transid as the failed call.
    EXPECT_EQ(b.SaveAsTstruct("so", "so3", "Sales 3"), "");
    EXPECT_EQ(c.Count("qopdef_genmapdtl d, qopdef_genmap g",
                      "d.qopdef_genmapid = g.qopdef_genmapid and g.stransid = 'so3'"),
              4);
}

// Forms that lack parts: a header with fields but no DC, buttons without a toolbar row, a script and a gen
// map without ids, nothing else.
inline void SparseFormsAreCopied(const testsupport::ServerSettings& s, const std::string& kind) {
    // A missing part must not stop the copy, nor lead to a row being made up for it.
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    // The field names DC 11, which has no row, and the button has no toolbar id at all. No form
    // part other than the field and the button links to anything.
    const std::string rows[] = {
        "insert into qopdef_tstruct (qopdef_tstructid, ntransid, caption) values (1, 'bare', 'Bare')",
        "insert into coretstructhdr (coretstructhdrid, stransid, dcname, name, caption, dcid) values (2, "
        "'bare', "
        "'dc1', 'f1', 'F1', 11)",
        "insert into qopdef_toolbar_buttons (qopdef_toolbar_buttonsid, gtransid, btnname, "
        "qopdef_toolbar_buttonsrow) values (3, 'bare', 'b1', 1)",
        // A master-detail row of another form's row of the same id is not taken for this one.
        "insert into tstruct_mst_details (tstruct_mst_detailsid, mastertransid, sourceid, sourcetype) values "
        "(4, "
        "'other', 2, 'Inputfield')",
        // Rows without an id have no master-detail row or details to look up; they are copied all the same.
        "insert into qopdef_script (stransid, name, caption) values ('bare', 's0', 'S0')",
        "insert into qopdef_genmap (stransid, name, caption) values ('bare', 'g0', 'G0')",
    };
    for (const std::string& r : rows) schema.Exec(r);
    TCreateStructure b(c.provider.get());
    ASSERT_EQ(b.SaveAsTstruct("BARE", "bare2", "Bare 2"), "");
    // With no DC row to take a caption from, dcselect is still built for dc1 from the new form
    // caption and the DC name, "Bare 2(dc1)".
    EXPECT_EQ(c.Rows("select name, dcselect from coretstructhdr where stransid = 'bare2' and dcid is null"),
              std::vector<std::string>{"f1|Bare 2(dc1)"});
    // No toolbar row was copied, so the button gets 0 as its toolbar id, not null.
    EXPECT_EQ(c.Rows("select btnname, qopdef_toolbarid from qopdef_toolbar_buttons where gtransid = 'bare2'"),
              std::vector<std::string>{"b1|0"});
    EXPECT_EQ(c.Count("qopdef_toolbar", "stransid = 'bare2'"), 0);
    // Row 4 matches the field in both sourceid 2 and type 'Inputfield'; only its mastertransid
    // 'other' tells it apart. A lookup by id and type alone would make this count 1.
    EXPECT_EQ(c.Count("tstruct_mst_details", "mastertransid = 'bare2'"), 0);
    // The source row had no id, but its copy must be given one. The same holds for the gen map
    // below.
    EXPECT_EQ(c.Count("qopdef_script", "stransid = 'bare2' and name = 's0' and qopdef_scriptid is not null"),
              1);
    EXPECT_EQ(c.Count("qopdef_genmap", "stransid = 'bare2' and name = 'g0' and qopdef_genmapid is not null"),
              1);
    // One header, one field, one button, one script and one gen map make 5. Anything extra, such
    // as an invented DC or toolbar row, would raise it.
    EXPECT_EQ(RowsOf(c, "bare2"), 5);
}

}  // namespace formsaveas

// A new case runs through this macro only once its name is added to the list. The names are
// written without their namespace, which is passed as an argument of its own.
#define QO_FORM_SAVEAS_SERVER_CASES(Suite, key, kind)                                                      \
    QO_SERVER_CASES(Suite, key, kind, formsaveas, SaveAsCopiesEveryDesignerRow, FailedSaveAsLeavesNothing, \
                    SparseFormsAreCopied)
