/*
 * Runs the choice and pick-list code against a real database and compares the XML, JSON and SQL it
 * produces with exact texts. Bound creates the tables and a call with the sales order form; Open
 * then puts a statement into a field's own query and makes that field current, which is the state
 * the writers work from. Written gives an XML writer a root to fill and returns the result as
 * text. The service object keeps fld, FastDataFlag, servicename and dbCall between checks, so a
 * case sets them before the check that depends on them and the order of its steps counts.
 */
#pragma once
// The writers and the query preparation of field choices and pick lists on a real server, over the sales
// order form bound to a call: the choice row writers, a field's value with its choice rows, form search
// rows, the binding of a choice query's macros and parameters (with the statement traced), the choice
// query's dynamic filter, the pick-list query and its JSON rows.
#include <gtest/gtest.h>

#include <string>

#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "platform/Exception.h"
#include "provider/uQoProvider.h"
#include "services/DatasetText.h"
#include "services/uKMVTStructObj.h"
#include "tests/services/ChoiceFixture.h"
#include "tests/support/ServerCase.h"
#include "transactions/uDbCall.h"

namespace choiceservertest {

// One database and one open call for a single case. call is declared after db, so it is destroyed
// first, while the database it was built on still exists.
struct Bound {
    Bound(const testsupport::ServerSettings& s, const std::string& kind) : db(s, kind) {
        // The tables and the form must exist before the call is made, which is why call is created
        // in the body after this line.
        choicefixture::MakeTables(db, kind, s.password);
        call = std::make_unique<fillgridservertest::FillGridCall>(db, kind, s.password);
    }
    TKMVTStructObj& o() { return call->service; }
    TStructDef& def() { return call->def(); }
    // The field's choice query opened on sql.
    TXDS& Open(const std::string& field, const std::string& sql) {
        // The writers that take no field argument use fld, so it has to name the field whose query
        // is being opened.
        o().fld = def().GetField(field);
        TXDS& q = *o().fld->QSelect;
        // Closed first, since the same query object is used again for each statement. A reference
        // from an earlier Open of the same field therefore shows the rows of the latest one.
        q.close();
        SetDatasetCommandText(q, sql);
        q.open();
        return q;
    }
    dbmtest::TestDb db;
    std::unique_ptr<fillgridservertest::FillGridCall> call;
};

// Parses root, lets write fill it and returns the whole root as text. The node passed to write
// belongs to the local document and must not be kept after the call. A longer root lets a case
// offer inner elements for the writer to fill.
inline std::string Written(const std::function<void(platform::TXMLNode)>& write,
                           const std::string& root = "<response/>") {
    platform::TXMLDocument doc = platform::TXMLDocument::FromXML(root);
    write(doc.DocumentElement());
    return doc.DocumentElement().Xml();
}

// Compares the three choice writers, the field value writer and the search row writer on small
// results. Region 3 is a plain name and region 21 holds a quote, which must come through
// unchanged.
inline void Writers(const testsupport::ServerSettings& s, const std::string& kind) {
    Bound b(s, kind);
    TKMVTStructObj& o = b.o();
    TXDS& q =
        b.Open("region",
               "select regionid, rname, rcode, rnk from region where regionid in (3, 21) order by regionid");
    // The widths come by column position from the list 0,120,60,40 in the field's definition. The
    // column rname is written under the field's name region, and rcode takes the caption Code of
    // the form field with that name.
    EXPECT_EQ(Written([&](platform::TXMLNode n) { o.ChoicesToXML(q, n, ""); }),
              "<response><row><regionid w=\"0\" cap=\"regionid\">3</regionid><region w=\"120\" "
              "cap=\"region\">Region 03</region><rcode w=\"60\" cap=\"Code\">R3</rcode><rnk w=\"40\" "
              "cap=\"rnk\">97</rnk></row><row><regionid w=\"0\" cap=\"regionid\">21</regionid><region "
              "w=\"120\" cap=\"region\">O'Hara</region><rcode w=\"60\" cap=\"Code\">R21</rcode><rnk w=\"40\" "
              "cap=\"rnk\">79</rnk></row></response>");
    // With a name given, the display column keeps it instead of the field's name. The query is not
    // reopened between these checks, so each writer has to start again from the first row.
    EXPECT_EQ(Written([&](platform::TXMLNode n) { o.ChoicesToXML(q, n, "rname"); }),
              "<response><row><regionid w=\"0\" cap=\"regionid\">3</regionid><rname w=\"120\" "
              "cap=\"rname\">Region 03</rname><rcode w=\"60\" cap=\"Code\">R3</rcode><rnk w=\"40\" "
              "cap=\"rnk\">97</rnk></row><row><regionid w=\"0\" cap=\"regionid\">21</regionid><rname "
              "w=\"120\" cap=\"rname\">O'Hara</rname><rcode w=\"60\" cap=\"Code\">R21</rcode><rnk w=\"40\" "
              "cap=\"rnk\">79</rnk></row></response>");
    // This writer takes its captions from the form and leaves out rnk, which is no field of it.
    // regionid stays, with an empty caption.
    EXPECT_EQ(Written([&](platform::TXMLNode n) { o.ChoicesWithSqlColumnsToXML(q, n, false, ""); }),
              "<response><row><regionid w=\"0\" cap=\"\" hidden=\"F\">3</regionid><region w=\"120\" "
              "cap=\"Region\" hidden=\"F\">Region 03</region><rcode w=\"60\" cap=\"Code\" "
              "hidden=\"F\">R3</rcode></row><row><regionid w=\"0\" cap=\"\" "
              "hidden=\"F\">21</regionid><region w=\"120\" cap=\"Region\" hidden=\"F\">O'Hara</region><rcode "
              "w=\"60\" cap=\"Code\" hidden=\"F\">R21</rcode></row></response>");
    // rsearch has no width list, so w is empty. The flag decides whether rcode is written: with
    // true it is there, with false the field's own column alone remains. rnk is left out either
    // way.
    TXDS& p = b.Open("rsearch", "select rname, rcode, rnk from region where regionid = 3");
    EXPECT_EQ(Written([&](platform::TXMLNode n) { o.ChoicesWithSqlColumnsToXML(p, n, true, ""); }),
              "<response><row><rsearch w=\"\" cap=\"Find region\" hidden=\"F\">Region 03</rsearch><rcode "
              "w=\"\" cap=\"Code\" hidden=\"F\">R3</rcode></row></response>");
    EXPECT_EQ(Written([&](platform::TXMLNode n) { o.ChoicesWithSqlColumnsToXML(p, n, false, ""); }),
              "<response><row><rsearch w=\"\" cap=\"Find region\" hidden=\"F\">Region "
              "03</rsearch></row></response>");
    // Without rows the root stays as it was, with no empty row element.
    TXDS& none = b.Open("region", "select regionid, rname from region where regionid = 0");
    EXPECT_EQ(Written([&](platform::TXMLNode n) { o.ChoicesToXML(none, n, ""); }), "<response/>");

    // A field's value: with its choice rows (an empty column as "*"), or alone.
    const platform::TXMLNode definition = b.def().XML().DocumentElement();
    // The value 7 is none of the listed ids and is still written as given. The blank column exists
    // to show that empty text becomes an asterisk.
    b.Open("region",
           "select regionid, rname, '' as blank from region where regionid in (1, 2) order by regionid");
    EXPECT_EQ(Written([&](platform::TXMLNode n) { o.FieldValueToXML("7", n, definition); },
                      "<root><response/></root>"),
              "<root><response><region value=\"7\" idcol=\"yes\" "
              "ntype=\"multiple\"><row><regionid>1</regionid><rname>Region "
              "01</rname><blank>*</blank></row><row><regionid>2</regionid><rname>Region "
              "02</rname><blank>*</blank></row></region></response></root>");
    // The client's structure names the field's component: its ctype is copied.
    const platform::TXMLDocument structure =
        platform::TXMLDocument::FromXML("<root><region><a31 ctype=\"Check list\"/></region></root>");
    // With a fieldvalue element inside response, the field is written there and not directly under
    // response. The value is empty but its attribute is still present.
    const std::string typed =
        Written([&](platform::TXMLNode n) { o.FieldValueToXML("", n, structure.DocumentElement()); },
                "<root><response><fieldvalue/></response></root>");
    // The rows were compared in full above, so just the part before the first one is checked here.
    EXPECT_EQ(typed.substr(0, typed.find("<row>")),
              "<root><response><fieldvalue><region idcol=\"yes\" ntype=\"multiple\" value=\"\" ctype=\"Check "
              "list\">");
    // notes is made current directly, without Open. It is written as plain text with ntype single,
    // inside the dep element the root offers.
    o.fld = b.def().GetField("notes");
    EXPECT_EQ(Written([&](platform::TXMLNode n) { o.FieldValueToXML("12", n, definition); },
                      "<root><response><dep/></response></root>"),
              "<root><response><dep><notes ntype=\"single\">12</notes></dep></response></root>");

    // Form search rows: captions and formatted numbers with a bound form, plain text without.
    b.db.admin().ExecuteDirect("insert into sorder (sorderid, docno, total) values (101, 'SO1', 12.5)");
    // Owned by this case, unlike the field queries, which belong to the form. Both search checks
    // below read it without reopening it.
    std::unique_ptr<TXDS> sq(o.dbm->GetXDS(nullptr));
    sq->setbuffered(true);
    SetDatasetCommandText(*sq, "select sorderid, docno, total from sorder");
    sq->open();
    EXPECT_EQ(Written([&](platform::TXMLNode n) { o.SearchRowsToXML(*sq, n); }),
              "<response><row><sorderid cap=\"\">101</sorderid><docno cap=\"Number*\">SO1</docno><total "
              "cap=\"Total\">12.50</total></row></response>");
    // Taking the call away for one check shows the unbound form of the output: no captions, and
    // 12.5 instead of 12.50. It is put back afterwards because the object lives on in Bound; the
    // check is not fatal, so a mismatch does not skip that step.
    TDbCall* bound = o.dbCall;
    o.dbCall = nullptr;
    EXPECT_EQ(
        Written([&](platform::TXMLNode n) { o.SearchRowsToXML(*sq, n); }),
        "<response><row><sorderid>101</sorderid><docno>SO1</docno><total>12.5</total></row></response>");
    o.dbCall = bound;
}

// Follows a choice statement from its macros through its parameters to the dynamic filter. Most
// checks compare the text of the statement, and a few open it to see that the bound value really
// takes part in the search.
inline void MacrosAndFilters(const testsupport::ServerSettings& s, const std::string& kind) {
    Bound b(s, kind);
    TKMVTStructObj& o = b.o();
    fillgridservertest::FillGridCall& c = *b.call;
    // Sets a statement on the query of rmacro, has AssignParams fill it in and returns the
    // resulting text without opening it. That allows checks on statements that could not run.
    // found receives what AssignParams returns, which is whether all names were known.
    auto prepared = [&](const std::string& sql, bool* found = nullptr) {
        TXDS& q = *b.def().GetField("rmacro")->QSelect;
        q.close();
        SetDatasetCommandText(q, sql);
        const bool all = o.AssignParams(q);
        if (found) *found = all;
        return DatasetCommandText(q);
    };
    c.Set("notes", 1, "x' or '1'='1");
    bool found = false;
    EXPECT_EQ(prepared("select rname from region where rname = {notes}", &found),
              "select rname from region where rname = 'x'' or ''1''=''1'");
    EXPECT_TRUE(found);
    EXPECT_TRUE(c.call.Traced("Sql :select rname from region where rname = 'x'' or ''1''=''1'"));
    // The macro stands inside quotes here, and the result must be the same as without them, not
    // quoted twice.
    EXPECT_EQ(prepared("select rname from region where rname = '{notes}'"),
              "select rname from region where rname = 'x'' or ''1''=''1'");
    // item has values in two rows and qty in one. The star form lists all rows: text is quoted
    // with inner quotes doubled, numbers stay bare, and the unset qty of row 2 counts as 0.
    c.Set("item", 1, "R1");
    c.Set("item", 2, "R'2");
    c.Set("qty", 1, "1.5");
    EXPECT_EQ(prepared("select rname from region where rcode in ({item*}) or rnk in ({qty*})"),
              "select rname from region where rcode in ('R1','R''2') or rnk in (1.5,0)");
    // An unknown name is replaced by nothing and reported through the return value, not by an
    // exception. The statement is left incomplete.
    EXPECT_EQ(prepared("select rname from region where rname = {nosuchvar}", &found),
              "select rname from region where rname = ");
    EXPECT_FALSE(found);
    // A numeric field goes into the statement without quotes, so its text has to convert to a
    // number first. The error is caught by hand so that its message can be compared too.
    c.Set("total", 1, "1 or 1=1");
    try {
        prepared("select rname from region where rnk = {total}");
        ADD_FAILURE() << "no error";
    } catch (const platform::EConvertError& e) {
        EXPECT_STREQ(e.what(), "'1 or 1=1' is not a valid floating point value");
    }
    // A parameter is bound from the parser's variable of its name.
    b.call->call.obj->DbCall->Parser->RegisterVar("qop_dynamicfilter", "c", "%o'h%");
    // The pattern %o'h% fits one region name, O'Hara, so that first row shows the quote arrived as
    // data. The case of the letters is evened out by lower in the statement.
    TXDS& q = *b.def().GetField("rmacro")->QSelect;
    q.close();
    SetDatasetCommandText(
        q, "select rname from region where lower(rname) like :qop_dynamicfilter order by regionid");
    EXPECT_TRUE(o.AssignParams(q));
    q.open();
    EXPECT_EQ(q.fieldbyname("rname").AsString(), "O'Hara");
    EXPECT_TRUE(c.call.Traced("qop_dynamicfilter[c]=%o'h%"));
    q.close();

    // The choice query's dynamic filter: the value is registered, the marker replaced by a condition.
    platform::TStringList pick;
    // One entry holding both column names. Column 2 in the calls below is rcode, so the numbering
    // starts at 1.
    pick.Add("rname,rcode");
    const std::string sql =
        "select rname, rcode from region {dynamicfilter rname,rcode~Name,Code} order by regionid";
    TSorvoEVAL& parser = *b.call->call.obj->DbCall->Parser;
    // One call of ApplyDynamicFilter: its flag, condition and values, then the expected statement
    // and the values registered for its parameters. An empty bound2 means the second parameter is
    // not looked at.
    struct FilterCase {
        bool fast;
        const char *cond, *value, *value1, *expected, *bound, *bound2;
    } cases[] = {
        {false, "", "Ab", "",
         "select rname, rcode from region  where lower(rcode) like lower( :qop_dynamicfilter ) escape '\\' "
         "order by regionid",
         "%Ab%", ""},
        {true, "starts with", "Ab", "",
         "select rname, rcode from region  where lower(rcode) like lower( :qop_dynamicfilter ) escape '\\' "
         "order by regionid",
         "ab%", ""},
        {true, "ends with", "A\\b", "",
         "select rname, rcode from region  where lower(rcode) like lower( :qop_dynamicfilter ) escape '\\' "
         "order by regionid",
         "%a\\\\b", ""},
        {true, "between", "A", "M",
         "select rname, rcode from region  where lower(rcode) between lower( :qop_dynamicfilter ) and lower( "
         ":qop_dynamicfilter2 ) order by regionid",
         "a", "m"},
        {true, ">=", "Ab", "",
         "select rname, rcode from region  where lower(rcode) >= lower( :qop_dynamicfilter ) order by "
         "regionid",
         "ab", ""},
        {false, "contains", "Ab", "",
         "select rname, rcode from region  where lower(rcode) like lower( :qop_dynamicfilter ) escape '\\' "
         "order by regionid",
         "%ab%", ""},
    };
    // Without a condition and with the flag off, Ab is registered as %Ab% with its case kept; the
    // rows with a named condition lower it. A backslash in a like pattern is doubled because the
    // statement names it as the escape character. between and >= get neither percent signs nor an
    // escape clause.
    for (const FilterCase& f : cases) {
        o.FastDataFlag = f.fast;
        EXPECT_EQ(o.ApplyDynamicFilter(sql, f.value, pick, 2, f.cond, f.value1), f.expected) << f.cond;
        EXPECT_EQ(parser.GetVarValue("qop_dynamicfilter"), f.bound) << f.cond;
        // The parser is shared by all rows and keeps earlier values, so the second one is compared
        // just where the row sets it.
        if (*f.bound2) {
            EXPECT_EQ(parser.GetVarValue("qop_dynamicfilter2"), f.bound2) << f.cond;
        }
    }
    o.FastDataFlag = false;
    // A condition that is not a known operator must raise an error and never become part of the
    // statement.
    EXPECT_THROW(o.ApplyDynamicFilter(sql, "a", pick, 1, "or 1=1", ""), platform::Exception);

    // The pick-list query of a field run for a hostile value: bound, matching nothing.
    TFld* rsearch = b.def().GetField("rsearch");
    // Runs the field's own query, whose marker turns into a condition on a parameter. No region
    // name holds this text, so the result must be empty; the next two checks confirm that the
    // statement has the parameter in it and not the value.
    o.GetPickListSQLResult(rsearch, "", "' or '1'='1", "", "");
    EXPECT_TRUE(rsearch->QSelect->isempty());
    EXPECT_NE(DatasetCommandText(*rsearch->QSelect).find(":qop_dynamicfilter"), std::string::npos);
    EXPECT_EQ(DatasetCommandText(*rsearch->QSelect).find("1'='1"), std::string::npos);
}

// Goes from the bare rows to the complete pick-list answers. The rows depend on FastDataFlag and
// servicename, so the same two regions are written three times with different settings.
inline void PickListJson(const testsupport::ServerSettings& s, const std::string& kind) {
    Bound b(s, kind);
    TKMVTStructObj& o = b.o();
    TXDS& q = b.Open(
        "region", "select regionid, rname, rcode from region where regionid in (21, 23) order by regionid");
    // Kept because the later Open calls make another field current.
    TFld* region = o.fld;
    // The last argument is the position of the display column, counted from 0, so 1 is rname. Each
    // row gives id, caret, name, and rows are joined with a tilde. The backslash is doubled for
    // JSON, and rcode is not written.
    EXPECT_EQ(o.PickRowsToJSON(region, q, 1), "{\"fvalue\":\"21^O'Hara~23^back\\\\slash\"}");
    o.FastDataFlag = true;
    o.servicename = "GetSearchResult";
    // In this form each row is an object with the name in i, the id in v and the detail columns in
    // d. The leading object carries the detail of the last row, R23.
    EXPECT_EQ(o.PickRowsToJSON(region, q, 1),
              "{\"dfname\":\"\",\"d\":\"rcode~R23\"},{\"data\":[{\"i\":\"O'Hara\",\"v\":\"21\",\"d\":\"rcode~"
              "R21\"},{\"i\":\"back\\\\slash\",\"v\":\"23\",\"d\":\"rcode~R23\"}]}");
    platform::TStringList names, columns;
    // rcode is the one column left once the id and the name are set aside, so it alone is a detail
    // column.
    o.CollectDetailColumns(region, q, names, columns);
    EXPECT_EQ(names.CommaText() + "|" + columns.CommaText(), "rcode|rcode");
    o.servicename = "GetDepentendFieldValues";
    // The same rows and the same flag under another service name: the details are gone from both
    // the leading object and the rows.
    EXPECT_EQ(o.PickRowsToJSON(region, q, 1),
              "{\"dfname\":\"\"},{\"data\":[{\"i\":\"O'Hara\",\"v\":\"21\"},{\"i\":\"back\\\\slash\",\"v\":"
              "\"23\"}]}");
    o.FastDataFlag = false;

    b.db.admin().ExecuteDirect("create table picktext (id integer, name varchar(20))");
    // A quote with a line break, an empty name and a backslash, one in each row.
    b.db.admin().ExecuteDirect("insert into picktext values (1, 'a\"b\r\nc'), (2, ''), (3, 'x\\y')");
    TXDS& t = b.Open("rsearch", "select name, id from picktext order by id");
    // The quote becomes ^^dq, carriage return and line feed give one br mark each, and the
    // backslash is doubled. The row with the empty name is skipped without leaving a separator.
    EXPECT_EQ(o.PickRowsToJSON(o.fld, t, 0), "{\"fvalue\":\"a^^dqb<br><br>c~x\\\\y\"}");
    // If the single row is empty, the answer is an empty text and not an fvalue with nothing in
    // it.
    TXDS& empty = b.Open("rsearch", "select name, id from picktext where id = 2");
    EXPECT_EQ(o.PickRowsToJSON(o.fld, empty, 0), "");
    // t and empty refer to the same query, which has two columns, so position 5 lies past the end
    // and must raise an error.
    EXPECT_THROW(o.PickRowsToJSON(o.fld, t, 5), platform::Exception);

    // The envelopes.
    EXPECT_EQ(o.SearchPickListToJSON(region, "", "x", "", nullptr),
              "{\"pickdata\":[{\"rcount\":\"0\"},{\"fname\":\"\"}]}");
    TFld* rsearch = b.def().GetField("rsearch");
    // The search ignores case and matches inside the name. Region 20 is the one hit, as Region 02
    // has a zero before the 2 and the names from 21 on do not start with Region.
    EXPECT_EQ(o.SearchPickListToJSON(rsearch, "", "region 2", "", rsearch->QSelect.get()),
              "{\"pickdata\":[{\"rcount\":\"1\"},{\"fname\":\"rsearch\"},{\"fvalue\":\"Region 20\"}]}");
    // Searches and leaves the query open on this one row, which the next check needs, since
    // OpenPickListToJSON does not search again.
    EXPECT_EQ(o.PickListToJSON(rsearch, "", "semi", "no", rsearch->QSelect.get()),
              "{\"pickdata\":[{\"rcount\":\"1\"},{\"idupdate\":\"no\"},{\"fname\":\"rsearch\"},{\"fvalue\":"
              "\"semi;colon\"}]}");
    // An open query is written with the rows it holds.
    EXPECT_EQ(o.OpenPickListToJSON(rsearch, "", "ignored", "yes", rsearch->QSelect.get()),
              "{\"pickdata\":[{\"rcount\":\"1\"},{\"idupdate\":\"yes\"},{\"fname\":\"rsearch\"},{\"fvalue\":"
              "\"semi;colon\"}]}");
    // With no match rcount is 0, and both idupdate and fvalue are left out, although an idupdate
    // value was passed.
    EXPECT_EQ(o.PickListToJSON(rsearch, "", "zzz", "no", rsearch->QSelect.get()),
              "{\"pickdata\":[{\"rcount\":\"0\"},{\"fname\":\"rsearch\"}]}");
}

}  // namespace choiceservertest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_CHOICE_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, choiceservertest, Writers, MacrosAndFilters, PickListJson)
