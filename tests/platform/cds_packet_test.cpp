/*
 * Checks the XML text form of a dataset: the exact text written, what is read back from files,
 * streams and strings, and the messages for texts that cannot be read. CdsPacket gives its tests a
 * temporary folder and byte-exact file helpers, and MakeEveryKind a dataset with many column
 * types, nulls and blanks. The later tests turn a loaded packet into plain text with RowsText,
 * DumpLoaded or PacketDump, so that two ways of reading or formatting can be compared as strings.
 * Where format settings are shared by the whole process, the test changes them and puts them back
 * before it ends.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/CdsText.h"
#include "platform/ClientDataSet.h"
#include "platform/DataPacket.h"
#include "platform/DateTimeParts.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own, created before it runs and removed with its contents
// afterwards.
class CdsPacket : public ::testing::Test {
protected:
    fs::path dir_;
    void SetUp() override {
        // A parameterised test's name holds a "/": keep the folder one level deep so TearDown removes it all.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        // The process id keeps test programs that run at the same time apart, and the test name
        // keeps tests of one program apart.
        dir_ = fs::temp_directory_path() / ("cds_packet_" + std::to_string(::getpid()) + "_" + name);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
    // Binary mode keeps line ends and other bytes as they are in the file, which a byte-for-byte
    // comparison of two saves depends on.
    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Writes the bytes unchanged, so a test can produce byte order marks, zero bytes and texts
    // that are not UTF-8.
    static void WriteAll(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    // Returns the message of a failed load, or "(loaded)", which contains none of the texts the
    // tests look for, so an unexpected success also fails them.
    static std::string LoadError(TClientDataSet& ds, const std::string& path) {
        try {
            ds.LoadFromFile(path);
        } catch (const Exception& e) {
            return e.Message();
        }
        return "(loaded)";
    }
};

// Fills three rows: one with nearly everything set, one mixing blanks with nulls, and one with
// only an id and binary data. The rows are left as insertions in the change log, so a caller that
// wants them as the starting state has to merge.
void MakeEveryKind(TClientDataSet& ds) {
    ds.AddFieldDef("id", TFieldType::ftInteger);
    ds.AddFieldDef("name", TFieldType::ftString, 50);
    ds.AddFieldDef("wname", TFieldType::ftWideString, 20);
    ds.AddFieldDef("big", TFieldType::ftLargeint);
    ds.AddFieldDef("price", TFieldType::ftFloat);
    ds.AddFieldDef("amount", TFieldType::ftBCD);
    ds.AddFieldDef("ok", TFieldType::ftBoolean);
    ds.AddFieldDef("day", TFieldType::ftDate);
    ds.AddFieldDef("at", TFieldType::ftDateTime);
    ds.AddFieldDef("notes", TFieldType::ftMemo);
    ds.AddFieldDef("wnotes", TFieldType::ftWideMemo);
    ds.AddFieldDef("img", TFieldType::ftBlob);
    // The blank in this name is not allowed in an XML attribute name, so the column cannot be
    // written under its own name as it stands.
    ds.AddFieldDef("my field", TFieldType::ftString, 10);
    ds.CreateDataSet();
    // The memo holds markup characters, quotes, a line break and a tab, which must be escaped
    // inside an attribute to survive, and the large integer is one that a double would round.
    ds.AppendRecord({"1", "plain", "Grüße", "9007199254740993", "1.5", "12.5", "True", "15/01/2024",
                     "15/01/2024 10:20:30", "a & b <c> \"d\"\r\nnext\tline", "日本語", std::nullopt, "x"});
    // "" and std::nullopt stand side by side on purpose: after a save and a load a blank must
    // still be a blank and a null still a null.
    ds.AppendRecord({"2", "", "", std::nullopt, "-0.001", "0", "False", std::nullopt, "29/02/2024", "",
                     std::nullopt, std::nullopt, std::nullopt});
    ds.Append();
    ds.FieldByName("id").SetAsInteger(3);
    // The length of 9 is needed because the data begins with a zero byte, where a plain C string
    // would end.
    ds.FieldByName("img").SetAsBytes(std::string("\x00\x01\xFF\xFE png\x89", 9));
    ds.Post();
}

}  // namespace

// Pins the written text character by character, including the order of attributes and the absence
// of line breaks, so any change to the writer's layout shows here.
TEST_F(CdsPacket, SmallPacketHasTheExactText) {
    TClientDataSet ds;
    ds.AddFieldDef("ID", TFieldType::ftInteger);
    ds.AddFieldDef("NAME", TFieldType::ftString, 20);
    ds.AddFieldDef("AMT", TFieldType::ftBCD);
    // For a fixed column Precision is written as WIDTH and Size as DECIMALS. Both are set on the
    // definition before CreateDataSet opens the set.
    ds.FieldDefs().back().Precision = 10;
    ds.FieldDefs().back().Size = 2;
    ds.AddFieldDef("BLOB", TFieldType::ftBlob);
    ds.CreateDataSet();
    ds.SetOptionalParam("transid", "sales");
    // Each value is changed on its way out: the quote becomes &quot;, 1.50 is written as 1.5 and
    // the bytes "hi" as the base64 text aGk=.
    ds.AppendRecord({"1", "a\"b", "1.50", "hi"});
    // Stands between the two rows so that the first is written without a RowState and the second,
    // added afterwards, with RowState="4" for an insertion.
    ds.MergeChangeLog();
    // Null columns are left out of the element, so this row is written with its ID alone.
    ds.AppendRecord({"2", std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(ds.XMLData(),
              "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
              "<FIELD attrname=\"ID\" fieldtype=\"i4\"/>"
              "<FIELD attrname=\"NAME\" fieldtype=\"string\" WIDTH=\"20\"/>"
              "<FIELD attrname=\"AMT\" fieldtype=\"fixed\" DECIMALS=\"2\" WIDTH=\"10\"/>"
              "<FIELD attrname=\"BLOB\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
              "</FIELDS><PARAMS transid=\"sales\"/></METADATA><ROWDATA>"
              "<ROW ID=\"1\" NAME=\"a&quot;b\" AMT=\"1.5\" BLOB=\"aGk=\"/>"
              "<ROW RowState=\"4\" ID=\"2\"/>"
              "</ROWDATA></DATAPACKET>");
}

// Saves, loads and saves again: if the two files are equal, reading lost nothing that writing can
// express. The checks after that make sure the values were also understood and not merely carried
// along.
TEST_F(CdsPacket, SaveLoadSaveIsByteIdentical) {
    TClientDataSet ds;
    MakeEveryKind(ds);
    // Makes the three rows the starting state, so the edit, the insertion and the deletion below
    // are the only changes in the log.
    ds.MergeChangeLog();
    // Leave changes of every state in the log as well.
    ds.First();
    ds.Edit();
    ds.FieldByName("name").SetAsString("changed");
    ds.Post();
    ds.Append();
    ds.FieldByName("id").SetAsInteger(4);
    ds.Post();
    ds.SetRecNo(2);
    ds.Delete();

    const std::string first = PathOf("a.cds"), second = PathOf("b.cds");
    ds.SaveToFile(first);
    TClientDataSet back;
    back.LoadFromFile(first);
    back.SaveToFile(second);
    EXPECT_EQ(ReadAll(first), ReadAll(second));

    // Row 2 is deleted and row 4 added, so ids 1, 3 and 4 are visible, and the log that came
    // through the file holds three changes.
    EXPECT_EQ(back.RecordCount(), 3);
    EXPECT_EQ(back.ChangeCount(), 3);
    back.First();
    EXPECT_EQ(back.FieldByName("name").AsString(), "changed");
    EXPECT_EQ(back.FieldByName("wname").AsString(), "Grüße");
    EXPECT_EQ(back.FieldByName("big").AsLargeInt(), 9007199254740993LL);
    EXPECT_EQ(back.FieldByName("at").AsString(), "15/01/2024 10:20:30");
    EXPECT_EQ(back.FieldByName("notes").AsString(), "a & b <c> \"d\"\r\nnext\tline");
    EXPECT_EQ(back.FieldByName("wnotes").AsString(), "日本語");
    EXPECT_TRUE(back.FieldByName("img").IsNull());
    EXPECT_EQ(back.FieldByName("my field").AsString(), "x");
    back.Next();
    // The second visible row has id 3, because the deleted row 2 is still in the file but is
    // passed over.
    EXPECT_EQ(back.FieldByName("id").AsInteger(), 3);
    EXPECT_EQ(back.FieldByName("img").AsBytes(), std::string("\x00\x01\xFF\xFE png\x89", 9));
    back.Next();
    EXPECT_EQ(back.FieldByName("id").AsInteger(), 4);

    // The file also carries the values before each change, so the changes can be undone in a
    // dataset that only loaded them: "changed" becomes "plain", row 2 returns and row 4 goes.
    back.CancelUpdates();
    EXPECT_EQ(back.RecordCount(), 3);
    back.First();
    EXPECT_EQ(back.FieldByName("name").AsString(), "plain");
    back.Next();
    // Asks the stored value itself, since AsString gives an empty text for a null as well.
    EXPECT_TRUE(back.FieldByName("name").Value().has_value());
    EXPECT_EQ(back.FieldByName("name").AsString(), "");  // a blank stays a blank, not a null
    EXPECT_TRUE(back.FieldByName("day").IsNull());
    EXPECT_EQ(back.FieldByName("at").AsString(), "29/02/2024");
}

TEST_F(CdsPacket, StreamsCarryTheSameText) {
    TClientDataSet ds;
    MakeEveryKind(ds);
    std::stringstream s;
    // A string stream has separate read and write positions, so it can be loaded straight after
    // saving without going back to the start.
    ds.SaveToStream(s);
    TClientDataSet back;
    back.LoadFromStream(s);
    EXPECT_EQ(back.XMLData(), ds.XMLData());

    TMemoryStream m;
    // Puts six bytes ahead of the packet, to show that saving writes at the current position and
    // loading reads from it.
    m.WriteString("prefix");
    ds.SaveToStream(m);
    // A memory stream has one position, left at the end by the save. Setting it to 6 makes the
    // load begin at the packet, just after "prefix".
    m.SetPosition(6);
    TClientDataSet fromMemory;
    fromMemory.LoadFromStream(m);
    EXPECT_EQ(fromMemory.XMLData(), ds.XMLData());
}

// A packet laid out differently from the writer's own: it starts with a byte order mark, has line
// breaks and indentation between the elements, and gives a letter as a numeric reference. None of
// this may change the data.
TEST_F(CdsPacket, ReadsPacketsWrittenByOthers) {
    const std::string path = PathOf("qopdef.tab");
    WriteAll(path,
             "\xEF\xBB\xBF<?xml version=\"1.0\" standalone=\"yes\"?>\r\n<DATAPACKET Version=\"2.0\">\r\n"
             "<METADATA><FIELDS>\r\n"
             "  <FIELD attrname=\"FNAME\" fieldtype=\"string\" WIDTH=\"30\"/>\r\n"
             "  <FIELD attrname=\"QTY\" fieldtype=\"i4\" required=\"true\"/>\r\n"
             "  <FIELD attrname=\"WHEN\" fieldtype=\"SQLdateTime\"/>\r\n"
             "  <FIELD attrname=\"NOTE\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>\r\n"
             "</FIELDS><PARAMS runtimedefinition=\"yes\" LCID=\"1033\"/></METADATA>\r\n"
             "<ROWDATA><ROW FNAME=\"caf&#233;\" QTY=\"5\" WHEN=\"20231231T23:59:58000\" NOTE=\"bGluZQ==\"/>"
             "<ROW RowState=\"4\" QTY=\"-2\"/></ROWDATA></DATAPACKET>\r\n");
    TClientDataSet ds;
    ds.LoadFromFile(path);
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.FieldByName("fname").AsString(), "café");
    // SQLdateTime and dateTime hold the same form of value but are separate column types, and the
    // difference is kept on reading.
    EXPECT_EQ(ds.FieldByName("WHEN").DataType(), TFieldType::ftTimeStamp);
    EXPECT_EQ(ds.FieldByName("WHEN").AsString(), "31/12/2023 23:59:58");
    // The column is declared as text held in base64, so the field gives the decoded "line" and not
    // the encoded characters.
    EXPECT_EQ(ds.FieldByName("note").AsString(), "line");
    EXPECT_TRUE(ds.FieldByName("QTY").Required());
    // value_or turns an absent parameter into a plain mismatch instead of an access to an empty
    // optional.
    EXPECT_EQ(ds.GetOptionalParam("runtimedefinition").value_or(""), "yes");
    // A row marked as an insertion is part of the visible rows like any other.
    ds.Next();
    EXPECT_EQ(ds.FieldByName("QTY").AsInteger(), -2);
    EXPECT_TRUE(ds.FieldByName("FNAME").IsNull());
}

TEST_F(CdsPacket, BinaryFileIsRefusedByName) {
    const std::string path = PathOf("items.cds");
    // The explicit length keeps the zero bytes, at which a plain literal would be cut short.
    WriteAll(path, std::string("\x96\x19\xE0\xBD\x01\x00\x00\x00\x00\x00", 10));
    TClientDataSet ds;
    MakeEveryKind(ds);
    // The message has to name the file as well as the reason, so a user with several files can
    // tell which one was refused.
    std::string msg = LoadError(ds, path);
    EXPECT_NE(msg.find(path), std::string::npos) << msg;
    EXPECT_NE(msg.find("only XML data packets are read"), std::string::npos) << msg;
    EXPECT_EQ(ds.RecordCount(), 3);  // the dataset keeps what it had
}

struct BadPacketCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique in the list.
    const char* Name;
    const char* Body;  // placed after the FIELDS of one i4 column "ID"
    // A piece of the message and not the whole of it, as the full text also holds the temporary
    // path.
    const char* Expect;
};

void PrintTo(const BadPacketCase& c, std::ostream* os) {
    *os << c.Name;
}

// Joins the folder fixture with the parameter support. WithParamInterface is used because
// TestWithParam would bring in the test base class a second time.
class CdsBadPacket : public CdsPacket, public ::testing::WithParamInterface<BadPacketCase> {};

// The dataset holds a row before the load, so the test can tell a refused file from one that was
// partly taken over.
TEST_P(CdsBadPacket, NamesTheFileAndThePlace) {
    const auto& c = GetParam();
    const std::string path = PathOf("bad.cds");
    // The case text is the entire file; those that need an opening part bring it along through
    // HEAD.
    WriteAll(path, c.Body);
    TClientDataSet ds;
    ds.AddFieldDef("keep", TFieldType::ftString, 5);
    ds.CreateDataSet();
    ds.AppendRecord({"old"});
    std::string msg = LoadError(ds, path);
    EXPECT_NE(msg.find("'" + path + "'"), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.Expect), std::string::npos) << msg;
    // Nothing of the bad file reached the dataset.
    ASSERT_EQ(ds.FieldCount(), 1);
    EXPECT_EQ(ds.FieldByName("keep").AsString(), "old");
}

#define HEAD "<?xml version=\"1.0\"?>\n<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
INSTANTIATE_TEST_SUITE_P(
    Cases, CdsBadPacket,
    ::testing::Values(
        BadPacketCase{"truncated", HEAD "<FIELD attrname=\"ID\" fieldtype=\"i4\"/></FIE", "malformed XML"},
        BadPacketCase{"notAPacket", "<?xml version=\"1.0\"?><root/>", "the root element is not DATAPACKET"},
        BadPacketCase{"unknownType",
                      HEAD "\n<FIELD attrname=\"ID\" fieldtype=\"i16\"/></FIELDS></METADATA></DATAPACKET>",
                      "line 3, column 1: field 'ID' has an unknown field type 'i16'"},
        BadPacketCase{
            "badInteger",
            HEAD "<FIELD attrname=\"ID\" fieldtype=\"i4\"/></FIELDS></METADATA><ROWDATA>\n<ROW ID=\"1\"/>\n"
                 "<ROW ID=\"x1\"/></ROWDATA></DATAPACKET>",
            "line 4, column 1: row 2, field 'ID': 'x1' is not a valid integer value"},
        BadPacketCase{"badDate",
                      HEAD "<FIELD attrname=\"D\" fieldtype=\"date\"/></FIELDS></METADATA><ROWDATA>"
                           "<ROW D=\"20230230\"/></ROWDATA></DATAPACKET>",
                      "row 1, field 'D': '20230230' is not a valid date"},
        BadPacketCase{"badBase64",
                      HEAD
                      "<FIELD attrname=\"B\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/></FIELDS></METADATA>"
                      "<ROWDATA><ROW B=\"@@@\"/></ROWDATA></DATAPACKET>",
                      "row 1, field 'B': the value is not valid base64"},
        BadPacketCase{"outOfRange",
                      HEAD "<FIELD attrname=\"Q\" fieldtype=\"i2\"/></FIELDS></METADATA><ROWDATA>"
                           "<ROW Q=\"70000\"/></ROWDATA></DATAPACKET>",
                      "row 1, field 'Q': 70000 is not a valid value for field 'Q'. The allowed range is "
                      "-32768 to 32767"},
        BadPacketCase{"unknownColumn",
                      HEAD "<FIELD attrname=\"ID\" fieldtype=\"i4\"/></FIELDS></METADATA><ROWDATA>"
                           "<ROW ID=\"1\" XX=\"2\"/></ROWDATA></DATAPACKET>",
                      "row 1: no field is named 'XX'"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A file that cannot be opened raises a different type from one whose content is wrong, so callers
// can tell the two apart.
TEST_F(CdsPacket, MissingFileRaisesInOutError) {
    TClientDataSet ds;
    EXPECT_THROW(ds.LoadFromFile(PathOf("none.cds")), EInOutError);
}

// Several of these types share a storage form, so the type word with its subtype must still be
// enough to get back the exact type that was defined.
TEST_F(CdsPacket, TypeWordsRoundTripForEveryStorableType) {
    const TFieldType types[] = {
        TFieldType::ftString,    TFieldType::ftSmallint,      TFieldType::ftInteger,
        TFieldType::ftWord,      TFieldType::ftBoolean,       TFieldType::ftFloat,
        TFieldType::ftCurrency,  TFieldType::ftBCD,           TFieldType::ftDate,
        TFieldType::ftTime,      TFieldType::ftDateTime,      TFieldType::ftBytes,
        TFieldType::ftVarBytes,  TFieldType::ftAutoInc,       TFieldType::ftBlob,
        TFieldType::ftMemo,      TFieldType::ftGraphic,       TFieldType::ftFmtMemo,
        TFieldType::ftFixedChar, TFieldType::ftWideString,    TFieldType::ftLargeint,
        TFieldType::ftGuid,      TFieldType::ftTimeStamp,     TFieldType::ftFMTBcd,
        TFieldType::ftWideMemo,  TFieldType::ftFixedWideChar, TFieldType::ftLongWord,
        TFieldType::ftShortint,  TFieldType::ftByte,          TFieldType::ftSingle,
        TFieldType::ftOraBlob,   TFieldType::ftOraClob,       TFieldType::ftTypedBinary};
    TClientDataSet ds;
    int n = 0;
    // Names the columns f0, f1 and so on, in the order of the list, so a column's index is also
    // the index of its type.
    for (auto t : types) ds.AddFieldDef("f" + std::to_string(n++), t, 8);
    ds.CreateDataSet();
    TClientDataSet back;
    back.SetXMLData(ds.XMLData());
    // Asserted because the loop below reads columns by index up to n.
    ASSERT_EQ(back.FieldCount(), n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(back.Fields(i).DataType(), types[i]) << FieldTypeName(types[i]);
    }
    EXPECT_EQ(back.Fields(0).Size(), 8);
    EXPECT_EQ(back.Fields(19).Size(), 8);  // wide strings count characters
}

// The text declares no encoding and its bytes E9 and 80 do not form valid UTF-8, so it is read in
// the ANSI code page, where they are é and €.
TEST_F(CdsPacket, UndeclaredNonUtf8PacketIsReadInTheAnsiCodePage) {
    const std::string path = PathOf("ansi.cds");
    WriteAll(path,
             "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
             "<FIELD attrname=\"N\" fieldtype=\"string\" WIDTH=\"10\"/></FIELDS><PARAMS/></METADATA>"
             "<ROWDATA><ROW N=\"caf\xE9 \x80\"/></ROWDATA></DATAPACKET>");
    TClientDataSet ds;
    ds.LoadFromFile(path);
    EXPECT_EQ(ds.FieldByName("N").AsString(), "café €");
}

// SetData takes a finished structure without any XML, yet applies the value checks of a file load.
// The error names the source as 'Data' and gives a row number but no line or column, since there
// is no text to point into.
TEST_F(CdsPacket, PacketsGivenInMemoryAreCheckedBeforeTheyAreShown) {
    TClientDataSet ds;
    ds.AddFieldDef("keep", TFieldType::ftString, 5);
    ds.CreateDataSet();
    ds.AppendRecord({"old"});
    TDataPacket p;
    TFieldDef d;
    d.Name = "Due";
    d.DataType = TFieldType::ftDate;
    p.Fields.push_back(d);
    TPacketRow good, bad;
    good.Values = {std::string("20240115")};
    bad.Values = {std::string("2024-01-16")};
    // The valid row comes first, to show that it is not shown either when a later one is refused.
    p.Rows = {good, bad};
    try {
        ds.SetData(p);
        FAIL() << "accepted a date in a foreign form";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(),
                  "Error in data packet 'Data': row 2, field 'Due': '2024-01-16' is not a valid date");
    }
    EXPECT_EQ(ds.FieldByName("keep").AsString(), "old");
    // Without the second row the same packet is accepted, so the refusal was due to that row
    // alone.
    p.Rows.pop_back();
    ds.SetData(p);
    EXPECT_EQ(ds.FieldByName("due").AsString(), "15/01/2024");
}

// The parameter describes the change log as it was loaded. It is kept and written back as long as
// the rows are untouched, but after an edit it would no longer fit them, so posting removes it and
// leaves the other parameters alone.
TEST_F(CdsPacket, AChangeDropsTheStaleChangeLogParameter) {
    TClientDataSet ds;
    ds.SetXMLData(
        "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"N\" fieldtype=\"i4\"/></FIELDS><PARAMS CHANGE_LOG=\"1 0 4\" "
        "transid=\"t\"/></METADATA>"
        "<ROWDATA><ROW RowState=\"4\" N=\"1\"/></ROWDATA></DATAPACKET>");
    EXPECT_TRUE(ds.GetOptionalParam("CHANGE_LOG").has_value());
    EXPECT_NE(ds.XMLData().find("CHANGE_LOG"), std::string::npos);
    ds.Edit();
    ds.FieldByName("N").SetAsInteger(2);
    ds.Post();
    EXPECT_FALSE(ds.GetOptionalParam("CHANGE_LOG").has_value());
    EXPECT_EQ(ds.GetOptionalParam("transid").value_or(""), "t");
}

// NaN and the infinities are accepted as words in a float column. NaN differs from every number
// including itself, so it is tested with isnan and not by comparison.
TEST_F(CdsPacket, SpecialFloatValuesOfServersLoad) {
    TClientDataSet ds;
    ds.SetXMLData(
        "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"F\" fieldtype=\"r8\"/></FIELDS><PARAMS/></METADATA>"
        "<ROWDATA><ROW F=\"NaN\"/><ROW F=\"-Infinity\"/><ROW F=\"1e-3\"/></ROWDATA></DATAPACKET>");
    EXPECT_TRUE(std::isnan(ds.FieldByName("F").AsFloat()));
    ds.Next();
    EXPECT_EQ(ds.FieldByName("F").AsFloat(), -std::numeric_limits<double>::infinity());
    ds.Next();
    EXPECT_EQ(ds.FieldByName("F").AsString(), "0.001");
}

TEST_F(CdsPacket, ParameterNamesMustBeXmlNames) {
    TClientDataSet ds;
    ds.AddFieldDef("a", TFieldType::ftInteger);
    ds.CreateDataSet();
    // Accepted here because the name is not checked until the packet is written; there it would
    // have to be an attribute name, and the blank in it makes that impossible.
    ds.SetOptionalParam("drop query", "x");
    EXPECT_THROW(ds.XMLData(), EDatabaseError);
}

// A packet that is not UTF-8 is read in its declared encoding, else the ANSI code page; what it writes is
// UTF-8 and reads back the same.
TEST(CdsPacketEncoding, NonUtf8PacketsReadAsTextAndWriteBackAsRead) {
    // The byte E9 appears both in a row value and in "note", an attribute the reader has no use
    // for, so the conversion to UTF-8 has to cover kept extras as well as data.
    const std::string body =
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"N\" fieldtype=\"string\" "
        "WIDTH=\"9\" "
        "note=\"caf\xE9\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW "
        "N=\"\xE9t\xE9\"/></ROWDATA></DATAPACKET>";
    // The same body is read once by its declared encoding and once by the fallback; both must give
    // the same text.
    for (const std::string& declaration : {std::string("<?xml version=\"1.0\" encoding=\"windows-1252\"?>"),
                                           std::string("<?xml version=\"1.0\"?>")}) {
        const TDataPacket packet = ParseDataPacket(declaration + body, "p.xml");
        EXPECT_EQ(*packet.Rows[0].Values[0], "\xC3\xA9t\xC3\xA9") << declaration;
        const std::string saved = WriteDataPacket(packet);
        EXPECT_NE(saved.find("note=\"caf\xC3\xA9\""), std::string::npos) << saved;
        // The saved text is UTF-8, so reading and writing it once more has to give it back
        // unchanged; a second conversion would alter the letters.
        EXPECT_EQ(WriteDataPacket(ParseDataPacket(saved, "saved")), saved);
    }
    // An encoding that is declared but not known raises. The fallback applies only when no
    // encoding is declared.
    EXPECT_THROW(ParseDataPacket("<?xml version=\"1.0\" encoding=\"no-such\"?>" + body, "p.xml"),
                 EDatabaseError);
}

namespace {

struct ValueFormCase {
    const char* Type;  // fieldtype word of the column
    const char* Text;  // the value as the packet gives it
    const char* Read;  // the load's error, or AsString, "|", AsFloat (%.17g) of the loaded value
};

// What a packet's value reads as: the load's fault, or the field's text and number.
std::string ReadValueForm(const ValueFormCase& c) {
    // Builds a one-column, one-row packet around the value. The columns in the expected errors
    // depend on the length of this surrounding text: with the type word "i4" the ROW element
    // starts at column 140, with "boolean", five characters longer, at 145. Any change to the text
    // moves all of those numbers.
    TClientDataSet ds;
    try {
        ds.SetXMLData(std::string("<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                                  "<FIELD attrname=\"F\" fieldtype=\"") +
                      c.Type + "\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW F=\"" + c.Text +
                      "\"/></ROWDATA></DATAPACKET>");
    } catch (const Exception& e) {
        return e.Message();
    }
    char num[64];
    // Seventeen significant digits are enough to tell any two doubles apart, so differences that
    // the field's own shorter text hides become visible.
    std::snprintf(num, sizeof num, "%.17g", ds.FieldByName("F").AsFloat());
    return ds.FieldByName("F").AsString() + "|" + num;
}

}  // namespace

// Which value texts a packet accepts for each kind of column, and how they read.
TEST(CdsPacketValues, TextsOfEveryKindLoadAndReadAsBefore) {
    // Integer columns keep the text as given, so "007" and "+5" are shown like that, while float
    // columns are shown from their number: "+1.5" reads "1.5". Floats show at most 15 digits:
    // 0.30000000000000004 reads as 0.3, though the number keeps the rest. Range errors and form
    // errors are worded differently: 2147483648 is a number too large for i4, while a value beyond
    // 64 bits counts as no integer at all.
    const ValueFormCase cases[] = {
        {"i4", "0", "0|0"},
        {"i4", "-0", "-0|-0"},
        {"i4", "+5", "+5|5"},
        {"i4", "+-5", "+-5|-5"},
        {"i4", "007", "007|7"},
        {"i4", "2147483647", "2147483647|2147483647"},
        {"i4", "2147483648",
         "Error in data packet 'XMLData' at line 1, column 140: row 1, field 'F': 2147483648 is not a valid "
         "value for field 'F'. The allowed range is -2147483648 to 2147483647"},
        {"i4", "-2147483648", "-2147483648|-2147483648"},
        {"i4", "+",
         "Error in data packet 'XMLData' at line 1, column 140: row 1, field 'F': '+' is not a valid integer "
         "value"},
        {"i4", "-",
         "Error in data packet 'XMLData' at line 1, column 140: row 1, field 'F': '-' is not a valid integer "
         "value"},
        {"i4", "1e3",
         "Error in data packet 'XMLData' at line 1, column 140: row 1, field 'F': '1e3' is not a valid "
         "integer value"},
        {"i4", " 5",
         "Error in data packet 'XMLData' at line 1, column 140: row 1, field 'F': ' 5' is not a valid "
         "integer value"},
        {"i4", "99999999999999999999",
         "Error in data packet 'XMLData' at line 1, column 140: row 1, field 'F': '99999999999999999999' is "
         "not a valid integer value"},
        {"i2", "-32769",
         "Error in data packet 'XMLData' at line 1, column 140: row 1, field 'F': -32769 is not a valid "
         "value for field 'F'. The allowed range is -32768 to 32767"},
        {"ui1", "255", "255|255"},
        {"ui1", "-1",
         "Error in data packet 'XMLData' at line 1, column 141: row 1, field 'F': -1 is not a valid value "
         "for field 'F'. The allowed range is 0 to 255"},
        {"i8", "9223372036854775807", "9223372036854775807|9.2233720368547758e+18"},
        {"i8", "9223372036854775808",
         "Error in data packet 'XMLData' at line 1, column 140: row 1, field 'F': '9223372036854775808' is "
         "not a valid integer value"},
        {"i8", "-9223372036854775808", "-9223372036854775808|-9.2233720368547758e+18"},
        {"i8", "123456789012345678", "123456789012345678|1.2345678901234568e+17"},
        {"i8", "1234567890123456789", "1234567890123456789|1.2345678901234568e+18"},
        {"r8", "0.25", "0.25|0.25"},
        {"r8", "-0", "0|-0"},
        {"r8", "+1.5", "1.5|1.5"},
        {"r8", "+-1.5", "-1.5|-1.5"},
        {"r8", "1.", "1|1"},
        {"r8", ".5", "0.5|0.5"},
        {"r8", ".",
         "Error in data packet 'XMLData' at line 1, column 140: row 1, field 'F': '.' is not a valid "
         "floating point value"},
        {"r8", "1e5", "100000|100000"},
        {"r8", "1E+05", "100000|100000"},
        {"r8", "1e400",
         "Error in data packet 'XMLData' at line 1, column 140: row 1, field 'F': '1e400' is not a valid "
         "floating point value"},
        {"r8", "1e-400",
         "Error in data packet 'XMLData' at line 1, column 140: row 1, field 'F': '1e-400' is not a valid "
         "floating point value"},
        {"r8", "inf", "INF|inf"},
        {"r8", "0x10",
         "Error in data packet 'XMLData' at line 1, column 140: row 1, field 'F': '0x10' is not a valid "
         "floating point value"},
        {"r8", "12.50", "12.5|12.5"},
        {"r8", "1234567890.12345", "1234567890.12345|1234567890.12345"},
        {"r8", "123456789012345678", "1.23456789012346E17|1.2345678901234568e+17"},
        {"r8", "0.1", "0.1|0.10000000000000001"},
        {"r8", "3.141592653589793", "3.14159265358979|3.1415926535897931"},
        {"r8", "-0.000001", "-1E-6|-9.9999999999999995e-07"},
        {"r8", "0.30000000000000004", "0.3|0.30000000000000004"},
        {"r8", "9007199254740993", "9.00719925474099E15|9007199254740992"},
        {"r8", "999999999999999", "999999999999999|999999999999999"},
        {"r8", "0.000000000000001", "1E-15|1.0000000000000001e-15"},
        {"r8", "123456.789012345", "123456.789012345|123456.78901234501"},
        {"r8", "-98765.4321", "-98765.4321|-98765.432100000005"},
        {"r8", "1-2",
         "Error in data packet 'XMLData' at line 1, column 140: row 1, field 'F': '1-2' is not a valid "
         "floating point value"},
        {"fixed", "12.50", "12.5|12.5"},
        {"fixed", "-0.0", "0|-0"},
        {"fixed", "+3", "+3|3"},
        {"fixed", "10.000", "10|10"},
        {"fixed", "-0.500", "-0.5|-0.5"},
        {"fixed", "100", "100|100"},
        {"fixed", "-0.", "0|-0"},
        {"fixed", "1e2", "1e2|100"},
        {"fixed", "abc",
         "Error in data packet 'XMLData' at line 1, column 143: row 1, field 'F': 'abc' is not a valid BCD "
         "value"},
        {"boolean", "TRUE", "True|1"},
        {"boolean", "false", "False|0"},
        {"boolean", "1",
         "Error in data packet 'XMLData' at line 1, column 145: row 1, field 'F': '1' is not a valid boolean "
         "value"},
        {"date", "20240229", "29/02/2024|45351"},
        {"date", "20230229",
         "Error in data packet 'XMLData' at line 1, column 142: row 1, field 'F': '20230229' is not a valid "
         "date"},
        {"date", "00010101", "01/01/0001|-693593"},
        {"date", "00000101",
         "Error in data packet 'XMLData' at line 1, column 142: row 1, field 'F': '00000101' is not a valid "
         "date"},
        {"date", "99991231", "31/12/9999|2958465"},
        {"date", "20241301",
         "Error in data packet 'XMLData' at line 1, column 142: row 1, field 'F': '20241301' is not a valid "
         "date"},
        {"date", "20240100",
         "Error in data packet 'XMLData' at line 1, column 142: row 1, field 'F': '20240100' is not a valid "
         "date"},
        {"date", "2024010",
         "Error in data packet 'XMLData' at line 1, column 142: row 1, field 'F': '2024010' is not a valid "
         "date"},
        {"date", "202401011",
         "Error in data packet 'XMLData' at line 1, column 142: row 1, field 'F': '202401011' is not a valid "
         "date"},
        {"date", "2024-1-01",
         "Error in data packet 'XMLData' at line 1, column 142: row 1, field 'F': '2024-1-01' is not a valid "
         "date"},
        {"time", "12:00:00", "12:00:00|0.5"},
        {"time", "12:00:00.", "12:00:00|0.5"},
        {"time", "12:00:00123", "12:00:00|0.50000142361111111"},
        {"time", "12:00:00.123", "12:00:00|0.50000142361111111"},
        {"time", "12:00:00.12",
         "Error in data packet 'XMLData' at line 1, column 142: row 1, field 'F': '12:00:00.12' is not a "
         "valid time"},
        {"time", "23:59:59999", "23:59:59|0.99999998842592597"},
        {"time", "24:00:00",
         "Error in data packet 'XMLData' at line 1, column 142: row 1, field 'F': '24:00:00' is not a valid "
         "time"},
        {"time", "12:60:00",
         "Error in data packet 'XMLData' at line 1, column 142: row 1, field 'F': '12:60:00' is not a valid "
         "time"},
        {"time", "12:00:60",
         "Error in data packet 'XMLData' at line 1, column 142: row 1, field 'F': '12:00:60' is not a valid "
         "time"},
        {"time", "1:00:00",
         "Error in data packet 'XMLData' at line 1, column 142: row 1, field 'F': '1:00:00' is not a valid "
         "time"},
        {"time", "12-00-00",
         "Error in data packet 'XMLData' at line 1, column 142: row 1, field 'F': '12-00-00' is not a valid "
         "time"},
        {"dateTime", "20240115T12:30:45250", "15/01/2024 12:30:45|45306.521357060185"},
        {"dateTime", "20240115", "15/01/2024|45306"},
        {"dateTime", "20240115t01:02:03", "15/01/2024 01:02:03|45306.043090277781"},
        {"dateTime", "20240115 01:02:03.004", "15/01/2024 01:02:03|45306.043090324078"},
        {"dateTime", "20240115X01:02:03",
         "Error in data packet 'XMLData' at line 1, column 146: row 1, field 'F': '20240115X01:02:03' is not "
         "a valid date and time"},
        {"dateTime", "20240115T",
         "Error in data packet 'XMLData' at line 1, column 146: row 1, field 'F': '20240115T' is not a valid "
         "date and time"},
        {"dateTime", "20240115T25:00:00",
         "Error in data packet 'XMLData' at line 1, column 146: row 1, field 'F': '20240115T25:00:00' is not "
         "a valid date and time"},
        {"dateTime", "18991230T06:00:00", "30/12/1899 06:00:00|0.25"},
        {"dateTime", "18991229T06:00:00", "29/12/1899 06:00:00|-1.25"},
        {"SQLdateTime", "00010101T00:00:00000", "01/01/0001|-693593"},
    };
    // Before 30/12/1899, day 0, the time of day is added away from zero: six o'clock on the 29th
    // is -1.25 and not -0.75, while six o'clock on the 30th is 0.25.
    for (const auto& c : cases) EXPECT_EQ(ReadValueForm(c), c.Read) << c.Type << " " << c.Text;
}

// Float texts in the plain shortest form are shown as they stand; every text shows what the number it
// reads as is written as.
TEST(CdsPacketValues, PlainFloatTextsShowWhatTheirNumbersAreWrittenAs) {
    // Starts with texts picked for their form, such as trailing zeros, missing digits, doubled
    // points and lengths around 15 digits; generated numbers are added below.
    std::vector<std::string> texts = {"0.25",
                                      "-0.5",
                                      "1234",
                                      "-1234",
                                      "0.001",
                                      "0.0001",
                                      "0.00123",
                                      "12.5",
                                      "12.50",
                                      "1.",
                                      ".5",
                                      "-0",
                                      "0",
                                      "00.5",
                                      "01",
                                      "1e5",
                                      "+1.5",
                                      "-",
                                      "999999999999999",
                                      "1000000000000000",
                                      "123456789012.345",
                                      "1234567890123.456",
                                      "0.123456789012345",
                                      "0.1234567890123456",
                                      "5.0",
                                      "1..2",
                                      "1.2.3",
                                      "-.5",
                                      "0.0"};
    uint64_t seed = 88172645463325252ull;  // xorshift: the same numbers on every run
    const auto next = [&] {
        // Three shift and xor steps turn one state into the next. The state must not be 0, because
        // 0 would only ever give 0.
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed;
    };
    for (int k = 0; k < 20000; ++k) {
        // Gives 0 up to just under 100000 with six decimals; the exponent of -8 to 15 then spreads
        // the values over very small and very large numbers.
        const double mantissa = static_cast<double>(next() % 100000000000ull) / 1e6;
        const int exponent = static_cast<int>(next() % 24) - 8;
        double v = mantissa * std::pow(10.0, exponent);
        // Every third number is rounded to two decimals, which gives short texts like those of
        // amounts; the others mostly have long fractions.
        if (k % 3 == 0) v = std::round(v * 100) / 100;
        texts.push_back(FloatToPacketText(k % 2 ? -v : v));
    }
    // A second set of settings with a decimal comma, because the shortcut has to put the separator
    // in itself.
    TFormatSettings comma;
    comma.DecimalSeparator = ',';
    int plain = 0;
    for (const std::string& text : texts) {
        double number;
        // Several of the picked texts are no numbers at all. That is not checked here; it matters
        // only if the shortcut accepts such a text.
        const bool reads = cdstext::ParsePacketFloat(text, number);
        const TFormatSettings* settings[] = {&DefaultFormatSettings(), &comma};
        for (const TFormatSettings* fs : settings) {
            // A known content for the output, so that a refusal can be seen to leave it untouched;
            // a caller may then go on to the general way with the same string.
            std::string shown = "unchanged";
            // Refusing is always allowed and only means the general way is taken. Accepting is a
            // promise that the text is right, which the lines below check.
            if (!PlainFloatText(text, fs->DecimalSeparator, shown)) {
                EXPECT_EQ(shown, "unchanged") << text;
                continue;
            }
            ++plain;
            // The number is set to something meaningful only if the parse succeeded, so the
            // comparison must not run without it.
            ASSERT_TRUE(reads) << text;
            EXPECT_EQ(shown, FloatToStr(number, *fs)) << text;
        }
    }
    // Counts each text once per setting, so about 20000 texts give about 40000 chances. The bound
    // makes the test fail if the shortcut starts refusing nearly everything, which would otherwise
    // pass unnoticed.
    EXPECT_GT(plain, 20000);  // most of the written texts are plain
    std::string shown;
    // The packet text has a point whatever the settings are; only the shown text takes the
    // separator passed in.
    EXPECT_TRUE(PlainFloatText("1234.25", ',', shown));
    EXPECT_EQ(shown, "1234,25");
    // Some of these would be shown differently from how they are written: 12.50 as 12.5, -0 as 0
    // and 1e5 as 100000. 1234567890123.456 has 16 digits, one more than are shown.
    for (const char* text : {"12.50", "0.0001", "1e5", "-0", "00.5", "1234567890123.456"})
        EXPECT_FALSE(PlainFloatText(text, '.', shown)) << text;
}

// Packet dates and date-times written from their digits read as the general formatter writes them, under
// the fixed formats of several settings; other settings and texts go the general way.
TEST(CdsPacketValues, PacketMomentsShowAsTheFormatterWritesThem) {
    // A reference to the settings that fields use when they format, so assigning to it below
    // changes what the dataset shows.
    TFormatSettings& process = DefaultFormatSettings();
    const TFormatSettings saved = process;
    // Three orders of day, month and year and one pair of unusual separators, all with padded
    // numbers. The last has an unpadded day and month, so its texts differ in length from one date
    // to the next.
    TFormatSettings mdy, ymd, dash, other;
    mdy.ShortDateFormat = "mm/dd/yyyy";
    ymd.ShortDateFormat = "yyyy/mm/dd";
    dash.DateSeparator = '-';
    dash.TimeSeparator = '.';
    other.ShortDateFormat = "d/m/yyyy";
    // Mixes valid moments with refused ones: a day or month that does not exist, hour 24, minute
    // 60, a wrong separator and a letter among the digits. It also has times with and without
    // milliseconds, and a midnight.
    const std::vector<std::string> texts = {"20240229",
                                            "20230228",
                                            "18991230",
                                            "10000101",
                                            "99991231",
                                            "09990101",
                                            "20230229",
                                            "20241301",
                                            "20240229T00:00:00000",
                                            "20240229T13:04:05000",
                                            "20240229T13:04:05001",
                                            "20240229t23:59:59999",
                                            "20240229 00:00:01000",
                                            "18991229T06:00:00000",
                                            "20240229T24:00:00000",
                                            "20240229T12:60:00000",
                                            "20240229X12:00:00000",
                                            "20240229T12:00:00",
                                            "20240229T12:00:00.000",
                                            "20240229T12:00:0a000"};
    // The first entry points at the saved copy and not at the live settings, which are overwritten
    // in each pass.
    const TFormatSettings* settings[] = {&saved, &mdy, &ymd, &dash, &other};
    for (const TFormatSettings* fs : settings) {
        process = *fs;
        for (const char* type : {"date", "dateTime"})
            for (const std::string& text : texts) {
                // The third member is only an expectation for the table test and is not used by
                // ReadValueForm, so it stays empty.
                const ValueFormCase c{type, text.c_str(), ""};
                const std::string read = ReadValueForm(c);
                // the general way: the parts read by the formatter's own steps
                TDateTimeParts parts;
                const TValueKind kind = std::string(type) == "date" ? TValueKind::Date : TValueKind::DateTime;
                // A text that cannot be split into parts has nothing to compare with. For it,
                // ReadValueForm has returned an error message, which is left unchecked here.
                if (!PacketTextToParts(kind, text, parts)) continue;  // refused at load, as before
                TDateTime value = 0;
                // The formatter is given the serial number as well as the parts, and both have to
                // describe the same moment.
                ASSERT_TRUE(TryEncodeDateTime(parts.Year, parts.Month, parts.Day, parts.Hour, parts.Minute,
                                              parts.Second, parts.Ms, value));
                std::string general;
                FormatDateTimeGeneralTo(general, kind == TValueKind::Date ? kDateFormat : kDateTimeFormat,
                                        parts, value, *fs);
                // ReadValueForm puts the number after a bar; only the part before it is the shown
                // text.
                EXPECT_EQ(read.substr(0, read.find('|')), general) << type << " " << text;
            }
    }
    // The settings belong to the whole process, so tests that run later would otherwise format
    // dates with the last entry of the list.
    process = saved;
}

namespace {

// Each row of a packet: its state, each value ("-" for null) and its values before the change.
std::string RowsText(const TDataPacket& p) {
    // Brackets around each value make a blank "[]" distinct from a null "-" and keep neighbouring
    // values apart. Deleted rows are listed too, since this works on the packet and not on what is
    // visible.
    std::string out;
    auto values = [&out](const TValues& v) {
        for (const TValue& x : v) out += x ? "[" + *x + "]" : std::string("-");
    };
    for (const TPacketRow& r : p.Rows) {
        out += "row " + std::to_string(static_cast<int>(r.State)) + ": ";
        values(r.Values);
        // Only rows that carry earlier values get the "was" part, so its absence in the text also
        // says something about the row.
        if (r.OriginalValues) {
            out += " was ";
            values(*r.OriginalValues);
        }
        out += "\n";
    }
    return out;
}

// Every row of a loaded packet as the dataset keeps it: its state, each value ("-" for null) and its values
// before the change; then each visible row as the fields read it (type, null, text, number).
std::string DumpLoaded(TClientDataSet& ds) {
    // Takes both views of the same data: the stored rows first, then the fields of the visible
    // ones. A value kept correctly but converted wrongly shows up only in the second part. The
    // walk leaves the cursor at Eof.
    std::string out = RowsText(ds.Data());
    for (ds.First(); !ds.Eof(); ds.Next()) {
        out += "rec " + std::to_string(ds.RecNo()) + ":";
        for (int i = 0; i < ds.FieldCount(); ++i) {
            TField& f = ds.FieldByName(ds.Fields(i).FieldName());
            // Stays empty for text, memo, boolean and binary columns, for which the number is left
            // out of the dump; a call to AsFloat on ordinary text would raise.
            char num[40] = "";
            if (IsNumericFieldType(f.DataType()) || ValueKindOf(f.DataType()) == TValueKind::Date ||
                ValueKindOf(f.DataType()) == TValueKind::DateTime ||
                ValueKindOf(f.DataType()) == TValueKind::Time)
                std::snprintf(num, sizeof num, "|%.17g", f.AsFloat());
            out += " " + f.FieldName() + "(" + FieldTypeName(f.DataType()) +
                   ")=" + (f.IsNull() ? std::string("null") : "'" + f.AsString() + "'") + num;
        }
        out += "\n";
    }
    // Adds the visible rows and the logged changes, two totals that the dataset keeps besides the
    // rows themselves.
    out += "count " + std::to_string(ds.RecordCount()) + ", changes " + std::to_string(ds.ChangeCount());
    return out;
}

}  // namespace

// A packet with a column of each kind, nulls, values out of field order, escapes, and a change log
// (original and modified pairs, an inserted and a deleted row, a modified row without its original): the
// values, types, nulls and changes the dataset holds after loading it, and the text it writes back.
TEST(CdsPacketValues, LoadedPacketKeepsValuesTypesNullsAndChanges) {
    using namespace std::string_literals;
    // The nine ROW elements load as eight rows, because RowState 1 holds the old values of the
    // RowState 8 that follows and the two become one row. The row with ID 7 has RowState 8 but no
    // old values before it. The row with ID 3 gives its attributes in another order than the
    // fields, and the last column is written as my_x but named "my x".
    const std::string xml =
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"ID\" fieldtype=\"i4\" required=\"true\"/>"
        "<FIELD attrname=\"CODE\" fieldtype=\"string\" WIDTH=\"20\"/>"
        "<FIELD attrname=\"WNAME\" fieldtype=\"string.uni\" WIDTH=\"40\"/>"
        "<FIELD attrname=\"QTY\" fieldtype=\"i8\"/>"
        "<FIELD attrname=\"SMALL\" fieldtype=\"i2\"/>"
        "<FIELD attrname=\"PRICE\" fieldtype=\"r8\"/>"
        "<FIELD attrname=\"MONEY\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
        "<FIELD attrname=\"AMT\" fieldtype=\"fixed\" DECIMALS=\"2\" WIDTH=\"12\"/>"
        "<FIELD attrname=\"OK\" fieldtype=\"boolean\"/>"
        "<FIELD attrname=\"DAY\" fieldtype=\"date\"/>"
        "<FIELD attrname=\"AT\" fieldtype=\"time\"/>"
        "<FIELD attrname=\"WHEN\" fieldtype=\"dateTime\"/>"
        "<FIELD attrname=\"STAMP\" fieldtype=\"SQLdateTime\"/>"
        "<FIELD attrname=\"NOTE\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"
        "<FIELD attrname=\"WNOTE\" fieldtype=\"bin.hex\" SUBTYPE=\"WideText\"/>"
        "<FIELD attrname=\"IMG\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
        "<FIELD attrname=\"my_x\" fieldname=\"my x\" fieldtype=\"string\" WIDTH=\"10\"/>"
        "</FIELDS><PARAMS transid=\"sales\" LCID=\"1033\"/></METADATA><ROWDATA>"
        "<ROW ID=\"1\" CODE=\"C1\" WNAME=\"Grüße\" QTY=\"9007199254740993\" SMALL=\"-32768\" PRICE=\"0.25\" "
        "MONEY=\"1234.5\" AMT=\"12.50\" OK=\"TRUE\" DAY=\"20240229\" AT=\"13:04:05123\" "
        "WHEN=\"20240115T12:30:45250\" STAMP=\"20231231T23:59:58000\" NOTE=\"bGluZQ0KdHdv\" "
        "WNOTE=\"SABpAA==\" IMG=\"AAH//g==\" my_x=\"a&amp;b&lt;&quot;&#233;&#13;\"/>"
        "<ROW ID=\"2\"/>"
        "<ROW my_x=\"last\" PRICE=\"-1E-6\" ID=\"3\" OK=\"false\" CODE=\"\" AMT=\"-0.500\"/>"
        "<ROW RowState=\"1\" ID=\"4\" CODE=\"old\" QTY=\"1\"/>"
        "<ROW RowState=\"8\" ID=\"4\" CODE=\"new\"/>"
        "<ROW RowState=\"4\" ID=\"5\" CODE=\"added\" WHEN=\"20240115\"/>"
        "<ROW RowState=\"2\" ID=\"6\" CODE=\"gone\"/>"
        "<ROW RowState=\"8\" ID=\"7\" PRICE=\"1e5\" DAY=\"18991230\"/>"
        "<ROW RowState=\"0\" ID=\"8\" PRICE=\"inf\" AMT=\"100\"/>"
        "</ROWDATA></DATAPACKET>";
    TClientDataSet ds;
    std::string loaded;
    // An error while loading becomes the compared text, so the failure shows the message beside
    // the expected dump.
    try {
        // The second argument is the name used for the source in error messages, in place of the
        // default 'XMLData'.
        ds.SetXMLData(xml, "pinned");
        loaded = DumpLoaded(ds);
    } catch (const Exception& e) {
        loaded = e.Message();
    }
    // The trailing s makes a std::string of the full literal length; without it the text would end
    // at the first zero byte. Some literals are split after a hex escape because a following
    // letter such as e would be read as one more hex digit. Values appear as stored in the first
    // part, 12.50 and 1e5, and as shown in the second, 12.5 and 100000. Seven of the eight rows
    // are visible, and four carry changes.
    const std::string expected =
        "row 0: [1][C1][Gr\xC3\xBC\xC3\x9F"
        "e][9007199254740993][-32768][0.25][1234.5][12.50][TRUE][20240229"
        "][13:04:05123][20240115T12:30:45250][20231231T23:59:58000][line\r\n"
        "two][H\x00"
        "i\x00"
        "][\x00"
        "\x01\xFF\xFE][a&b<\"\xC3\xA9\r]\n"
        "row 0: [2]----------------\n"
        "row 0: [3][]---[-1E-6]-[-0.500][false]-------[last]\n"
        "row 8: [4][new]--------------- was [4][old]-[1]-------------\n"
        "row 4: [5][added]---------[20240115]-----\n"
        "row 2: [6][gone]---------------\n"
        "row 8: [7]----[1e5]---[18991230]-------\n"
        "row 0: [8]----[inf]-[100]---------\n"
        "rec 1: ID(ftInteger)='1'|1 CODE(ftString)='C1' WNAME(ftWideString)='Gr\xC3\xBC\xC3\x9F"
        "e' QTY(ftLa"
        "rgeint)='9007199254740993'|9007199254740992 SMALL(ftSmallint)='-32768'|-32768 PRICE(ftFloat)='0.25'|"
        "0.25 MONEY(ftCurrency)='1234.5'|1234.5 AMT(ftBCD)='12.5'|12.5 OK(ftBoolean)='True' DAY(ftDate)='29/0"
        "2/2024'|45351 AT(ftTime)='13:04:05'|0.54450373842592592 WHEN(ftDateTime)='15/01/2024 12:30:45'|45306"
        ".521357060185 STAMP(ftTimeStamp)='31/12/2023 23:59:58'|45291.999976851854 NOTE(ftMemo)='line\r\n"
        "two' WNOTE(ftWideMemo)='Hi' IMG(ftBlob)='\x00"
        "\x01\xFF\xFE' my x(ftString)='a&b<\"\xC3\xA9\r'\n"
        "rec 2: ID(ftInteger)='2'|2 CODE(ftString)=null WNAME(ftWideString)=null QTY(ftLargeint)=null|0 SMALL"
        "(ftSmallint)=null|0 PRICE(ftFloat)=null|0 MONEY(ftCurrency)=null|0 AMT(ftBCD)=null|0 OK(ftBoolean)=n"
        "ull DAY(ftDate)=null|0 AT(ftTime)=null|0 WHEN(ftDateTime)=null|0 STAMP(ftTimeStamp)=null|0 NOTE(ftMe"
        "mo)=null WNOTE(ftWideMemo)=null IMG(ftBlob)=null my x(ftString)=null\n"
        "rec 3: ID(ftInteger)='3'|3 CODE(ftString)='' WNAME(ftWideString)=null QTY(ftLargeint)=null|0 SMALL(f"
        "tSmallint)=null|0 PRICE(ftFloat)='-1E-6'|-9.9999999999999995e-07 MONEY(ftCurrency)=null|0 AMT(ftBCD)"
        "='-0.5'|-0.5 OK(ftBoolean)='False' DAY(ftDate)=null|0 AT(ftTime)=null|0 WHEN(ftDateTime)=null|0 STAM"
        "P(ftTimeStamp)=null|0 NOTE(ftMemo)=null WNOTE(ftWideMemo)=null IMG(ftBlob)=null my x(ftString)='last"
        "'\n"
        "rec 4: ID(ftInteger)='4'|4 CODE(ftString)='new' WNAME(ftWideString)=null QTY(ftLargeint)=null|0 SMAL"
        "L(ftSmallint)=null|0 PRICE(ftFloat)=null|0 MONEY(ftCurrency)=null|0 AMT(ftBCD)=null|0 OK(ftBoolean)="
        "null DAY(ftDate)=null|0 AT(ftTime)=null|0 WHEN(ftDateTime)=null|0 STAMP(ftTimeStamp)=null|0 NOTE(ftM"
        "emo)=null WNOTE(ftWideMemo)=null IMG(ftBlob)=null my x(ftString)=null\n"
        "rec 5: ID(ftInteger)='5'|5 CODE(ftString)='added' WNAME(ftWideString)=null QTY(ftLargeint)=null|0 SM"
        "ALL(ftSmallint)=null|0 PRICE(ftFloat)=null|0 MONEY(ftCurrency)=null|0 AMT(ftBCD)=null|0 OK(ftBoolean"
        ")=null DAY(ftDate)=null|0 AT(ftTime)=null|0 WHEN(ftDateTime)='15/01/2024'|45306 STAMP(ftTimeStamp)=n"
        "ull|0 NOTE(ftMemo)=null WNOTE(ftWideMemo)=null IMG(ftBlob)=null my x(ftString)=null\n"
        "rec 6: ID(ftInteger)='7'|7 CODE(ftString)=null WNAME(ftWideString)=null QTY(ftLargeint)=null|0 SMALL"
        "(ftSmallint)=null|0 PRICE(ftFloat)='100000'|100000 MONEY(ftCurrency)=null|0 AMT(ftBCD)=null|0 OK(ftB"
        "oolean)=null DAY(ftDate)='30/12/1899'|0 AT(ftTime)=null|0 WHEN(ftDateTime)=null|0 STAMP(ftTimeStamp)"
        "=null|0 NOTE(ftMemo)=null WNOTE(ftWideMemo)=null IMG(ftBlob)=null my x(ftString)=null\n"
        "rec 7: ID(ftInteger)='8'|8 CODE(ftString)=null WNAME(ftWideString)=null QTY(ftLargeint)=null|0 SMALL"
        "(ftSmallint)=null|0 PRICE(ftFloat)='INF'|inf MONEY(ftCurrency)=null|0 AMT(ftBCD)='100'|100 OK(ftBool"
        "ean)=null DAY(ftDate)=null|0 AT(ftTime)=null|0 WHEN(ftDateTime)=null|0 STAMP(ftTimeStamp)=null|0 NOT"
        "E(ftMemo)=null WNOTE(ftWideMemo)=null IMG(ftBlob)=null my x(ftString)=null\n"
        "count 7, changes 4"s;
    EXPECT_EQ(loaded, expected) << loaded;
    // Writing needs an open dataset. After a failed load this gives an empty text, so the test
    // reports a mismatch instead of stopping on a second exception.
    const std::string written = ds.Active() ? ds.XMLData() : std::string();
    // The output differs from the input only in form: attributes follow the order of the fields,
    // RowState="0" is left out and the reference &#233; becomes the letter itself. The value texts
    // stay as they were, such as 12.50 and 1e5, and the merged row is split into its old and new
    // elements again.
    const std::string expectedXml =
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrn"
        "ame=\"ID\" fieldtype=\"i4\" required=\"true\"/><FIELD attrname=\"CODE\" fieldtype=\"string\" "
        "WIDTH=\""
        "20\"/><FIELD attrname=\"WNAME\" fieldtype=\"string.uni\" WIDTH=\"40\"/><FIELD attrname=\"QTY\" field"
        "type=\"i8\"/><FIELD attrname=\"SMALL\" fieldtype=\"i2\"/><FIELD attrname=\"PRICE\" fieldtype=\"r8\"/"
        "><FIELD attrname=\"MONEY\" fieldtype=\"r8\" SUBTYPE=\"Money\"/><FIELD attrname=\"AMT\" fieldtype=\"f"
        "ixed\" DECIMALS=\"2\" WIDTH=\"12\"/><FIELD attrname=\"OK\" fieldtype=\"boolean\"/><FIELD attrname=\""
        "DAY\" fieldtype=\"date\"/><FIELD attrname=\"AT\" fieldtype=\"time\"/><FIELD attrname=\"WHEN\" fieldt"
        "ype=\"dateTime\"/><FIELD attrname=\"STAMP\" fieldtype=\"SQLdateTime\"/><FIELD attrname=\"NOTE\" fiel"
        "dtype=\"bin.hex\" SUBTYPE=\"Text\"/><FIELD attrname=\"WNOTE\" fieldtype=\"bin.hex\" SUBTYPE=\"WideTe"
        "xt\"/><FIELD attrname=\"IMG\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/><FIELD attrname=\"my_x\" fie"
        "ldname=\"my x\" fieldtype=\"string\" WIDTH=\"10\"/></FIELDS><PARAMS transid=\"sales\" LCID=\"1033\"/"
        "></METADATA><ROWDATA><ROW ID=\"1\" CODE=\"C1\" WNAME=\"Gr\xC3\xBC\xC3\x9F"
        "e\" QTY=\"90071992547409"
        "93\" SMALL=\"-32768\" PRICE=\"0.25\" MONEY=\"1234.5\" AMT=\"12.50\" OK=\"TRUE\" DAY=\"20240229\" AT="
        "\"13:04:05123\" WHEN=\"20240115T12:30:45250\" STAMP=\"20231231T23:59:58000\" NOTE=\"bGluZQ0KdHdv\" W"
        "NOTE=\"SABpAA==\" IMG=\"AAH//g==\" my_x=\"a&amp;b&lt;&quot;\xC3\xA9&#13;\"/><ROW ID=\"2\"/><ROW "
        "ID=\""
        "3\" CODE=\"\" PRICE=\"-1E-6\" AMT=\"-0.500\" OK=\"false\" my_x=\"last\"/><ROW RowState=\"1\" "
        "ID=\"4\""
        " CODE=\"old\" QTY=\"1\"/><ROW RowState=\"8\" ID=\"4\" CODE=\"new\"/><ROW RowState=\"4\" ID=\"5\" COD"
        "E=\"added\" WHEN=\"20240115\"/><ROW RowState=\"2\" ID=\"6\" CODE=\"gone\"/><ROW RowState=\"8\" ID=\""
        "7\" PRICE=\"1e5\" DAY=\"18991230\"/><ROW ID=\"8\" PRICE=\"inf\" AMT=\"100\"/></ROWDATA></DATAPACKET>"s;
    EXPECT_EQ(written, expectedXml) << written;
    // the same packet read again holds the same
    TClientDataSet again;
    if (!written.empty()) again.SetXMLData(written, "again");
    // Closes the circle: the written text, loaded into a new dataset, must give the same dump as
    // the first load, change log included.
    EXPECT_EQ(again.Active() ? DumpLoaded(again) : std::string(), loaded);
}

namespace {

// Everything a read packet holds, or the reader's error.
std::string PacketDump(const std::function<TDataPacket()>& read) {
    TDataPacket p;
    try {
        p = read();
    } catch (const Exception& e) {
        // The message is part of the result, so two readers agree only if they raise the same
        // error with the same line, column and row.
        return "error: " + e.Message();
    }
    std::string out;
    for (const TFieldDef& f : p.Fields) {
        // Lists the column's name and its attribute name separately, as they differ when the XML
        // name had to be changed.
        out += f.Name + "/" + f.AttrName + "/" + FieldTypeName(f.DataType) + "/" + std::to_string(f.Size) +
               "/" + std::to_string(f.Precision) + (f.Required ? "/req" : "");
        // Attributes the reader does not interpret are kept with the column and are compared here
        // too.
        for (const auto& [n, v] : f.ExtraAttributes) out += " " + n + "=" + v;
        out += "\n";
    }
    for (const auto& [n, v] : p.Params) out += "param " + n + "=" + v + "\n";
    out += RowsText(p);
    return out;
}

}  // namespace

// The rows read straight from the text are the rows the DOM reading gives, for every form a packet's rows
// may take and every fault: the same packet, or the same error at the same place.
TEST(CdsPacketValues, RowsReadFromTheTextAreTheRowsOfTheDom) {
    // The last column has the attribute name RowState, the very name that marks a row's state, so
    // both readers have to settle that clash in the same way.
    const std::string head =
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"ID\" fieldtype=\"i2\"/><FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"30\"/>"
        "<FIELD attrname=\"D\" fieldtype=\"dateTime\"/><FIELD attrname=\"B\" fieldtype=\"bin.hex\" "
        "SUBTYPE=\"Binary\"/><FIELD attrname=\"RowState\" fieldname=\"rs\" fieldtype=\"i4\"/>"
        "</FIELDS><PARAMS p=\"1\"/></METADATA>";
    const std::string tail = "</DATAPACKET>";
    // Each entry is put between the ROWDATA tags. They cover quoting and white space, character
    // references with and without faults, markup other than ROW between rows, unfinished or badly
    // spaced tags, values that do not fit their column, unknown, repeated and foreign names, and
    // old-value rows that are not followed by their new ones.
    const std::vector<std::string> rows = {
        "<ROW ID=\"1\" S=\"a\" D=\"20240115T12:30:45250\" B=\"AAH//g==\"/><ROW/><ROW RowState=\"4\" "
        "ID=\"2\"/>",
        "\r\n  <ROW\tID=\"1\"\r\n S='it\"s'  D='20240115' />\n<ROW S=\"x'y\"/>\r\n",
        "<ROW S=\"&amp;&lt;&gt;&quot;&apos;&#13;&#10;&#x41;&#X41;&#65\"/>",
        "<ROW S=\"&#233;\"/>",
        "<ROW S=\"&#0;\"/>",
        "<ROW S=\"&#1234567890;\"/>",
        "<ROW S=\"&bogus;\"/>",
        "<ROW S=\"a & b\"/>",
        "<ROW S=\"a&\"/>",
        "<ROW S=\"a<b\"/>",
        "<ROW S=\"a\tb\nc\"/>",
        "<ROW S=\"a>b\"/>",
        "<ROW S=\"caf\xC3\xA9\"/>",
        "<ROW S=\"a\"></ROW>",
        "<ROW S=\"a\">text</ROW>",
        "<ROW ID=\"1\"S=\"a\"/>",
        "<ROW ID = \"1\"/>",
        "<ROW ID=1/>",
        "<ROW ID=\"1\"",
        "<ROW ID=\"1\"/",
        "<ROWX ID=\"1\"/>",
        "<ROW ID=\"1\"/><OTHER/>",
        "<ROW ID=\"1\"/>text",
        "<ROW ID=\"1\"/><!-- note --><ROW ID=\"2\"/>",
        "<ROW ID=\"1\"/><![CDATA[x]]>",
        "<ROW ID=\"1\"/><?pi x?>",
        "<ROW ID=\"99999\"/>",
        "<ROW ID=\"x\"/>",
        "<ROW D=\"20241301\"/>",
        "<ROW B=\"not base64!\"/>",
        "<ROW NOPE=\"1\"/>",
        "<ROW a:b=\"1\"/>",
        "<ROW \xC3\xA9=\"1\"/>",
        "<ROW RowState=\"x\"/>",
        "<ROW RowState=\"256\"/>",
        "<ROW RowState=\"1\" ID=\"1\"/><ROW RowState=\"8\" ID=\"2\"/><ROW RowState=\"1\" ID=\"3\"/>",
        "<ROW RowState=\"1\" ID=\"1\"/><ROW RowState=\"2\" ID=\"2\"/>",
        "<ROW ID=\"1\" ID=\"2\"/>",
        "<ROW S=\"1\" ID=\"2\" S=\"3\"/>",
    };
    std::vector<std::string> texts;
    // Here only the rows vary; the texts added below vary what stands around them, such as the
    // closing tags, the number and place of ROWDATA elements and what follows the root.
    for (const std::string& r : rows) texts.push_back(head + "<ROWDATA>" + r + "</ROWDATA>" + tail);
    texts.push_back(head + "<ROWDATA><ROW ID=\"1\"/></ROWDATA ></DATAPACKET>");
    texts.push_back(head +
                    "<ROWDATA><ROW ID=\"1\"/></ROWDATA><ROWDATA><ROW ID=\"2\"/></ROWDATA></DATAPACKET>");
    texts.push_back(head + "<ROWDATA/><ROWDATA><ROW ID=\"2\"/></ROWDATA></DATAPACKET>");
    texts.push_back(head + "<ROWDATA><ROW ID=\"1\"/></ROWDATA></DATAPACK");
    texts.push_back(head + "<ROWDATA><ROW ID=\"1\"/></ROWDATA></DATAPACKET><junk/>");
    texts.push_back(head + "<ROWDATA><ROW ID=\"1\"/></ROWDATA></DATAPACKET>\r\n<!-- c -->\r\n");
    texts.push_back(head + "<ROWDATA><ROW ID=\"1\"/></ROWDATA>");
    // A byte order mark in front and line breaks around the row must not disturb the search for
    // the rows or shift reported positions.
    texts.push_back("\xEF\xBB\xBF" + head + "<ROWDATA>\r\n<ROW ID=\"1\"/>\r\n</ROWDATA>" + tail + "\r\n");
    // The first 38 characters of head are its XML declaration, replaced here by one that names
    // another encoding. The two bytes C3 A9 are then two letters and not one, so the text must be
    // converted before the rows are read from it.
    texts.push_back("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + head.substr(38) +
                    "<ROWDATA><ROW S=\"caf\xC3\xA9\"/></ROWDATA>" + tail);
    // The closing tag of METADATA is 11 characters long, so the extra element goes in just before
    // it. Its content looks like a ROWDATA tag only after the references are resolved.
    texts.push_back(std::string(head).insert(head.size() - 11, "<X>&lt;ROWDATA&gt;</X>") +
                    "<ROWDATA><ROW ID=\"1\"/></ROWDATA>" + tail);
    // Replaces the five characters p="1" by a parameter whose value contains the tag text itself.
    // A plain search for <ROWDATA> would stop inside the attribute.
    texts.push_back(std::string(head).replace(head.find("p=\"1\""), 5, "p=\"<ROWDATA>\"") +
                    "<ROWDATA><ROW ID=\"1\"/></ROWDATA>" + tail);
    // The tag inside the comment is not an element, so the rows begin at the second occurrence.
    texts.push_back(head + "<!-- <ROWDATA> --><ROWDATA><ROW ID=\"1\"/></ROWDATA>" + tail);
    // Puts the rows ahead of the field definitions, which a reader going straight through the text
    // would not know yet.
    texts.push_back(head.substr(0, head.find("<METADATA>")) + "<ROWDATA><ROW ID=\"1\"/></ROWDATA>" +
                    head.substr(head.find("<METADATA>")) + tail);
    // Gives the first column an unknown type, so the fault lies in the definitions and has to be
    // reported in the same way whichever reader handles the rows.
    texts.push_back(std::string(head).replace(head.find("i2"), 2, "nope") +
                    "<ROWDATA><ROW ID=\"1\"/></ROWDATA>" + tail);
    // Cuts the definitions away and leaves the rows inside METADATA, so there are no columns and
    // the rows are not where they belong.
    texts.push_back(head.substr(0, head.find("<FIELDS>")) + "<ROWDATA><ROW ID=\"1\"/></ROWDATA></METADATA>" +
                    tail);
    texts.push_back(head + "<ROWDATA>" + rows[0] + "<ROW ID=\"3\"/></ROWDATA>" + tail);
    for (const std::string& text : texts) {
        // The DOM reading is the reference: its result is not checked against a fixed text, only
        // matched, so a case may be valid or invalid without the list saying which.
        const std::string dom = PacketDump([&] { return ParseDataPacketThroughDom(text, "p"); });
        EXPECT_EQ(PacketDump([&] { return ParseDataPacket(text, "p"); }), dom) << text;
    }
    // a packet of the written form reads the same
    TClientDataSet ds;
    // The rows are not merged, so the written text also carries row states, together with escaped
    // text, base64 and an attribute name that differs from its field.
    MakeEveryKind(ds);
    const std::string written = ds.XMLData();
    EXPECT_EQ(PacketDump([&] { return ParseDataPacket(written, "p"); }),
              PacketDump([&] { return ParseDataPacketThroughDom(written, "p"); }));
}
