// Statements of the record store per database kind, the text formats of its numbers, packet keys, image
// lists and amendment snapshots, and a snapshot restored into a store, without a server.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Exception.h"
#include "platform/Strings.h"
#include "tests/transactions/StoreTestSupport.h"
#include "transactions/uQoAmend.h"
#include "transactions/uStoreData.h"

using storetest::Session;
using storetest::Store;

namespace {

using storetest::Rows;

// Returns an empty text when nothing matches, so a missing statement shows up in the comparison as
// a difference, not as a crash.
std::string FirstStartingWith(const std::vector<std::string>& sql, const std::string& head) {
    for (const std::string& s : sql)
        if (platform::StartsStr(head, s)) return s;
    return {};
}

// The form in schema shop, with the primary row 77 stored.
std::string ShopForm() {
    // The 14 is the length of "<a2>Sales</a2>", so the schema element is put in right after the
    // caption. If the form text no longer held that caption, find would give npos and replace
    // would throw.
    std::string x = storetest::Form();
    x.replace(x.find("<a2>Sales</a2>"), 14, "<a2>Sales</a2><a24>shop</a24>");
    return x;
}

// Expected statements for one database kind: the record load names its columns, while the web load
// takes a.* from the same tables in the same order.
struct LoadCase {
    std::string kind, msver;
    std::string header, grid;
    std::string webHeader, webGrid;  // the web load's selects
};

// The kinds differ in small ways. On ms sql a text field is cast, as with note; on access the
// table name is quoted in lower case and the alias is introduced by "as"; oracle needs neither.
// The schema shop is written in capitals for all three.
TEST(StoreSqlText, LoadSelectsPerKind) {
    const LoadCase cases[] = {
        {"oracle", "",
         "Select a.sinvid, a.SourceId , a.cancel, a.cancelremarks , a.docno, a.docdate, a.amount, "
         "a.customer, "
         "a.note, a.rate from SHOP.SINV a where a.sinvid = 77",
         "Select a.sinvdetid, a.item, a.qty, a.price, a.sinvdetrow from SHOP.SINVDET a where a.sinvid = 77 "
         "Order by "
         "sinvdetrow",
         "Select a.*  from SHOP.SINV a where a.sinvid = 77",
         "Select a.*  from SHOP.SINVDET a where a.sinvid = 77 Order by sinvdetrow"},
        {"ms sql", "Above 2012",
         "Select a.sinvid, a.SourceId , a.cancel, a.cancelremarks , a.docno, a.docdate, a.amount, "
         "a.customer, "
         "cast(a.note as text) as note, a.rate from SHOP.SINV a where a.sinvid = 77",
         "Select a.sinvdetid, a.item, a.qty, a.price, a.sinvdetrow from SHOP.SINVDET a where a.sinvid = 77 "
         "Order by "
         "sinvdetrow",
         "Select a.*  from SHOP.SINV a where a.sinvid = 77",
         "Select a.*  from SHOP.SINVDET a where a.sinvid = 77 Order by sinvdetrow"},
        {"access", "",
         "Select a.sinvid, a.SourceId , a.cancel, a.cancelremarks , a.docno, a.docdate, a.amount, "
         "a.customer, "
         "a.note, a.rate from SHOP.\"sinv\" as a where a.sinvid = 77",
         "Select a.sinvdetid, a.item, a.qty, a.price, a.sinvdetrow from SHOP.\"sinvdet\" as a where a.sinvid "
         "= 77 "
         "Order by sinvdetrow",
         "Select a.*  from SHOP.\"sinv\" as a where a.sinvid = 77",
         "Select a.*  from SHOP.\"sinvdet\" as a where a.sinvid = 77 Order by sinvdetrow"},
    };
    for (const LoadCase& c : cases) {
        Session s(c.kind);
        s.record.MsDBverno = c.msver;
        // The header select is answered with the row 77 and any other statement with null. "Select
        // a.sinvid" does not match the grid select, which starts with "Select a.sinvdetid"; the
        // web selects start alike, so they are told apart by the table name.
        s.fake->onQuery = [](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
            const bool header =
                platform::StartsStr("Select a.sinvid", sql) ||
                (platform::StartsStr("Select a.*", sql) && !platform::ContainsText(sql, "sinvdet"));
            if (header) return Rows({"sinvid"}, {{"77"}});
            return nullptr;
        };
        Store st(s, ShopForm());
        // Type "t" marks note as a text field, which is what brings in the cast on ms sql. It has
        // to be set before LoadTrans builds the statements.
        st.def.GetField("note")->DataType = "t";
        st.sd.SetPrimaryTableName("sinv");
        st.sd.LoadTrans(77);
        const std::vector<std::string> sql = s.Sql();
        EXPECT_EQ(FirstStartingWith(sql, "Select a.sinvid"), c.header) << c.kind;
        EXPECT_EQ(FirstStartingWith(sql, "Select a.sinvdetid"), c.grid) << c.kind;
        EXPECT_EQ(st.sd.RecordIdList.Count(), 2);  // the header line and the grid frame's row-1 line
        // Cleared so that the next comparison sees the web load alone: exactly two statements,
        // header first.
        s.fake->calls.clear();
        st.sd.LoadTransForWeb(77);
        EXPECT_EQ(s.Sql(), (std::vector<std::string>{c.webHeader, c.webGrid})) << c.kind;
    }
}

// The lock clause goes after the table name on ms sql and to the end of the statement on oracle
// and access. The test gives the clause through the session and checks where it ends up.
TEST(StoreSqlText, LockClausesOfTheNumberSelect) {
    struct Case {
        std::string kind, forupdate, select;
    } cases[] = {
        {"ms sql", " with(holdlock,rowlock) ",
         "Select * FROM SHOP.Sequence  with(holdlock,rowlock)  WHERE lower(TRANSTYPE)='sinv' and "
         "lower(FIELDNAME)='docno' and ACTIVESEQUENCE = 'T'"},
        {"oracle", " for update ",
         "Select * FROM SHOP.Sequence WHERE lower(TRANSTYPE)='sinv' and lower(FIELDNAME)='docno' and "
         "ACTIVESEQUENCE = 'T' for update "},
        {"access", " for update ",
         "Select * FROM SHOP.Sequence WHERE lower(TRANSTYPE)='sinv' and lower(FIELDNAME)='docno' and "
         "ACTIVESEQUENCE = 'T' for update "},
    };
    for (const Case& c : cases) {
        Session s(c.kind);
        s.gf().forupdate = c.forupdate;
        s.gf().IsService = true;
        s.fake->onQuery = [](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
            // This more specific test has to come first, as the general prefix below matches the
            // same statement. The two selects differ in the spaces around the equals sign after
            // TRANSTYPE.
            if (platform::StartsStr("Select * FROM SHOP.Sequence WHERE lower(TRANSTYPE) = ", sql))
                return Rows({"prefix", "prefixfield", "fieldname"}, {{"A", "", "docno"}});
            // Last number 7 with prefix A and three digits, hence A007. The fake returns the same
            // row for each call, so both calls give the same number although an update was sent.
            if (platform::StartsStr("Select * FROM SHOP.Sequence ", sql))
                return Rows({"lastno", "prefix", "prefixfield", "noofdigits"}, {{"7", "A", "", "3"}});
            return nullptr;
        };
        std::string form = storetest::NumberedForm();
        form.replace(form.find("<a2>Sales</a2>"), 14, "<a2>Sales</a2><a24>shop</a24>");
        Store st(s, form);
        EXPECT_EQ(st.sd.GetLastNo("docno", true), "A007");
        EXPECT_EQ(st.sd.GetLastNo("docno", false), "A007");
        const std::vector<std::string> sql = s.Sql();
        std::vector<std::string> selects;
        // Collects the number selects and leaves out the prefix lookup. On ms sql the clause
        // starts with a space of its own, so two spaces follow the table name; for the other kinds
        // the missing space before the equals sign decides.
        for (const std::string& t : sql)
            if (platform::StartsStr("Select * FROM SHOP.Sequence  ", t) ||
                platform::StartsStr("Select * FROM SHOP.Sequence WHERE lower(TRANSTYPE)=", t))
                selects.push_back(t);
        ASSERT_EQ(selects.size(), 2u) << c.kind;
        EXPECT_EQ(selects[1], c.select) << c.kind;
        // The new last number is 7 + 1. Here the schema stands in lower case as in the form,
        // unlike in the selects.
        EXPECT_EQ(FirstStartingWith(sql, "update"),
                  "update shop.Sequence set lastno = 8 where lower(TRANSTYPE) = 'sinv' and lower(FIELDNAME) = "
                  "'docno'  and ACTIVESEQUENCE = 'T'");
    }
}

// On oracle the id comes from a sequence, which carries the schema prefix too; on ms sql the id
// column is not named in the insert. For access the text is empty, so there is no statement to
// run.
TEST(StoreSqlText, OutboundInserts) {
    EXPECT_EQ(OutboundInsertText("oracle", "shop."),
              "insert into shop.outbound (outboundid, transid, recordid, oaction, username, modifiedon, senton) "
              "values (shop.outbound_seq.nextval,:tid,:rid,NULL,:uname,NULL,NULL)");
    EXPECT_EQ(OutboundInsertText("ms sql", ""),
              "insert into outbound (transid, recordid, oaction, username, modifiedon, senton) values "
              "(:tid,:rid,NULL,:uname,NULL,NULL)");
    EXPECT_EQ(OutboundInsertText("access", "shop."), "");
}

// The digits are a minimum width: shorter numbers get leading zeros, longer ones are kept whole,
// so 1234 with three digits gives A1234 and not a cut number. With 0 digits nothing is padded.
TEST(StoreFormats, NumberTexts) {
    struct Case {
        std::string prefix;
        int digits;
        std::string lastno, number;
    } cases[] = {{"A", 3, "7", "A007"},
                 {"A", 3, "1234", "A1234"},
                 {"A", 0, "7", "A7"},
                 {"INV/", 5, "42", "INV/00042"},
                 {"INV/", 2, "123", "INV/123"},
                 {"", 4, "9", "0009"}};
    for (const Case& c : cases) EXPECT_EQ(AutoNumberText(c.prefix, c.digits, c.lastno), c.number);
    // The first number is padded to four digits and the second to three, and neither is cut when
    // it is longer.
    EXPECT_EQ(TemporaryAutoNumber(12, 5), "0012005");
    EXPECT_EQ(TemporaryAutoNumber(12345, 1234), "123451234");
    // The id is a double, and 16 digits have to come out in full, without an exponent. The value
    // lies below 2 to the power of 53, up to which a double holds whole numbers exactly.
    EXPECT_EQ(RecordIdText(1234567890123456.0), "1234567890123456");
    EXPECT_EQ(RecordIdText(0), "0");
}

// After the first 18 characters a key holds the session count in four digits, the given number in
// three, and then two numbers padded to LenMaxSiteNo. With a width of 3 the end reads 002003. The
// length is therefore 25 plus twice the width.
TEST(StoreFormats, PacketKeys) {
    Session s;
    s.gf().SesCount = 7;
    s.gf().SiteNo = 2;
    for (int w : {2, 3}) {
        s.gf().LenMaxSiteNo = w;
        // Both keys are made from the same arguments, so what tells them apart lies in the first
        // 18 characters.
        const std::string a = SitePacketKey(s.gf(), "5", 3), b = SitePacketKey(s.gf(), "5", 3);
        ASSERT_EQ(a.size(), static_cast<size_t>(14 + 4 + 4 + 3 + 2 * w));
        EXPECT_EQ(a.substr(18, 7), "0007005");
        EXPECT_EQ(a.substr(25), std::string(static_cast<size_t>(w) - 1, '0') + "2" +
                                    std::string(static_cast<size_t>(w) - 1, '0') + "3");
        EXPECT_LT(a, b);  // keys of one session sort in the order they were made
    }
}

// The count is the number of @ signs. For the marked list, parsing drops the marked entry and the
// one with brackets and keeps b.jpg; spaces around a plain list are trimmed.
TEST(StoreFormats, ImageLists) {
    struct Case {
        std::string value, list;
        int marks;
    } cases[] = {{" a.jpg,b.jpg ", "a.jpg,b.jpg", 0}, {"@x,1(a),b.jpg", "b.jpg", 1}, {"a.jpg@", "", 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(CountImageMarks(c.value), c.marks) << c.value;
        // Values with a mark but no bracket are only counted, so the empty list in the last case
        // is not compared.
        if (c.marks == 0 || c.value.find('(') != std::string::npos) {
            EXPECT_EQ(ParseImageList(c.value), c.list);
        }
    }
    // The text before the bracket has to be a number: 1(a) parses, y(a) does not.
    EXPECT_THROW(ParseImageList("@x,y(a)b.jpg"), platform::EConvertError);
}

// An escape is the character 1f and a digit: 1 for ~, 2 for $, 3 for a line break and 0 for 1f
// itself, which makes the text reversible. The literals are split after \x1f because a hex escape
// in C++ takes in all hex digits that follow, so "\x1f1" would be read as one longer number.
TEST(StoreFormats, SnapshotEntries) {
    struct Case {
        std::string value, escaped;
    } cases[] = {{"plain", "plain"},
                 {"a~b", "a\x1f" "1b"},
                 {"$$", "\x1f" "2\x1f" "2"},
                 {"one\r\ntwo", "one\x1f" "3two"},
                 {"x\x1fy", "x\x1f" "0y"}};
    for (const Case& c : cases) {
        EXPECT_EQ(AmendEscape(c.value), c.escaped);
        EXPECT_EQ(AmendUnescape(c.escaped), c.value);
    }

    Session s;
    Store st(s);
    TStoreData& sd = st.sd;
    // Four states for one snapshot: a changed header value that contains the separator, an
    // unchanged stored row, a new row with record id 0 and no old value, and a stored row that is
    // then removed.
    sd.SetFieldValue("docno", "c", "sinv", "A~1", "A0", 1, 0, 0, 1, 500, false);
    sd.SetFieldValue("item", "c", "sinvdet", "bolt", "bolt", 1, 0, 0, 2, 501, false);
    sd.SetFieldValue("item", "c", "sinvdet", "nut", "", 2, 0, 0, 2, 0, false);
    sd.SetFieldValue("item", "c", "sinvdet", "gone", "gone", 3, 0, 0, 2, 502, false);
    sd.DeleteRow(2, 3);
    TQoAmend amend(&st.def);
    amend.StoreData = &sd;
    platform::TXMLDocument del = platform::TXMLDocument::FromXML(
        R"(<del deletedrno="4" deleteddcno="2"><dc2><qop_recid>502</qop_recid></dc2></del>)");
    // The store and the node of removed rows are both set before StoreFieldList, which builds the
    // lines from them.
    amend.delRowsNode = del.DocumentElement();
    amend.StoreFieldList();
    // Each line gives the old value before the current one. The second flag after them is t where
    // the two differ, as for docno and nut. The letter after the DC caption is e for a stored row,
    // n for the new one and d for the removed one, whose row number is -1 and whose line comes
    // before the live grid rows.
    EXPECT_EQ(amend.slFieldList.Text(),
              "docno~1~1~500~A0~A\x1f" "1" "1~f~t~Number*~dc1~Header~e~4~2~0~0$$\r\n"
              "item~-1~4~502~gone~gone~f~f~Item*~dc2~Lines~d~4~2~0~0$$\r\n"
              "item~1~1~501~bolt~bolt~f~f~Item*~dc2~Lines~e~4~2~0~0$$\r\n"
              "item~2~2~0~~nut~f~t~Item*~dc2~Lines~n~4~2~0~0$$\r\n");
}

// The stored record: header docno, grid rows bolt, nut, screw and washer with quantities 1 to 4, each row
// with its own record id.
void LoadRecord(TStoreData& sd) {
    // Old and current values are equal throughout, so nothing counts as changed yet. Item and qty
    // of a grid row share one id, 501 to 504.
    sd.SetFieldValue("docno", "c", "sinv", "A1", "A1", 1, 0, 0, 1, 500, false);
    const std::vector<std::string> items = {"bolt", "nut", "screw", "washer"};
    for (int row = 1; row <= 4; ++row) {
        const std::string item = items[static_cast<size_t>(row - 1)], qty = std::to_string(row);
        sd.SetFieldValue("item", "c", "sinvdet", item, item, row, 0, 0, 2, 500 + row, false);
        sd.SetFieldValue("qty", "n", "sinvdet", qty, qty, row, 0, 0, 2, 500 + row, false);
    }
}

// The store's records, sorted: a live one as frame, row, record id, field, old value > value; a removed
// one as frame, record id, field and old value.
std::vector<std::string> Records(const TStoreData& sd) {
    // Turns a store into plain texts, such as "dc2 1 501 item bolt>bolt" or "dc2 removed 502 item
    // nut". Sorting makes the result independent of the order in FieldList, which may differ
    // between an edited and a restored store.
    std::vector<std::string> out;
    for (const auto& r : sd.FieldList) {
        const std::string head = "dc" + std::to_string(r->FrameNo) + " ";
        const std::string tail = RecordIdText(r->RecordId) + " " + r->FieldName + " " + r->OldValue;
        out.push_back(r->RowNo == -1 ? head + "removed " + tail
                                     : head + std::to_string(r->RowNo) + " " + tail + ">" + r->Value);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// An amendment that removes grid rows restored into a store that has loaded the record and into one that
// holds it by id only: both then hold the amended record, the removed rows as removed rows with their ids,
// the others with their values and ids.
TEST(StoreAmendment, RestoredWithRemovedRows) {
    // Each number is the row's place at the moment of that removal, after the earlier ones have
    // closed up: {2, 2} removes nut and then screw, and {1, 1, 1, 1} empties the grid.
    const std::vector<std::vector<int>> cases = {{}, {1}, {2}, {4}, {3, 1}, {2, 2}, {1, 1, 1, 1}};
    for (const std::vector<int>& removed : cases) {
        std::string label;
        for (int row : removed) label += std::to_string(row) + " ";
        Session s;
        Store author(s);
        LoadRecord(author.sd);
        for (int row : removed) author.sd.DeleteRow(2, row);
        // Changes a surviving row, which is missing when all four were removed. The added row goes
        // after the last live one: after {2, 2} bolt and washer remain, bolt gets quantity 30 and
        // pin becomes row 3.
        if (author.sd.GetRowCount(2) > 0) author.Put("qty", 1, "30");
        const int added = author.sd.GetRowCount(2) + 1;
        author.Put("item", added, "pin");
        author.Put("qty", added, "7");
        TQoAmend snapshot(&author.def);
        snapshot.StoreData = &author.sd;
        // Taken after all edits, as the list holds the state of the store at this moment.
        snapshot.StoreFieldList();
        const std::vector<std::string> amended = Records(author.sd);

        for (const bool loaded : {true, false}) {
            // A fresh store for each round, so the second one starts empty and has to get
            // everything, including the ids of the removed rows, from the list alone.
            Store approver(s);
            if (loaded) LoadRecord(approver.sd);
            TQoAmend accept(&approver.def);
            accept.StoreData = &approver.sd;
            // The saved list is handed over before the restore reads it, and the same snapshot
            // serves both rounds.
            accept.slFieldList.Assign(snapshot.slFieldList);
            accept.ReStoreFieldList();
            EXPECT_EQ(Records(approver.sd), amended)
                << "removed rows " << label << (loaded ? "loaded" : "by id");
        }
    }
}

}  // namespace
