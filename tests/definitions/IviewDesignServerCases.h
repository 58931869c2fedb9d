/*
 * Runs SQL and builder calls against a real database server and checks the rows, stored XML, trace
 * messages and error texts they leave. Each case takes the server settings and the server kind,
 * opens its own Schema and Conn, fills the tables, drives TCreateIviewStructure or TCreateIview,
 * then reads the tables back. The steps inside a case build on each other, so later checks depend
 * on rows that earlier calls wrote. Rows come back as text with their columns joined by a bar, so
 * "c|1|100" is one row of three columns. The macro at the end hands the cases to a test suite for
 * one server.
 */
#pragma once
// Cases of the iview built from the designer tables (read for the designer, written back, stored), of
// the designer rows made from SQL text and of the designer-row copy, run alike on every real server; the
// per-server test files call them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "definitions/uCreateIview.h"
#include "definitions/uCreateIviewStructure.h"
#include "platform/Files.h"
#include "tests/definitions/IviewServerCases.h"
#include "tests/support/ServerCase.h"

namespace ivdesign {

using ivtest::Conn;
using ivtest::Schema;

// The toolbar table's "key" column, quoted where the server reserves the word.
inline std::string KeyColumn(const std::string& kind) {
    // Any kind other than "postgre" gets backticks, so a server with another quoting style needs
    // its own branch here. The result is pasted straight into SQL text by the callers.
    return kind == "postgre" ? "key" : "`key`";
}

// Designer rows of iview "sales": a header, a script of two steps, three columns (a merged by the new
// order, two conditional-format sets on a), subtotals marked "yes", "YES" and "yes ", a toolbar with a
// folder and its child, a two-line query, two parameters with a pick list and a dynamic hyperlink.
inline void SalesDesignerRows(Schema& schema, const std::string& kind) {
    // The ids tie the rows together: format sets 11 and 12 both belong to column a, and their
    // details 21 and 22 point back at them. Changing an id, a width or an order number here
    // changes what the golden document and the cases below expect.
    const std::string rows[] = {
        "insert into dez_iviews (dez_iviewsid, name, caption, pagecreate, menuposition, menulist) values "
        "(7, 'sales', 'Sales', 'T', 'Reports', 'Home\\Reports')",
        "insert into dez_iviewmain (iname, caption, header1, header_align, row_seperator, grand_total, "
        "sh_graph, load_tstruct, ptable, dblclick, parrange, viewtype, page_size, open_form, font, "
        "fixed_rows, qopiv_sub_caption) values ('sales', 'Sales', 'Sales report', '', 'T', 't', 'Y', "
        "'ordr', 'ordhdr', 'open(ordr, id)', 2, 'Classic', 20, '', 'Tahoma,8', 1, 'North~$~South')",
        "insert into dez_iviewscripts (iname, name, caption, event, exp_editor_script) values ('sales', "
        "'recalc', 'Recalculate', 'onload', 'a := 1\r\nb := 2')",
        "insert into dez_iviewcols (iname, f_name, f_caption, colcat, ordno, column_width, datatype, "
        "query_name, decimals, font, color, dblclick, running_total, hidden, alignment, col_seperator) "
        "values ('sales', 'a', 'Amount', 'querycol', 1, 80, 'N', 'Task1', 2, '', '', 'drill (a)', 'T', "
        "'F', 'Right', 't')",
        "insert into dez_iviewcols (iname, f_name, f_caption, colcat, ordno, column_width, datatype, "
        "query_name, font, color) values ('sales', 'b', 'Booked', 'querycol', 2, 80, 'D', 'Task1', "
        "'[Arial,9]', 'clRed')",
        "insert into dez_iviewcols (iname, f_name, f_caption, colcat, ordno, column_width, datatype) "
        "values ('sales', 'c', 'Customer', 'column', 3, 120, 'C')",
        "insert into dez_iviewcformat (dez_iviewcformatid, iname, name) values (11, 'sales', 'a')",
        "insert into dez_iviewcformat (dez_iviewcformatid, iname, name) values (12, 'sales', 'a')",
        "insert into dez_iviewcformatdtl (dez_iviewcformatdtlid, dez_iviewcformatid, hiname, cnd, font) "
        "values (21, 11, 'sales', 'a > 10', '[b,clRed]')",
        "insert into dez_iviewcformatdtl (dez_iviewcformatdtlid, dez_iviewcformatid, hiname, cnd, font) "
        "values (22, 12, 'sales', 'a < 0', 'i')",
        "insert into dez_iviewcolsmerge (iname, colname, groupid, groupname) values ('sales', 'c', 3, 'Old')",
        "insert into dez_iviewsubtotals (iname, key_column, caption, header, footer, subtotal_order, "
        "line_space, pageskip, total_ontop, header_color, st_col, ordno) values ('sales', 'c', '', 'Head', "
        "'Foot', 1, 'T', 'N', 't', 'clBlue', 'yes', 1)",
        "insert into dez_iviewsubtotals (iname, key_column, caption, st_col, ordno) values ('sales', 'b', "
        "'By date', 'YES', 2)",
        "insert into dez_iviewsubtotals (iname, key_column, caption, st_col, ordno) values ('sales', 'a', "
        "'Padded', 'yes ', 3)",
        "insert into qotoolbar (name, stype, " + KeyColumn(kind) +
            ", title, parent, task, action, script, icon, visible, footer, haschildren, ordno) values "
            "('sales', 'iview', 'k1', 'Export', '', 'export', '', 'runexport()', 'save|material-icons', 'T', "
            "'T', 't', 1)",
        "insert into qotoolbar (name, stype, " + KeyColumn(kind) +
            ", title, parent, task, action, icon, visible, footer, haschildren, ordno) values ('sales', "
            "'iview', 'k2', 'To Excel', 'k1', 'excel', 'xl', 'xl.png', 'true', '', 'f', 1)",
        "insert into dez_iviewsql (iname, sname, cat, task, type, scripttext, relation_field, includepage, "
        "ordno) values ('sales', 'row1', 'sql', 'Task1', 'reportsql', 'select a, b, c\r\nfrom t where x = "
        ":cust', '', 'F', 1)",
        "insert into dez_iviewparams (iname, pname, pord, ordno, query_name, pcaption, dtype, exp, "
        "suggestive, hidden, moe, picklist_cols, clrcache, pixelwidth) values ('sales', 'cust', 1, 1, "
        "'Task1', 'Customer', 'C', '', 'T', 'Y', 'Select', '1~Name@#2~Code@#', 't', 325)",
        "insert into dez_iviewparams (iname, pname, pord, ordno, query_name, pcaption, dtype) values "
        "('sales', 'upto', 2, 2, 'Task1', 'Up to', 'D')",
        "insert into dez_iviewhyplink (iname, hypname, sname, hypsource, popup, hyprefresh, loadname, "
        "isdynamichl, ordno) values ('sales', 'h1', 'ordr', 'a', 't', 'y', 'T', 'T', 1)",
        "insert into dez_iviewhypparval (hiname, hhypname, pfield, pfield_dhl, parvalue) values ('sales', "
        "'h1', 'id', 'dyn_id', ':a')",
        "insert into dez_iviewhypparval (hiname, hhypname, pfield, pfield_dhl, parvalue) values ('sales', "
        "'h1', 'cust', 'dyn_cust', ':c')",
    };
    // Statements go one at a time and in array order.
    for (const std::string& r : rows) schema.Exec(r);
}

// QO_SOURCE_DIR has to be defined by the build as a string; the path therefore does not depend on
// the directory the tests are started from.
inline std::string GoldenPath(const std::string& name) {
    return std::string(QO_SOURCE_DIR) + "/tests/fixtures/iviewdesign/" + name;
}

// The golden document, compared whole; QO_UPDATE_GOLDEN=1 rewrites it.
inline void ExpectGolden(const std::string& name, const std::string& actual) {
    const std::string path = GoldenPath(name);
    // Presence of the variable is what counts, not its value: QO_UPDATE_GOLDEN=0 also rewrites the
    // file. In this mode nothing is compared, so a run with it set says nothing about the
    // document.
    if (std::getenv("QO_UPDATE_GOLDEN")) {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the return. Opening it does not create missing directories.
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    // Binary mode keeps the CR LF pairs of the scripts and SQL text as they are on every platform.
    // A file that cannot be opened leaves the golden text empty, so the comparison fails and shows
    // the whole actual document.
    std::ifstream in(path, std::ios::binary);
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(actual, golden.str()) << "golden " << path;
}

// Returns the builder it was given, so a call can be chained onto it, as in Prepared(b,
// "WriteIviewDef").WriteIviewDef(...). The prefix matches the dez_ tables that the cases fill.
inline TCreateIviewStructure& Prepared(TCreateIviewStructure& b, const std::string& service) {
    b.servicename = service;
    b.TblPrefix = "dez_";
    return b;
}

// Three stages share one schema: the XML returned by the read is the input of the write, and the
// designer rows reordered by the read are then renamed and saved as "sales2". A failure in the
// first stage therefore tends to show up again in the later ones.
inline void ReadWriteAndSaveFromTheDesigner(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props LocalNum=\"3\"><envvar/></props></root>");
    Conn c(schema, kind, s);
    // Two roles are set so that the access check further down can tell them apart: admin gets its
    // rows for "sales2" and default gets none.
    c.gf().userroles = "admin,default";
    SalesDesignerRows(schema, kind);
    // A stored definition with a script action and a non-script one.
    platform::TXMLDocument stored = platform::TXMLDocument::FromXML(
        "<root><actions cat=\"actions\"><recalc script=\"true\"/><mailit cap=\"Mail\"/></actions></root>");
    // Has to be stored before the write below, which takes the mailit action from this definition.
    // It is also the one row that the count on iviews expects after the read.
    c.provider->SetStructure("iviews", "sales", "Sales", stored, false);

    std::string xml;
    {
        // Each stage has its own builder in its own block, so the order flags, errormsg and the
        // document of one stage cannot leak into the next.
        TCreateIviewStructure b(c.provider.get());
        Prepared(b, "ReadIviewDef");
        b.ChangedColumnOrder = true;
        // An entry is name=width, with an optional group number and group name after bars, and may
        // stand in double quotes. Here c moves to place 1 with width 100, a to place 2 with width
        // 90 and merge group 1 "Money", and b to place 3 with width 70; before this they stood as
        // a, b, c with widths 80, 80, 120.
        b.ColumnOrder = "c=100,a=90|1|Money,\"b=70\"";
        b.ChangedParamOrder = true;
        // The blanks around the comma are deliberate input: the names must still match, giving
        // upto place 1 and cust place 2.
        b.ParamOrder = "upto , cust";
        xml = b.ReadIviewDef("sales");
        EXPECT_EQ(b.errormsg, "");
    }
    ExpectGolden("sales-read.xml", xml);
    // The new orders reached the designer rows; the stale merge row went, a's is stored.
    EXPECT_EQ(c.Rows("select f_name, ordno, column_width from dez_iviewcols order by ordno"),
              (std::vector<std::string>{"c|1|100", "a|2|90", "b|3|70"}));
    // Both numbering columns have to change together, since the rows started with equal values in
    // pord and ordno.
    EXPECT_EQ(c.Rows("select pname, pord, ordno from dez_iviewparams order by ordno"),
              (std::vector<std::string>{"upto|1|1", "cust|2|2"}));
    EXPECT_EQ(c.Rows("select colname, groupid, groupname from dez_iviewcolsmerge"),
              std::vector<std::string>{"a|1|Money"});
    EXPECT_EQ(c.Count("iviews"), 1);  // nothing stored by the read

    // Written back: stored as sent, the non-script action put back once.
    {
        TCreateIviewStructure b(c.provider.get());
        Prepared(b, "WriteIviewDef").WriteIviewDef("sales", "t", xml);
        EXPECT_EQ(b.errormsg, "");
    }
    platform::TXMLNode root = c.Stored("iviews", "sales").DocumentElement();
    int actions = 0;
    for (const platform::TXMLNode& e : root.ChildElements()) actions += e.NodeName() == "actions";
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(root.FindNode("actions").FindNode("mailit"));
    // In the stored definition recalc sat under actions with script="true". After the write it
    // must be found under scripts alone, while mailit, which has no such mark, stays under
    // actions.
    EXPECT_FALSE(root.FindNode("actions").FindNode("recalc"));
    EXPECT_TRUE(root.FindNode("scripts").FindNode("recalc"));
    // The page of an iview is named "PageIv" followed by the iview name.
    EXPECT_EQ(c.One("select caption from qopages where name = 'PageIvsales'"), "Sales");

    // Saved from the designer under a new name: definition, access rows, page and flattened rows.
    schema.Exec("update dez_iviewmain set iname = 'sales2' where iname = 'sales'");
    // No where clause is needed, because "sales" is the sole iview in these tables.
    // dez_iviewcolsmerge and dez_iviews are not in the list and keep the old name.
    for (const char* t : {"dez_iviewcols", "dez_iviewsql", "dez_iviewparams", "dez_iviewsubtotals",
                          "dez_iviewhyplink", "dez_iviewscripts"})
        schema.Exec(std::string("update ") + t + " set iname = 'sales2'");
    schema.Exec("update dez_iviewhypparval set hiname = 'sales2'");
    // The detail rows in dez_iviewcformatdtl keep hiname 'sales'. The conditions still turn up in
    // the flattened rows of "sales2" below, so they are reached through dez_iviewcformatid and not
    // through the iview name.
    schema.Exec("update dez_iviewcformat set iname = 'sales2'");
    schema.Exec("update qotoolbar set name = 'sales2'");
    {
        TCreateIviewStructure b(c.provider.get());
        Prepared(b, "CreateStruct_dez").CreateAndSaveIviewStructure("sales2", "t");
        EXPECT_EQ(b.errormsg, "");
    }
    EXPECT_EQ(c.One("select caption from iviews where name = 'sales2'"), "Sales");
    // One row is for the iview (stype i) and one for its page (stype p).
    EXPECT_EQ(
        c.Rows("select rname, stype from qouseraccess where sname in ('sales2', 'PageIvsales2') order by "
               "stype"),
        (std::vector<std::string>{"admin|i", "admin|p"}));
    EXPECT_EQ(c.One("select visible from qopages where name = 'PageIvsales2'"), "T");
    // The conditions of both format sets end up in one text on column a, each as condition~font
    // closed by @#, with the square brackets around the font removed: 'a > 10' with '[b,clRed]'
    // becomes "a > 10~b,clRed@#". The column order is the one set by the read in the first stage.
    EXPECT_EQ(c.Rows("select f_name, ordno, datatype, set_cellfont from iviewcols where iname = 'sales2' "
                     "order by ordno"),
              (std::vector<std::string>{"c|1|C|", "a|2|N|a > 10~b,clRed@#a < 0~i@#", "b|3|D|"}));
    EXPECT_EQ(c.Rows("select pname, dtype, picklist_cols from iviewparams where iname = 'sales2' order by "
                     "ordno"),
              (std::vector<std::string>{"upto|D|", "cust|C|1~Name@#2~Code@#"}));
    // The three subtotal rows differ in st_col: 'yes' on c and 'YES' on b are taken, so case does
    // not matter, while 'yes ' with its trailing blank on a is left out.
    EXPECT_EQ(c.Rows("select key_column from iviewsubtotals where iname = 'sales2' order by key_column"),
              (std::vector<std::string>{"b", "c"}));
    // The designer row has no line end after its last line; the flattened text gains one, and the
    // CR LF in the middle survives.
    EXPECT_EQ(c.Rows("select scripttext from iviewsql where iname = 'sales2'"),
              std::vector<std::string>{"select a, b, c\r\nfrom t where x = :cust\r\n"});
    // The hyperlink is marked isdynamichl 'T', so the field is filled from pfield_dhl (dyn_id,
    // dyn_cust) and not from pfield (id, cust).
    EXPECT_EQ(c.Rows("select field, parvalue from iviewhypparval where iname = 'sales2' order by parvalue"),
              (std::vector<std::string>{"dyn_id|:a", "dyn_cust|:c"}));
    EXPECT_EQ(c.Count("iviewmain", "iname = 'sales2'"), 1);

    // Built without saving: nothing more is stored.
    {
        TCreateIviewStructure b(c.provider.get());
        Prepared(b, "CreateStruct_dez");
        b.bSkipSaveStructureToDB = true;
        // Marks where the trace stands now, because the saving stage above used the same
        // connection and its messages are still in the list.
        const size_t traced = c.trace.size();
        b.CreateAndSaveIviewStructure("sales2", "t");
        EXPECT_EQ(b.errormsg, "");
        // The finished document stays in the builder even though it is not saved, so a caller can
        // read it from ivxml.
        EXPECT_TRUE(b.ivxml.DocumentElement().FindNode("hyperlinks"));
        // Looks at the messages of this call alone; the end message of the saving path must be
        // absent from them.
        for (size_t i = traced; i < c.trace.size(); ++i)
            EXPECT_NE(c.trace[i], "CreateAndSaveIviewStructure Method ends");
    }
}

// A name without designer rows: template header, empty comps and hyperlinks, empty temp.
inline void ReadingAnIviewWithoutRows(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    TCreateIviewStructure b(c.provider.get());
    const std::string xml = Prepared(b, "ReadIviewDef").ReadIviewDef("nothing");
    EXPECT_EQ(b.errormsg, "");
    platform::TXMLNode root = platform::TXMLDocument::FromXML(xml).DocumentElement();
    std::vector<std::string> names;
    for (const platform::TXMLNode& e : root.ChildElements()) names.push_back(e.NodeName());
    // Compares the order of the child nodes as well as their names.
    EXPECT_EQ(names, (std::vector<std::string>{"iview", "comps", "hyperlinks", "temp"}));
    EXPECT_EQ(root.FindNode("comps").AttributeCount(), 1);
    // The five empty elements are compared as text, so writing them in the short self-closing form
    // would fail here too.
    EXPECT_EQ(root.FindNode("temp").Xml(),
              "<temp><iviewcaption></iviewcaption><menupos></menupos><menupath></menupath><defpage></defpage>"
              "<includepage></includepage></temp>");
}

// ---- the designer rows of an iview made from SQL text

// A table of one number, one date and one text column, with rows.
inline void SourceTable(Schema& schema, const std::string& kind) {
    // The column types drive the expected datatype letters: numeric gives N, date gives D and
    // varchar gives C. Column x is there to be compared with a parameter and, in one case, to
    // appear as a newly selected column.
    schema.Exec(std::string("create table t (a numeric(10,2), b date, c varchar(20), x varchar(20))"));
    schema.Exec("insert into t values (1, '2024-01-02', 'one', 'x')");
    schema.Exec("insert into t values (2, '2024-01-03', 'two', 'y')");
    (void)kind;
}

// Folds both ways of failing into one string: an empty result means success, other text is what
// CreateIview returned, and an exception comes back with "raised: " in front. Each call uses a new
// TCreateIview, so the rows in the database are what links one call to the next.
inline std::string Create(Conn& c, const std::string& name, const std::string& caption,
                          const std::string& sql, const std::string& params, const std::string& recid = "0") {
    TCreateIview v(c.provider.get());
    // Has to be set before the call: on failure "0" and another value lead to different clean-up,
    // as FailedCreateIviewLeavesNoRows shows.
    v.recid = recid;
    try {
        return v.CreateIview(name, caption, sql, params);
    } catch (const std::exception& e) {
        return std::string("raised: ") + e.what();
    }
}

inline void CreateIviewWritesTheDesignerRows(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    SourceTable(schema, kind);
    // The statement holds a parameter and a dynamic-filter marker. The marker must not stop the
    // columns from being described, yet it is kept in the stored script text, which also gains a
    // closing CR LF.
    const std::string sql = "select a, b, c from t where x = :cust {dynamicfilter~a}";
    // A parameter is written name~type~value: "cust~c~x" becomes pname cust, dtype C in upper case
    // and pvalue x.
    ASSERT_EQ(Create(c, "salesrep", "Sales", sql, "cust~c~x"), "");
    EXPECT_EQ(c.Rows("select iname, caption, header1, dblclick, parrange, grand_total, printpage_total, "
                     "viewtype, caching_type, sh_graph from dez_iviewmain"),
              std::vector<std::string>{"salesrep|Sales|salesrep|select row|1|F|T|Classic|None|"});
    EXPECT_EQ(c.Rows("select sname, ordno, cat, task, type, blobno, scripttext from dez_iviewsql"),
              std::vector<std::string>{"row1|1|sql|Task1|reportsql|1|" + sql + "\r\n"});
    EXPECT_EQ(c.Rows("select pname, dtype, pvalue, moe, isqueryparam, pixelwidth, save_value, clrcache, pord "
                     "from dez_iviewparams"),
              std::vector<std::string>{"cust|C|x|Accept|T|325|T|F|1"});
    // The alignment follows the type: the number column a is Right, the date and text columns are
    // Left. Captions start out equal to the field names.
    EXPECT_EQ(c.Rows("select f_name, f_caption, ordno, datatype, alignment, query_name, color, font, "
                     "column_width, display_total from dez_iviewcols order by ordno"),
              (std::vector<std::string>{"a|a|1|N|Right|Task1|||80|T", "b|b|2|D|Left|Task1|||80|T",
                                        "c|c|3|C|Left|Task1|||80|T"}));
    EXPECT_EQ(
        c.Rows("select button_name, ordno from dez_iviewbuttons order by ordno"),
        (std::vector<std::string>{"btn1|1", "btn2|2", "btn3|3", "btn4|4", "btn5|5", "btn6|6", "x__head|7"}));
    EXPECT_EQ(c.Rows("select localnum, abtn, vupd, pnl_height from dez_iviewcomps"),
              std::vector<std::string>{"9|6||0"});  // an empty number is stored as 0
    EXPECT_EQ(c.Rows("select hiname, stype, app_level, app_desc, cancel from dez_iviewsubtotalshdrs"),
              std::vector<std::string>{"salesrep|iview|1|1|F"});
    const std::string ids = c.One("select dez_iviewmainid from dez_iviewmain");
    EXPECT_EQ(ids.find_first_not_of("0123456789"), std::string::npos);  // plain digits

    // Again without column c: only c's row goes; no new buttons, components or subtotal header.
    ASSERT_EQ(Create(c, "salesrep", "Sales report", "select a, B from t", "cust~c~x"), "");
    // The new statement writes B where the stored row has b. The names are matched without regard
    // to case, so the row is kept as it was and no second one is added.
    EXPECT_EQ(c.Rows("select f_name from dez_iviewcols order by ordno"),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(c.Count("dez_iviewbuttons"), 7);
    EXPECT_EQ(c.Count("dez_iviewcomps"), 1);
    EXPECT_EQ(c.Count("dez_iviewsubtotalshdrs"), 1);
    EXPECT_EQ(c.One("select caption from dez_iviewmain"), "Sales report");
    EXPECT_EQ(c.One("select scripttext from dez_iviewsql"), "select a, B from t");  // updated as given
    // A new parameter is numbered on; a dropped one goes.
    ASSERT_EQ(Create(c, "salesrep", "Sales report", "select a from t where b > :upto", "upto~d"), "");
    // The number goes on from the old parameter's 1 to 2, and it stays 2 although cust is removed,
    // so gaps in pord are normal.
    EXPECT_EQ(c.Rows("select pname, dtype, pord from dez_iviewparams"), std::vector<std::string>{"upto|D|2"});

    // A statement that changes rows is described, not run.
    ASSERT_EQ(Create(c, "wipe", "Wipe", "delete from t", ""), "");
    // Both rows of the source table must still be there, which would not be so if the text had
    // been executed to find its columns.
    EXPECT_EQ(c.Count("t"), 2);
    EXPECT_EQ(c.Count("dez_iviewcols", "iname = 'wipe'"), 0);
}

inline void FailedCreateIviewLeavesNoRows(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    SourceTable(schema, kind);
    // A result column that is no element name fails the column step.
    const std::string bad = kind == "postgre" ? "select a as \"x y\" from t" : "select a as `x y` from t";
    // The two turns differ in recid alone. With "0" the dez_iviews and dez_iviewcomps rows that
    // were there before the call survive the failure; with "12" they are removed as well. The rows
    // of the other tables go in both turns.
    for (const char* recid : {"0", "12"}) {
        SCOPED_TRACE(recid);
        schema.Exec("insert into dez_iviews (dez_iviewsid, name) values (1, 'broken')");
        schema.Exec("insert into dez_iviewcomps (iname, localnum) values ('broken', 1)");
        const std::string r = Create(c, "broken", "Broken", bad, "", recid);
        // rfind with start 0 is a prefix test; the rest of the message is not fixed here and is
        // printed on failure.
        EXPECT_EQ(r.rfind("raised: ", 0), 0u) << r;
        EXPECT_EQ(c.Count("dez_iviewmain"), 0);
        EXPECT_EQ(c.Count("dez_iviewsql"), 0);
        EXPECT_EQ(c.Count("dez_iviewbuttons"), 0);
        EXPECT_EQ(c.Count("dez_iviewsubtotalshdrs"), 0);
        const int kept = std::string(recid) == "0" ? 1 : 0;
        EXPECT_EQ(c.Count("dez_iviews"), kept);
        EXPECT_EQ(c.Count("dez_iviewcomps"), kept);
        // The "0" turn leaves its two rows behind, so both tables are emptied by hand to give the
        // next turn the same start.
        schema.Exec("delete from dez_iviews");
        schema.Exec("delete from dez_iviewcomps");
    }
    // Dynamic-filter markers: any case, several, and one without its closing brace.
    TCreateIview v(c.provider.get());
    // Just the marker from brace to brace is cut out, with or without a ~ part. The blanks on both
    // sides stay, which is why two blanks stand before "where".
    EXPECT_EQ(v.ChangeSQLForDynamicFilter("select a from t {DynamicFilter~a} where 1=1 {dynamicfilter}"),
              "select a from t  where 1=1 ");
    // The closing brace stands before the marker, so it must not be taken as the marker's end.
    EXPECT_THROW(v.ChangeSQLForDynamicFilter("select } from t {dynamicfilter~a"), std::exception);
    // The same kind of unclosed marker given to CreateIview reaches the caller as an exception,
    // hence the "raised: " in front.
    EXPECT_EQ(Create(c, "nofilter", "N", "select a from t {dynamicfilter~a", ""), "raised: Invalid SQL");
}

inline void CreateIviewXmlStoresTheDefinition(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props><envvar/></props></root>");
    Conn c(schema, kind, s);
    // Of the three roles, sales and audit get access rows below and default gets none.
    c.gf().userroles = "default,sales,audit";
    SourceTable(schema, kind);
    // The last argument decides whether a page is made: "True" gives a row in qopages, "no" gives
    // none. Each value makes its own iview, vTrue and vno, so the counts stay apart.
    for (const char* defPage : {"True", "no"}) {
        SCOPED_TRACE(defPage);
        const std::string name = std::string("v") + defPage;
        TCreateIview v(c.provider.get());
        // Here parameters are written name=type and parted by commas, unlike the name~type~value
        // form that CreateIview takes.
        EXPECT_EQ(
            v.CreateIviewXML(name, "Cap", "select a, b, c from t where c = :cust", "cust=c,upto=d", defPage),
            "");
        platform::TXMLNode root = c.Stored("iviews", name).DocumentElement();
        ASSERT_TRUE(root);
        EXPECT_EQ(root.FindNode("b").FindNode("a4").Text(), "Date/Time");
        EXPECT_EQ(root.FindNode("a").FindNode("a14").Text(), "Right");
        // The order number follows the place in the parameter text; upto is second there, although
        // the statement does not use it.
        EXPECT_EQ(root.FindNode("upto").Attribute("ord"), "2");
        EXPECT_EQ(c.Rows("select rname from qouseraccess where sname = '" + name + "' order by rname"),
                  (std::vector<std::string>{"audit", "sales"}));
        EXPECT_EQ(c.Count("qopages", "name = 'PageIv" + name + "'"), defPage[0] == 'T' ? 1 : 0);
        EXPECT_EQ(c.Count("iviewcols", "iname = '" + name + "'"), 3);
        EXPECT_EQ(c.Count("iviewparams", "iname = '" + name + "'"), 2);
    }
    // A stored one is completed, stored again, with no new access rows.
    TCreateIview again(c.provider.get());
    // Column x was not in the first definition of vTrue, so finding its node below shows that the
    // stored document was extended.
    EXPECT_EQ(again.CreateIviewXML("vTrue", "Cap", "select a, x from t", "cust=c", "t"), "");
    EXPECT_TRUE(c.Stored("iviews", "vTrue").DocumentElement().FindNode("x"));
    EXPECT_EQ(c.Count("qouseraccess", "sname = 'vTrue'"), 2);

    // The page of a designer iview takes the new caption.
    ASSERT_EQ(Create(c, "vTrue", "New caption", "select a from t", ""), "");
    // The designer path also reaches the already stored iview: its caption is renewed both on the
    // page and in iviews.
    EXPECT_EQ(c.One("select caption from qopages where name = 'PageIvvTrue'"), "New caption");
    EXPECT_EQ(c.One("select caption from iviews where name = 'vTrue'"), "New caption");
}

// ---- Save-As of the designer rows

inline void SaveAsCopiesTheDesignerRows(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    SourceTable(schema, kind);
    SalesDesignerRows(schema, kind);
    // These statements run after the sales rows are in place and their order matters: isqueryparam
    // is set to 'T' on the rows already there, and "extra" comes afterwards with 'F'. Several rows
    // are there to be treated specially: a parameter under 'Sales', a detail pointing at format
    // set 99, which does not exist, an action of a tstruct with the same name, and two toolbar
    // rows that become one.
    const std::string more[] = {
        "update dez_iviewsql set ppagecreate = 'T'",
        "update dez_iviewparams set isqueryparam = 'T'",
        "insert into dez_iviewparams (iname, pname, isqueryparam, ordno) values ('Sales', 'extra', 'F', 3)",
        "update dez_iviewcols set isquerycol = 'T' where f_name <> 'c'",
        "update dez_iviewcols set isquerycol = 'F' where f_name = 'c'",
        "insert into dez_iviewcformatdtl (dez_iviewcformatdtlid, dez_iviewcformatid, hiname, cnd) values "
        "(23, 99, "
        "'sales', 'lost')",
        "update dez_iviewhyplink set dez_iviewhyplinkid = 31",
        "update dez_iviewhypparval set dez_iviewhyplinkid = 31",
        "insert into qoaction (structname, structtype, actionname, actnode) values ('sales', 'iview', "
        "'post', "
        "'<post/>')",
        "insert into qoaction (structname, structtype, actionname) values ('sales', 'tstruct', 'other')",
        "insert into qopdef_toolbar_groups (stransid, grpname, grpcaption) values ('sales', 'g1', 'Group')",
        "insert into qopdef_toolbar (qopdef_toolbarid, stransid, stype) values (41, 'sales', 'iview')",
        "insert into qopdef_toolbar (qopdef_toolbarid, stransid, stype) values (42, 'sales', 'iview')",
        "insert into qopdef_toolbar_buttons (gtransid, btnname, qopdef_toolbar_buttonsrow) values ('sales', "
        "'b1', "
        "1)",
        "insert into qopdef_toolbar_buttons (gtransid, btnname, qopdef_toolbar_buttonsrow) values ('sales', "
        "'b2', "
        "2)",
        "insert into dez_iviews (dez_iviewsid, name) values (99, 'salesrep2')",
    };
    for (const std::string& m : more) schema.Exec(m);
    // The engine's sequence: the rows the SQL text makes, then the copy.
    ASSERT_EQ(Create(c, "salesrep2", "Sales 2", "select a, b, c from t where x = :cust", "cust~c~x"), "");
    // The two ids are noted before the copy so that the checks below can tell a row that was
    // updated in place from one that was deleted and made again.
    const std::string custId =
        c.One("select dez_iviewparamsid from dez_iviewparams where iname = 'salesrep2'");
    const std::string hdrId = c.One("select dez_iviewsubtotalshdrsid from dez_iviewsubtotalshdrs");
    // Without this the first message would be one from Create and not the start message of the
    // copy.
    c.trace.clear();
    TCreateIviewStructure b(c.provider.get());
    // The source name is given in capitals while the rows hold 'sales' and 'Sales'; all of them
    // have to be found.
    EXPECT_EQ(b.SaveAsIview("SALES", "salesrep2", "Sales 2"), "");
    EXPECT_EQ(c.trace.front(), "SaveAs Iview method starts");
    EXPECT_EQ(c.trace.back(), "SaveAs Iview method ends");
    // The builder keeps the source name exactly as it was passed in, not the name of the copy.
    EXPECT_EQ(b.iviewname, "SALES");

    const std::string n = "iname = 'salesrep2'";
    // The script is the source's two-line text, which has replaced the one-line statement given to
    // Create. The titles are made from the new caption and name: "Sales 2(salesrep2)".
    EXPECT_EQ(c.Rows("select captitle, menuposition, icaption, scripttext from dez_iviewsql where " + n),
              std::vector<std::string>{
                  "Sales 2(salesrep2)|Default|Sales 2|select a, b, c\r\nfrom t where x = :cust"});
    EXPECT_EQ(c.One("select ppagecreate from dez_iviewmain where " + n), "T");
    // grpfld is the new iview name joined to the parameter name, so salesrep2 and cust give
    // salesrep2cust.
    EXPECT_EQ(c.Rows("select pname, pcaption, grpfld from dez_iviewparams where " + n + " order by ordno"),
              (std::vector<std::string>{"cust|Customer|salesrep2cust", "upto|Up to|salesrep2upto",
                                        "extra||salesrep2extra"}));
    EXPECT_EQ(c.One("select dez_iviewparamsid from dez_iviewparams where " + n + " and pname = 'cust'"),
              custId);
    EXPECT_EQ(c.Count("dez_iviewparams", n + " and dez_iviewparamsid is null"), 0);  // fresh ids
    // f_caption comes from the source, replacing the plain field names that Create wrote, while
    // icaption is the caption of the new iview.
    EXPECT_EQ(c.Rows("select f_name, f_caption, icaption from dez_iviewcols where " + n + " order by f_name"),
              (std::vector<std::string>{"a|Amount|Sales 2", "b|Booked|Sales 2", "c|Customer|Sales 2"}));
    // The two sets of column a stay two rows, each with its own details.
    EXPECT_EQ(c.Count("dez_iviewcformat", n), 2);
    // Three details are copied: one for each of the two sets and the one without a set.
    EXPECT_EQ(c.Count("dez_iviewcformatdtl", "hiname = 'salesrep2'"), 3);
    // The join finds two of the three, so the details of the real sets point at the copied sets;
    // the third carries id 0, as the next check shows.
    EXPECT_EQ(c.Count("dez_iviewcformatdtl a, dez_iviewcformat f",
                      "a.hiname = 'salesrep2' and f.iname = 'salesrep2' and a.dez_iviewcformatid = "
                      "f.dez_iviewcformatid"),
              2);
    EXPECT_EQ(
        c.One(
            "select dez_iviewcformatid from dez_iviewcformatdtl where hiname = 'salesrep2' and cnd = 'lost'"),
        "0");
    EXPECT_EQ(c.Rows("select hypname, dupchk from dez_iviewhyplink where " + n),
              std::vector<std::string>{"h1|salesrep2h1"});
    // Both hyperlink parameters must carry the id of the copied link, otherwise the join finds
    // fewer than two.
    EXPECT_EQ(c.Count("dez_iviewhypparval v, dez_iviewhyplink l",
                      "v.hiname = 'salesrep2' and v.hhypname = 'h1' and l.iname = 'salesrep2' and "
                      "v.dez_iviewhyplinkid = l.dez_iviewhyplinkid"),
              2);
    // The copied subtotals hang on the header row that Create had made, whose id was noted before
    // the copy.
    EXPECT_EQ(c.Count("dez_iviewsubtotals", n + " and dez_iviewsubtotalshdrsid = " + hdrId), 3);
    EXPECT_EQ(c.Rows("select colname from dez_iviewcolsmerge where " + n), std::vector<std::string>{"c"});
    // The tstruct action 'other' has the same structname but is not copied.
    EXPECT_EQ(c.Rows("select actionname, actnode from qoaction where structname = 'salesrep2'"),
              std::vector<std::string>{"post|<post/>"});
    // 99 is the dez_iviewsid of the row inserted for salesrep2 before the copy, so the script
    // belongs to the new iview and not to the source's 7.
    EXPECT_EQ(c.Rows("select name, dez_iviewsid, dupchk from dez_iviewscripts where " + n),
              std::vector<std::string>{"recalc|99|salesrep2recalc"});
    EXPECT_EQ(c.Count("dez_iviewscripts", n + " and recid = dez_iviewscriptsid"), 1);
    EXPECT_EQ(c.Rows("select ngrpname, dupchk from qopdef_toolbar_groups where stransid = 'salesrep2'"),
              std::vector<std::string>{"g1|salesrep2iviewGroup"});
    // The source has two toolbar rows, 41 and 42; the copy has one, and the next check ties both
    // buttons to it.
    EXPECT_EQ(c.Count("qopdef_toolbar", "stransid = 'salesrep2'"), 1);
    EXPECT_EQ(c.Count("qopdef_toolbar_buttons b, qopdef_toolbar t",
                      "b.gtransid = 'salesrep2' and t.stransid = 'salesrep2' and b.qopdef_toolbarid = "
                      "t.qopdef_toolbarid"),
              2);
    EXPECT_EQ(c.Count("dez_iviewcols", "iname = 'sales'"), 3);  // the old rows are only read

    // A failing step: everything of the call is undone, the texts nest.
    schema.Exec("alter table dez_iviewcformat drop column name");
    // With the name column gone, the conditional-format step cannot run its SQL. The name
    // salesrep3 is new, so any row found under it would come from this call.
    TCreateIviewStructure f(c.provider.get());
    const std::string r = f.SaveAsIview("sales", "salesrep3", "Sales 3");
    // The outer method puts its text before that of the inner one. The rest differs between
    // servers, so it is checked just for being there.
    EXPECT_EQ(r.rfind("Error in SaveAsIview - Error in CopyConditionalFormatting - ", 0), 0u) << r;
    EXPECT_GT(r.size(), std::string("Error in SaveAsIview - Error in CopyConditionalFormatting - ").size());
    EXPECT_EQ(c.Count("dez_iviewsql", "iname = 'salesrep3'"), 0);
    EXPECT_EQ(c.Count("dez_iviewparams", "iname = 'salesrep3'"), 0);
    EXPECT_EQ(c.Count("dez_iviewcols", "iname = 'salesrep3'"), 0);
    // The trace must hold the very text that was returned; the second search starts from it, so
    // the end message has to come after the error.
    const auto error = std::find(c.trace.begin(), c.trace.end(), r);
    EXPECT_NE(error, c.trace.end());
    EXPECT_NE(std::find(error, c.trace.end(), "SaveAs Iview method ends"), c.trace.end());
}

// A toolbar folder whose key comes back among its own descendants is not entered again; a form's toolbar
// rows of the same name are not counted.
inline void ToolbarCycleIsCut(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    const std::string k = KeyColumn(kind);
    // The three rows form a ring: k1 at the top, k2 below k1, and k1 once more below k2. Following
    // children by key alone would never end.
    schema.Exec("insert into qotoolbar (name, stype, " + k +
                ", title, parent, haschildren, ordno) values ('cyc', "
                "'iview', 'k1', 'One', '', 't', 1)");
    schema.Exec("insert into qotoolbar (name, stype, " + k +
                ", title, parent, haschildren, ordno) values ('cyc', "
                "'iview', 'k2', 'Two', 'k1', 't', 1)");
    schema.Exec("insert into qotoolbar (name, stype, " + k +
                ", title, parent, haschildren, ordno) values ('cyc', "
                "'iview', 'k1', 'Again', 'k2', 't', 1)");
    schema.Exec("insert into qotoolbar (name, stype, " + k +
                ", title, parent, ordno) values ('cyc', 'tstruct', "
                "'f1', 'Form', '', 1)");
    TCreateIviewStructure b(c.provider.get());
    const std::string xml = Prepared(b, "ReadIviewDef").ReadIviewDef("cyc");
    ASSERT_EQ(b.errormsg, "");
    platform::TXMLNode comps = platform::TXMLDocument::FromXML(xml).DocumentElement().FindNode("comps");
    // The ring adds nothing to this number, since its other rows are nested, and the 'tstruct'
    // row, although it has no parent, would have raised it to 3.
    EXPECT_EQ(comps.Attribute("btn"), "2");  // one top-level row of the iview, then the tasks button
    // The path goes One (btn1), Two (pop1), Again (pop1).
    platform::TXMLNode again = comps.FindNode("btn1").FindNode("pop1").FindNode("pop1");
    ASSERT_TRUE(again);
    EXPECT_EQ(again.Attribute("caption"), "Again");
    // The repeated row is still written and still marked as a folder; what is cut is the step into
    // its children, so it has no pop1 of its own.
    EXPECT_EQ(again.Attribute("folder"), "true");
    EXPECT_FALSE(again.FindNode("pop1"));
    EXPECT_NE(
        std::find(c.trace.begin(), c.trace.end(), "Toolbar key k1 of cyc repeats on its own parent chain"),
        c.trace.end());
}

}  // namespace ivdesign

// A new case function has to be named in this list to run through the macro. The names are given
// without their namespace, which is passed once as ivdesign.
#define QO_IVIEW_DESIGN_SERVER_CASES(Suite, key, kind)                                                      \
    QO_SERVER_CASES(Suite, key, kind, ivdesign, ReadWriteAndSaveFromTheDesigner, ReadingAnIviewWithoutRows, \
                    CreateIviewWritesTheDesignerRows, FailedCreateIviewLeavesNoRows,                        \
                    CreateIviewXmlStoresTheDefinition, SaveAsCopiesTheDesignerRows, ToolbarCycleIsCut)
