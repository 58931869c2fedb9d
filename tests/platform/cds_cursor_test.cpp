/*
 * Drives an in-memory dataset through cursor moves, field lookup, value conversion, editing,
 * searching and provider calls, and compares what it reports with fixed text. Several tests start
 * from the three rows MakeItems leaves merged with the cursor on the first, so a change counted
 * afterwards is the test's own. Names walks the whole set and leaves the cursor at its end, and
 * ThrownBy turns an expected exception into its message. Value conversion and Locate are table
 * driven: a struct holds input and expectation, and one parameterised body builds a new dataset
 * for each case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ClientDataSet.h"
#include "platform/Exception.h"

using namespace platform;

namespace {

// Defines the columns, opens the set with CreateDataSet and only then adds rows; AppendRecord
// takes its values in the order the columns were defined.
void MakeItems(TClientDataSet& ds) {
    ds.AddFieldDef("ItemId", TFieldType::ftInteger);
    ds.AddFieldDef("Name", TFieldType::ftString, 40);
    ds.AddFieldDef("Price", TFieldType::ftFloat);
    ds.CreateDataSet();
    ds.AppendRecord({"1", "apple", "1.5"});
    ds.AppendRecord({"2", "Banana", "0.25"});
    // The null price is what the Locate case with a blank value on Price finds, at record 3.
    ds.AppendRecord({"3", "cherry", std::nullopt});
    // Turns the three appended rows into unmodified ones. Without it ChangeCount would not start
    // at 0 in the row state test, and CancelUpdates would undo these rows as well.
    ds.MergeChangeLog();
    ds.First();
}

// Moves the cursor: it ends at Eof, so a caller that needs a particular row afterwards has to
// position again. An empty set gives an empty vector. The lower-case "name" finds the column
// "Name" because field lookup ignores case.
std::vector<std::string> Names(TClientDataSet& ds) {
    std::vector<std::string> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName("name").AsString());
    return out;
}

// Only platform exceptions and types derived from them are caught; another kind escapes to the
// test runner and fails the test there.
std::string ThrownBy(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    // A marker that equals none of the expected messages, so a call that raises nothing fails the
    // comparison with a readable text.
    return "(nothing thrown)";
}

}  // namespace

// The steps form one walk: each starts from the position the step before it left, so reordering or
// dropping one changes what the later ones should see.
TEST(CdsCursor, MovesAndReportsEofBofRecNo) {
    TClientDataSet ds;
    MakeItems(ds);
    struct Step {
        // Chooses the call by name in the loop below; the other members are the state expected
        // after that call.
        const char* Move;
        int RecNo;
        bool Eof, Bof;
        const char* Name;
    };
    // Eof and Bof are set by a move that finds no row, not by standing on the last or first one.
    // The second "next" reaches record 3 with Eof still false, and the third stays on 3 and sets
    // it. First and Last set their flag at once, and SetRecNo(2) after Last clears it.
    const Step steps[] = {
        {"first", 1, false, true, "apple"},    {"next", 2, false, false, "Banana"},
        {"next", 3, false, false, "cherry"},   {"next", 3, true, false, "cherry"},
        {"prior", 2, false, false, "Banana"},  {"prior", 1, false, false, "apple"},
        {"prior", 1, false, true, "apple"},    {"last", 3, true, false, "cherry"},
        {"recno2", 2, false, false, "Banana"},
    };
    for (const auto& s : steps) {
        std::string m = s.Move;
        if (m == "first") ds.First();
        if (m == "next") ds.Next();
        if (m == "prior") ds.Prior();
        if (m == "last") ds.Last();
        if (m == "recno2") ds.SetRecNo(2);
        // Adds the move's name to a failure in this pass of the loop, since the expectations are
        // the same lines for each step.
        SCOPED_TRACE(m);
        EXPECT_EQ(ds.RecNo(), s.RecNo);
        EXPECT_EQ(ds.Eof(), s.Eof);
        EXPECT_EQ(ds.Bof(), s.Bof);
        // Also holds at Eof and Bof: the row last reached stays current, so a "next" past the end
        // still reads "cherry".
        EXPECT_EQ(ds.FieldByName("Name").AsString(), s.Name);
    }
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(Names(ds), (std::vector<std::string>{"apple", "Banana", "cherry"}));
}

// With no rows both ends are true together and RecNo is 0, since record numbers start at 1. Moving
// and reading are tolerated, while Edit raises because it needs a row to work on.
TEST(CdsCursor, EmptyDataSetIsAtBothEnds) {
    TClientDataSet ds;
    ds.AddFieldDef("a", TFieldType::ftString, 10);
    ds.CreateDataSet();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 0);
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    // A field read without a current row gives blank text instead of raising.
    EXPECT_EQ(ds.FieldByName("a").AsString(), "");
    EXPECT_EQ(ThrownBy([&] { ds.Edit(); }), "Cannot perform this operation on an empty dataset");
}

TEST(CdsCursor, FieldLookupIgnoresCaseAndNamesTheDataSetWhenMissing) {
    TClientDataSet ds("CDS__7");
    MakeItems(ds);
    EXPECT_EQ(ds.FieldByName("ITEMID").AsInteger(), 1);
    // The two lookups differ on an unknown name: FindField returns null for the caller to test,
    // FieldByName raises.
    EXPECT_EQ(ds.FindField("nosuch"), nullptr);
    EXPECT_EQ(ds.FindField("price")->DataType(), TFieldType::ftFloat);
    // The name given to the constructor comes before the message; the unnamed dataset below gives
    // the same wording without the prefix.
    EXPECT_EQ(ThrownBy([&] { ds.FieldByName("nosuch"); }), "CDS__7: Field 'nosuch' not found");
    TClientDataSet anonymous;
    MakeItems(anonymous);
    EXPECT_EQ(ThrownBy([&] { anonymous.FieldByName("x"); }), "Field 'x' not found");
    // Fields counts from 0, so index 1 is the second column defined in MakeItems, with its size of
    // 40.
    EXPECT_EQ(ds.Fields(1).FieldName(), "Name");
    EXPECT_EQ(ds.Fields(1).Size(), 40);
}

// Before CreateDataSet or a successful Open the set is closed. Moving raises, Open raises because
// there is neither a provider nor a packet to open from, yet RecordCount simply answers 0.
TEST(CdsCursor, ClosedDataSetRefusesWork) {
    TClientDataSet ds;
    EXPECT_EQ(ThrownBy([&] { ds.First(); }), "Cannot perform this operation on a closed dataset");
    EXPECT_EQ(ThrownBy([&] { ds.Open(); }), "Missing data provider or data packet");
    EXPECT_EQ(ds.RecordCount(), 0);
}

// ---- values -----------------------------------------------------------------------------------------

struct ValueCase {
    TFieldType Type;
    const char* Input;     // given through SetAsString
    // A std::string and not a plain pointer, so that a case can hold zero bytes by giving an
    // explicit length, as the wide memo case does.
    std::string Packet;    // held in the packet
    const char* AsString;  // read back
};

// Found by the test library through the type's namespace, so it has to stay beside ValueCase.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << FieldTypeName(c.Type) << " \"" << c.Input << '"';
}

class CdsValues : public ::testing::TestWithParam<ValueCase> {};

// Sends one text in through the setter and checks it twice: Value() shows the form kept in the
// packet, AsString the text built from that form for display.
TEST_P(CdsValues, StoresPacketFormAndReadsRuntimeText) {
    const auto& c = GetParam();
    TClientDataSet ds;
    ds.AddFieldDef("v", c.Type, 20);
    ds.CreateDataSet();
    // The setters work only in edit or insert mode, so the row is opened before the value is given
    // and posted before it is read.
    ds.Append();
    ds.FieldByName("v").SetAsString(c.Input);
    ds.Post();
    const auto& v = ds.FieldByName("v").Value();
    // Stops the test here if the value is null, because reading an empty optional on the next line
    // would be undefined.
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, c.Packet);
    EXPECT_EQ(ds.FieldByName("v").AsString(), c.AsString);
}

// Input and stored form often differ. " -7" loses its blank, "12.50" becomes "12.5" in a BCD
// column, and "f" is stored as FALSE and read as "False". Date-times carry three millisecond
// digits straight after the seconds, so 10:20:30 is kept as T10:20:30000, and a midnight time is
// dropped on reading. 9007199254740993 is 2^53 + 1, which a double cannot hold, so large integers
// must not pass through one. Wide memos are kept as UTF-16, low byte first.
INSTANTIATE_TEST_SUITE_P(
    Types, CdsValues,
    ::testing::Values(ValueCase{TFieldType::ftInteger, "42", "42", "42"},
                      ValueCase{TFieldType::ftInteger, " -7", "-7", "-7"},
                      ValueCase{TFieldType::ftLargeint, "9007199254740993", "9007199254740993",
                                "9007199254740993"},
                      ValueCase{TFieldType::ftFloat, "1.5", "1.5", "1.5"},
                      ValueCase{TFieldType::ftFloat, "0.1", "0.1", "0.1"},
                      ValueCase{TFieldType::ftFloat, "1E20", "1E20", "1E20"},
                      ValueCase{TFieldType::ftBCD, "12.50", "12.5", "12.5"},
                      ValueCase{TFieldType::ftFMTBcd, "100.000", "100", "100"},
                      ValueCase{TFieldType::ftBoolean, "True", "TRUE", "True"},
                      ValueCase{TFieldType::ftBoolean, "f", "FALSE", "False"},
                      ValueCase{TFieldType::ftDate, "15/01/2024", "20240115", "15/01/2024"},
                      ValueCase{TFieldType::ftDateTime, "15/01/2024 10:20:30", "20240115T10:20:30000",
                                "15/01/2024 10:20:30"},
                      ValueCase{TFieldType::ftDateTime, "15/01/2024", "20240115T00:00:00000", "15/01/2024"},
                      ValueCase{TFieldType::ftTimeStamp, "29/02/2024 23:59:59", "20240229T23:59:59000",
                                "29/02/2024 23:59:59"},
                      ValueCase{TFieldType::ftTime, "08:05:09", "08:05:09000", "08:05:09"},
                      ValueCase{TFieldType::ftString, "Zürich €", "Zürich €", "Zürich €"},
                      ValueCase{TFieldType::ftMemo, "line1\r\nline2", "line1\r\nline2", "line1\r\nline2"},
                      ValueCase{TFieldType::ftWideMemo, "é", std::string("\xE9\x00", 2), "é"}));

// Loads each text as a hand-built packet, with no setter in between, and expects AsString to equal
// the standard formatter applied to AsDateTime of the same field. The expectation is computed, so
// the same cases serve for both sets of format settings.
TEST(CdsValuesDates, PacketDatesReadAsTheTextOfTheirValue) {
    // the text read from a packet date is the text of its serial, before 1899 and at the ends of the
    // calendar too
    const struct {
        TFieldType type;
        const char* packet;
    } cases[] = {
        {TFieldType::ftDateTime, "20240115T10:20:30000"},
        {TFieldType::ftDateTime, "20240115T00:00:00000"},
        {TFieldType::ftDateTime, "20240115T23:59:59999"},
        {TFieldType::ftDateTime, "18000101T12:30:00500"},
        {TFieldType::ftDateTime, "18991229T06:00:00000"},
        {TFieldType::ftDateTime, "00010101T00:00:01000"},
        {TFieldType::ftDateTime, "99991231T23:59:59999"},
        {TFieldType::ftDateTime, "20240115"},
        {TFieldType::ftTimeStamp, "20240229T13:04:05123"},
        {TFieldType::ftDate, "17520914"},
        {TFieldType::ftDate, "18991230"},
        {TFieldType::ftTime, "00:00:00000"},
        {TFieldType::ftTime, "23:59:59.999"},
        {TFieldType::ftTime, "08:05:09"},
    };
    TFormatSettings& fs = DefaultFormatSettings();
    // A copy is needed because fs refers to the shared settings that the loop changes; they are
    // put back at the end so that later tests see the defaults.
    const TFormatSettings saved = fs;
    for (const bool changed : {false, true}) {
        if (changed) {
            // Day and month names, unpadded numbers and a twelve-hour clock give a layout quite
            // unlike the default one, so the text cannot come from a path that assumes the
            // default.
            fs.ShortDateFormat = "dddd d mmm yyyy";
            fs.LongTimeFormat = "h:nn:ss.zzz am/pm";
            fs.DateSeparator = '-';
        }
        for (const auto& c : cases) {
            TDataPacket packet;
            TFieldDef field;
            field.Name = "v";
            field.DataType = c.type;
            packet.Fields.push_back(field);
            TPacketRow row;
            row.Values.push_back(std::string(c.packet));
            packet.Rows.push_back(row);
            TClientDataSet ds;
            // The set opens on its first row, so the field can be read without a call to First.
            ds.SetData(packet);
            const TDateTime value = ds.FieldByName("v").AsDateTime();
            // The formatter follows the column type: a date column shows no time and a time column
            // no date, even though all three work on the same kind of serial number.
            const std::string expected = c.type == TFieldType::ftDate   ? DateToStr(value)
                                         : c.type == TFieldType::ftTime ? TimeToStr(value)
                                                                        : DateTimeToStr(value);
            EXPECT_EQ(ds.FieldByName("v").AsString(), expected)
                << c.packet << (changed ? " (changed settings)" : "");
        }
    }
    fs = saved;
}

// Null and blank are different states that convert alike. IsNull tells them apart, while the text,
// number, date and boolean readers give empty, zero or false and do not raise.
TEST(CdsValuesNull, NullAndBlankReadAsEmptyAndZero) {
    TClientDataSet ds;
    ds.AddFieldDef("n", TFieldType::ftInteger);
    ds.AddFieldDef("s", TFieldType::ftString, 10);
    ds.AddFieldDef("d", TFieldType::ftDateTime);
    ds.CreateDataSet();
    // std::nullopt makes a null and "" makes a blank, so "s" is not null although it also reads as
    // 0.
    ds.AppendRecord({std::nullopt, "", std::nullopt});
    EXPECT_TRUE(ds.FieldByName("n").IsNull());
    EXPECT_EQ(ds.FieldByName("n").AsString(), "");
    EXPECT_EQ(ds.FieldByName("n").AsInteger(), 0);
    EXPECT_FALSE(ds.FieldByName("s").IsNull());
    EXPECT_EQ(ds.FieldByName("s").AsInteger(), 0);
    EXPECT_EQ(ds.FieldByName("s").AsFloat(), 0.0);
    EXPECT_EQ(ds.FieldByName("d").AsDateTime(), 0.0);
    EXPECT_FALSE(ds.FieldByName("n").AsBoolean());
}

TEST(CdsValuesNull, ConversionErrorsKeepTheRuntimeWording) {
    TClientDataSet ds;
    ds.AddFieldDef("s", TFieldType::ftString, 10);
    ds.AddFieldDef("n", TFieldType::ftInteger);
    ds.AddFieldDef("f", TFieldType::ftFloat);
    ds.CreateDataSet();
    ds.AppendRecord({"abc", "1", "2"});
    EXPECT_EQ(ThrownBy([&] { ds.FieldByName("s").AsInteger(); }), "'abc' is not a valid integer value");
    EXPECT_EQ(ThrownBy([&] { ds.FieldByName("s").AsFloat(); }), "'abc' is not a valid floating point value");
    // Edit mode has to come first: outside it the setter raises the state error checked below and
    // the text is not judged at all.
    ds.Edit();
    EXPECT_EQ(ThrownBy([&] { ds.FieldByName("n").SetAsString("1.5"); }),
              "'1.5' is not a valid integer value");
    // The default settings use a point for decimals, so a comma makes the text invalid.
    EXPECT_EQ(ThrownBy([&] { ds.FieldByName("f").SetAsString("1,5"); }),
              "'1,5' is not a valid floating point value");
    ds.Cancel();
    EXPECT_EQ(ThrownBy([&] { ds.FieldByName("n").SetAsInteger(3); }), "Dataset not in edit or insert mode");

    TClientDataSet small("CDS__2");
    small.AddFieldDef("w", TFieldType::ftWord);
    small.CreateDataSet();
    small.Append();
    // The text is a valid integer but lies below the column's range, so a different message is
    // used, naming the field, the limits and this time the dataset.
    EXPECT_EQ(ThrownBy([&] { small.FieldByName("w").SetAsString("-1"); }),
              "CDS__2: -1 is not a valid value for field 'w'. The allowed range is 0 to 65535");
    // Rounded to the nearest whole number, 65535, which is just inside the range; cutting off the
    // fraction would give 65534.
    small.FieldByName("w").SetAsFloat(65534.6);
    EXPECT_EQ(small.FieldByName("w").AsInteger(), 65535);
    EXPECT_EQ(ds.FieldByName("f").AsInteger(), 2);
}

TEST(CdsValuesNull, TypedSettersWritePacketForms) {
    TClientDataSet ds;
    ds.AddFieldDef("d", TFieldType::ftDate);
    ds.AddFieldDef("dt", TFieldType::ftDateTime);
    ds.AddFieldDef("i", TFieldType::ftInteger);
    ds.AddFieldDef("b", TFieldType::ftBoolean);
    ds.AddFieldDef("small", TFieldType::ftBCD);
    // For a BCD column the size is the number of decimals kept, here 2.
    ds.AddFieldDef("money", TFieldType::ftFMTBcd, 2);
    ds.CreateDataSet();
    ds.Append();
    // Has to come out as 0.00001 and not in exponent form, which is how small values of a float
    // column are shown.
    ds.FieldByName("small").SetAsFloat(0.00001);
    // The sum is slightly more than 0.3 in binary; with two decimals the excess disappears and the
    // text is "0.3".
    ds.FieldByName("money").SetAsFloat(0.1 + 0.2);
    ds.FieldByName("d").SetAsDateTime(45306.75);  // 15/01/2024 18:00, the date column keeps the day
    ds.FieldByName("dt").SetAsDateTime(45306.75);
    ds.FieldByName("i").SetAsFloat(2.5);  // banker's rounding
    ds.FieldByName("b").SetAsBoolean(true);
    ds.Post();
    EXPECT_EQ(*ds.FieldByName("d").Value(), "20240115");
    EXPECT_EQ(*ds.FieldByName("dt").Value(), "20240115T18:00:00000");
    EXPECT_EQ(ds.FieldByName("dt").AsString(), "15/01/2024 18:00:00");
    // 2.5 lies halfway and goes to the even neighbour 2; rounding halves up would give 3.
    EXPECT_EQ(*ds.FieldByName("i").Value(), "2");
    EXPECT_EQ(ds.FieldByName("b").AsString(), "True");
    EXPECT_DOUBLE_EQ(ds.FieldByName("dt").AsDateTime(), 45306.75);
    EXPECT_EQ(ds.FieldByName("small").AsString(), "0.00001");
    EXPECT_EQ(ds.FieldByName("money").AsString(), "0.3");
}

// ---- editing ----------------------------------------------------------------------------------------

TEST(CdsEdit, AppendInsertEditDeleteCancel) {
    // The steps share one dataset and build on each other, so the record counts follow from
    // everything done before them.
    TClientDataSet ds;
    MakeItems(ds);
    ds.SetRecNo(2);
    // The new row goes in before the current one: "date" becomes record 2 and "Banana" moves on to
    // 3.
    ds.Insert();
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    ds.FieldByName("ItemId").SetAsInteger(9);
    ds.FieldByName("Name").SetAsString("date");
    ds.Post();
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(Names(ds), (std::vector<std::string>{"apple", "date", "Banana", "cherry"}));

    ds.Last();
    ds.Edit();
    ds.FieldByName("Name").SetAsString("plum");
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("Name").AsString(), "cherry");

    ds.Append();
    ds.FieldByName("Name").SetAsString("fig");
    ds.First();  // moving posts the pending row
    // Three rows from MakeItems, the inserted "date" and the appended "fig" that First has just
    // posted.
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(Names(ds).back(), "fig");

    ds.First();
    ds.Delete();
    // After a delete the following row becomes current.
    EXPECT_EQ(ds.FieldByName("Name").AsString(), "date");
    EXPECT_EQ(ds.RecordCount(), 4);
    ds.Last();
    ds.Delete();
    // "fig" was last, so no row follows it and the cursor falls back to the one before.
    EXPECT_EQ(ds.FieldByName("Name").AsString(), "cherry");
    EXPECT_EQ(ds.RecordCount(), 3);

    ds.Append();
    ds.Delete();  // an unposted row is dropped
    EXPECT_EQ(ds.RecordCount(), 3);
}

// The loop needs no call to Next because each Delete brings the following row under the cursor; a
// Next here would skip rows. Since the rows were merged, the three deletions stay in the change
// log and count as changes.
TEST(CdsEdit, DeletingEveryRowInALoopEmptiesTheDataSet) {
    TClientDataSet ds;
    MakeItems(ds);
    ds.First();
    while (!ds.Eof()) ds.Delete();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_EQ(ds.ChangeCount(), 3);
}

// The fourth argument of AddFieldDef marks the column as required. Post checks it and leaves the
// dataset in insert mode, so the value can still be filled in and the row posted again.
TEST(CdsEdit, RequiredFieldMustHaveAValue) {
    TClientDataSet ds;
    ds.AddFieldDef("code", TFieldType::ftString, 10, true);
    ds.CreateDataSet();
    ds.Append();
    try {
        ds.Post();
        FAIL() << "Post without a required value";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'code' must have a value");
    }
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
}

// Makes one change of each kind: apple's price is edited, Banana is deleted and a row with ItemId
// 4 is appended, while cherry is left alone.
TEST(CdsEdit, RowStatesFollowTheChanges) {
    TClientDataSet ds;
    MakeItems(ds);
    EXPECT_EQ(ds.ChangeCount(), 0);
    ds.First();
    ds.Edit();
    ds.FieldByName("Price").SetAsFloat(2);
    ds.Post();
    ds.Next();
    ds.Delete();
    ds.Append();
    ds.FieldByName("ItemId").SetAsInteger(4);
    ds.Post();
    auto p = ds.Data();
    // The packet keeps the deleted row in its place, so it has four rows while three are visible.
    // The size is asserted because the lines below index into it.
    ASSERT_EQ(p.Rows.size(), 4u);
    EXPECT_EQ(p.Rows[0].State, TRowState::Modified);
    ASSERT_TRUE(p.Rows[0].OriginalValues);
    // The outer dereference is for the value, which may be null, the inner one for the list of
    // originals, which is there only for some rows. Index 2 is Price, 1.5 before the edit.
    EXPECT_EQ(*(*p.Rows[0].OriginalValues)[2], "1.5");
    EXPECT_EQ(p.Rows[1].State, TRowState::Deleted);
    EXPECT_EQ(p.Rows[2].State, TRowState::Unmodified);
    EXPECT_EQ(p.Rows[3].State, TRowState::Inserted);
    EXPECT_EQ(ds.ChangeCount(), 3);

    // Undoes everything since the merge: the appended row goes, Banana returns to its place and
    // the price is 1.5 again.
    ds.CancelUpdates();
    EXPECT_EQ(Names(ds), (std::vector<std::string>{"apple", "Banana", "cherry"}));
    ds.First();
    EXPECT_EQ(ds.FieldByName("Price").AsString(), "1.5");
}

TEST(CdsEdit, NewRecordEventGivesFirstValues) {
    TClientDataSet ds;
    MakeItems(ds);
    // Runs during Append with the row already open for changes, so the handler can use the
    // ordinary setters; columns it leaves alone stay null.
    ds.OnNewRecord = [](TClientDataSet& d) { d.FieldByName("Price").SetAsFloat(0); };
    ds.Append();
    EXPECT_EQ(ds.FieldByName("Price").AsString(), "0");
    EXPECT_TRUE(ds.FieldByName("Name").IsNull());
    ds.Cancel();
}

// ---- locate -----------------------------------------------------------------------------------------

struct LocateCase {
    // One field name, or several separated by semicolons; Values holds one text for each in the
    // same order.
    const char* Fields;
    std::vector<std::string> Values;
    // Bit flags that may be combined; 0 asks for an exact match of the whole value.
    TLocateOptions Options;
    bool Found;
    // Used only when Found is true; cases that expect no match put 0 here.
    int RecNo;
};

void PrintTo(const LocateCase& c, std::ostream* os) {
    *os << c.Fields << " =";
    for (auto& v : c.Values) *os << " \"" << v << '"';
    *os << " options " << c.Options;
}

class CdsLocate : public ::testing::TestWithParam<LocateCase> {};

// The cursor is put on record 3 before the search, so cases that end on record 2 show that Locate
// searches from the first row and not from the current one.
TEST_P(CdsLocate, FindsTheFirstMatchingRow) {
    const auto& c = GetParam();
    TClientDataSet ds;
    MakeItems(ds);
    ds.AppendRecord({"12", "banana split", "3"});
    ds.SetRecNo(3);
    EXPECT_EQ(ds.Locate(c.Fields, c.Values, c.Options), c.Found);
    EXPECT_EQ(ds.RecNo(), c.Found ? c.RecNo : 3);  // a failed search leaves the cursor alone
}

// Numbers compare by value, so "12.0" finds ItemId 12, and a text that is no number finds nothing
// instead of raising. A blank finds the null price on record 3. "ban" needs loPartialKey to match
// the start of a value, and "BANANA S" passes over the shorter "Banana" to reach record 4. With
// several fields all of them must match the same row.
INSTANTIATE_TEST_SUITE_P(
    Cases, CdsLocate,
    ::testing::Values(LocateCase{"Name", {"banana"}, loCaseInsensitive, true, 2},
                      LocateCase{"Name", {"banana"}, 0, false, 0}, LocateCase{"name", {"Banana"}, 0, true, 2},
                      LocateCase{"Name", {"BANANA S"}, loCaseInsensitive | loPartialKey, true, 4},
                      LocateCase{"Name", {"ban"}, loCaseInsensitive, false, 0},
                      LocateCase{"ItemId", {"12.0"}, 0, true, 4}, LocateCase{"Price", {"0.25"}, 0, true, 2},
                      LocateCase{"ItemId;Name", {"3", "CHERRY"}, loCaseInsensitive, true, 3},
                      LocateCase{"ItemId;Name", {"2", "cherry"}, loCaseInsensitive, false, 0},
                      LocateCase{"Price", {""}, 0, true, 3}, LocateCase{"ItemId", {"x"}, 0, false, 0}));

// ---- command text and provider ----------------------------------------------------------------------

TEST(CdsCommand, ParametersAreCollectedOnceInOrderAndQuotedTextIsSkipped) {
    // Only :Id, :name_2 and :id are parameters. The other colons stand in a double colon, a quoted
    // text, a quoted identifier, a text with a doubled quote inside it, an assignment, a line
    // comment and a block comment.
    const std::string sql =
        "select a.x::varchar(10), ':notme' from t where a = :Id and b = \"col:x\" and c = :name_2 and d = "
        ":id "
        "and e = 'it''s :no' and @rownum ::= 1 -- :comment\n /* :block */";
    EXPECT_EQ(ScanParamNames(sql), (std::vector<std::string>{"Id", "name_2", "id"}));
    TClientDataSet ds;
    ds.SetCommandText(sql);
    // The scanner reports three names, but the parameter list treats names as equal when only case
    // differs, so :id joins Id and the first spelling is kept.
    ASSERT_EQ(ds.Params().Count(), 2);
    EXPECT_EQ(ds.Params()[0].Name, "Id");
    EXPECT_EQ(ds.Params()[1].Name, "name_2");
    EXPECT_FALSE(ds.Active());

    // A scanner set by the caller replaces the built-in one, whatever the command text says. Its
    // names still lose duplicates, so b, A, a leaves b and A, in the scanner's order and unsorted.
    ds.SetParamScanner([](const std::string&) { return std::vector<std::string>{"b", "A", "a"}; });
    ds.SetCommandText("anything");
    ASSERT_EQ(ds.Params().Count(), 2);
    EXPECT_EQ(ds.Params()[0].Name, "b");
    EXPECT_EQ(ds.Params()[1].Name, "A");
}

