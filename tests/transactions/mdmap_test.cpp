// Master-data maps without a server: accumulation per operator and sign, re-saves under a control field,
// key clauses, map loading (coded nodes and map text), and the statements of the master-row writes per
// database kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>

#include "data/uDBManager.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "tests/transactions/StoreTestSupport.h"
#include "transactions/uMDMap.h"
#include "transactions/uTreeObj.h"

namespace {

using platform::TFieldType;

// A session of `kind` with its dialect, and the store's test form as the map's definition.
struct MapSession {
    // Members are built in declaration order: s has to exist before def, which takes its provider,
    // and map is given a pointer to def. Both callbacks capture this, so a MapSession has to stay
    // where it was constructed; a copy would go on reading values and rows of the first object.
    explicit MapSession(const std::string& kind = "postgre")
        : s(kind), def(*s.provider, "sinv", "", "", platform::TXMLDocument::FromXML(storetest::Form())) {
        TGeneralFunctions& g = s.gf();
        const TDbDialect d = DialectOf(kind);
        g.dbase = kind;
        g.SQLLower = d.SQLLower;
        g.forupdate = d.forupdate;
        g.SqlNull = d.SqlNull;
        g.DbDateString = d.DbDateString;
        map.sdef = &def;
        // Values are found by field name and row number together. A pair that no test stored
        // yields a default TFieldData instead of an error, so a test puts just the fields its map
        // should read.
        map.GetFieldData = [this](const std::string& name, int row, pFieldData f) {
            auto it = values.find({name, row});
            *f = it == values.end() ? TFieldData{} : it->second;
        };
        // operator[] inserts 0 for a frame that was never set, so such a frame counts as having no
        // rows.
        map.GetRowCount = [this](int frame) { return rows[frame]; };
    }
    // A row value: current and stored text, type letter.
    void Put(const std::string& name, int row, const std::string& value, const std::string& old,
             const std::string& type = "n") {
        // id and oldid keep their defaults here, so rows made by Put are keyed by their text
        // values. KeyClauses writes into values directly because it needs both ids as well.
        TFieldData f;
        f.Value = value;
        f.OldValue = old;
        f.datatype = type;
        f.table = "sinvdet";
        values[{name, row}] = f;
    }
    // A map of the form on master table `table` with key @itemcode from field item (kind c) and the pairs.
    TDef& Map(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& kinds,
              int frame = 2) {
        // target, source, decs and TargetTypes run in parallel, one entry per pair with the key
        // first. Map({{"+onhand", "qty"}}, "n") gives targets @itemcode and +onhand, sources item
        // and qty, decimals 0 and 2, and types "cn". kinds therefore needs exactly one letter for
        // each pair.
        auto d = std::make_unique<TDef>();
        d->Transid = "sinv";
        d->Table = "stock";
        d->SourceFrame = frame;
        d->target.push_back("@itemcode");
        d->source.push_back("item");
        d->decs.push_back("0");
        d->TargetTypes = "c" + kinds;
        for (const auto& [t, src] : pairs) {
            d->target.push_back(t);
            d->source.push_back(src);
            // Two decimals for each mapped pair are the reason the sums in the tests below read
            // "7.00" and not "7".
            d->decs.push_back("2");
        }
        // The definition is held through a pointer, so the returned reference stays good when
        // further maps are added. Tests use it to set ControlField, InitOnDel or the approval
        // flags, which has to happen before the submit.
        map.defs.push_back(std::move(d));
        return *map.defs.back();
    }
    // "clause: value of pair 1" per pending record.
    std::vector<std::string> Pending() const {
        std::vector<std::string> out;
        // value[0] holds the key, so the first mapped pair sits at value[1]. The size check keeps
        // a record that has nothing but its key from being read out of range.
        for (const auto& d : map.datalist)
            out.push_back(d->SQLString + ": " + (d->value.size() > 1 ? d->value[1] : ""));
        return out;
    }

