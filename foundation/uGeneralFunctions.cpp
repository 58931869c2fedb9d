// Session object: construction, record-id limits, the auto-generated value list, list and text helpers.
#include "foundation/uGeneralFunctions.h"

#include <algorithm>

#include "platform/Strings.h"

using namespace platform;

// One shared object, built on the first call. The reference is writable, and a change reaches
// sessions constructed later, since the constructor copies the settings.
TFormatSettings& LocaleFormatSettings() {
    static TFormatSettings settings;
    return settings;
}

TGeneralFunctions::TGeneralFunctions() {
    DoDebug = std::make_unique<TDoDebug>();
    biDirectional = false;
    PickListMode = FormLevelPickListMode = CompLevelPickListMode = plmAnywhere;
    qopdataexchange = FromAdr = NewTrans = CopyTrans = false;
    ShortDateFormat = LocaleFormatSettings();
    SQLValuePair = std::make_unique<TStringList>();
    PostAutoGen = IViewSQLPagination = false;
    datemode = "8909mode";
    // The set is indexed by the unsigned character code, hence the cast.
    for (char c = '0'; c <= '9'; ++c) numbers.set(static_cast<unsigned char>(c));
    // Needs ShortDateFormat to be assigned already; with '/' as separator the result is
    // "01/01/1900".
    const std::string sep(1, ShortDateFormat.DateSeparator);
    DummyDate = "01" + sep + "01" + sep + "1900";
}

TGeneralFunctions::~TGeneralFunctions() {
    DoDebug.reset();
    if (SQLValuePair) SQLValuePair->Clear();
    SQLValuePair.reset();
    srlKeyWords.reset();
    AppVars.reset();
    UserVars.reset();
    if (AutoGenData) {
        ClearAutoGenData(true);
        AutoGenData.reset();
    }
    if (GlobalVarsInSqlParams) GlobalVarsInSqlParams->Clear();
    GlobalVarsInSqlParams.reset();
}

// Splits the digits of a record id between a 4-digit slot number, the site number and a counter.
// With MaxSiteNo = 999 the site takes 3 digits, the counter gets 11 - 3 = 8 nines (99999999), and
// MaxRecid is 4 + 3 + 8 = 15. A longer site number shortens the counter by as many digits.
void TGeneralFunctions::SetConnectVariables() {
    LenMaxSiteNo = static_cast<int>(std::to_string(MaxSiteNo).size());
    MaxConnectNo = 9999;
    const std::string nines(static_cast<size_t>(std::max(0, 11 - LenMaxSiteNo)), '9');
    MaxLastNo = nines.empty() ? 0 : std::stod(nines);
    // Widths of the slot number and the counter in their shortest decimal texts.
    MaxRecid = 4 + LenMaxSiteNo + static_cast<int>(nines.empty() ? 1 : nines.size());
}

