// The transaction evaluator over an in-memory record store: totals, row access, field writes,
// formatting, padding, analysis mode and the failure path of its functions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formula/USorvoEVAL.h"
#include "tests/formula/EvalTestSupport.h"
#include "tests/formula/InMemoryStore.h"

using evaltest::EvalSession;

namespace {

// A header and a grid of four rows, one of them deleted since loading.
struct SorvoSession {
    // Loads the fixture shared by most tests below. The order of the Add calls matters: later
    // lines and tests reach records by their index in FieldList.
    SorvoSession() {
        // Must come before any use of ev(), which casts s.ev to TSorvoEVAL without a check.
        s.ev = std::make_unique<TSorvoEVAL>(s.provider.get());
        ev().SetStoreData(&store);
        // The id GetId(src,1) answers with: the field src holds the text sourcerecordid instead of
        // an id of its own, so the table below expects 99.
        store.PublicSourceId = 99;
        store.Add("docno", 1, "D1");
        store.Add("src", 1, "sourcerecordid");
        struct Row {
            int row;
            const char *item, *type, *amount, *qty, *flag;
        };
        // The gaps are deliberate: row 2 has no amount and a lower-case type, row 3 has no qty,
        // and the row numbered -1 counts as deleted. Its amount of 100 would show in any total
        // that failed to skip it: 1.5 + 2.25 gives 3.75.
        const Row rows[] = {{1, "pen", "A", "1.5", "2", "t"},
                            {2, "ink", "a", "", "5", "f"},
                            {3, "cap", "A", "2.25", "", "t"},
                            {-1, "old", "A", "100", "9", "t"}};
        for (const Row& r : rows) {
            TFieldRec& item = store.Add("item", r.row, r.item, "c", 2);
            // Ids follow the row number, so GetId(item,2) is 12.
            item.IdValue = 10 + r.row;
            // A RecordId of 0 marks a row that is not saved yet; rows 1 and 2 get 501 and 502.
            item.RecordId = r.row == 3 ? 0 : 500 + r.row;
            store.Add("type", r.row, r.type, "c", 2);
            store.Add("amount", r.row, r.amount, "n", 2);
            TFieldRec& qty = store.Add("qty", r.row, r.qty, "n", 2);
            qty.RecordId = r.row == 3 ? 0 : 500 + r.row;  // row 3 was added since loading
            store.Add("flag", r.row, r.flag, "c", 2);
        }
        // Index 2 because docno and src take 0 and 1. A field added before the loop would shift it
        // and give the old value to another record.
        store.FieldList[2]->OldValue = "pencil";  // item of row 1 as loaded
    }
    // The cast is unchecked and holds only as long as s.ev is the evaluator made in the
    // constructor.
    TSorvoEVAL& ev() { return static_cast<TSorvoEVAL&>(*s.ev); }
    std::string Eval(const std::string& e) { return s.Eval(e); }

