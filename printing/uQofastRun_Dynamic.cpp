// Dynamic content of template texts: placeholders "{caption [name]}" filled from query columns, variables
// and record values, and conditional blocks "{qofrconditionstart}formula{qofrconditionend}" replaced by
// the formula's value. Inserted values are never scanned again, so every input ends and a value cannot pull
// in other variables.
#include "printing/uQofastRun.h"

#include <vector>

#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Regex.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

// Both markers are in lower case because EvalFRContent searches a lower-cased copy of the text.
// The two lengths below must change together with them, since they decide where a formula begins
// and how much is deleted.
constexpr const char* kStartMarker = "{qofrconditionstart}";  // 20 characters
constexpr const char* kEndMarker = "{qofrconditionend}";      // 18 characters
constexpr int kStartLength = 20;
constexpr int kEndLength = 18;

// The lazy group stops at the first "}", so "{a}{b}" gives two matches and group 1 is the text
// between the braces. The pattern is built once, on first use.
const TRegEx& PlaceholderPattern() {
    static const TRegEx re("{(.*?)}");
    return re;
}

// The name of a placeholder's inside: after the first "[" up to the first "]" after it ("" without "]").
// `bracket` tells whether the inside has a "[" at all.
std::string PlaceholderName(const std::string& inside, bool& bracket) {
    // "Amount [amt]" gives "amt", and "Amount [amt" gives an empty name with bracket set to true.
    // The closing bracket is searched after the opening one, so a "]" further left does not count.
    const size_t open = inside.find('[');
    bracket = open != std::string::npos;
    if (!bracket) return std::string();
    const size_t close = inside.find(']', open + 1);
    if (close == std::string::npos) return std::string();
    return inside.substr(open + 1, close - open - 1);
}

// Both fill methods leave these placeholders as they stand in the text.
bool IsImagePlaceholder(const std::string& name) {
    return StartsText("frximage_", name);
}

// Content with each placeholder match replaced, at its own place, by what `value` answers for it; an empty
// answer leaves the match.
// Text that is not valid UTF-8 cannot be matched and is left as it is.
template <class ValueOf>
std::string ReplaceMatches(const std::string& content, ValueOf value) {
    // All matches are collected before anything is replaced, so their offsets refer to content and
    // not to out.
    std::vector<TMatch> matches;
    try {
        matches = PlaceholderPattern().Matches(content);
    } catch (const ERegularExpressionError&) {
        return content;
    }
    std::string out;
    size_t done = 0;
    for (const TMatch& m : matches) {
        const std::string v = value(m);
        // done stays where it is, so the skipped match is copied with the next stretch of text.
        // For "a{x}b" with the answer "5", out grows as "a", "a5", "a5b".
        if (v.empty()) continue;
        out.append(content, done, m.Offset - done);
        out += v;
        done = m.Offset + m.Length;
    }
    out.append(content, done, std::string::npos);
    return out;
}

}  // namespace

// Puts in a reference to the column, not its value. With "cust" among QueryFields, "{Name [cust]}"
// becomes [DBXQuery1."cust"]. Query is just tested for presence, and names that are not in
// QueryFields leave their placeholder untouched.
std::string TQofastRunEngine::FillDynamicParamWithQueryColumn(const std::string& Content,
                                                              const report::TReportObject& Query,
                                                              const std::vector<std::string>& QueryFields) {
    if (Trim(Content).empty() || Content.find_first_of("{}") == std::string::npos || !Query) return Content;
    // Without a connection the DBXQuery1 form is used.
    const std::string prefix = Qopro1->dbm->Connection && Qopro1->dbm->Connection->DbType == "ms sql"
                                   ? "[ADOQuery1."
                                   : "[DBXQuery1.";
    Trace("Executing FillDynamicParamWithQueryColumn...");
    Trace(Content);
    const std::string result = ReplaceMatches(Content, [&](const TMatch& match) {
        const std::string inside = match.Groups.size() > 1 ? match.Groups[1].Value : std::string();
        Trace("FillDynamicParamWithQueryColumn - Content " + Content);
        Trace("FillDynamicParamWithQueryColumn - Data inside {} " + inside);
        bool bracket = false;
        const std::string name = PlaceholderName(inside, bracket);
        if (!bracket) return std::string();
        Trace("FillDynamicParamWithQueryColumn - ParamName " + name);
        if (IsImagePlaceholder(name)) return std::string();
        std::string replacement;
        if (!name.empty())
            for (const std::string& f : QueryFields)
                if (SameText(f, name)) replacement = prefix + "\"" + name + "\"]";
        Trace("FillDynamicParamWithQueryColumn - ParamValue " + replacement);
        return replacement;
    });
    Trace("FillDynamicParamWithQueryColumn - Final result : " + result);
    return result;
}