    storetest::Session s;
    TStructDef def;
    TMDMap map;
    std::map<std::pair<std::string, int>, TFieldData> values;
    std::map<int, int> rows;
};

// ---- accumulation ---------------------------------------------------------------------------------

struct AccumulationCase {
    // target carries the operator as its first character; the NoOperator case leaves it out on
    // purpose.
    std::string name, target;
    std::vector<std::pair<std::string, std::string>> rows;  // qty value and stored value per row
    // Submits the rows as a reversal, in which the stored values count and the current ones do
    // not.
    bool Delete;
    bool initOnDel;
    // Expected text of the mapped pair once all rows are folded, compared as a string, so the
    // number of decimals matters too.
    std::string value;
    bool noChange;
};

class Accumulation : public testing::TestWithParam<AccumulationCase> {};

// Each row carries the same unchanged key A, so exactly one record must come out however many rows
// there are. The submit passes "SINV" while the map holds "sinv", which makes the transaction
// match ignore case. Positive has to tell a posting from a reversal.
TEST_P(Accumulation, FoldsRowsOfOneItemIntoOneRecord) {
    const AccumulationCase& c = GetParam();
    MapSession m;
    m.Map({{c.target, "qty"}}, "n").InitOnDel = c.initOnDel;
    m.rows[2] = static_cast<int>(c.rows.size());
    // Form rows count from 1 while c.rows is indexed from 0.
    for (size_t r = 0; r < c.rows.size(); ++r) {
        m.Put("item", static_cast<int>(r + 1), "A", "A", "c");
        m.Put("qty", static_cast<int>(r + 1), c.rows[r].first, c.rows[r].second);
    }
    m.map.Submit("SINV", c.Delete);
    ASSERT_EQ(m.map.datalist.size(), 1u);
    EXPECT_EQ(m.map.datalist[0]->SQLString, "stock where  itemcode='A'");
    EXPECT_EQ(m.map.datalist[0]->value[0], "A");
    EXPECT_EQ(m.map.datalist[0]->value[1], c.value);
    EXPECT_EQ(m.map.datalist[0]->NoChange, c.noChange);
    EXPECT_EQ(m.map.datalist[0]->Positive, !c.Delete);
}

// A re-save posts the difference: AddResave gives (5-3)+(4-4) = 2.00. A reversal takes the stored
// values with the sign turned: AddReverse gives -(3+4) = -7.00, LessReverse +3.00. Highest and
// lowest keep the extreme value without decimals, and on reversal put ~@* in front of it. Replace
// lets the last row win, so 3 then 9 leaves 9. Reversing a replace yields an empty value, and
// InitOnDel decides whether that counts as a change. Without an operator the record is still made,
// with an empty value.
INSTANTIATE_TEST_SUITE_P(
    Operators, Accumulation,
    testing::Values(
        AccumulationCase{"AddNew", "+onhand", {{"3", ""}, {"4", ""}}, false, false, "7.00", false},
        AccumulationCase{"AddResave", "+onhand", {{"5", "3"}, {"4", "4"}}, false, false, "2.00", false},
        AccumulationCase{"AddReverse", "+onhand", {{"5", "3"}, {"4", "4"}}, true, false, "-7.00", false},
        AccumulationCase{"LessNew", "-onhand", {{"3", ""}, {"4", ""}}, false, false, "-7.00", false},
        AccumulationCase{"LessResave", "-onhand", {{"5", "3"}}, false, false, "-2.00", false},
        AccumulationCase{"LessReverse", "-onhand", {{"5", "3"}}, true, false, "3.00", false},
        AccumulationCase{
            "HighestNew", ">onhand", {{"3", ""}, {"7", ""}, {"5", ""}}, false, false, "7", false},
        AccumulationCase{"HighestReverse", ">onhand", {{"3", "3"}, {"7", "7"}}, true, false, "~@*7", false},
        AccumulationCase{"LowestNew", "<onhand", {{"3", ""}, {"1", ""}, {"5", ""}}, false, false, "1", false},
        AccumulationCase{"LowestReverse", "<onhand", {{"3", "3"}, {"1", "1"}}, true, false, "~@*1", false},
        AccumulationCase{"ReplaceNew", "*onhand", {{"3", ""}, {"9", ""}}, false, false, "9", false},
        AccumulationCase{"ReplaceReverseInit", "*onhand", {{"3", "3"}}, true, true, "", false},
        AccumulationCase{"ReplaceReverseKeep", "*onhand", {{"3", "3"}}, true, false, "", true},
        AccumulationCase{"NoOperator", "onhand", {{"3", ""}}, false, false, "", false}),
    [](const testing::TestParamInfo<AccumulationCase>& i) { return i.param.name; });

// The counter is posted like an added quantity, as current minus stored. A new save has 1 against
// a stored 0 and gives 1.00, a re-save has 1 against 1 and gives 0.00, and a delete reverses the
// stored 1 to -1.00. The re-save still leaves a record; just its amount is zero.
TEST(MDMapPost, IncCountsNewSavesOnlyAndReversesOnDelete) {
    struct Case {
        bool newTrans, Delete;
        std::string value;
    };
    for (const Case& c :
         {Case{true, false, "1.00"}, Case{false, false, "0.00"}, Case{false, true, "-1.00"}}) {
        MapSession m;
        // This map reads frame 1, so the row count is set for frame 1 and not for the helper's
        // default frame 2.
        m.Map({{"+invoices", "__autoinc"}}, "n", 1);
        m.rows[1] = 1;
        m.Put("item", 1, "A", "A", "c");
        m.Put("__autoinc", 1, "1", c.newTrans ? "0" : "1");
        m.map.Submit("sinv", c.Delete);
        ASSERT_EQ(m.map.datalist.size(), 1u);
        EXPECT_EQ(m.map.datalist[0]->value[1], c.value);
    }
}

// Re-saves under a control field: (stored, current) control values and whether the key changed.
TEST(MDMapPost, ControlFieldStatesOnResave) {
    // The quantity goes from 3 to 5 in each case. Control staying on posts 5-3 = 2.00, switching
    // on posts the full 5.00, and switching off takes back the stored 3.00. With the key moved
    // from A to B the difference cannot be posted to one record, so B gets 5.00 and A gets -3.00,
    // the new key first. If the control was off before, nothing was posted, so there is nothing to
    // take back.
    struct Case {
        std::string oldCtl, newCtl;
        bool keyChanged;
        std::vector<std::string> pending;
    };
    const Case cases[] = {
        {"t", "t", false, {"stock where  itemcode='A': 2.00"}},
        {"f", "t", false, {"stock where  itemcode='A': 5.00"}},
        {"t", "f", false, {"stock where  itemcode='A': -3.00"}},
        {"f", "f", false, {}},
        {"", "f", false, {}},
        {"t", "t", true, {"stock where  itemcode='B': 5.00", "stock where  itemcode='A': -3.00"}},
        {"t", "f", true, {"stock where  itemcode='A': -3.00"}},
        {"f", "f", true, {}},
    };
    for (const Case& c : cases) {
        MapSession m;
        m.Map({{"+onhand", "qty"}}, "n").ControlField = "ctl";
        m.rows[2] = 1;
        // The stored key is A throughout; only the current one moves to B, and that difference is
        // what marks the key as changed.
        m.Put("item", 1, c.keyChanged ? "B" : "A", "A", "c");
        m.Put("qty", 1, "5", "3");
        m.Put("ctl", 1, c.newCtl, c.oldCtl, "c");
        m.map.Submit("sinv", false);
        EXPECT_EQ(m.Pending(), c.pending)
            << c.oldCtl << " -> " << c.newCtl << (c.keyChanged ? " key changed" : "");
    }
}

// Submit posts a map that has no approval flag, and a flagged map when the form has no workflow.
// With a workflow, a flagged map posts only if the outcome in WorkFlow matches one of its flags,
// so onReject with "approve" posts from neither call. SubmitOnApprove posts on a matching outcome
// even without a workflow, and leaves unflagged maps alone.
TEST(MDMapPost, ApprovalSelection) {
    struct Case {
        bool hasWorkFlow, onApprove, onReject;
        std::string workFlow;
        bool submit, submitOnApprove;  // whether each posts
    };
    const Case cases[] = {
        {false, true, false, "", true, false},        {true, false, false, "", true, false},
        {true, true, false, "", false, false},        {true, true, false, "approve", true, true},
        {true, false, true, "approve", false, false}, {true, false, true, "reject", true, true},
        {true, true, true, "reject", true, true},     {false, true, false, "approve", true, true},
    };
    for (const Case& c : cases) {
        // Both entry points get a fresh session, because a record left pending by Submit would
        // otherwise be counted in the check of SubmitOnApprove.
        for (bool onApprove : {false, true}) {
            MapSession m;
            TDef& d = m.Map({{"+onhand", "qty"}}, "n");
            d.PostOnApprove = c.onApprove;
            d.PostOnReject = c.onReject;
            m.map.HasWorkFlow = c.hasWorkFlow;
            m.map.WorkFlow = c.workFlow;
            m.rows[2] = 1;
            m.Put("item", 1, "A", "A", "c");
            m.Put("qty", 1, "5", "3");
            if (onApprove)
                m.map.SubmitOnApprove("sinv", false);
            else
                m.map.Submit("sinv", false);
            const bool posts = onApprove ? c.submitOnApprove : c.submit;
            EXPECT_EQ(m.map.datalist.size(), posts ? 1u : 0u) << c.workFlow << " " << onApprove;
            // A map posted for its approval outcome ignores the stored values (SetInitOld).
            if (posts && (c.onApprove || c.onReject) && (c.hasWorkFlow || onApprove)) {
                // Quantity 5 with a stored 3 would give 2.00 if the stored value still counted;
                // 5.00 shows that the full amount is posted.
                EXPECT_EQ(m.map.datalist[0]->value[1], "5.00");
            }
        }
    }
}

// The map reads frame 2, so the call for frame 1 must add nothing. The call for frame 2 takes back
// the stored 4 and not the current 5. The row count is never set and reads as 0, so the reversal
// has to work from the given row number alone.
TEST(MDMapPost, DeleteRowReversesOneStoredRowOfItsFrame) {
    MapSession m;
    m.Map({{"+onhand", "qty"}}, "n");
    m.Put("item", 2, "A", "A", "c");
    m.Put("qty", 2, "5", "4");
    m.map.DeleteRow("sinv", 1, 2);
    EXPECT_TRUE(m.map.datalist.empty());
    m.map.DeleteRow("SINV", 2, 2);
    EXPECT_EQ(m.Pending(), std::vector<std::string>{"stock where  itemcode='A': -4.00"});
}

// ---- key clauses ----------------------------------------------------------------------------------

TEST(MDMapPost, KeyClauses) {
    // fresh is the clause the row posts to, and old is the former record's clause, left empty when
    // the key did not change. In a reversal the stored key goes into fresh and old stays empty. A
    // numeric key of 0 or an empty key is left out of the clause, and with no key left both come
    // back empty. A numeric key on a selection field uses the field's id: the text Acme is the
    // same before and after, yet 55 against 54 counts as a changed key.
    struct Case {
        std::string name, kinds;   // kinds of the two key pairs
        TFieldData first, second;  // values of the two key fields
        bool positive;
        std::string fresh, old;
    };
    const auto F = [](std::string v, std::string o, std::string type = "n", double id = 0, double oldid = 0) {
        TFieldData f;
        f.Value = std::move(v);
        f.OldValue = std::move(o);
        f.datatype = std::move(type);
        f.id = id;
        f.oldid = oldid;
        return f;
    };
    const Case cases[] = {
        {"unchanged", "nc", F("5", "5"), F("x", "x", "c"), true, "stock where  wh=5 and bin='x'", ""},
        {"changed", "nc", F("6", "5"), F("x", "x", "c"), true, "stock where  wh=6 and bin='x'",
         "stock where  wh=5 and bin='x'"},
        {"reversal", "nc", F("6", "5"), F("y", "x", "c"), false, "stock where  wh=5 and bin='x'", ""},
        {"zero is no key", "nc", F("0", "0"), F("x", "x", "c"), true, "stock where  bin='x'", ""},
        {"all empty", "nn", F("", ""), F("0", ""), true, "", ""},
        {"quoted text", "cc", F("O'Hara", "", "c"), F("", "", "c"), true, "stock where  wh='O''Hara'", ""},
        {"selection ids", "nc", F("Acme", "Acme", "c", 55, 54), F("x", "x", "c"), true,
         "stock where  wh=55 and bin='x'", "stock where  wh=54 and bin='x'"},
        {"selection ids reversed", "nc", F("Acme", "Acme", "c", 55, 54), F("x", "x", "c"), false,
         "stock where  wh=54 and bin='x'", ""},
        {"same key twice", "nn", F("5", "5"), F("5", "5"), true, "stock where  wh=5", ""},
    };
    for (const Case& c : cases) {
        MapSession m;
        // The map is built by hand since two keys are needed, which the Map helper does not offer.
        // The blanks around the table name must be gone from the clause.
        auto d = std::make_unique<TDef>();
        d->Table = " stock ";
        d->target = {"@wh", "@bin", "+onhand"};
        d->source = {"f1", "f2", "qty"};
        d->decs = {"0", "0", "0"};
        d->TargetTypes = c.kinds + "n";
        // This case is picked out by its name, so renaming it in the table would leave @bin as the
        // second key and the expected clause would no longer match.
        if (c.name == "same key twice") d->target[1] = "@wh";
        // BuildKeyClauses is called without a submit around it, so the current definition and the
        // sign it reads have to be set here first.
        m.map.def = d.get();
        m.values[{"f1", 1}] = c.first;
        m.values[{"f2", 1}] = c.second;
        m.map.positive = c.positive;
        std::string fresh, old;
        m.map.BuildKeyClauses(1, fresh, old);
        EXPECT_EQ(fresh, c.fresh) << c.name;
        EXPECT_EQ(old, c.old) << c.name;
    }
}

// Numeric keys go into the clause without quotes, as in wh=5, so the text has to be one complete
// number. A number followed by anything else, an exponent without digits and a doubled sign must
// throw. Accepted text comes back unchanged: 5.25 keeps its decimals and .5 gains no leading zero.
TEST(MDMapPost, NumericKeysMustBeNumbers) {
    MapSession m;
    for (const std::string bad : {"1 or 1=1", "5;", "abc", "1e", "--1"})
        EXPECT_THROW(m.map.FormatKeyValue(bad, "n"), platform::EDatabaseError) << bad;
    for (const std::string good : {"5", "-5", "5.25", "1e3", ".5"})
        EXPECT_EQ(m.map.FormatKeyValue(good, "n"), good);
}

// The input is day first, so 05/03/2024 is 5 March. That shows in the kinds that reorder it: month
// first for ms sql, giving 03/05/2024, and year first for mariadb, giving 2024-03-05. The day is
// below 13, so a swap of day and month would raise no error and show up only in this text.
TEST(MDMapPost, DateKeysPerKind) {
    struct Case {
        std::string kind, literal;
    };
    const Case cases[] = {
        {"oracle", "to_date('05/03/2024 00:00:00','dd/mm/yyyy hh24:mi:ss')"},
        {"ms sql", "CONVERT(VARCHAR(23), '03/05/2024', 101)"},
        {"access", "format('05/03/2024 00:00:00', 'dd/mm/yyyy hh:nn:ss')"},
        {"postgre", "to_timestamp('05/03/2024 00:00:00','dd/mm/yyyy hh24:mi:ss')"},
        {"mariadb", "date_format('2024-03-05', '%Y-%m-%d %T')"},
    };
    for (const Case& c : cases) {
        MapSession m(c.kind);
        EXPECT_EQ(m.map.FormatKeyValue("05/03/2024", "d"), c.literal) << c.kind;
    }
    // Unlike an empty numeric key, which the clause leaves out, an empty date still formats to a
    // literal: the first day of 1900.
    MapSession m("oracle");
    EXPECT_EQ(m.map.FormatKeyValue("", "d"), "to_date('01/01/1900 00:00:00','dd/mm/yyyy hh24:mi:ss')");
}

// ---- map text -------------------------------------------------------------------------------------

TEST(MDMapText, Blocks) {
    // Lines before the first block are ignored, as are comment and blank lines inside one. A ^
    // line becomes a + pair on __autoinc and a ! line a + pair on __autodec, whatever stands after
    // the equals sign. The switches accept true in either case but not yes, so InitOnDel stays
    // false. Another section header ends the block, so the +lost line belongs to no map.
    platform::TStringList lines;
    lines.SetText(
        "ignored=before any block\r\n"
        "{mdmap one}\r\n"
        "// a comment\r\n"
        "\r\n"
        "transid = SINV\r\n"
        "sourceframe=2\r\n"
        "tablename=erp.stock\r\n"
        "mastertransid=stk\r\n"
        "controlfield=ctl\r\n"
        "append=TRUE\r\n"
        "treeupdate=true\r\n"
        "treetable=stocktree\r\n"
        "treelink=stkid\r\n"
        "initondel=yes\r\n"
        "@itemcode=item\r\n"
        "+onhand = qty , 3\r\n"
        "^count=anything\r\n"
        "!down=x\r\n"
        ">price=price,_CurrDecimal\r\n"
        "{other section}\r\n"
        "+lost=qty\r\n"
        "{mdmap}\r\n"
        "+x=" +
        std::string(120, 'a') + "\r\n");
    // The two flags end up as PostOnApprove and PostOnReject of the parsed maps. The 4 is the
    // number of decimals that _CurrDecimal resolves to, seen in the last entry of decs.
    const auto defs = ParseMapText(lines, true, false, 4);
    ASSERT_EQ(defs.size(), 2u);
    const TDef& d = *defs[0];
    EXPECT_EQ(d.Transid, "sinv");
    EXPECT_EQ(d.SourceFrame, 2);
    EXPECT_EQ(d.Table, "erp.stock");
    EXPECT_EQ(d.CompanyName, "");
    EXPECT_EQ(d.ControlField, "ctl");
    EXPECT_TRUE(d.Append);
    EXPECT_TRUE(d.Tree);
    EXPECT_FALSE(d.InitOnDel);
    EXPECT_EQ(d.TreeTable, "stocktree");
    EXPECT_EQ(d.TreeLink, "stkid");
    EXPECT_TRUE(d.PostOnApprove);
    EXPECT_FALSE(d.PostOnReject);
    EXPECT_EQ(d.target, (std::vector<std::string>{"@itemcode", "+onhand", "+count", "+down", ">price"}));
    EXPECT_EQ(d.source, (std::vector<std::string>{"item", "qty", "__autoinc", "__autodec", "price"}));
    EXPECT_EQ(d.decs, (std::vector<std::string>{"0", "3", "0", "0", "4"}));
    // A block without a name is still a map. What it leaves out stays at "" and 0, and its source
    // of 120 characters is cut to 100.
    const TDef& e = *defs[1];
    EXPECT_EQ(e.Transid, "");
    EXPECT_EQ(e.SourceFrame, 0);
    EXPECT_EQ(e.source, std::vector<std::string>{std::string(100, 'a')});
}

// Inside a map block, a line without an equals sign, a frame that is no number and a decimals part
// that is no number all throw. Outside of one nothing is checked: the bare x under {other} passes,
// and the result is an empty list.
TEST(MDMapText, Failures) {
    const auto parse = [](const std::string& text) {
        platform::TStringList lines;
        lines.SetText(text);
        return ParseMapText(lines, false, false, 2);
    };
    try {
        parse("{mdmap}\r\n@a=b\r\nno equals here\r\n");
        FAIL();
    } catch (const platform::EDatabaseError& e) {
        // The offending line follows the message with no separator, so the text runs together as
        // "definitionno".
        EXPECT_STREQ(e.what(), "Improper Map definitionno equals here");
    }
    EXPECT_ANY_THROW(parse("{mdmap}\r\nsourceframe=two\r\n"));
    EXPECT_ANY_THROW(parse("{mdmap}\r\n+a=b,x\r\n"));
    EXPECT_TRUE(parse("no block = nothing\r\n{other}\r\nx\r\n").empty());
}

// ---- loading from the definition ------------------------------------------------------------------

// The probe answers of the fake connection: master table columns and the schema lookup.
void AnswerProbes(storetest::Session& s, bool schema) {
    // schema is captured by value because the handler runs long after this function has returned.
    s.fake->onQuery = [schema](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        const auto col = [](const std::string& name, TFieldType t) {
            db::Column c;
            c.name = name;
            c.type = t;
            return c;
        };
        if (platform::StartsStr("select distinct(schemaname)", sql)) {
            if (!schema) return xdstest::Rows({col("schemaname", TFieldType::ftString)}, {});
            // The trailing blank is deliberate: the loaded map must show "erp.", so the name has
            // to be trimmed before the dot is added.
            return xdstest::Rows({col("schemaname", TFieldType::ftString)}, {{std::string("erp ")}});
        }
        if (sql.find(" from ") != std::string::npos && sql.find("stock") != std::string::npos) {
            std::vector<db::Column> cols = {
                col("stockid", TFieldType::ftInteger), col("itemcode", TFieldType::ftString),
                col("onhand", TFieldType::ftFMTBcd), col("lastsale", TFieldType::ftDateTime),
                col("big", TFieldType::ftLargeint)};
            // No rows are returned, just the column types, which is what the probes are after.
            // This test has to come before the name is cut out below, since * would be looked up
            // as a column and refused.
            if (platform::StartsStr("select * ", sql)) return xdstest::Rows(cols, {});
            // "select " is 7 characters long, so the name runs from position 7 to the next blank:
            // "select onhand from stock" gives onhand.
            const std::string name = sql.substr(7, sql.find(' ', 7) - 7);
            for (const auto& c : cols)
                if (c.name == name) return xdstest::Rows({c}, {});
            // An unknown column has to fail as it would on a server; an empty answer would make it
            // look present.
            throw platform::EDatabaseError("no column " + name);
        }
        return nullptr;
    };
}

std::string MapNode(const std::string& name, const std::string& props) {
    return "<" + name + " cat=\"mdmap\">" + props + "</" + name + ">";
}

// a4 becomes the target column, a5 the source field and a9 the operator. The other values are the
// same for each node, which is what lets several nodes merge into one map. extra goes last and
// carries the optional settings of a single test.
std::string Coded(const std::string& name, const std::string& a4, const std::string& a5,
                  const std::string& a9, const std::string& extra = "") {
    return MapNode(name, "<a16>False</a16><a3>stk</a3><a4>" + a4 + "</a4><a5>" + a5 +
                             "</a5><a6>default</a6><a7>item</a7><a8>Sales.Stock</a8><a9>" + a9 + "</a9>" +
                             extra);
}

struct Loaded {
    // The nodes go in just before the closing root tag; a form without that tag would make insert
    // throw. The answers have to be installed before LoadDef, which queries the table and the
    // schema while it loads.
    explicit Loaded(const std::string& nodes, bool schema = true) {
        std::string xml = storetest::Form();
        xml.insert(xml.rfind("</root>"), nodes);
        def = std::make_unique<TStructDef>(*s.provider, "sinv", "", "", platform::TXMLDocument::FromXML(xml));
        AnswerProbes(s, schema);
        map.LoadDef(def.get());
    }
    storetest::Session s;
    std::unique_ptr<TStructDef> def;
    TMDMap map;
};

// The first four nodes share table, key and control field, so they become one definition with the
// key listed once. Inc ignores its empty source and counts through __autoinc, and the unknown
// operator Sometimes leaves a bare target. Nodes m5 to m7 each name a field the form does not
// have; they are skipped with one trace line each and do not stop the load.
TEST(MDMapLoad, CodedNodesMergeOnTableKeyAndControl) {
    Loaded l(
        Coded("m1", "onhand", "qty", "Add", "<a14>2</a14><a17>TRUE</a17><a13>True</a13><a10>True</a10>") +
        Coded("m2", "lastsale", "docdate", "Highest", "<a18>true</a18>") + Coded("m3", "big", "", "Inc") +
        Coded("m4", "onhand", "qty", "Sometimes") + Coded("m5", "onhand", "nosuchfield", "Add") +
        Coded("m6", "onhand", "qty", "Add", "<a11>nosuchcontrol</a11>") +
        MapNode("m7",
                "<a16>False</a16><a3>stk</a3><a4>onhand</a4><a5>qty</a5><a6>default</a6><a7>zz</a7>"
                "<a8>stock</a8><a9>Add</a9>"));
    const auto& defs = l.map.GetDefList();
    ASSERT_EQ(defs.size(), 1u);
    const TDef& d = *defs[0];
    EXPECT_EQ(d.Transid, "sinv");
    // The schema found on the server replaces the Sales prefix written in the nodes.
    EXPECT_EQ(d.CompanyName, "erp.");
    EXPECT_EQ(d.Table, "stock");
    EXPECT_EQ(d.SourceFrame, 2);
    EXPECT_TRUE(d.PostOnApprove);
    // The a18 on m2 does not change the merged map.
    EXPECT_FALSE(d.PostOnReject);
    EXPECT_TRUE(d.InitOnDel);
    EXPECT_TRUE(d.Tree);
    EXPECT_FALSE(d.Append);
    EXPECT_EQ(d.target, (std::vector<std::string>{"@stockid", "+onhand", ">lastsale", "+big", "onhand"}));
    EXPECT_EQ(d.source, (std::vector<std::string>{"item", "qty", "docdate", "__autoinc", "qty"}));
    // The 2 from m1 applies to the key as well as to its own pair; nodes without decimals give 0.
    EXPECT_EQ(d.decs, (std::vector<std::string>{"2", "2", "0", "0", "0"}));
    // One letter per target in order: stockid n, onhand n, lastsale d, big c, onhand n. The large
    // integer column is typed c, not n.
    EXPECT_EQ(d.TargetTypes, "nndcn");
    const auto trace = [&](const std::string& line) {
        return std::count(l.s.trace.begin(), l.s.trace.end(), line);
    };
    EXPECT_EQ(trace("LoadDef - DetailField of MdMap does not exist"), 1);
    EXPECT_EQ(trace("LoadDef - ControlField of MdMap does not exist"), 1);
    EXPECT_EQ(trace("LoadDef - DetailSearchField of MdMap does not exist"), 1);
}

TEST(MDMapLoad, WithoutSchemaPrefixTheTableKeepsItsSchema) {
    // With no schema row the name is not split: Sales.Stock is only put in lower case, and the
    // prefix stays part of Table.
    Loaded l(Coded("m1", "onhand", "qty", "Add"), false);
    ASSERT_EQ(l.map.defs.size(), 1u);
    EXPECT_EQ(l.map.defs[0]->CompanyName, "");
    EXPECT_EQ(l.map.defs[0]->Table, "sales.stock");
    EXPECT_EQ(l.map.defs[0]->target[0], "@stockid");
}

TEST(MDMapLoad, MapTextNodesAndRefusedNames) {
    // extended is put in front of the a15 lines, so a test can add an a16 to a node or leave it
    // out.
    const auto text = [](const std::string& name, const std::string& extended,
                         const std::vector<std::string>& lines) {
        std::string a15;
        for (const std::string& line : lines) a15 += "<l>" + line + "</l>";
        return MapNode(name, extended + "<a15>" + a15 + "</a15><a17>true</a17>");
    };
    // Only t1 survives. One bad column name in t2 drops its whole map, and so does the line
    // without an equals sign in t3; both leave a trace line instead of throwing out of LoadDef.
    // Blank text in t4 and a missing a15 in t5 give no map at all.
    Loaded l(text("t1", "",
                  {"transid=sinv", "sourceframe=2", "tablename=stock", "@itemcode=item", "+onhand=qty,2",
                   ">lastsale=docdate"}) +
             text("t2", "<a16>True</a16>",
                  {"transid=sinv", "tablename=stock", "@itemcode=item", "+onhand;drop=qty"}) +
             text("t3", "", {"transid=sinv", "tablename=stock", "@itemcode=item", "+onhand"}) +
             text("t4", "", {"  "}) + MapNode("t5", "<a16>True</a16>"));
    ASSERT_EQ(l.map.defs.size(), 1u);
    const TDef& d = *l.map.defs[0];
    EXPECT_EQ(d.TargetTypes, "cnd");
    EXPECT_TRUE(d.PostOnApprove);
    EXPECT_EQ(
        std::count(l.s.trace.begin(), l.s.trace.end(), "LoadDef - 'onhand;drop' is not a valid column name"),
        1);
    EXPECT_EQ(std::count(l.s.trace.begin(), l.s.trace.end(), "LoadDef - Improper Map definition+onhand"), 1);
    l.map.ShowDefList();
    // The pairs are listed in map order, so the last trace line belongs to the last pair of t1.
    EXPECT_EQ(l.s.trace.back(), ">lastsale=docdate Datatype = d dec = 0");
}

// A tree map posts to every ancestor listed in the leaf's mparent columns; a second leaf folds into an
// ancestor record the first created, Add and Less pairs both adding the leaf's value, the group status kept.
TEST(MDMapPost, TreeMapsPostToAncestors) {
    MapSession m;
    // Built by hand because the key here is numeric and Map always makes a text key.
    auto d = std::make_unique<TDef>();
    d->Transid = "sinv";
    d->Table = "acc";
    d->Tree = true;
    d->SourceFrame = 2;
    d->target = {"@accid", "+bal", "-cr", "*mstatus"};
    d->source = {"acc", "amt", "amt", "st"};
    d->decs = {"0", "0", "0", "0"};
    d->TargetTypes = "nnnc";
    m.map.defs.push_back(std::move(d));
    m.rows[2] = 2;
    m.Put("acc", 1, "5", "");
    m.Put("amt", 1, "10", "");
    m.Put("st", 1, "i", "", "c");
    m.Put("acc", 2, "6", "");
    m.Put("amt", 2, "4", "");
    m.Put("st", 2, "i", "", "c");
    // Answers just the ancestor lookup. That statement has one blank after where, while the read
    // of a record to be posted has two, so the latter finds no match here.
    m.s.fake->onQuery = [](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        std::vector<db::Column> cols;
        for (const char* n : {"accid", "mparent1", "mparent2", "mparent3"}) {
            db::Column c;
            c.name = n;
            c.type = TFieldType::ftInteger;
            cols.push_back(c);
        }
        if (sql == "Select * from acc where accid=5\r\n")
            return xdstest::Rows(cols,
                                 {{std::string("5"), std::string("1"), std::string("2"), std::string("0")}});
        // The 0 in mparent2 ends the list for leaf 6, so the 3 behind it is not posted to and
        // account 3 is missing from the expected lines.
        if (sql == "Select * from acc where accid=6\r\n")
            return xdstest::Rows(cols,
                                 {{std::string("6"), std::string("1"), std::string("0"), std::string("3")}});
        return nullptr;
    };
    // Submit only collects the records; DoUpdate works through them in the order they were made
    // and leaves the list empty.
    m.map.Submit("sinv", false);
    m.map.DoUpdate();
    std::vector<std::string> posted;
    for (const std::string& t : m.s.trace)
        if (platform::StartsStr("Select * from acc where  ", t) || platform::StartsStr("@", t) ||
            platform::StartsStr("+", t) || platform::StartsStr("-", t) || platform::StartsStr("*", t))
            posted.push_back(t);
    // Account 1 is an ancestor of both leaves and gets 10+4 = 14, with -14 for the Less pair.
    // Account 2 belongs to leaf 5 alone and gets 10. The leaves keep their status i, while
    // ancestors get g. Leaves come first because their records are made before any ancestor's.
    EXPECT_EQ(posted,
              (std::vector<std::string>{
                  "Select * from acc where  accid=5",  "@accid=5", "+bal=10", "-cr=-10", "*mstatus=i",
                  "Select * from acc where  accid=6",  "@accid=6", "+bal=4",  "-cr=-4",  "*mstatus=i",
                  "Select * from acc where  accid=1 ", "@accid=1", "+bal=14", "-cr=-14", "*mstatus=g",
                  "Select * from acc where  accid=2 ", "@accid=2", "+bal=10", "-cr=-10", "*mstatus=g"}));
    EXPECT_TRUE(m.map.datalist.empty());
}

// A block whose first column refuses a text value is probed with a number, then with a date; the first two
// failures go to the error log, a third reaches the caller.
TEST(MDMapLoad, ColumnKindProbeFallsBackToNumberAndDate) {
    // Two failures let the third try succeed with a date column, so the map loads with type d.
    // Three failures use up the tries, so the error leaves LoadDef and no map is added.
    for (int failures : {2, 3}) {
        storetest::Session s;
        s.gf().dbase = "postgre";
        s.gf().DbDateString = DialectOf("postgre").DbDateString;
        std::vector<std::string> values;
        s.fake->onQuery = [&](const std::string& sql, const db::Params& p) -> std::unique_ptr<db::IDbResult> {
            if (!platform::StartsStr("select * from stock", sql)) return nullptr;
            // The value is noted before the throw, so failed tries count as well. With failures at
            // 2, the sizes 1 and 2 throw and size 3 gets an answer.
            values.push_back(p.empty() ? std::string("-") : p[0].value);
            if (static_cast<int>(values.size()) <= failures)
                throw platform::EDatabaseError("refused " + std::to_string(values.size()));
            db::Column c;
            c.name = "stockdate";
            c.type = TFieldType::ftDate;
            return xdstest::Rows({c}, {});
        };
        TStructDef def(*s.provider, "sinv", "", "", platform::TXMLDocument::FromXML(storetest::Form()));
        // This block comes from the definition's expression text and not from a map node.
        def.ExprSetList.SetText("{mdmap}\r\ntransid=sinv\r\ntablename=stock\r\n@stockdate=docdate\r\n");
        TMDMap map;
        if (failures == 3) {
            EXPECT_THROW(map.LoadDef(&def), platform::EDatabaseError);
            EXPECT_TRUE(map.defs.empty());
        } else {
            map.LoadDef(&def);
            ASSERT_EQ(map.defs.size(), 1u);
            EXPECT_EQ(map.defs[0]->TargetTypes, "d");
        }
        // Exactly three tries in both runs: there is no fourth attempt after the date, and no try
        // is skipped.
        ASSERT_EQ(values.size(), 3u);
        EXPECT_EQ(values[0], "");
        EXPECT_EQ(values[1], "0");
        const std::string log = platform::ReadFileBytes(s.dir / "error.log");
        EXPECT_NE(log.find("LOG\\uMDMap\\SetTargetTypes - refused 1"), std::string::npos) << log;
        EXPECT_NE(log.find("LOG\\uMDMap\\SetTargetTypes - refused 2"), std::string::npos) << log;
        EXPECT_EQ(log.find("SetTargetTypes - refused 3"), std::string::npos);
    }
}

// ---- writing master rows --------------------------------------------------------------------------

TEST(MDMapWrite, LockAndReadStatementsPerKind) {
    struct Case {
        std::string kind;
        std::vector<std::string> statements;
    };
    // Each kind locks the row first and then reads it with a plain select. ms sql puts its lock
    // hint behind the table name, the others append a clause, and access sends the read alone.
    // Both rows are for item A and fold into one record, so the statements appear once and not
    // twice.
    const Case cases[] = {
        {"postgre",
         {"SELECT * FROM stock where  itemcode='A' for no key update ",
          "SELECT * FROM stock where  itemcode='A'"}},
        {"mariadb",
         {"SELECT * FROM stock where  itemcode='A' for update ", "SELECT * FROM stock where  itemcode='A'"}},
        {"oracle",
         {"SELECT * FROM stock where  itemcode='A' for update ", "SELECT * FROM stock where  itemcode='A'"}},
        {"ms sql",
         {"SELECT * FROM stock with(holdlock,rowlock)  where  itemcode='A'",
          "SELECT * FROM stock where  itemcode='A'"}},
        {"access", {"SELECT * FROM stock where  itemcode='A'"}},
    };
    for (const Case& c : cases) {
        MapSession m(c.kind);
        m.Map({{"+onhand", "qty"}}, "n");
        m.rows[2] = 2;
        for (int r = 1; r <= 2; ++r) {
            m.Put("item", r, "A", "", "c");
            m.Put("qty", r, "2", "");
        }
        m.map.Submit("sinv", false);
        m.map.DoUpdate();  // no master row: nothing is written
        EXPECT_EQ(m.s.Sql(), c.statements) << c.kind;
        EXPECT_TRUE(m.map.datalist.empty());
    }
}

// The stored highest price stays when the rows offer lower ones; a higher one is written.
TEST(MDMapWrite, HighestWritesOnlyAHigherValue) {
    // The stored price is 9.00, so 3 writes nothing and 12 gives one update. 12 also shows that
    // the comparison is numeric, because as text "12" sorts before "9.00".
    for (const std::string price : {"3", "12"}) {
        MapSession m("mariadb");
        m.Map({{">maxprice", "price"}}, "n");
        m.rows[2] = 1;
        m.Put("item", 1, "A", "", "c");
        m.Put("price", 1, price, "");
        m.s.fake->onQuery = [](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
            // The prefix covers both the locking select and the plain read that follows it, so
            // both see the same row.
            if (!platform::StartsStr("SELECT * FROM stock", sql)) return nullptr;
            db::Column item, max;
            item.name = "itemcode";
            item.type = TFieldType::ftString;
            max.name = "maxprice";
            max.type = TFieldType::ftFMTBcd;
            return xdstest::Rows({item, max}, {{std::string("A"), std::string("9.00")}});
        };
        m.map.Submit("sinv", false);
        m.map.DoUpdate();
        std::vector<std::string> updates;
        for (const std::string& sql : m.s.Sql())
            if (platform::StartsText("update", sql)) updates.push_back(sql);
        EXPECT_EQ(updates.size(), price == "12" ? 1u : 0u) << price;
        // The expected count does not stop the test when it fails, so the list is checked before
        // it is indexed.
        if (!updates.empty()) {
            EXPECT_NE(updates[0].find("maxprice"), std::string::npos) << updates[0];
        }
    }
}
}  // namespace

