// Bodies of the text, number, date, amount, calendar, cipher and list functions.
#include <gtest/gtest.h>

#include <map>

#include "platform/DateTime.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "tests/formula/EvalTestSupport.h"

using evaltest::EvalSession;
using platform::EncodeDate;
using platform::EncodeDateTime;

namespace {

struct Case {
    const char* expr;
    const char* value;
    int logLines = 0;
};

class Functions : public ::testing::TestWithParam<Case> {};

TEST_P(Functions, GiveTheirValue) {
    EvalSession s;
    s.ev->RegisterVar("acct", 'c', "Hello");
    const Case& c = GetParam();
    EXPECT_EQ(s.Eval(c.expr), c.value);
    EXPECT_EQ(s.LogLines(), c.logLines);
}

INSTANTIATE_TEST_SUITE_P(
    Text, Functions,
    ::testing::Values(Case{"SubStr({null},1,3)", ""}, Case{"SubStr({NULL},1,3)", ""},
                      Case{"SubStr({abcdef},0,3)", "abc"}, Case{"SubStr({abcdef},5,10)", "ef"},
                      Case{"SubStr({abcdef},9,2)", ""}, Case{"SubStr({abcdef},2,0)", ""},
                      Case{"SubStr({äöüß},2,2)", "öü"}, Case{"SubStr({abc},{x},1)", "ERR:'x' is not a valid integer value"},
                      Case{"Stuff({abc},{X},1)", "Xabc"}, Case{"Stuff({abc},{X},3)", "abXc"},
                      Case{"Stuff({abc},{X},4)", ""}, Case{"Stuff({},{X},0)", "X"}, Case{"Stuff({äb},{X},2)", "äXb"},
                      Case{"Upper({äbc})", "äBC"}, Case{"Trim({ \tx\t })", "x"},
                      Case{"trimspace({ a\tb c })", "a\tbc"}, Case{"extractnum({Rs -12.5kg 3})", "-12.5"},
                      Case{"extractnum({abc})", ""}, Case{"findandreplace({aaa},{aa},{a})", "aa"},
                      Case{"findandreplace({abc},{},{x})", "abc"}, Case{"GetLength({€uro})", "4"},
                      Case{"convertmd5({})", "d41d8cd98f00b204e9800998ecf8427e"},
                      Case{"convertmd5({abc})", "900150983cd24fb0d6963f7d28e17f72"},
                      Case{"stringpos({b},{a,b,c},{,})", "1"}, Case{"stringpos({B},{a,b,c},{,})", "-1"},
                      Case{"stringpos({b},{a b c},{;})", "1"},
                      Case{"stringpos({x y},{\"x y\";z},{;})", "0"}, Case{"stringpos({b},{a,b},{})", "1"},
                      Case{"stringpos({},{a,,b},{})", "1"}, Case{"stringpos({},{a,b,},{})", "2"},
                      Case{"stringpos({a},{  },{})", "-1"},
                      Case{"encryptstr({Hello})", "05000000A87538A87DB1230865CF647C44B39688"},
                      Case{"encryptstr({:acct})", "05000000A87538A87DB1230865CF647C44B39688"},
                      Case{"decryptstr({05000000A87538A87DB1230865CF647C44B39688})", "Hello"},
                      Case{"decryptstr(encryptstr({ x y }))", "x y"},
                      Case{"settoredis({h},{k},{v},{},0)+getfromredis({h},{k},{p})", ""}));

INSTANTIATE_TEST_SUITE_P(
    Numbers, Functions,
    ::testing::Values(Case{"Rnd(12.37,5)", "12.4"}, Case{"Rnd(12.36,5)", "12.35"}, Case{"Rnd(12.35,5)", "12.35"},
                      Case{"Rnd(12.5,100)", "13"}, Case{"Rnd(12.49,100)", "12"}, Case{"Rnd(12.37,1)", "12.37"},
                      Case{"Rnd(12.379,1)", "12.37"}, Case{"Rnd(1.15,10)", "1.1"}, Case{"Rnd(0.29,1)", "0.28"},
                      Case{"Rnd({-12.37},5)", "-12.35"}, Case{"Rnd(1,0)", "ERR:Floating point division by zero"},
                      Case{"Round(2.345,2)", "2.35"}, Case{"Round({-2.345},2)", "-2.34"}, Case{"Round(2.5,3)", "2.5"},
                      Case{"Power(2,0.5)", "1.4142"}, Case{"Power(2.00006,1)", "2.0001"}, Case{"Power(2,10)", "1024"},
                      Case{"Power({-8},0.5)", "0", 1}, Case{"Power(0,3)", "0"}, Case{"Power(5,0)", "1"},
                      Case{"abs({-2.5})", "2.5"}, Case{"abs({ 3 })", "3"}, Case{"abs({x})", "ERR:'x' is not a valid floating point value"},
                      Case{"Str(12.50)", "12.5"}, Case{"Val({1,234.50})", "1234.5"}, Case{"Val({(1,200)})", "-1200"},
                      Case{"Val({abc})", "0", 1}, Case{"{1,234.50 Dr}+0", "1234.5"}, Case{"{(25)}+0", "25"},
                      Case{"{12abc}+0", "0", 1}, Case{"{ 5}+0", "0", 1}));

INSTANTIATE_TEST_SUITE_P(
    Dates, Functions,
    ::testing::Values(
        Case{"AddToMonth({31/01/2023},1)", "28/02/2023", 3}, Case{"AddToMonth({31/01/2024},1)", "29/02/2024", 2},
        Case{"AddToMonth({15/03/2024},{-14})", "15/01/2023"}, Case{"AddToMonth({10/05/2024 14:30},0)", "10/05/2024"},
        Case{"AddToMonth({31/05/2024},1)", "30/06/2024", 1}, Case{"AddToMonth({31/03/2024},{-1})", "29/02/2024", 2},
        Case{"ValidEncodeDate(2023,2,31)", "28/02/2023", 3}, Case{"ValidEncodeDate(2023,1,32)", "31/01/2023", 1},
        Case{"ValidEncodeDate(2023,13,1)", "ERR:Invalid argument to date encode", 3},
        Case{"LastDayOfMonth({10/02/1900})", "28/02/1900"}, Case{"LastDayOfMonth({10/02/2000})", "29/02/2000"},
        Case{"LastDayOfMonth({10/04/2024 10:00})", "30/04/2024"},
        Case{"TimeElapsed({01/01/2024 08:00},{01/01/2024 10:35})", "2.35"},
        Case{"TimeElapsed({01/01/2024 23:00},{02/01/2024 01:10})", "2.1"},
        Case{"TimeElapsed({01/01/2024 00:00},{02/01/2024 02:30})", "26.3"},
        Case{"TimeElapsed({01/01/2024 00:00:00},{01/01/2024 00:00:45})", "0"},
        Case{"TimeElapsed({x},{01/01/2024})", "0", 1},
        Case{"DaysElapsed({01/01/2024 18:00},{02/01/2024 06:00})", "0"},
        Case{"DaysElapsed({01/01/2024},{11/01/2024})", "10"}, Case{"DaysElapsed({x},{01/01/2024})", "0", 1},
        Case{"CMonthYear({05/03/2024})", "March 2024"}, Case{"MandY({05/03/2024})", "Mar 2024"},
        Case{"DTOC({05/03/2024 10:00})", "05/03/2024"}, Case{"CTOD({ 05/03/2024 })", "05/03/2024"},
        Case{"dayofdate({05/03/2024})", "5"}, Case{"monthofdate({05/03/2024})", "3"},
        Case{"yearofdate({05/03/2024})", "2024"}, Case{"FormatDateTime({yyyy-mm-dd hh:nn},{05/03/2024 09:07})", "2024-03-05 09:07"},
        Case{"Days360({31/01/2024},{31/03/2024},{t})", "60"}, Case{"Days360({30/01/2024},{31/03/2024},{})", "60"},
        Case{"Days360({30/01/2024},{31/03/2024},{true})", "60"}, Case{"Days360({15/01/2024},{31/03/2024},{})", "76"},
        Case{"Days360({28/02/2023},{31/03/2023},{})", "33"}, Case{"Days360({28/02/2023},{31/03/2023},{T})", "32"},
        Case{"Days360({31/03/2024},{01/03/2024},{})", "-29"},
        Case{"NetWorkDays({06/01/2024},{07/01/2024},0,{})", "0"},
        Case{"NetWorkDays({07/01/2024},{01/01/2024},1,{})", "-1"}, Case{"AddToTime({10:00},1)", ""}));

TEST(Routines, PaddingCountsCharacters) {
    EvalSession s;
    EXPECT_EQ(s.ev->Lpad("7", 3, '0'), "007");
    EXPECT_EQ(s.ev->Lpad("7", 3, '\0'), "  7");
    EXPECT_EQ(s.ev->Rpad("abcd", 2, '.'), "abcd");
    EXPECT_EQ(s.ev->Rpad("ä", 3, '.'), "ä..");
}

TEST(Routines, VarsUsedInExprListsNamesInOrderButNotLiterals) {
    EvalSession s;
    platform::TStringList names{"qty", "rate"};
    EXPECT_EQ(s.ev->VarsUsedInExpr("qty * rate + {qty}", names), "qty,rate,");
    EXPECT_EQ(s.ev->VarsUsedInExpr("QTY+rate*qty", names), "QTY,rate,qty,");
    EXPECT_THROW(s.ev->VarsUsedInExpr("qty}", names), EParserError);
}

TEST(Routines, ModulusAndCeilings) {
    EvalSession s;
    EXPECT_EQ(s.ev->Modulus(7, -3), 1);
    EXPECT_EQ(s.ev->Modulus(-7, 3), -1);
    EXPECT_EQ(s.ev->QopCeil(-1.5), -1);
    EXPECT_EQ(s.ev->QopFloor(-1.5), -2);
    EXPECT_TRUE(s.ev->Isnumeral(""));
    EXPECT_TRUE(s.ev->Isnumeral("12.5"));
    EXPECT_FALSE(s.ev->Isnumeral("1e5"));
    EXPECT_FALSE(s.ev->Isnumeral("12½"));
    // Monday 1 to Friday 5 January 2024
    EXPECT_EQ(s.ev->NetWorkDays(EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 5), 0, "x"), 5);
}