// The order matters: the command text creates the parameter, which can then be given a value by
// name, and Open passes both to Fetch. Execute goes to the other callback.
TEST(CdsCommand, ProviderFetchesAndExecutes) {
    TClientDataSet ds("CDS__1");
    std::string seenSql, seenParam, executed;
    TCdsProvider provider;
    provider.Fetch = [&](const std::string& sql, const TParams& params) {
        seenSql = sql;
        // Index 0 is the single parameter, :grp, that the command text defines.
        seenParam = params[0].AsString();
        TDataPacket p;
        TFieldDef code;
        code.Name = "code";
        code.Size = 10;
        p.Fields.push_back(code);
        for (const char* v : {"A1", "B2"}) {
            TPacketRow row;
            row.Values = {std::string(v)};
            p.Rows.push_back(row);
        }
        return p;
    };
    provider.Execute = [&](const std::string& sql, const TParams&) { executed = sql; };
    ds.SetProvider(provider);
    ds.SetCommandText("select code from items where grp = :grp");
    ds.ParamByName("GRP").SetAsString("g");
    ds.Open();
    EXPECT_EQ(seenSql, "select code from items where grp = :grp");
    EXPECT_EQ(seenParam, "g");
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.FieldByName("code").AsString(), "A1");
    ds.SetCommandText("delete from items");
    ds.Execute();
    EXPECT_EQ(executed, "delete from items");

    TClientDataSet copy;
    // The rows fetched by Open are still there to be copied, although the command text has changed
    // and Execute has run since.
    copy.CopyDataFrom(ds);
    copy.Last();
    EXPECT_EQ(copy.FieldByName("code").AsString(), "B2");
    EXPECT_EQ(copy.RecordCount(), 2);
}