    EvalSession s;
    storetest::InMemoryStore store;
};

struct Case {
    const char* expr;
    const char* value;
};

// The fixture holds no state; the test body builds a new SorvoSession for every case, so a case
// that writes cannot affect the next one.
class StoreFunctions : public ::testing::TestWithParam<Case> {};

TEST_P(StoreFunctions, GiveTheirValue) {
    SorvoSession t;
    EXPECT_EQ(t.Eval(GetParam().expr), GetParam().value);
    // An empty answer alone proves little, since a failing function also gives an empty value. The
    // empty log tells the two apart.
    EXPECT_EQ(t.s.LogLines(), 0);
}

// Sum matches its key by case: {A} takes qty 2 from row 1 and leaves out the 5 of row 2, whose
// type is "a". SumTill stops at the given row, so 1.5 up to row 2 and 3.75 up to row 3. GetMax and
// GetMin answer with a row number, not a value: the largest amount, 2.25, is in row 3, and the
// empty amount of row 2 does not count as the smallest. Unknown fields give -1 there, but 0 in
// Total.
INSTANTIATE_TEST_SUITE_P(
    RowsAndTotals, StoreFunctions,
    ::testing::Values(
        Case{"Total(amount)", "3.75"}, Case{"Total({ amount })", "3.75"}, Case{"Total(nothing)", "0"},
        Case{"Rnd(Total(amount),10)", "3.8"}, Case{"Sum(type,{A},qty)", "2"},
        Case{"Sum(type,{A},qty,{})", "2"}, Case{"Sum(type,{A},qty,1)", "0"},
        Case{"Sum(type,{A},amount)", "3.75"}, Case{"SumTill(type,{A},amount,2)", "1.5"},
        Case{"SumTill(type,{A},amount,3)", "3.75"}, Case{"SumTill({ type},{A},amount,3)", "0"},
        Case{"GetMax(amount)", "3"}, Case{"GetMin(amount)", "1"}, Case{"GetMax(item)", "1"},
        Case{"GetMin(item)", "3"}, Case{"GetMax(nothing)", "-1"}, Case{"GetValue(item,2)", "ink"},
        Case{"GetValue(amount,2)", "0"}, Case{"GetValue(item,{-1})", ""}, Case{"GetValue(item,9)", ""},
        Case{"GetId(item,2)", "12"}, Case{"GetId(src,1)", "99"}, Case{"GetRow(item,{cap})", "3"},
        Case{"GetRow(item,{old})", "-1"}, Case{"GetRowCount(item)", "3"}, Case{"GetRowCount(docno)", "1"},
        Case{"getold(item,1)", "pencil"}, Case{"getold(item,7)", ""}, Case{"getoldid(item,1)", "0"},
        Case{"FieldChanged(qty,1)", "F"}, Case{"FieldChanged(qty,3)", "F"}, Case{"FieldChanged(item,1)", "F"},
        Case{"getallvalues(type,{f},{t})", "A,a"}, Case{"getallvalues(type,{true},{f})", "'A','a','A'"},
        Case{"getallvalues(type,{f})", "A,a,A"}, Case{"getallvalues(nothing,{t},{t})", ""},
        Case{"getroundoff(amount,flag,0,100)", "0.25"}, Case{"getroundoff(amount,flag,1,100)", "0.5"},
        Case{"getlength({abc})", "3"}, Case{"Getinteger({-2.7})", "-2"}, Case{"GetMod({-7},3)", "-1"},
        Case{"placeform()", ""}, Case{"addrow()", ""}, Case{"initgrid({abc})", ""}));

// For formatamount the last two arguments mark negative and other amounts, zero included; {br}
// puts the amount in brackets instead. The fourth argument picks groups of three (1,234,567) or
// the 12,34,567 form. Extra decimals are cut, and 0 decimals leaves the value as it is.
// formataccamount marks a negative amount for {A} and a positive one for {L}, and leaves the
// others bare. Padding never shortens a text, takes a blank for an empty pad character, and counts
// characters: "äb" is two, though it has three bytes.
INSTANTIATE_TEST_SUITE_P(Formatting, StoreFunctions,
                         ::testing::Values(Case{"formatamount({-1234.5},2,{t},{t},{br},{})", "(1,234.50)"},
                                           Case{"formatamount({-1234.5},2,{f},{t},{Dr},{Cr})", "1234.50 Dr"},
                                           Case{"formatamount(0,2,{t},{t},{Dr},{Cr})", "0.00 Cr"},
                                           Case{"formatamount(999,2,{t},{t},{Dr},{Cr})", "999.00 Cr"},
                                           Case{"formatamount(1234567.891,2,{t},{t},{},{})", "1,234,567.89"},
                                           Case{"formatamount(1234567.891,2,{t},{f},{},{})", "12,34,567.89"},
                                           Case{"formatamount(12.567,0,{t},{t},{},{})", "12.567"},
                                           Case{"formataccamount({-1500},2,{t},{f},{A},{Cr})", "1,500.00 cr"},
                                           Case{"formataccamount(1500,2,{t},{f},{L},{br})", "(1,500.00)"},
                                           Case{"formataccamount({-1500},2,{t},{f},{L},{Dr})", "1,500.00"},
                                           Case{"formataccamount(1500,2,{t},{f},{x},{Dr})", "1,500.00"},
                                           Case{"leftpad({7},3,{0})", "007"},
                                           Case{"leftpad({12345},3,{0})", "12345"},
                                           Case{"leftpad({ab},4,{})", "  ab"},
                                           Case{"pad({ab},4,{x})", "abxx"}, Case{"pad({äb},3,{.})", "äb."}));

// Character values compare by UTF-16 code unit, as their lengths count: U+FF21 lies above the surrogates
// of U+1F600, though its UTF-8 bytes lie below.
TEST(Sorvo, GetMaxAndGetMinCompareTextByUtf16CodeUnit) {
    const std::string fullwidthA = "\xEF\xBC\xA1", grinning = "\xF0\x9F\x98\x80";
    struct Case {
        std::vector<std::string> values;
        const char *max, *min;
    };
    // In UTF-16 the emoji starts with the unit D83D, below FF21 and above the 007A of "z". The
    // first list therefore has its maximum in row 1 and its minimum in row 3. The last list swaps
    // the two characters, so the answer must follow the values and not the row order.
    for (const Case& c : {Case{{fullwidthA, grinning, "z"}, "1", "3"}, Case{{fullwidthA, grinning}, "1", "2"},
                          Case{{grinning, fullwidthA}, "2", "1"}}) {
        // A new store for each list, as rows of the previous one would otherwise stay and take
        // part in the comparison.
        EvalSession s;
        storetest::InMemoryStore store;
        s.ev = std::make_unique<TSorvoEVAL>(s.provider.get());
        static_cast<TSorvoEVAL&>(*s.ev).SetStoreData(&store);
        for (size_t i = 0; i < c.values.size(); ++i)
            store.Add("name", static_cast<int>(i + 1), c.values[i], "c", 2);
        EXPECT_EQ(s.Eval("GetMax(name)"), c.max);
        EXPECT_EQ(s.Eval("GetMin(name)"), c.min);
    }
}

TEST(Sorvo, FormatValueCutsDecimalsAndGroupsDigits) {
    SorvoSession t;
    TSorvoEVAL& e = t.ev();
    // Cut, not rounded: rounding would give 12.57.
    EXPECT_EQ(e.FormatValue("12.567", 2, "f", "t"), "12.56");
    EXPECT_EQ(e.FormatValue("12.5", 2, "f", "t"), "12.50");
    EXPECT_EQ(e.FormatValue("12", 0, "f", "t"), "12");
    // With 0 decimals the fraction stays, so a caller cannot use it to get a whole number.
    EXPECT_EQ(e.FormatValue("12.5", 0, "f", "t"), "12.5");
    EXPECT_EQ(e.FormatValue("12", 2, "f", "t"), "12.00");
    // An empty value stays empty and does not become 0.00.
    EXPECT_EQ(e.FormatValue("", 2, "t", "t"), "");
    EXPECT_EQ(e.FormatValue("1234567.89", 2, "t", "t"), "1,234,567.89");
    EXPECT_EQ(e.FormatValue("-1234567.89", 2, "t", "f"), "-12,34,567.89");
}

TEST(Sorvo, ANewEvaluatorHasItsVariablesAndEmptyAnswersWithoutAStore) {
    EvalSession s;
    // Built directly and never given a store, unlike the evaluator of SorvoSession.
    TSorvoEVAL ev(s.provider.get());
    EXPECT_EQ(ev.GetVarValue("Op_StockQty"), "0");
    EXPECT_EQ(ev.GetVarValue("ActiveRow"), "0");
    EXPECT_EQ(ev.GetVarValue("PriorRow"), "0");
    EXPECT_EQ(ev.GetVarValue("WF_Status"), "");
    EXPECT_EQ(ev.GetVarValue("Qop_Attachedfiles"), "");
    EXPECT_TRUE(ev.WorkOnStoreData);
    // ASSERT rather than EXPECT, because Value() says nothing about this call if Evaluate failed.
    ASSERT_TRUE(ev.Evaluate("total(amount)"));
    EXPECT_EQ(ev.Value(), "0");
    ASSERT_TRUE(ev.Evaluate("getrowcount(amount)"));
    EXPECT_EQ(ev.Value(), "0");
    ASSERT_TRUE(ev.Evaluate("getvalue(amount,1)"));
    EXPECT_EQ(ev.Value(), "");
    // Without a store or query mode the cost rate touches no database.
    ASSERT_TRUE(ev.Evaluate("GetCostRate(1,{01/01/2026},5,{w},{})"));
    EXPECT_EQ(ev.Value(), "0");
}

TEST(Sorvo, SetValueWritesTheStoreAndTheVariable) {
    SorvoSession t;
    std::vector<std::string> told;
    t.ev().OnSetValue = [&](const std::string& f, int row, const std::string& v) {
        told.push_back(f + "/" + std::to_string(row) + "=" + v);
    };
    // Row 0 is refused: the answer is F, and the list compared at the end shows that the callback
    // was not told either.
    EXPECT_EQ(t.Eval("setvalue(qty,0,{7})"), "F");
    EXPECT_EQ(t.Eval("setvalue(qty,5,{7})"), "T");
    // The braces are needed from here on: setvalue has made qty a variable, and a bare qty would
    // pass its value 7 instead of the field's name.
    EXPECT_EQ(t.Eval("GetValue({qty},5)"), "7");
    EXPECT_EQ(t.ev().GetVarValue("qty"), "7");
    EXPECT_EQ(t.ev().LastVarType(), "n");
    // Rows 1, 2, 3 and 5 make four. The count is of existing rows, not the highest row number, so
    // writing row 5 does not create row 4.
    EXPECT_EQ(t.Eval("GetRowCount({qty})"), "4");
    EXPECT_EQ(t.Eval("setvalue(item,2,{nib})"), "T");
    const TFieldRec& r = *t.store.FieldList[t.store.GetFieldIndex("item", 2)];
    EXPECT_EQ(r.Value, "nib");
    EXPECT_TRUE(r.ClientNotify);
    EXPECT_EQ(told, (std::vector<std::string>{"qty/5=7", "item/2=nib"}));
}

TEST(Sorvo, FieldChangedComparesLoadedAndCurrentValues) {
    SorvoSession t;
    // The current value comes from the registered variable, not from the store, whose qty stays
    // "2" throughout. Without a variable the answer is F, as the FieldChanged cases of the table
    // above show.
    t.ev().RegisterVar("qty", 'n', "2.00");
    EXPECT_EQ(t.Eval("FieldChanged({qty},1)"), "F");  // 2 and 2.00 are the same number
    t.ev().RegisterVar("qty", 'n', "3");
    EXPECT_EQ(t.Eval("FieldChanged({qty},1)"), "T");
    EXPECT_EQ(t.Eval("FieldChanged({qty},3)"), "F");  // a row not yet saved
    t.ev().RegisterVar("item", 'c', "pen");
    EXPECT_EQ(t.Eval("FieldChanged({item},1)"), "T");  // loaded as pencil
}

TEST(Sorvo, SecondTransactionServesGetValueExceptParentNames) {
    SorvoSession t;
    storetest::InMemoryStore second;
    second.Add("item", 1, "other", "c", 2);
    // Only GetValue is redirected. The prefix "parent." reaches back to the store bound by
    // SetStoreData, and a null pointer ends the redirection.
    t.ev().SetWithTransStoreData(&second);
    EXPECT_EQ(t.Eval("GetValue(item,1)"), "other");
    EXPECT_EQ(t.Eval("GetValue({parent.item},1)"), "pen");
    EXPECT_EQ(t.Eval("Total(amount)"), "3.75");  // the other functions keep the bound store
    t.ev().SetWithTransStoreData(nullptr);
    EXPECT_EQ(t.Eval("GetValue(item,1)"), "pen");
}

TEST(Sorvo, GridSourceAsksTheHostOrAnswersEmpty) {
    SorvoSession t;
    // With this off, GetValue goes to OnGetValue, while Total and GetRow answer as if there were
    // no rows.
    t.ev().WorkOnStoreData = false;
    t.ev().OnGetValue = [](const std::string& f, int row, std::string& v, double&) {
        v = f + std::to_string(row);
    };
    EXPECT_EQ(t.Eval("GetValue(item,2)"), "item2");
    EXPECT_EQ(t.Eval("Total(amount)"), "0");
    EXPECT_EQ(t.Eval("GetRow(item,{pen})"), "-1");
    EXPECT_EQ(t.Eval("getold(item,1)"), "pencil");  // old values always come from the store
}

TEST(Sorvo, AFailureIsLoggedAndRaisedOnlyWhenAskedTo) {
    SorvoSession t;
    TGeneralFunctions& g = t.s.gf();
    // By default the evaluator catches the failure: the caller gets an empty value, and the cause
    // is found only in the log and trace.
    EXPECT_EQ(t.Eval("GetMod(5,0)"), "");
    EXPECT_EQ(t.s.LogLines(), 1);
    EXPECT_TRUE(t.s.Traced("  Division by zero"));
    EXPECT_TRUE(g.ErrorInActionExecution.empty());

    t.ev().raiseonactionerr = true;  // the failure goes on to the evaluator's caller
    EXPECT_THROW(t.s.ev->Evaluate("GetMod(5,0)"), platform::Exception);
    // The count runs over the whole session, so 2 means that the raised failure was logged once as
    // well. ErrorInActionExecution is filled only on this raising path.
    EXPECT_EQ(t.s.LogLines(), 2);
    EXPECT_EQ(g.ErrorInActionExecution, "Division by zero");
}

TEST(Sorvo, AnalysisModeNotesNamesAndChangesNothing) {
    SorvoSession t;
    const std::filesystem::path keep = t.s.dir.path() / "keep";
    std::filesystem::create_directories(keep);
    TSorvoEVAL& e = t.ev();
    e.SetFromDev(true);
    // Drops names noted earlier, so that those found below can come only from these expressions.
    e.Varsused().Clear();
    // Three of these would have effects in a normal run: an SQL update, the removal of a folder
    // and a field write. Each must still evaluate to true.
    for (const std::string& expr : std::vector<std::string>{
             "Total(amount)+GetValue(qty,1)", "firesql(q,{update item set x=1})",
             "deletedir({" + keep.string() + "})", "setvalue(flag,1,{x})", "getallvalues({Type},{f},{f})"})
        EXPECT_TRUE(e.Evaluate(expr)) << expr << ": " << e.ErrorMsg;
    // Names count whether written bare, as amount, or as a text in braces, as {Type}.
    for (const char* name : {"amount", "qty", "flag", "type"})
        EXPECT_GE(e.Varsused().IndexOf(name), 0) << name;
    EXPECT_TRUE(std::filesystem::exists(keep));
    EXPECT_EQ(t.store.GetFieldValue("flag", 1), "t");
    EXPECT_EQ(t.s.LogLines(), 0);
}

TEST(Sorvo, CallbackWrappersPassTheirArguments) {
    SorvoSession t;
    TSorvoEVAL& e = t.ev();
    // Filled by the callbacks and read right after the call that triggers them; each one
    // overwrites it.
    std::string seen;
    e.OnRefreshField = [&](const std::string& f, int row) { return f + ":" + std::to_string(row); };
    // The numbers arrive as doubles; without the casts to_string would write 1.000000.
    e.OnDupTrans = [&](const std::string& a, double b, const std::string& c, double d) {
        seen = a + std::to_string(static_cast<int>(b)) + c + std::to_string(static_cast<int>(d));
    };
    EXPECT_EQ(t.Eval("refreshfield(qty,2)"), "qty:2");
    EXPECT_EQ(t.Eval("duptrans({a},1,{b},2)"), "");
    EXPECT_EQ(seen, "a1b2");
    // The text a callback returns here goes to the trace, while the expression itself stays empty.
    e.OnCreateIview = [](const std::string&, const std::string&, const std::string&, const std::string&) {
        return std::string("iview exists");
    };
    EXPECT_EQ(t.Eval("CreateIview({v},{c},{s},{p})"), "");
    EXPECT_TRUE(t.s.Traced("  iview exists"));
    // The document to sign is the file of that name in the session's working folder.
    t.s.gf().StartPath = "/srv/keys/Zantro/s1";
    e.OnSendToSign = [&](const std::string& transid, const std::string& form, const std::string& file) {
        seen = transid + "|" + form + "|" + file;
        return std::string("not used");
    };
    EXPECT_EQ(t.Eval("sendtosign({sinv},{c:\\prints\\slip.pdf})"), "");
    // The form argument is passed on unchanged; only its last part, slip.pdf, is joined to
    // StartPath, with a backslash.
    EXPECT_EQ(seen, "sinv|c:\\prints\\slip.pdf|/srv/keys/Zantro/s1\\slip.pdf");
    EXPECT_EQ(t.Eval("DesignFastReport({f},{a},{b})"), "The report engine is not available.");
    EXPECT_EQ(t.Eval("GetSourceImage({inv},{photo},12)"), "invphoto,12");
}

TEST(Sorvo, RandomNumbersCountWithinASecond) {
    SorvoSession t;
    TSorvoEVAL& e = t.ev();
    // Declarators are initialised from left to right, so a is the earlier number.
    const std::string a = e.RandomNo(), b = e.RandomNo();
    ASSERT_EQ(a.size(), b.size());
    // The last eight characters begin with a four-digit counter. If the second changes between the
    // two calls, the parts before them differ and the counter starts again, so the counters are
    // compared only when those parts agree.
    if (a.substr(0, a.size() - 8) == b.substr(0, b.size() - 8)) {
        EXPECT_EQ(a.substr(a.size() - 8, 4), "0001");
        EXPECT_EQ(b.substr(b.size() - 8, 4), "0002");
    }
}

TEST(Sorvo, TheFactoryMakesATransactionEvaluator) {
    EvalSession s;
    // The factory returns the interface, so the cast below is checked and gives null for any other
    // evaluator.
    std::unique_ptr<IFormulaEvaluator> ev = NewTransactionEvaluator(*s.provider);
    ASSERT_NE(dynamic_cast<TSorvoEVAL*>(ev.get()), nullptr);
    ASSERT_TRUE(ev->Evaluate("getlength({abcd})"));
    EXPECT_EQ(ev->Value(), "4");
}

}  // namespace