TEST(Routines, CtodOfAnUnreadableTextIsToday) {
    EvalSession s;
    EXPECT_EQ(s.Eval("CTOD({no date})"), platform::DateToStr(platform::Date(), platform::FixedFormatSettings()));
    EXPECT_EQ(s.LogLines(), 1);
}

// ---------------------------------------------------------------------- amounts in words

struct Words {
    const char* expr;
    bool millions;
    const char* value;
};

class AmountsInWords : public ::testing::TestWithParam<Words> {};

TEST_P(AmountsInWords, FollowTheNumbering) {
    const Words& w = GetParam();
    EvalSession s([&](TGeneralFunctions& g) { g.Millions = w.millions; });
    EXPECT_EQ(s.Eval(w.expr), w.value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AmountsInWords,
    ::testing::Values(
        Words{"AmtWord(1234.56)", false,
              "Rupees One Thousand Two Hundred  and Thirty Four  and Paise Fifty Six  only"},
        Words{"AmtWord(0.05)", false, "Paise Five  only"}, Words{"AmtWord(0.05)", true, "Paise Five  only"},
        Words{"AmtWord(0)", false, ""}, Words{"AmtWord(0.001)", false, ""},
        Words{"AmtWord(100)", false, "Rupees One Hundred  only"},
        Words{"AmtWord(99.999)", false, "Rupees Ninety Nine  only"},
        Words{"AmtWord(1)", false, "Rupees One  only"}, Words{"AmtWord(1)", true, "Rupees      One  only"},
        Words{"AmtWord(1234567)", false,
              "Rupees Twelve Lakhs Thirty Four Thousand Five Hundred  and Sixty Seven  only"},
        Words{"AmtWord(1234567)", true,
              "Rupees    One  Million  Two Hundred Thirty Four  Thousand  Five Hundred Sixty Seven  only"},
        Words{"AmtWord(105)", false, "Rupees One Hundred  and Five  only"},
        Words{"AmtWord(1005)", false, "Rupees One Thousand Five  only"},
        Words{"AmtWord(100000)", false, "Rupees One Lakh  only"},
        Words{"AmtWord(200000)", false, "Rupees Two Lakhs  only"},
        Words{"AmtWord(10000000)", false, "Rupees One Crore  only"},
        Words{"AmtWord(2500000)", false, "Rupees Twenty Five Lakhs  only"},
        Words{"AmtWord(110)", false, "Rupees One Hundred  and Ten  only"},
        Words{"AmtWord(110)", true, "Rupees      One Hundred Ten  only"},
        Words{"CurrAmtWord(1234.56,{Dollars},{Cents},{F},2)", false,
              "Dollars One Thousand Two Hundred  and Thirty Four and Cents Fifty Six only"},
        Words{"CurrAmtWord(0.5,{Dollars},{Cents},{F},2)", false, "Cents Fifty only"},
        Words{"CurrAmtWord(1234.567,{Dollars},{Cents},{},3)", false,
              "Dollars One Thousand Two Hundred  and Thirty Four and Cents Five Hundred  and Sixty Seven only"},
        Words{"CurrAmtWord(2000105,{Dollars},{Cents},{true},2)", false,
              "Dollars Two  Millions  One Hundred  and Five only"},
        Words{"CurrAmtWord(2000000,{Dollars},{Cents},{T},0)", false, "Dollars Two  Millions only"},
        Words{"AmtWord(2000000)", true, "Rupees    Two  Millions  only"},
        Words{"CurrAmtWord(12,{ Dollars },{Cents},{},0)", false, "Dollars Twelve only"},
        Words{"CurrAmtWord(12,{Dollars},{Cents},{},)", false, "ERR:'' is not a valid integer value"}));

// ---------------------------------------------------------------------- dispatcher and callbacks

TEST(Dispatch, CallbacksReceiveTheirArgumentsAndGiveTheResult) {
    EvalSession s;
    std::vector<std::string> got;
    s.ev->OnPdf = [&](const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                      const std::string& e, const std::string& f, const std::string& g) {
        got = {a, b, c, d, e, f, g};
        return std::string("pdf");
    };
    s.ev->OnDeleteIviewDef = [&](const std::string& t, bool app) { return t + (app ? "T" : "F"); };
    s.ev->OnDeleteTStructDef = [&](const std::string& t, bool app, const std::string& tables) {
        return t + (app ? "T" : "F") + "[" + tables + "]";
    };
    s.ev->RegisterVar("blank", 'c', "");
    EXPECT_EQ(s.Eval("Pdf(1,{b},blank,4,5,6,7)"), "pdf");
    EXPECT_EQ(got, (std::vector<std::string>{"1", "b", "", "4", "5", "6", "7"}));
    EXPECT_EQ(s.Eval("DeleteIviewDef({iv},{T})"), "ivF");
    EXPECT_EQ(s.Eval("DeleteTStructDef({ts})"), "tsF[]");
    EXPECT_EQ(s.Eval("OpenIview({a})"), "");  // unassigned: empty
    EXPECT_EQ(s.Eval("buildtreelink(1)"), "");
    EXPECT_THROW(s.ev->Evaluate("buildtreelink(1)+qomemload(1)"),
                 EExpressionError);  // no function of the language
}

TEST(Dispatch, RegVarRegistersAndDefaultsToCharacter) {
    EvalSession s;
    EXPECT_EQ(s.Eval("RegVar({total},{N},{1,234.50})"), "");
    EXPECT_EQ(s.ev->GetVarValue("TOTAL"), "1234.50");
    EXPECT_EQ(s.ev->LastVarType(), "n");
    EXPECT_EQ(s.Eval("RegVar({code},{},{x})"), "");
    s.ev->GetVarValue("code");
    EXPECT_EQ(s.ev->LastVarType(), "c");
}

TEST(Dispatch, SqlRoutineFailuresFailTheFormulaInAService) {
    EvalSession s([](TGeneralFunctions& g) { g.IsService = true; });
    // the session has no database: the routines answer the failure, and a service fails the formula
    const std::string bulk = s.ev->BulkExecute("x");
    ASSERT_FALSE(bulk.empty());
    EXPECT_EQ(s.Eval("bulkexecute({x})"), "ERR:" + bulk);
    const std::string save = s.ev->SaveSqlResult("x", "f", ",");
    ASSERT_FALSE(save.empty());
    EXPECT_EQ(s.Eval("savesqlresult({x},{f},{,})"), "ERR:" + save);
}

// ---------------------------------------------------------------------- variables

TEST(Variables, RegisteringAndReading) {
    EvalSession s;
    TEVAL& e = *s.ev;
    const int p = e.RegisterVar("Total", 'N', "");
    EXPECT_EQ(e.GetVarValue("TOTAL"), "0");
    EXPECT_EQ(e.LastVarType(), "n");
    EXPECT_EQ(e.IsVarEmpty("total"), "T");
    EXPECT_EQ(e.RegisterVar("total", 'c', "0.5"), p);
    EXPECT_EQ(e.IsVarEmpty("total"), "F");
    EXPECT_EQ(e.LastVarType(), "n");
    e.SetVarValue(p, 'n', "Rs 12");
    EXPECT_EQ(e.GetVarValue("total"), "12");
    EXPECT_THROW(e.SetVarValue(9999, 'c', "x"), platform::EStringListError);
    // A number keeps its number characters only, without thousand separators; a text is kept whole.
    const std::pair<const char*, const char*> numbers[] = {{"1,234.50", "1234.50"}, {"-7", "-7"},
                                                           {" 1 2,3 ", "123"},      {"12.5 kg", "12.5"},
                                                           {"abc", ""},             {"", "0"}};
    for (const auto& [in, out] : numbers) {
        e.SetVarValue(p, 'n', in);
        EXPECT_EQ(e.GetVarValue("total"), out) << in;
    }
    e.SetVarValue(p, 'c', "1,234 x");
    EXPECT_EQ(e.GetVarValue("total"), "1,234 x");
    s.dbm.gf->LocThousandSeparator = "' ";  // every character of the setting is a separator
    e.SetVarValue(p, 'n', "1'234 567.5");
    EXPECT_EQ(e.GetVarValue("total"), "1234567.5");
    s.dbm.gf->LocThousandSeparator = ",";
    EXPECT_EQ(e.GetVarValue("unknown"), "");
    EXPECT_EQ(e.LastVarType(), "");
    EXPECT_EQ(e.IsEmpty("  NULL "), "T");
    EXPECT_EQ(e.IsEmpty("0"), "F");
    EXPECT_EQ(e.IsEmptyValue("/  /", "D"), "T");
    EXPECT_EQ(e.IsVarEmpty("nosuch"), "T");
    EXPECT_EQ(e.RegisterVar("", 'c', "x"), -1);
}

TEST(Variables, RegisteringAtAKnownPositionSetsWhatRegisteringSets) {
    EvalSession plain, hinted;
    struct Step {
        const char* name;
        char type;
        const char* value;
        int hint;  // -1: none; -2: the position the last call answered for the name; else as given
    };
    // New names, known names with their position, a stale position (another name's, out of range), a
    // name in another case, numbers with separators and stray characters, an empty number (zero flag).
    const Step steps[] = {
        {"qty", 'n', "1,234.50", -1}, {"item", 'c', "bolt", -1}, {"Qty", 'N', "", -2},
        {"item", 'c', " nut ", -2},   {"qty", 'n', "Rs 12", -2}, {"item", 'c', "", 0},
        {"qty", 'c', "0.5", 1},       {"rate", 'n', "7", 99},    {"rate", 'd', "45291", -2},
        {"RATE", 'n', "", -2},        {"qty", 'n', "-0", -2},    {"item", 'c', "a\"b", -2},
    };
    std::map<std::string, int> at;
    for (const Step& st : steps) {
        SCOPED_TRACE(std::string(st.name) + " " + st.value);
        const std::string lower = platform::LowerCase(st.name);
        const int hint = st.hint == -2 ? (at.count(lower) ? at[lower] : -1) : st.hint;
        const int p = plain.ev->RegisterVar(st.name, st.type, st.value);
        EXPECT_EQ(hinted.ev->RegisterVarAt(hint, st.name, st.type, st.value), p);
        at[lower] = p;
        for (const char* name : {"qty", "item", "rate"}) {
            EXPECT_EQ(hinted.ev->GetVarValue(name), plain.ev->GetVarValue(name)) << name;
            EXPECT_EQ(hinted.ev->LastVarType(), plain.ev->LastVarType()) << name;
            EXPECT_EQ(hinted.ev->IsVarEmpty(name), plain.ev->IsVarEmpty(name)) << name;
        }
    }
    EXPECT_EQ(hinted.ev->VarCount(), plain.ev->VarCount());
    EXPECT_EQ(hinted.ev->RegisterVarAt(-1, "", 'c', "x"), -1);
}

TEST(Variables, KeepsNumberAnswersWhetherGetNumberKeepsTheText) {
    EvalSession s;
    for (const char* text : {"12.5", "-7", "", "1,234", "12.5 ", "Rs 12", "1e5", "0.00"})
        EXPECT_EQ(s.ev->KeepsNumber(text), s.ev->GetNumber(text) == text) << text;
}

TEST(Variables, AssignCopiesTheVariablesOnly) {
    EvalSession a, b;
    a.ev->RegisterVar("x", 'n', "5");
    b.ev->RegisterVar("y", 'c', "y");
    b.ev->Assign(nullptr);
    EXPECT_EQ(b.ev->GetVarValue("y"), "y");
    b.ev->Assign(a.ev.get());
    EXPECT_EQ(b.ev->GetVarValue("x"), "5");
    EXPECT_EQ(b.ev->GetVarValue("y"), "");
    EXPECT_EQ(b.Eval("x*2"), "10");
}

TEST(Variables, SystemVariablesComeFromTheSession) {
    EvalSession s([](TGeneralFunctions& g) {
        g.username = "ann";
        g.Millions = true;
        g.finyrst = EncodeDate(2024, 4, 1);
        g.SesCount = 7;
    });
    EXPECT_EQ(s.ev->GetVarValue("username"), "ann");
    EXPECT_EQ(s.ev->GetVarValue("_millions"), "T");
    EXPECT_EQ(s.ev->GetVarValue("finyrst"), "01/04/2024");
    EXPECT_EQ(s.ev->LastVarType(), "d");
    EXPECT_EQ(s.ev->GetVarValue("_connectno"), "7");
    EXPECT_EQ(s.ev->GetVarValue("qop_md5pwd"), "T");
    EXPECT_EQ(s.gf().datemode, "8909mode");
}

}  // namespace
