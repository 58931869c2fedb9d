// The function catalogues: one row with a routine for every function, and every count of arguments a
// function's description gives a meaning (its trailing arguments left out included) taken by the check
// that the definition editor runs, every other count refused with the counts it takes.
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

#include "formula/USorvoEVAL.h"
#include "platform/Strings.h"
#include "tests/formula/EvalTestSupport.h"

using evaltest::EvalSession;

namespace {

// The fewest and the most arguments a call of the function may write; -1 for a function that reads none.
struct Counts {
    // Write it as the catalogue does, upper and lower case included: the names are compared in
    // lower case, but the refusal text is expected to begin with this spelling.
    const char* name;
    // Both ends are included, and every count between them is taken too: IIF with 2 and 3 may be
    // written with or without its last argument. A function that reads none has -1 in both fields,
    // never in just one.
    int least, most;
};

// The formula language's functions, in the order of their registration.
const Counts LanguageCounts[] = {
    {"Power", 2, 2},
    {"abs", 1, 1},
    {"IsEmpty", 1, 1},
    {"IsEmptyValue", 1, 2},
    {"Upper", 1, 1},
    {"Lower", 1, 1},
    {"DTOC", 1, 1},
    {"CMonthYear", 1, 1},
    {"CTOD", 1, 1},
    {"MakeDate", 3, 3},
    {"Rnd", 2, 2},
    {"Stuff", 3, 3},
    {"Round", 2, 2},
    {"IIF", 2, 3},
    {"AmtWord", 1, 1},
    {"CurrAmtWord", 5, 5},
    {"Val", 1, 1},
    {"Str", 1, 1},
    {"SubStr", 3, 3},
    {"AddToDate", 2, 2},
    {"Date", 0, 0},
    {"Time", 0, 0},
    {"dayofdate", 1, 1},
    {"monthofdate", 1, 1},
    {"yearofdate", 1, 1},
    {"MandY", 1, 1},
    {"DaysElapsed", 2, 2},
    {"TimeElapsed", 2, 2},
    {"GetLength", 1, 1},
    {"AddToTime", 2, 2},
    {"FormatDateTime", 2, 2},
    {"AddToMonth", 2, 2},
    {"LastDayOfMonth", 1, 1},
    {"ValidEncodeDate", 3, 3},
    {"Eval", 1, 1},
    {"Trim", 1, 1},
    {"RegVar", 2, 3},
    {"IsVarEmpty", 1, 1},
    {"sqlget", 2, 2},
    {"findrecord", 3, 3},
    {"firesql", 2, 2},
    {"getdelimitedstr", 2, 3},
    {"extractnum", 1, 1},
    {"trimspace", 1, 1},
    {"findandreplace", 2, 3},
    {"domrp", 0, 2},
    {"mod", 2, 2},
    {"verifytree", 1, 1},
    {"buildtreelink", -1, -1},
    {"convertmd5", 1, 1},
    {"bulkexecute", 1, 1},
    {"constructtable", 2, 2},
    {"posttotable", 1, 3},
    {"settoredis", 3, 5},
    {"getfromredis", 2, 3},
    {"savesqlresult", 2, 3},
    {"setdeps", 1, 1},
    {"doStoredProc", 1, 3},
    {"sqlpost", 1, 5},
    {"nowstring", 0, 0},
    {"exportsql", 3, 5},
    {"postfromiview", 1, 4},
    {"downloadattachment", 1, 4},
    {"QopCeil", 1, 1},
    {"QopFloor", 1, 1},
    {"Days360", 2, 3},
    {"NetWorkDays", 3, 4},
    {"SQLRegVar", 1, 2},
    {"encryptstr", 1, 1},
    {"decryptstr", 1, 1},
    {"CreateTStruct", 1, 1},
    {"DeleteStructure", 1, 1},
    {"DeleteStructureWithDC", 1, 1},
    {"OpenTstruct", 1, 4},
    {"OpenIview", 1, 4},
    {"Save", 1, 1},
    {"Pdf", 1, 7},
    {"ShowMessage", 1, 2},
    {"PrintForm", 1, 2},
    {"PreviewForm", 1, 4},
    {"CancelTransaction", 1, 3},
    {"DeleteTransaction", 1, 2},
    {"LoadTransaction", 1, 5},
    {"ViewAttachment", 1, 1},
    {"ImportIntoGrid", 1, 4},
    {"CSVImporting", 1, 6},
    {"Post", 1, 3},
    {"clonedir", 2, 2},
    {"clonefile", 2, 3},
    {"createfile", 1, 3},
    {"removefile", 1, 1},
    {"xcopydir", 2, 2},
    {"xcopyfile", 2, 3},
    {"deletedir", 1, 1},
    {"GetCsvHeader", 1, 1},
    {"ConvertExcelToCSVFile", 4, 4},
    {"ConvertFile", 2, 3},
    {"CopyFileFromTableToFolder", 1, 2},
    {"ReadTstructDef", 1, 1},
    {"WriteTstructDef", 1, 2},
    {"DeleteTStructDef", 1, 3},
    {"ReadIviewDef", 1, 1},
    {"DeleteIviewDef", 1, 2},
    {"ReadQoGloDef", -1, -1},
    {"DoSaveAsStructure", 1, 4},
    {"Notify", 1, 4},
    {"StringPOS", 2, 3},
    {"GetQoValue", 1, 3},
};

// The transaction evaluator's, in the order of their registration.
const Counts TransactionCounts[] = {
    {"Total", 1, 1},
    {"Sum", 3, 4},
    {"SumTill", 4, 5},
    {"GetMax", 1, 1},
    {"GetMin", 1, 1},
    {"GetValue", 2, 3},
    {"GetId", 2, 2},
    {"GetRow", 2, 3},
    {"GetRowCount", 1, 1},
    {"GetStockValue", 4, 8},
    {"GetCostRate", 4, 8},
    {"GetClosingStock", 3, 7},
    {"CheckStock", 7, 10},
    {"Getinteger", 1, 1},
    {"GetLength", 1, 1},
    {"GetMod", 2, 2},
    {"FieldChanged", 2, 2},
    {"setvalue", 2, 3},
    {"addrow", -1, -1},
    {"deleterow", -1, -1},
    {"setsequence", 1, 2},
    {"setextsequence", 2, 3},
    {"formatamount", 2, 6},
    {"formataccamount", 2, 6},
    {"leftpad", 2, 3},
    {"pad", 2, 3},
    {"CreateDbf", -1, -1},
    {"CreateFromDBf", -1, -1},
    {"getold", 2, 2},
    {"getoldid", 2, 2},
    {"sqlregvar", 1, 2},
    {"getroundoff", 4, 4},
    {"setsystemvar", 1, 2},
    {"xrun", 1, 1},
    {"opendialog", 0, 0},
    {"savedialog", 0, 0},
    {"placeform", -1, -1},
    {"hideframe", -1, -1},
    {"activatetotal", 1, 2},
    {"hidecolumn", 1, 1},
    {"explodebom", 0, 0},
    {"preparebom", 3, 3},
    {"poststring", -1, -1},
    {"filewrite", 2, 3},
    {"bulkfilewrite", 3, 3},
    {"writetofile", 2, 3},
    {"createworddoc", 1, 1},
    {"copyfile", 2, 2},
    {"getallvalues", 1, 3},
    {"getdependency", 1, 1},
    {"GetRCell", 2, 2},
    {"getledgerdetails", 1, 8},
    {"GetCell", 1, 3},
    {"getsubtotal", 2, 2},
    {"getsubdelimitedstr", 4, 4},
    {"fill", 1, 1},
    {"bulkprinting", 1, 1},
    {"initgrid", 1, 1},
    {"refreshframe", 1, 1},
    {"dofillgrid", 1, 1},
    {"createpkt", 1, 2},
    {"loadandsave", 1, 2},
    {"savetrans", 0, 0},
    {"validatetrans", 0, 0},
    {"randomno", 0, 0},
    {"saveimage", 4, 4},
    {"copytrans", 1, 3},
    {"duptrans", 4, 4},
    {"sqlresave", 1, 1},
    {"WithTransaction", 2, 2},
    {"EndWith", 0, 0},
    {"SetValidValue", 2, 2},
    {"FetchData", 1, 1},
    {"SetCaption", 1, 2},
    {"NewTrans", 0, 0},
    {"refreshfield", 2, 2},
    {"SetTabStop", 1, 1},
    {"SendMail", 1, 1},
    {"GetSourceImage", 3, 3},
    {"SetFont", 1, 4},
    {"SetFieldStatus", 1, 1},
    {"SetBtnStatus", 1, 1},
    {"SetDcStatus", 1, 1},
    {"FillOnLoad", 1, 1},
    {"DoMassUpdate", 0, 0},
    {"SendToSign", 1, 2},
    {"DupRow", 3, 3},
    {"SelectFirst", 2, 2},
    {"SelectNext", 2, 2},
    {"setfocus", 2, 2},
    {"PostRowDataFromIview", 1, 3},
    {"ReSendWorkFlowMail", 3, 3},
    {"CreateIview", 1, 4},
    {"SaveIview", 1, 2},
    {"DeleteIview", 1, 1},
    {"ExecuteAPI", 7, 10},
    {"DesignFastReport", 3, 3},
};

// Works for the tables above and for the catalogue rows alike, since it needs nothing but a name
// member. Names that differ only in case fall together in the set, which ExpectWellFormed relies
// on to find duplicates.
template <class Row>
std::set<std::string> NamesOf(std::span<const Row> rows) {
    std::set<std::string> names;
    for (const Row& r : rows) names.insert(platform::LowerCase(r.name));
    return names;
}

// Each row: names unique in its catalogue, a routine, and counts that a call can write.
template <class Row>
void ExpectWellFormed(std::span<const Row> rows) {
    // A name listed twice, even in another case, makes the set smaller than the number of rows.
    EXPECT_EQ(NamesOf(rows).size(), rows.size());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_NE(r.run, nullptr);
        // A negative least marks a function that reads no arguments, and then most must be -1 as
        // well; a mix such as -1 and 2 would have no meaning.
        if (r.least < 0) {
            EXPECT_EQ(r.most, -1);
        } else {
            EXPECT_LE(r.least, r.most);
            // A larger count could never be written, because a call holds at most MaxFncParams
            // arguments.
            EXPECT_LE(r.most, MaxFncParams);
        }
    }
}