// Erasing an entry destroys its record, so plain pointers to it become invalid. Null entries are
// erased in both modes.
void TGeneralFunctions::ClearAutoGenData(bool DelModRec) {
    if (!AutoGenData) return;
    auto& list = *AutoGenData;
    size_t i = 0;
    while (i < list.size()) {
        if (!DelModRec && list[i] && list[i]->RType == "mod") {
            ++i;
            continue;
        }
        // The next entry moves into slot i, so i does not advance here.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// ---------------------------------------------------------------- list and text helpers

std::string TGeneralFunctions::GetNthString(const std::string& SrcString, int StrPos) const {
    return GetNthString(SrcString, StrPos, ',');
}

// Items count from 1: item 2 of "a,b,c" is "b". An empty item and a position past the end both
// give an empty string, so the caller cannot tell them apart.
std::string TGeneralFunctions::GetNthString(const std::string& SrcString, int StrPos, char Separator) const {
    std::string result;
    if (StrPos < 1) return result;
    int counter = 1;
    for (char c : SrcString) {
        if (c == Separator) {
            if (++counter > StrPos) break;
        } else if (counter == StrPos) {
            result += c;
        }
    }
    return result;
}

// Separators are matched from left to right without overlap: item 2 of "a|||b" split at "||" is
// "|b". An empty separator gives an empty result, not the whole text.
std::string TGeneralFunctions::GetNthString(const std::string& SrcString, int StrPos,
                                            const std::string& Separator) const {
    if (Separator.size() == 1) return GetNthString(SrcString, StrPos, Separator[0]);
    std::string result;
    if (Separator.empty() || StrPos < 1) return result;
    int counter = 1;
    size_t i = 0;
    while (counter <= StrPos && i < SrcString.size()) {
        if (SrcString.compare(i, Separator.size(), Separator) == 0) {
            i += Separator.size();
            ++counter;
        } else {
            if (counter == StrPos) result += SrcString[i];
            ++i;
        }
    }
    return result;
}

// The fill is computed from Utf8Length instead of the byte size. Text that already reaches
// MaxLength comes back uncut.
std::string TGeneralFunctions::Pad(const std::string& S, int MaxLength, char c) const {
    const int len = Utf8Length(S);
    return len >= MaxLength ? S : S + std::string(static_cast<size_t>(MaxLength - len), c);
}

// Fills in front, so "7" with length 3 and '0' becomes "007".
std::string TGeneralFunctions::LeftPad(const std::string& S, int MaxLength, char c) const {
    const int len = Utf8Length(S);
    return len >= MaxLength ? S : std::string(static_cast<size_t>(MaxLength - len), c) + S;
}

std::string TGeneralFunctions::AddString(const std::string& str, int RepeatTime) const {
    std::string result;
    // Also keeps a negative count from turning into a huge size in the reserve below.
    if (RepeatTime <= 0) return result;
    result.reserve(str.size() * static_cast<size_t>(RepeatTime));
    for (int i = 0; i < RepeatTime; ++i) result += str;
    return result;
}

std::string TGeneralFunctions::RepeatString(const std::string& s, int n) const {
    return AddString(s, n);
}

// Makes one pass and never reads the inserted text again: replacing "aa" by "a" in "aaaa" gives
// "aa", where ReplaceStr goes on to "a".
std::string TGeneralFunctions::FindAndReplace(const std::string& S, const std::string& FindWhat,
                                              const std::string& ReplaceWith) const {
    if (FindWhat.empty()) return S;
    size_t p = S.find(FindWhat);
    if (p == std::string::npos) return S;
    std::string result;
    result.reserve(S.size());
    size_t from = 0;
    while (p != std::string::npos) {
        result.append(S, from, p - from);
        result += ReplaceWith;
        from = p + FindWhat.size();
        p = S.find(FindWhat, from);
    }
    result.append(S, from, std::string::npos);
    return result;
}

std::string TGeneralFunctions::ReplaceStr(const std::string& s, const std::string& findstr,
                                          const std::string& replstr) const {
    if (findstr.empty()) return s;
    // Repeating from the start would never end when the replacement brings the pattern back: one pass then.
    if (replstr.find(findstr) != std::string::npos) return FindAndReplace(s, findstr, replstr);
    // The first occurrence is the one that ends first. Characters move one by one from the pending text to
    // the output; when the output ends in the pattern, the pattern leaves it and the replacement goes back
    // in front of the pending text, to be read again. Same result as searching again from the start,
    // without copying the whole text for every replacement.
    std::string out;
    out.reserve(s.size());
    std::string pending(s.rbegin(), s.rend());  // reversed: its back is the next character
    const size_t n = findstr.size();
    while (!pending.empty()) {
        out += pending.back();
        pending.pop_back();
        // Testing the tail is enough, because each earlier end of the output was tested as it was
        // written.
        if (out.size() >= n && out.compare(out.size() - n, n, findstr) == 0) {
            out.resize(out.size() - n);
            // Appended in reverse to match pending, so the first character of the replacement is
            // read next.
            pending.append(replstr.rbegin(), replstr.rend());
        }
    }
    return out;
}

std::string TGeneralFunctions::RemoveSpecificChar(char ch, const std::string& S) const {
    std::string result;
    result.reserve(S.size());
    for (char c : S)
        if (c != ch) result += c;
    return result;
}

std::string TGeneralFunctions::RemoveAmpherSand(const std::string& PString) const {
    return RemoveSpecificChar('&', PString);
}

std::string TGeneralFunctions::RemoveSlash(const std::string& PString) const {
    return RemoveSpecificChar('/', PString);
}

std::string TGeneralFunctions::RemoveSpace(const std::string& PString) const {
    return RemoveSpecificChar(' ', PString);
}

// Only the space character is collapsed; other white space inside the text stays as it is.
std::string TGeneralFunctions::RemoveExtraSpaces(const std::string& PString) const {
    const std::string t = Trim(PString);
    std::string result;
    result.reserve(t.size());
    for (char c : t) {
        if (c == ' ' && !result.empty() && result.back() == ' ') continue;
        result += c;
    }
    return result;
}

std::string TGeneralFunctions::TrimToSingleSpace(const std::string& s) const {
    return RemoveExtraSpaces(s);
}

int TGeneralFunctions::GetSeperatorCount(const std::string& SrcStr, char Seperator) const {
    int n = 0;
    for (char c : SrcStr)
        if (c == Seperator) ++n;
    return n;
}

int TGeneralFunctions::CountNumberOfComma(const std::string& FieldValue) const {
    return GetSeperatorCount(FieldValue, ',');
}

// Returns a position counted from 1, such as 4 for the last "." in "a.b.c". 0 means not found, or
// a separator that is not exactly one byte long.
int TGeneralFunctions::PosOfLastSeperator(const std::string& Str, const std::string& Seperator) const {
    if (Seperator.size() != 1) return 0;
    const size_t p = Str.rfind(Seperator[0]);
    return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

// Keeps empty pieces except one at the end: "a,,b," gives "a", "" and "b". A delimiter that is not
// exactly one byte long never splits, so the whole text becomes one item. Empty text gives an
// empty list.
std::unique_ptr<TStringList> TGeneralFunctions::SplitString(const std::string& S,
                                                            const std::string& Delimiter) const {
    auto list = std::make_unique<TStringList>();
    std::string piece;
    const bool single = Delimiter.size() == 1;
    for (char c : S) {
        if (single && c == Delimiter[0]) {
            list->Add(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) list->Add(piece);
    return list;
}

std::string TGeneralFunctions::FormatXmlString(const std::string& str) const {
    // The ampersand has to go first, or those of the entities added below would be escaped again.
    std::string r = FindAndReplace(str, "&", "&amp;");
    r = FindAndReplace(r, "'", "&apos;");
    return FindAndReplace(r, "\"", "&quot;");
}

// Splits "dir/file.txt" into the path "dir/" and the name "file.txt". pFilePath is written only
// when a split point is found; on the other returns it keeps the caller's value.
std::string TGeneralFunctions::ReadFileName(const std::string& FileWithPath, std::string& pFilePath) const {
    if (FileWithPath.find_first_of("\\/") == std::string::npos) return FileWithPath;
    if (FileWithPath.size() < 2) return std::string();
    // The last character is never the split point.
    const size_t p = FileWithPath.find_last_of("\\/", FileWithPath.size() - 2);
    if (p == std::string::npos) return std::string();
    pFilePath = FileWithPath.substr(0, p + 1);
    return FileWithPath.substr(p + 1);
}

namespace {

unsigned char FoldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// Length in bytes of the UTF-8 sequence that starts with c (1 for stray continuation bytes).
size_t SequenceLength(unsigned char c) {
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

// Mask matching with "*", "?" and "[set]"; iterative with one backtrack point per "*".
bool MatchMask(const std::string& mask, const std::string& value) {
    size_t m = 0, v = 0;
    size_t starMask = std::string::npos, starValue = 0;
    while (v < value.size()) {
        bool advanced = false;
        if (m < mask.size()) {
            const unsigned char mc = static_cast<unsigned char>(mask[m]);
            const unsigned char vc = static_cast<unsigned char>(value[v]);
            if (mc == '*') {
                // Starts with the star matching nothing. Overwriting an earlier star loses no
                // match, as the later one can absorb whatever the earlier one would have taken.
                starMask = ++m;
                starValue = v;
                continue;
            }
            if (mc == '?') {
                // Takes a whole UTF-8 character; the limit keeps a sequence cut off at the end
                // from running past the value.
                v += std::min(SequenceLength(vc), value.size() - v);
                ++m;
                advanced = true;
            } else if (mc == '[') {
                // A "[" without a closing "]" is compared as an ordinary character in the branch
                // below.
                size_t close = mask.find(']', m + 1);
                if (close != std::string::npos) {
                    size_t i = m + 1;
                    bool negate = false;
                    if (i < close && mask[i] == '!') {
                        negate = true;
                        ++i;
                    }
                    bool hit = false;
                    const unsigned char fv = FoldAscii(vc);
                    while (i < close) {
                        const unsigned char lo = FoldAscii(static_cast<unsigned char>(mask[i]));
                        // A range needs an upper end before the bracket, so "[a-]" lists "a" and
                        // "-" as single characters.
                        if (i + 2 < close && mask[i + 1] == '-') {
                            const unsigned char hi = FoldAscii(static_cast<unsigned char>(mask[i + 2]));
                            // Both ends were folded like the value, so "[A-C]" matches "b".
                            if (fv >= lo && fv <= hi) hit = true;
                            i += 3;
                        } else {
                            if (fv == lo) hit = true;
                            ++i;
                        }
                    }
                    // An empty set "[]" never hits and so matches nothing, while "[!]" accepts
                    // whatever byte comes.
                    if (hit != negate) {
                        ++v;
                        m = close + 1;
                        advanced = true;
                    }
                } else if (vc == mc) {
                    ++v;
                    ++m;
                    advanced = true;
                }
            } else if (FoldAscii(mc) == FoldAscii(vc)) {
                ++v;
                ++m;
                advanced = true;
            }
        }
        if (advanced) continue;
        // Also reached when the mask is used up while value bytes remain; without a star to widen,
        // the match has failed.
        if (starMask == std::string::npos) return false;
        m = starMask;
        // Moves by whole UTF-8 characters, so a retry does not begin inside one.
        starValue += SequenceLength(static_cast<unsigned char>(value[starValue]));
        v = starValue;
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

}  // namespace

bool TGeneralFunctions::CheckMatch(const std::string& matchstring, const std::string& value) const {
    return MatchMask(matchstring, value);
}

std::string TGeneralFunctions::Bool2Str(bool f) const {
    return f ? "t" : "f";
}

// Reads back what Bool2Str writes, in either case. Other texts, "true" and "1" included, count as
// false.
bool TGeneralFunctions::Str2Bool(const std::string& s) const {
    return LowerCase(s) == "t";
}