namespace {

TEST(Sorvo, SessionVariablesDocumentsAndCommands) {
    SorvoSession t;
    TGeneralFunctions& g = t.s.gf();
    // The capital T is the point: the session flag stays off, yet the variable still receives the
    // text as given.
    EXPECT_EQ(t.Eval("setsystemvar({_millions},{T})"), "");
    EXPECT_FALSE(g.Millions);  // only "t" turns it on
    EXPECT_EQ(t.ev().GetVarValue("_millions"), "T");
    EXPECT_EQ(t.Eval("setsystemvar({CompanyName},{Acme Ltd})"), "");
    EXPECT_EQ(g.companyname, "Acme Ltd");
    EXPECT_EQ(t.ev().GetVarValue("CompanyName"), "Acme Ltd");
    // An unknown name is passed over quietly; the log count further down would show a failure.
    EXPECT_EQ(t.Eval("setsystemvar({nosuch},{x})"), "");

    // An empty word-processing package, written once; an existing file is only opened.
    const std::string doc = (t.s.dir.path() / "letter.docx").string();
    EXPECT_EQ(t.Eval("createworddoc({" + doc + "})"), "");
    std::ifstream in(doc, std::ios::binary);
    // Zeroed, so a file that is missing or too short fails the comparison. The array has no
    // terminator, hence the explicit length of 2. PK opens every ZIP package, which a docx file
    // is.
    char magic[2] = {};
    in.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "PK");
    EXPECT_EQ(t.Eval("createworddoc({" + doc + "})"), "");
    EXPECT_EQ(t.s.LogLines(), 0);

    // A service runs no command: the request travels in the session id.
    g.IsService = true;
    g.SessionId = "s1";
    EXPECT_EQ(t.Eval("xrun({notepad % c:\\a.txt})"), "");
    EXPECT_EQ(g.SessionId, "~notepad % c:\\a.txt");
}

}  // namespace
