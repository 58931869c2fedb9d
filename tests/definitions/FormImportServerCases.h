#pragma once
// Cases of the import engine that run alike on every real server: forms and iviews sent through the
// dispatcher with their documents in FXML and the schema change executor's events wired into the engine
// as the form definition builder wires them; the per-server test files call them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "definitions/import/uImportDiff.h"
#include "definitions/import/uImportStructDef.h"
#include "formula/USorvoEVAL.h"
#include "models/uEvaluatorSeam.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "tests/definitions/SchemaExecServerCases.h"
#include "tests/support/ServerCase.h"

namespace fitest {

using namespace setest;

// The sales order form as a release brings it: a field whose query takes the customer, a calculated
// amount on the lines, a validated quantity and a firm-bound fill grid into the lines whose query takes
// the customer.
inline std::string OrderXml() {
    std::string x = FormXml("sord.xml");
    x = Edited(x, "<status cat=",
               "<contact cat=\"field\" dcno=\"1\"><a1>contact</a1><a2>Contact</a2><a3>Character</a3><a4>30"
               "</a4><a5>0</a5><a6>Select</a6><a7><a22>select custname from customer where custname = "
               ":customer</a22></a7><a9>True</a9><a12>True</a12><a15>True</a15></contact><status cat=");
    x = Edited(
        x, "<a9>True</a9><a12>True</a12><a15>True</a15><a58><e>total</e></a58></qty>",
        "<a9>True</a9><a12>True</a12><a14>qty &gt; amount</a14><a15>True</a15><a58><e>total</e></a58></qty>"
        "<amount cat=\"field\" dcno=\"2\"><a1>amount</a1><a2>Amount</a2><a3>Numeric</a3><a4>12</a4>"
        "<a5>2</a5><a6>Calculate</a6><a7/><a9>True</a9><a12>True</a12><a13>qty * 2</a13><a15>True"
        "</a15></amount>");
    return Edited(x, "<designer cat=",
                  "<fgitems cat=\"fillgrid\"><a1>fgitems</a1><a4>Pick items</a4><a5><l>select item, qty from "
                  "stock</l><l>where cust = :customer</l></a5><a6>dc2</a6><a14>True</a14></fgitems>"
                  "<designer cat=");
}

// An engine on the session's provider with an executor whose events it raises; every log line of both
// goes to `log`.
struct Engine {
    Engine(Conn& c, bool fromService)
        : executor(c.provider.get(), fromService), diff(c.provider.get(), fromService) {
        executor.CompareOnly = !fromService;
        executor.CreateLog = false;
        executor.WriteLog = [this](const std::string& l) { log.push_back(l); };
        diff.WriteLog = [this](const std::string& l) { log.push_back(l); };
        diff.TakeEvents(executor);
    }
    // Sends `xml` down the road of file `name` (in the working folder).
    bool Import(Conn& c, const std::string& name, const std::string& xml) {
        diff.FXML = platform::TXMLDocument::FromXML(xml);
        diff.StructureDiff(c.work / name);
        return diff.selected_struct;
    }
    // The details of the last difference record as "kind:type:name[:property]" lines.
    std::vector<std::string> Details(const std::string& which) const {
        std::vector<std::string> out;
        const TStructDiff& d = *diff.StructDiffList.back();
        if (which == "created")
            for (const auto& x : d.CreatedDetailList) out.push_back(x->SType + ":" + x->SName);
        if (which == "deleted")
            for (const auto& x : d.DeletedDetailList) out.push_back(x->SType + ":" + x->SName);
        if (which == "modified")
            for (const auto& x : d.ModifiedDetailList)
                out.push_back(x->SType + ":" + x->SName + ":" + x->SProperty + ":" + x->OldValue + ">" +
                              x->NewValue);
        return out;
    }
    std::vector<std::string> log;
    TImportStructDef executor;
    TImportDiff diff;
};

inline bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

inline std::string A58(Conn& c, const std::string& form, const std::string& field) {
    platform::TXMLNode n = c.Stored("tstructs", form).DocumentElement().FindNode(field);
    return n && n.FindNode("a58") ? n.FindNode("a58").Xml() : "<none>";
}

// The customers and the sales orders imported by an engine of their own; false when either failed.
inline bool InstallOrders(Conn& c) {
    Engine first(c, true);
    return first.Import(c, "cust.trn", FormXml("cust.xml")) && first.Import(c, "sord.trn", OrderXml());
}

inline void NewFormIsCreatedRecordedAndStored(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    const std::string db = schema.db.name();
    Engine e(c, true);
    // A select-list cache of an earlier version of the form goes with the store.
    const std::string cache = c.gf().StartPath + "/Structures/app1/sord_status.cds";
    platform::ForceDirectories(platform::ExtractFilePath(cache));
    platform::WriteFileBytes(cache, "old");

    ASSERT_TRUE(e.Import(c, "cust.trn", FormXml("cust.xml")));
    ASSERT_TRUE(e.Import(c, "Sord.TRN", OrderXml())) << platform::JoinStrings(e.log, "\n");
    EXPECT_EQ(e.diff.ErrorMessage, "");
    EXPECT_EQ(e.Details("created"), std::vector<std::string>{"TStruct:sord"});
    EXPECT_TRUE(e.diff.StructDiffList.back()->UnModifiedDetailList.empty());

    // Tables, keys, companion tables and sequence rows.
    EXPECT_EQ(ColumnOf(c, db, "sorder", "contact"),
              kind == "postgre" ? "character varying(30)" : "varchar(30)");
    EXPECT_EQ(ColumnOf(c, db, "sorderline", "amount"), kind == "postgre" ? "numeric(12,2)" : "decimal(12,2)");
    EXPECT_EQ(ColumnOf(c, db, "sordphoto", "img"), kind == "postgre" ? "bytea" : "blob");
    EXPECT_TRUE(HasTable(c, db, "sordattach"));
    EXPECT_TRUE(HasTable(c, db, "sordhistory"));
    EXPECT_EQ(Constraints(c, db, "sorder", "FOREIGN KEY"), std::vector<std::string>{"fk_customer_sord"});
    EXPECT_EQ(c.Rows("select prefix, fieldname, lastno from sequence"),
              std::vector<std::string>{"SO|docno|100"});

    // Dependencies: rows and the a58 children in the stored definition.
    EXPECT_EQ(c.Rows("select mfield, dfield, rtype from qorelations where dstruct = 'sord' order by rtype, "
                     "mfield, dfield"),
              (std::vector<std::string>{"qty|amount|ex", "custname|customer|md", "customer|contact|sp",
                                        "amount|qty|vx"}));
    EXPECT_EQ(A58(c, "sord", "customer"), "<a58><s>contact</s><fg>dc2</fg></a58>");
    EXPECT_EQ(A58(c, "sord", "qty"), "<a58><e>amount</e></a58>");
    EXPECT_EQ(A58(c, "sord", "notes"), "<a58/>");
    platform::TXMLNode stored = c.Stored("tstructs", "sord").DocumentElement();
    platform::TXMLNode q = stored.FindNode("contact").FindNode("a7").FindNode("a22");
    EXPECT_EQ(q.Attribute("param") + q.Attribute("pcount") + q.Attribute("firesql"), "y1False");
    platform::TXMLNode fg = stored.FindNode("fgitems").FindNode("a5");
    EXPECT_EQ(fg.Attribute("param") + fg.Attribute("pcount") + fg.Attribute("plist"), "y1customer");
    EXPECT_EQ(c.Count("qopflds", "tstruct = 'sord'"), 11);  // the flattened rows
    EXPECT_FALSE(platform::FileExists(cache));
    EXPECT_TRUE(Has(e.log, "Importing Transaction from : " + (c.work / "Sord.TRN")));

    // The same file again is left alone; another name of the same form is still one.
    EXPECT_FALSE(e.Import(c, "sord.trn", OrderXml()));
    EXPECT_EQ(c.Count("qorelations", "rtype = 'sp'"), 1);
    EXPECT_EQ(e.diff.ImportedTStructs.ToVector(), (std::vector<std::string>{"cust", "sord"}));
}

// The look-up indexes the import makes: the no-duplicates fields (the customer's name, indexed by lower()
// where the server indexes expressions), the numbered order number and the lines' parent id; a second
// import of the same forms makes none again.
inline std::vector<std::string> LookupIndexesOf(Conn& c, const std::string& kind, const std::string& db) {
    std::vector<std::string> out;
    const std::string sql = kind == "postgre"
                                ? "select indexname as n, replace(replace(replace(substring(indexdef from "
                                  "'\\((.*)\\)$'), '::text', ''), "
                                  "'((', '('), '))', ')') as c from "
                                  "pg_indexes where schemaname = '" +
                                      db + "' and indexname like 'qx\\_%' order by indexname"
                                : "select lower(index_name) as n, lower(column_name) as c from "
                                  "information_schema.statistics where "
                                  "table_schema = '" +
                                      db + "' and index_name like 'qx\\_%' order by index_name";
    for (const std::string& row : c.Rows(sql)) out.push_back(platform::LowerCase(row));
    std::sort(out.begin(), out.end());
    return out;
}

inline void LookupIndexesAreMade(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    ASSERT_TRUE(InstallOrders(c));
    const bool lowered = kind == "postgre";
    const std::vector<std::string> want{
        lowered ? "qx_customer_custname|lower(custname)" : "qx_customer_custname|custname",
        "qx_sorder_docno|docno", "qx_sorderline_sorderid|sorderid"};
    EXPECT_EQ(LookupIndexesOf(c, kind, schema.db.name()), want);
    Engine again(c, true);
    again.Import(c, "sord.trn", Edited(OrderXml(), "<a2>Lines</a2>", "<a2>Order lines</a2>"));
    EXPECT_EQ(again.diff.ErrorMessage, "");
    EXPECT_EQ(LookupIndexesOf(c, kind, schema.db.name()), want);
}

inline void ReimportFollowsTheChanges(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    const std::string db = schema.db.name();
    const bool pg = kind == "postgre";
    ASSERT_TRUE(InstallOrders(c));
    schema.Exec("insert into sorder (sorderid, docno) values (10, 'SO100')");
    schema.Exec("insert into sorderline (sorderlineid, sorderid, item) values (1, 10, 'abc')");
    schema.Exec("insert into qopdc (tstruct, dname, tablename) values ('oth', 'dc1', 'sorder')");
    schema.Exec("insert into qopflds (tstruct, fname) values ('oth', 'notes')");

    // remarks added, status and notes removed (notes is mapped by another form), the customer wider, the
    // item numeric on a column that holds a row, a notes DC before the lines, attachments off.
    std::string x = OrderXml();
    x = Edited(x, "<dc2 cat=",
               "<remarks cat=\"field\" dcno=\"1\"><a1>remarks</a1><a2>Remarks</a2><a3>Character"
               "</a3><a4>30</a4><a5>0</a5><a6>Accept</a6><a7/><a9>True</a9><a12>True</a12>"
               "<a15>True</a15></remarks><dc2 cat=");
    const size_t st = x.find("<status cat=");
    x.erase(st, x.find("</status>") + 9 - st);
    const size_t nt = x.find("<notes cat=");
    x.erase(nt, x.find("</notes>") + 8 - nt);
    x = Edited(x, "<a3>Character</a3><a4>40</a4>", "<a3>Character</a3><a4>60</a4>");
    x = Edited(x, "<a1>contact</a1><a2>Contact</a2><a3>Character</a3><a4>30",
               "<a1>contact</a1><a2>Contact</a2><a3>Character</a3><a4>50");
    x = Edited(x, "<a1>item</a1><a2>Item</a2><a3>Character</a3>",
               "<a1>item</a1><a2>Item</a2><a3>Numeric</a3>");
    x = Edited(x, "<dc2 cat=\"dc\"><a1>dc2</a1><a2>Lines</a2><a3>2</a3>",
               "<dc2 cat=\"dc\"><a1>dc2</a1><a2>Notes</a2><a3>2</a3><a5>sordnote</a5><a6>False</a6>"
               "<a7>True</a7></dc2><note cat=\"field\" dcno=\"2\"><a1>note</a1><a2>Note</a2>"
               "<a3>Character</a3><a4>50</a4><a5>0</a5><a6>Accept</a6><a7/><a9>True</a9><a12>True"
               "</a12><a15>True</a15></note><dc3 cat=\"dc\"><a1>dc3</a1><a2>Lines</a2><a3>3</a3>");
    x = Edited(x, "</a7></dc2>\n<item", "</a7></dc3>\n<item");
    for (const char* f : {"item", "qty", "amount"})
        x = Edited(x, "<" + std::string(f) + " cat=\"field\" dcno=\"2\">",
                   "<" + std::string(f) + " cat=\"field\" dcno=\"3\">");
    x = Edited(x, "<a6>dc2</a6><a14>True</a14>", "<a6>dc3</a6><a14>True</a14>");
    x = Edited(x, "<a18>True</a18>", "<a18>False</a18>");

    Engine e(c, true);
    ASSERT_TRUE(e.Import(c, "sord.trn", x));
    EXPECT_EQ(e.diff.ErrorMessage, "");
    EXPECT_EQ(ColumnOf(c, db, "sorder", "remarks"), pg ? "character varying(30)" : "varchar(30)");
    EXPECT_EQ(ColumnOf(c, db, "sorder", "status"), "<none>");
    EXPECT_NE(ColumnOf(c, db, "sorder", "notes"), "<none>");
    EXPECT_EQ(ColumnOf(c, db, "sorder", "customer"), pg ? "numeric(16,0)" : "decimal(16,0)");  // a source key
    EXPECT_EQ(ColumnOf(c, db, "sorder", "contact"), pg ? "character varying(50)" : "varchar(50)");
    EXPECT_EQ(ColumnOf(c, db, "sorderline", "item"), pg ? "character varying(20)" : "varchar(20)");
    EXPECT_EQ(c.One("select item from sorderline"), "abc");
    EXPECT_TRUE(HasTable(c, db, "sordnote"));
    EXPECT_EQ(c.Count("sorderline"), 1);  // no DC table dropped
    EXPECT_FALSE(HasTable(c, db, "sordattach"));
    EXPECT_TRUE(e.diff.Display_Error_Message);
    EXPECT_NE(
        e.diff.errmsg.find("\r\nStructure Name :Sales order [sord]\r\nTable Name :sorderline\r\nColumn Name "
                           ":item\r\nNew Width :20\r\nOld Width :20\r\n"),
        std::string::npos)
        << e.diff.errmsg;

    const std::vector<std::string> created = e.Details("created"), deleted = e.Details("deleted");
    EXPECT_EQ(created, (std::vector<std::string>{"DC:dc3", "InputField:remarks", "InputField:note"}));
    EXPECT_EQ(deleted, (std::vector<std::string>{"InputField:status", "InputField:notes"}));
    const std::vector<std::string> modified = e.Details("modified");
    for (const char* m :
         {"TStruct:sord:Attach:True>False", "InputField:customer:Width:40>60", "InputField:item:DataType:c>n",
          "DC:dc2:TableName:sorderline>sordnote", "FillGrid:fillgrid1:TargetFrame:2>3"})
        EXPECT_TRUE(Has(modified, m)) << m << "\n" << platform::JoinStrings(modified, "\n");
    EXPECT_FALSE(Has(modified, "InputField:item:Width:20>20"));
    EXPECT_EQ(c.Count("tstructs", "name = 'sord'"), 1);
    EXPECT_NE(c.Stored("tstructs", "sord").DocumentElement().FindNode("remarks"), platform::TXMLNode());
}

inline void LoadErrorsAndGenMaps(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    Engine e(c, true);
    ASSERT_TRUE(e.Import(c, "cust.trn", FormXml("cust.xml")));

    // An incoming definition that does not load: not stored, nothing made, its message kept.
    const std::string broken =
        Edited(FormXml("sord.xml"), "<a5>sorder</a5><a6>False</a6>", "<a5>sorder</a5><a6></a6>");
    EXPECT_TRUE(e.Import(c, "sord.trn", broken));
    EXPECT_NE(e.diff.ErrorMessage.find("a6 (AsGrid) must not be empty"), std::string::npos)
        << e.diff.ErrorMessage;
    EXPECT_EQ(e.diff.StructDiffList.back()->ErrorMsg, e.diff.ErrorMessage);
    EXPECT_EQ(c.Count("tstructs", "name = 'sord'"), 0);
    EXPECT_FALSE(HasTable(c, schema.db.name(), "sorder"));
    EXPECT_FALSE(Has(e.log, "Importing Transaction from : " + (c.work / "sord.trn")));

    // An installed definition that no longer loads keeps its detail relation rows.
    {
        Engine second(c, true);
        ASSERT_TRUE(second.Import(c, "sord.trn", OrderXml()));
    }
    platform::TXMLDocument bad = platform::TXMLDocument::FromXML(broken);
    c.provider->SetStructure("tstructs", "sord", "Sales order", bad, false);
    {
        Engine third(c, true);
        EXPECT_TRUE(third.Import(c, "sord.trn", OrderXml()));
        EXPECT_NE(third.diff.ErrorMessage, "");
        EXPECT_TRUE(third.diff.StructDiffList.back()->LogSQLScript.Count() == 0);
    }
    EXPECT_EQ(c.Count("qorelations", "rtype = 'md' and dstruct = 'sord'"), 1);
    EXPECT_EQ(c.provider->GetStructure("tstructs", "sord", "", "").Xml(), bad.Xml());

    // A gen map into the customers (on a form installed afresh) whose posting flag changed is recorded as a
    // gen-map detail; an expression that fires an update is only recorded.
    const std::string genmap =
        "<gm1 cat=\"genmap\"><a1>gm1</a1><a3>cust</a3><a4>dc1</a4><a6>True</a6>"
        "<a8><custname>contact</custname></a8><a17>False</a17></gm1><designer cat=";
    std::string withMap = Edited(OrderXml(), "<designer cat=", genmap);
    withMap = Edited(withMap, "<a13>qty * 2</a13>",
                     "<a13>firesql({q},{update customer set custname = 'changed'}) + qty</a13>");
    schema.Exec("insert into customer (customerid, custname) values (1, 'Acme')");
    schema.Exec("delete from tstructs where name = 'sord'");
    {
        Engine fourth(c, true);
        ASSERT_TRUE(fourth.Import(c, "sord.trn", withMap)) << platform::JoinStrings(fourth.log, "\n");
        EXPECT_EQ(fourth.diff.ErrorMessage, "");
    }
    EXPECT_EQ(c.One("select custname from customer"), "Acme");
    EXPECT_EQ(c.Count("qorelations", "rtype = 'ex' and mfield = 'qty' and dfield = 'amount'"), 1);
    Engine fifth(c, true);
    ASSERT_TRUE(fifth.Import(c, "sord.trn", Edited(withMap, "<a17>False</a17>", "<a17>True</a17>")));
    const std::vector<std::string> modified = fifth.Details("modified");
    EXPECT_EQ(std::count_if(modified.begin(), modified.end(),
                            [](const std::string& m) { return m.rfind("GenMap:", 0) == 0; }),
              1);
    EXPECT_TRUE(Has(modified, "GenMap:genmap1:PostOnApprove:False>True"));
    const auto& unchanged = fifth.diff.StructDiffList.back()->UnModifiedDetailList;
    EXPECT_EQ(
        std::count_if(unchanged.begin(), unchanged.end(), [](const auto& d) { return d->SType == "GenMap"; }),
        14);
}

// A Character field cut below the longest value its column holds: refused on every kind with the
// import's width report, the column and its values kept; cut to what the values need, it narrows.
inline void NarrowingBelowTheValuesIsRefused(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    const std::string db = schema.db.name();
    const bool pg = kind == "postgre";
    ASSERT_TRUE(InstallOrders(c));
    schema.Exec("insert into sorder (sorderid, docno, contact) values (10, 'SO100', 'bolt')");
    const std::string contact = "<a1>contact</a1><a2>Contact</a2><a3>Character</a3><a4>30</a4>";
    {
        Engine e(c, true);
        ASSERT_TRUE(e.Import(c, "sord.trn", Edited(OrderXml(), contact, Edited(contact, "30", "2"))));
        EXPECT_TRUE(e.diff.Display_Error_Message);
        EXPECT_NE(e.diff.errmsg.find("Column[contact] to be modified must be empty to change datatype or to "
                                     "decrease width or decimal.\r\nStructure Name :Sales order [sord]\r\n"
                                     "Table Name :sorder\r\nColumn Name :contact\r\nNew Width :2\r\n"
                                     "Old Width :30\r\n"),
                  std::string::npos)
            << e.diff.errmsg;
        EXPECT_EQ(ColumnOf(c, db, "sorder", "contact"), pg ? "character varying(30)" : "varchar(30)");
        EXPECT_EQ(c.One("select contact from sorder"), "bolt");
    }
    Engine e(c, true);
    ASSERT_TRUE(e.Import(c, "sord.trn", Edited(OrderXml(), contact, Edited(contact, "30", "4"))));
    EXPECT_EQ(e.diff.errmsg.find("Column[contact]"), std::string::npos) << e.diff.errmsg;
    EXPECT_EQ(ColumnOf(c, db, "sorder", "contact"), pg ? "character varying(4)" : "varchar(4)");
    EXPECT_EQ(c.One("select contact from sorder"), "bolt");
}

// A DC table the server refuses ("order" is a reserved word on every server): the form's import fails
// with the server's message on both ways in, nothing of the form is stored, and the engine's next import
// starts clean.
inline void DCTableFailureFailsTheForm(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    Engine e(c, true);
    ASSERT_TRUE(e.Import(c, "cust.trn", FormXml("cust.xml")));
    const std::string failure = "The table order could not be created: ";
    auto logged = [&](const std::string& line) { return Has(e.log, line); };

    platform::TXMLDocument refused =
        platform::TXMLDocument::FromXML(Edited(OrderXml(), "<a5>sorderline</a5>", "<a5>order</a5>"));
    e.diff.ImportStructXMLandCreateTransactionTables("sord", refused);
    EXPECT_EQ(e.diff.ErrorMessage.rfind(failure, 0), 0u) << e.diff.ErrorMessage;
    EXPECT_GT(e.diff.ErrorMessage.size(), failure.size()) << "the server's message";
    EXPECT_TRUE(logged("Error in ImportStructXMLandCreateTransactionTables " + e.diff.ErrorMessage))
        << platform::JoinStrings(e.log, "\n");
    EXPECT_EQ(c.Count("tstructs", "name = 'sord'"), 0);
    EXPECT_EQ(c.Count("qopdc", "tstruct = 'sord'"), 0);

    // The same engine and executor import the form once its table can be made.
    platform::TXMLDocument order = platform::TXMLDocument::FromXML(OrderXml());
    e.diff.ImportStructXMLandCreateTransactionTables("sord", order);
    EXPECT_EQ(e.diff.ErrorMessage, "");
    EXPECT_EQ(c.Count("tstructs", "name = 'sord'"), 1);
    EXPECT_TRUE(HasTable(c, schema.db.name(), "sorderline"));

    // An installed form gaining a grid DC whose table is refused, through the form road: the import
    // fails and the stored definition stays as it was.
    const std::string stored = c.provider->GetStructure("tstructs", "sord", "", "").Xml();
    platform::TXMLDocument grown = platform::TXMLDocument::FromXML(
        Edited(OrderXml(), "</dc2>",
               "</dc2><dc3 cat=\"dc\"><a1>dc3</a1><a2>Notes</a2><a3>3</a3><a5>order</a5><a6>True</a6>"
               "<a7>True</a7></dc3>"));
    e.diff.ImportStructure("sord", grown, "trn");
    EXPECT_EQ(e.diff.ErrorMessage.rfind(failure, 0), 0u) << platform::JoinStrings(e.log, "\n");
    EXPECT_TRUE(logged("sord.trnImport Failed. Error: " + e.diff.ErrorMessage))
        << platform::JoinStrings(e.log, "\n");
    EXPECT_FALSE(logged("sord.trnImported"));
    EXPECT_EQ(c.provider->GetStructure("tstructs", "sord", "", "").Xml(), stored);
}

// A sequence table without a column the sequence row needs (a release-made table lacking a later
// column): a form without numbers imports; the numbered form's import fails on both ways in with the
// server's message, the steps before it stay done (stored definition, tables) and no design rows are
// rewritten; once the column is there the same engine imports the form with its row.
inline void SequenceRowFailureFailsTheForm(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    schema.Exec("alter table sequence rename column prefixfield to prefixfield_gone");
    Engine e(c, true);
    ASSERT_TRUE(e.Import(c, "cust.trn", FormXml("cust.xml")));
    const std::string failure = "The sequence SO of sord.docno could not be written: ";
    auto logged = [&](const std::string& line) { return Has(e.log, line); };
    auto failed = [&](const std::string& logLine) {
        EXPECT_EQ(e.diff.ErrorMessage.rfind(failure, 0), 0u) << e.diff.ErrorMessage;
        EXPECT_NE(e.diff.ErrorMessage.find("prefixfield", failure.size()), std::string::npos)
            << "the server's message: " << e.diff.ErrorMessage;
        EXPECT_TRUE(logged(logLine + e.diff.ErrorMessage)) << platform::JoinStrings(e.log, "\n");
        EXPECT_EQ(c.Count("sequence"), 0);
    };

    platform::TXMLDocument order = platform::TXMLDocument::FromXML(OrderXml());
    e.diff.ImportStructXMLandCreateTransactionTables("sord", order);
    failed("Error in ImportStructXMLandCreateTransactionTables ");
    EXPECT_EQ(c.Count("tstructs", "name = 'sord'"), 1);
    EXPECT_TRUE(HasTable(c, schema.db.name(), "sorderline"));
    EXPECT_EQ(c.Count("qopflds", "tstruct = 'sord'"), 0);

    e.diff.ImportStructure("sord", order, "trn");
    failed("sord.trnImport Failed. Error: ");
    EXPECT_FALSE(logged("sord.trnImported"));

    schema.Exec("alter table sequence rename column prefixfield_gone to prefixfield");
    e.diff.ImportStructure("sord", order, "trn");
    EXPECT_EQ(e.diff.ErrorMessage, "");
    EXPECT_TRUE(logged("sord.trnImported")) << platform::JoinStrings(e.log, "\n");
    EXPECT_EQ(c.Rows("select prefix, fieldname from sequence"), std::vector<std::string>{"SO|docno"});
    EXPECT_EQ(c.Count("qopflds", "tstruct = 'sord'"), 11);
}

// A complete iview definition as a release brings it, named in its header.
inline std::string IviewXml() {
    const std::string x = Edited(FullIviewXml("iv1"), "<iview cat=\"iview\" parrange=\" 3 \">",
                                 "<iview cat=\"iview\" parrange=\" 3 \"><a0>iv1</a0>");
    // Whole columns, each with a font the model can read.
    return platform::StringReplace(Edited(x, ColumnXml("c2", "column", false), ColumnXml("c2", "column")),
                                   "<a9>x</a9>", "<a9>[Arial,8,clBlack,,False,False,False,False]</a9>",
                                   platform::rfReplaceAll);
}

// The iview models' evaluator, as the program's start-up sets it, while this lives.
struct IviewEvaluators {
    IviewEvaluators() { DefinitionServices().NewTransactionEvaluator = NewTransactionEvaluator; }
    ~IviewEvaluators() { DefinitionServices().NewTransactionEvaluator = nullptr; }
};

inline void IviewsAppAndCompareOnly(const testsupport::ServerSettings& s, const std::string& kind) {
    IviewEvaluators evaluators;
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    {
        Engine e(c, true);
        ASSERT_TRUE(e.Import(c, "iv1.ivw", IviewXml()));
        EXPECT_EQ(e.Details("created"), std::vector<std::string>{"IView:iv1"});
        EXPECT_TRUE(e.diff.StructDiffList.back()->UnModifiedDetailList.empty());
        EXPECT_EQ(c.Rows("select name from iviews"), std::vector<std::string>{"iv1"});
        EXPECT_EQ(c.Count("iviewmain", "iname = 'iv1'"), 1) << platform::JoinStrings(e.log, "\n");
    }
    {
        Engine e(c, true);
        ASSERT_TRUE(e.Import(c, "iv1.ivw", IviewXml()));
        const TStructDiff& d = *e.diff.StructDiffList.back();
        EXPECT_TRUE(d.CreatedDetailList.empty() && d.DeletedDetailList.empty() &&
                    d.ModifiedDetailList.empty());
        // The header, three columns, a query, two parameters and a subtotal.
        EXPECT_EQ(d.UnModifiedDetailList.size(), 73u + 3 * 38u + 5u + 2 * 15u + 11u);
        EXPECT_EQ(d.LogSQLScript.Count(), 0);
    }

    // Application properties: stored for an admin session only.
    const std::string app = c.work / "app.app";
    platform::WriteFileBytes(app, "<root><props LocalNum=\"9\"/></root>");
    {
        Engine e(c, true);
        c.gf().username = "Clerk";
        e.diff.StructureDiff(app);
        EXPECT_FALSE(e.diff.selected_struct);
        EXPECT_EQ(c.Stored("qoprops", "app").DocumentElement().FindNode("props").Attribute("LocalNum"), "");
        c.gf().username = "ADMIN";
        e.diff.StructureDiff(app);
        EXPECT_TRUE(e.diff.selected_struct);
        EXPECT_EQ(c.Stored("qoprops", "app").DocumentElement().FindNode("props").Attribute("LocalNum"), "9");
        EXPECT_FALSE(platform::FileExists(app));  // service clean-up
        c.gf().username = "admin";
    }

    // Compare only, then import: the second pass replays what the first listed.
    Engine e(c, false);
    const std::vector<std::string> selection{"cust", "sord"};
    platform::TStringList selected;
    for (const std::string& n : selection) selected.Add(n);
    e.diff.SelectedTStruct = &selected;
    ASSERT_TRUE(e.Import(c, "cust.trn", FormXml("cust.xml")));
    ASSERT_TRUE(e.Import(c, "sord.trn", OrderXml()));
    EXPECT_FALSE(HasTable(c, schema.db.name(), "sorder"));
    EXPECT_EQ(c.Count("tstructs"), 0);
    EXPECT_GT(e.diff.StructDiffList.back()->LogSQLScript.Count(), 0);
    e.diff.CompareOnly = false;
    e.executor.CompareOnly = false;
    const size_t records = e.diff.StructDiffList.size();
    ASSERT_TRUE(e.Import(c, "cust.trn", FormXml("cust.xml")));
    ASSERT_TRUE(e.Import(c, "sord.trn", OrderXml()));
    EXPECT_EQ(e.diff.StructDiffList.size(), records);  // nothing compared again
    EXPECT_TRUE(HasTable(c, schema.db.name(), "sorder"));
    EXPECT_EQ(Constraints(c, schema.db.name(), "sorder", "FOREIGN KEY"),
              std::vector<std::string>{"fk_customer_sord"});
    EXPECT_EQ(c.Count("tstructs"), 2);
    // Unselected forms are left alone outside service mode.
    selected.Clear();
    EXPECT_FALSE(e.Import(c, "sinv.trn", FormXml("sinv.xml")));
}

// A form whose field expressions or validations are no expressions of the formula language is imported
// all the same, and the log lists each with the form, the field and the refusal.
inline void UnreadableExpressionsListedInTheLog(const testsupport::ServerSettings& s,
                                                const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    Engine e(c, true);
    std::string form =
        Edited(FormXml("cust.xml"), "<a6>Accept</a6><a7/><a9>False</a9>",
               "<a6>Accept</a6><a7/><a9>False</a9><a14>iif(creditlimit &gt;= 50, {T}, {low})</a14>");
    form = Edited(form, "<a6>Accept</a6><a7/><a9>True</a9>",
                  "<a6>Calculate</a6><a7/><a9>True</a9><a13>creditlimit * (2 + 1</a13>");
    form = Edited(form, "<a1>custname</a1>", "<a1>custname</a1><a13>upper(custname)</a13>");
    // a validation nested beyond the bound: refused, the import goes on
    const std::string deep = std::string(16000, '(') + "1" + std::string(16000, ')');
    form = Edited(form, "<a13>creditlimit * (2 + 1</a13>",
                  "<a13>creditlimit * (2 + 1</a13><a14>" + deep + "</a14>");
    ASSERT_TRUE(e.Import(c, "cust.trn", form)) << platform::JoinStrings(e.log, "\n");
    EXPECT_EQ(c.Count("tstructs", "name = 'cust'"), 1);
    std::vector<std::string> listed;
    for (const std::string& line : e.log)
        if (platform::StartsStr("Form cust, ", line)) listed.push_back(line);
    EXPECT_EQ(
        listed,
        (std::vector<std::string>{
            "Form cust, field custname, validation iif(creditlimit >= 50, {T}, {low}): Invalid "
            "expression \"iif(creditlimit >= 50, {T}, {low})\" at 17: \">=\" is no operator of the language",
            "Form cust, field creditlimit, expression creditlimit * (2 + 1: Invalid expression "
            "\"creditlimit * (2 + 1\" at 15: the bracket opened here is not closed",
            "Form cust, field creditlimit, validation " + deep + ": Invalid expression \"..." +
                std::string(80, '(') + "...\" at 1001: brackets, calls and signs nest more than 1000 deep"}))
        << platform::JoinStrings(e.log, "\n");
}

}  // namespace fitest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_FORM_IMPORT_SERVER_CASES(Suite, server, kind)                                   \
    QO_SERVER_CASES(Suite, server, kind, fitest, NewFormIsCreatedRecordedAndStored,        \
                    ReimportFollowsTheChanges, LookupIndexesAreMade, LoadErrorsAndGenMaps, \
                    UnreadableExpressionsListedInTheLog, DCTableFailureFailsTheForm,       \
                    SequenceRowFailureFailsTheForm, NarrowingBelowTheValuesIsRefused,      \
                    IviewsAppAndCompareOnly)