// A call of `name` writing `count` arguments, through the check of the definition editor: taken exactly
// when the counts give it a meaning (empty brackets being one empty argument), refused with its count.
void ExpectCountsChecked(TEVAL& e, const Counts& c) {
    // Goes one past the most, so that each function with a limit also gets a call with too many
    // arguments. IIF (2 to 3) is tried with 0 to 4: 2 and 3 must be taken, 0, 1 and 4 refused. A
    // function marked -1 has no limit to pass, so 0 to 3 are tried and all must be taken.
    const int last = c.most < 0 ? 3 : c.most + 1;
    for (int count = 0; count <= last; ++count) {
        std::string call = std::string(c.name) + "(";
        // Builds for example "Power({1}, {1})" for two arguments, with no comma before the first.
        for (int a = 1; a <= count; ++a) call += a == 1 ? "{1}" : ", {1}";
        call += ")";
        SCOPED_TRACE(call);
        // Empty brackets count as one empty argument, so abs() is taken although its least is 1,
        // while Power() with a least of 2 is refused.
        const bool taken = c.most < 0 || (count == 0 ? c.least <= 1 : c.least <= count && count <= c.most);
        try {
            e.ExpressionWarnings(call);
            // Reached only when the check did not throw, so a call that should have been refused
            // fails here.
            EXPECT_TRUE(taken) << "taken";
        } catch (const EExpressionError& x) {
            // Only EExpressionError counts as a refusal; an exception of another type leaves the
            // function and fails the test.
            EXPECT_FALSE(taken) << x.what();
            // Positions count from 1, and the function name is the first thing in the text.
            EXPECT_EQ(x.Position, 1);
            EXPECT_TRUE(platform::StartsStr(std::string(c.name) + " takes ", x.Cause)) << x.Cause;
            // The refusal names the count as written, so empty brackets are reported as 0 even
            // though they are weighed as one empty argument.
            EXPECT_TRUE(platform::EndsStr(", not " + std::to_string(count), x.Cause)) << x.Cause;
        }
    }
}

}  // namespace