// ---- tree statements ------------------------------------------------------------------------------

namespace treetext {

// tree borrows the database manager and provider owned by m.s. m is declared first so that it
// exists before tree is set up and is destroyed after it.
struct TreeSession {
    explicit TreeSession(const std::string& kind) : m(kind) {
        tree.DBM = m.s.dbm.get();
        tree.qop = m.s.provider.get();
        tree.TreeTable = "acctree";
        tree.TreeLink = "acctreelink";
    }
    MapSession m;
    TTreeObj tree;
};

// An empty condition locks the whole table. The ms sql hint has to stand before where, which
// leaves two blanks in front of it, and access gets no lock at all.
TEST(TreeText, LockClausesPerKind) {
    struct Case {
        std::string kind, whole, from;
    };
    const Case cases[] = {
        {"postgre", "select * from acctree for update ",
         "select * from acctree where treeorder>=4 for update "},
        {"mariadb", "select * from acctree for update ",
         "select * from acctree where treeorder>=4 for update "},
        {"oracle", "select * from acctree for update ",
         "select * from acctree where treeorder>=4 for update "},
        {"ms sql", "select * from acctree with(holdlock,rowlock) ",
         "select * from acctree with(holdlock,rowlock)  where treeorder>=4"},
        {"access", "select * from acctree", "select * from acctree where treeorder>=4"},
    };
    for (const Case& c : cases) {
        TreeSession t(c.kind);
        EXPECT_EQ(t.tree.LockStatement(""), c.whole) << c.kind;
        EXPECT_EQ(t.tree.LockStatement("treeorder>=4"), c.from) << c.kind;
    }
}

// The node is found by its own name and its parent's name. A top node has no parent row, so the
// outer join gives null and the null function turns that into Root. Oracle joins with (+) and
// compares both names as one string. The quote in N'1 has to be doubled in each form.
TEST(TreeText, SortNLookupPerKind) {
    struct Case {
        std::string kind, sql;
    };
    const Case cases[] = {
        {"oracle",
         "select a.treeorder from acctree a,acctree b where a.parent =  b.treeid(+) and "
         "a.name||nvl(b.name,'Root')='N''1Root'"},
        {"postgre",
         "select a.treeorder from acctree a left outer join acctree b on a.parent = b.treeid where "
         "a.name='N''1' and coalesce(b.name,'Root')='Root'"},
        {"mariadb",
         "select a.treeorder from acctree a left outer join acctree b on a.parent = b.treeid where "
         "a.name='N''1' and ifnull(b.name,'Root')='Root'"},
        {"ms sql",
         "select a.treeorder from acctree a left outer join acctree b on a.parent = b.treeid where "
         "a.name='N''1' and isnull(b.name,'Root')='Root'"},
        {"access",
         "select a.treeorder from acctree a left outer join acctree b on a.parent = b.treeid where "
         "a.name='N''1' and nvl(b.name,'Root')='Root'"},
    };
    for (const Case& c : cases) {
        TreeSession t(c.kind);
        EXPECT_EQ(t.tree.NodeOrderStatement("N'1", "Root"), c.sql) << c.kind;
    }
}

// The orders of the two named nodes; the moving node has no children.
void AnswerOrders(storetest::Session& s, const std::string& b, const std::string& d) {
    // Both orders are captured by value since the handler outlives the call. b is the order of A,
    // the node being moved, and d that of B, the node it is moved to.
    s.fake->onQuery = [b, d](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        db::Column c;
        c.name = "v";
        c.type = TFieldType::ftInteger;
        if (sql.find("a.name='A'") != std::string::npos) return xdstest::Rows({c}, {{b}});
        if (sql.find("a.name='B'") != std::string::npos) return xdstest::Rows({c}, {{d}});
        if (sql.find("count(*)") != std::string::npos) return xdstest::Rows({c}, {{std::string("0")}});
        if (sql.find(" for update") != std::string::npos) {  // the lock holds the parent's row
            db::Column id = c, order = c, level = c;
            id.name = "treeid", order.name = "treeorder", level.name = "treelevel";
            return xdstest::Rows({id, order, level}, {{"3", "2", "1"}});
        }
        if (sql.find("where treeid=3") != std::string::npos) return xdstest::Rows({c}, {{std::string("2")}});
        return nullptr;
    };
}

std::vector<std::string> Updates(const storetest::Session& s) {
    std::vector<std::string> out;
    // Locks are kept along with the updates so that their order can be checked. The order lookups
    // start with "select a." and the child count does not start with "select * ", so neither gets
    // in.
    for (const std::string& sql : s.Sql())
        if (platform::StartsStr("update", sql) || platform::StartsStr("select * ", sql)) out.push_back(sql);
    return out;
}

// In both directions A ends up directly in front of B. Moving up from 9 to 4, A takes 4 and the
// orders 4 to 8 go up by one, which puts B at 5. Moving down from 4 to 9, A takes 8 and the orders
// 5 to 8 go down by one, while B stays at 9. The shift must leave out node 7, because it has
// already been moved and its new order lies inside the shifted range.
TEST(TreeText, SortNMovesUpAndDown) {
    TreeSession up("postgre");
    AnswerOrders(up.m.s, "9", "4");
    up.tree.SortN("A", "B", 7, 3, "P", "");
    EXPECT_EQ(Updates(up.m.s),
              (std::vector<std::string>{
                  "select * from acctree where (treeorder>=2 or treeid=3) for update ",
                  "update acctree set treeorder = 4 where treeid=7",
                  "update acctree set treeorder = treeorder +1 where treeorder >= 4 and treeid <> 7 "
                  "and treeorder < 9"}));
    TreeSession down("postgre");
    AnswerOrders(down.m.s, "4", "9");
    down.tree.SortN("A", "B", 7, 3, "P", "");
    EXPECT_EQ(Updates(down.m.s), (std::vector<std::string>{
                                     "select * from acctree where (treeorder>=2 or treeid=3) for update ",
                                     "update acctree set treeorder = 8 where treeid=7",
                                     "update acctree set treeorder = treeorder - 1 where treeorder < 9 and "
                                     "treeid<>7 and treeorder > 4"}));
}

// A child count of 2 has to stop SortN with an exception. The second check needs no answer from
// the server: a table name with a blank in it is enough for duplicate to throw.
TEST(TreeText, NodesWithChildrenAndBadNamesAreRefused) {
    TreeSession t("postgre");
    t.m.s.fake->onQuery = [](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        db::Column c;
        c.name = "cnt";
        c.type = TFieldType::ftInteger;
        if (sql.find("count(*)") != std::string::npos) return xdstest::Rows({c}, {{std::string("2")}});
        return nullptr;
    };
    EXPECT_THROW(t.tree.SortN("A", "B", 7, 0, "Root", ""), platform::EDatabaseError);
    t.tree.TreeTable = "acc tree";
    EXPECT_THROW(t.tree.duplicate("x", 0), platform::EDatabaseError);
}

}  // namespace treetext