// A parser variable comes first, then the stored field's value in row 1. If both are empty, or
// neither object is there, the placeholder stays visible in the text.
std::string TQofastRunEngine::FillDynamicParams(const std::string& Content) {
    if (Trim(Content).empty() || Content.find_first_of("{}") == std::string::npos) return Content;
    Trace("FillDynamicParams");
    Trace(Content);
    const std::string result = ReplaceMatches(Content, [&](const TMatch& match) {
        bool bracket = false;
        const std::string name =
            PlaceholderName(match.Groups.size() > 1 ? match.Groups[1].Value : std::string(), bracket);
        // A placeholder without brackets has an empty name here, so "{abc}" is kept.
        if (name.empty() || IsImagePlaceholder(name)) return std::string();
        std::string value = parser ? parser->GetVarValue(name) : std::string();
        if (value.empty() && storedata) value = storedata->GetFieldValue(name, 1);
        return value;
    });
    Trace("FillDynamicParams/ Result " + result);
    return result;
}

// Formulas typed in an HTML view can hold line breaks as tags. These two spellings are removed
// without leaving a blank, so "a<br />b" becomes "ab".
std::string TQofastRunEngine::StripHtmlBreaks(const std::string& Condition) {
    std::string s = StringReplace(Condition, "<br />", "", rfReplaceAll);
    s = StringReplace(s, "<br/>", "", rfReplaceAll);
    return Trim(s);
}

// Positions count from 1. For "A{qofrconditionstart}1+1{qofrconditionend}B", s is 2 and e is 25,
// so 25 + 18 - 2 = 41 characters go. The value "2" is put in at 2, giving "A2B", and the search
// goes on from 3.
std::string TQofastRunEngine::EvalFRContent(const std::string& Content) {
    Trace("EvalFRContent starts...");
    Trace("Actual content : " + Content);
    std::string content = Content;
    std::string lower = LowerCase(Content);  // ASCII folding keeps positions
    // Markers are looked for after what was inserted last, never inside it.
    auto condition = [&](int start, int end) {
        // An end marker that comes before the end of the start marker gives an empty condition,
        // which stops the loop.
        return end < start + kStartLength
                   ? std::string()
                   : Trim(Copy(content, start + kStartLength, end - start - kStartLength));
    };
    int s = Pos(kStartMarker, lower);
    if (s == 0) return Content;
    int e = Pos(kEndMarker, lower);
    if (e == 0) {
        Trace("EvalFRContent/ Invalid conditional statement found.");
        return Content;
    }
    std::string cond = condition(s, e);
    Trace("Conditional string : " + cond);
    // An empty condition ends the work: that block and whatever follows it stay in the text.
    while (!cond.empty()) {
        Trace("Evaluating Conditional string : " + cond);
        cond = StripHtmlBreaks(cond);
        Trace("Evaluating Conditional string After Trim : " + cond);
        std::string value;
        // Without a parser the value is empty and the block simply disappears.
        if (parser) {
            parser->Evaluate(cond);
            value = parser->Value();
        }
        Trace("Eval result : " + value);
        const int count = e + kEndLength - s;
        // Every edit is made to both strings, because positions found in lower are used on
        // content.
        Delete(content, s, count);
        Delete(lower, s, count);
        Insert(value, content, s);
        Insert(value, lower, s);
        const int from = s + static_cast<int>(value.size());
        s = PosEx(kStartMarker, lower, from);
        if (s == 0) break;
        e = PosEx(kEndMarker, lower, from);
        // Blocks replaced before this point keep their values; the unfinished one remains as text.
        if (e == 0) {
            Trace("EvalFRContent/ Invalid conditional statement found.");
            break;
        }
        cond = condition(s, e);
        Trace("Conditional string : " + cond);
    }
    Trace("EvalFRContent : Evaluated content : " + content);
    Trace("EvalFRContent ends.");
    return content;
}

// Runs over memo, rich text and HTML views. SetParamValues calls it first, so conditions are
// evaluated on the template's own text, before field values are bound. An error is logged and ends
// the loop, leaving the remaining views unevaluated.
void TQofastRunEngine::PrepareDynamicContent() {
    Trace("PrepareDynamicContent starts...");
    try {
        for (report::TReportObject& o : frxReport->AllObjects())
            if (o.Is(report::kMemoViewClass) || o.Is(report::kRichViewClass) ||
                o.Is(report::kHtmlViewClass)) {
                const std::string text = o.ViewText();
                const std::string evaluated = EvalFRContent(text);
                // Views whose text did not change are not written back.
                if (evaluated != text) o.SetViewText(evaluated);
            }
    } catch (const std::exception& e) {
        const std::string line = std::string("Error in PrepareDynamicContent : ") + e.what();
        if (G().DoDebug) G().DoDebug->Log(line);
        Trace(line);
    }
    Trace("PrepareDynamicContent ends.");
}