TEST(Catalogue, EveryFunctionIsOneRowWithARoutine) {
    const auto language = TEVAL::FunctionRows();
    const auto transaction = TSorvoEVAL::TransactionFunctionRows();
    ExpectWellFormed(language);
    ExpectWellFormed(transaction);
    // Comparing whole sets works both ways: a function added to the catalogue without a row here
    // fails, and so does a row here whose function is gone. The order of the rows is not compared.
    EXPECT_EQ(NamesOf(language), NamesOf(std::span<const Counts>(LanguageCounts)));
    EXPECT_EQ(NamesOf(transaction), NamesOf(std::span<const Counts>(TransactionCounts)));
    // Two functions are the formula language's and the transaction evaluator's: both routines run, on
    // the same arguments.
    std::set<std::string> shared;
    for (const auto& t : transaction)
        for (const auto& l : language)
            if (platform::SameText(t.name, l.name)) {
                // Kept in lower case because the two catalogues may spell a name differently, as
                // SQLRegVar and sqlregvar do.
                shared.insert(platform::LowerCase(t.name));
                // One list of arguments goes to both routines, so a count that one takes and the
                // other refuses would leave no call that suits both.
                EXPECT_EQ(t.least, l.least) << t.name;
                EXPECT_EQ(t.most, l.most) << t.name;
            }
    // A further name shared by the two catalogues fails here, so an overlap cannot slip in
    // unnoticed; it has to be added to this set and given equal counts.
    EXPECT_EQ(shared, (std::set<std::string>{"getlength", "sqlregvar"}));
}

TEST(Catalogue, TheEditorsCheckTakesEveryCountAFunctionGivesAMeaning) {
    EvalSession s;
    // Uses the provider that the session owns, so it is declared after s and is destroyed before
    // it.
    TSorvoEVAL transaction(s.provider.get());
    for (const Counts& c : LanguageCounts) {
        ExpectCountsChecked(*s.ev, c);
        // The transaction evaluator also takes the formula language's functions, so those are
        // checked on both evaluators and must be refused with the same text. The transaction
        // functions are checked on the transaction evaluator alone.
        ExpectCountsChecked(transaction, c);
    }
    for (const Counts& c : TransactionCounts) ExpectCountsChecked(transaction, c);
}
