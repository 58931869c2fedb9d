/*
 * Keeps an ordered list of text lines with attached object pointers, and reads and edits INI files
 * on top of that list. Lines added one by one go through AddObject, which in a sorted list asks
 * Find for the place and applies the duplicate rule, then InsertItem stores them. Changes to the
 * text or order of the lines draw a new version number from one process-wide counter. The INI half
 * treats a file as an unsorted list: each call loads it, locates the section as a range of line
 * indexes, scans that range for keys, and, if it changed something, saves the whole list again.
 */
#include "platform/StringList.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <numeric>

#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"

namespace platform {

namespace {

// The cast matters where char is signed: a byte such as 0xC3 from a UTF-8 letter would otherwise
// be negative and count as a blank.
inline bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

[[noreturn]] void IndexError(int index) {
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

[[noreturn]] void SortedError() {
    throw EStringListError("Operation not allowed on sorted list");
}

}  // namespace

// Stores the lines directly instead of through Add; a new list is unsorted, so there is no order
// or duplicate rule to apply.
TStringList::TStringList(std::initializer_list<std::string> lines) {
    items_.reserve(lines.size());
    for (const auto& s : lines) items_.push_back({s, nullptr});
}

// One atomic counter serves all lists, so two lists never draw the same number, even on different
// threads. The first number given out is 1.
uint64_t TStringList::VersionStamp::Next() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

// Accepts 0 to Count() - 1. InsertObject has its own test because there Count() is also a valid
// position.
void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) IndexError(index);
}

// Sort, Find, IndexOf and IndexOfName all compare through here, so the order of a sorted list and
// the searches in it follow the same case rule.
int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
    return caseSensitive_ ? CompareStr(a, b) : CompareText(a, b);
}

// --- Lines ---------------------------------------------------------------------------------------

int TStringList::Add(const std::string& s) {
    return AddObject(s, nullptr);
}

// In an unsorted list the index stays at Count() and the line is appended. In a sorted list Find
// replaces it with the first position whose line is not less than s, so under dupAccept a new
// duplicate lands before the equal lines already there.
int TStringList::AddObject(const std::string& s, void* object) {
    int index = Count();
    if (sorted_) {
        if (Find(s, index)) {
            switch (duplicates_) {
                case dupIgnore:
                    // The existing line keeps its own object; the one passed in is not stored.
                    return index;
                case dupError:
                    throw EStringListError("String list does not allow duplicates");
                case dupAccept:
                    break;
            }
        }
    }
    InsertItem(index, s, object);
    return index;
}

int TStringList::AddPair(const std::string& name, const std::string& value) {
    return Add(name + nameValueSeparator_ + value);
}

void TStringList::Insert(int index, const std::string& s) {
    InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(int index, const std::string& s, void* object) {
    if (sorted_) SortedError();
    if (index < 0 || index > Count()) IndexError(index);
    InsertItem(index, s, object);
}

// Expects an index already checked by the caller, from 0 to Count(). The temporary Item copies s
// before the vector shifts or reallocates, so s may refer to a line of this same list.
void TStringList::InsertItem(int index, const std::string& s, void* object) {
    items_.insert(items_.begin() + index, Item{s, object});
    version_.Renew();
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
    version_.Renew();
}

void TStringList::Clear() {
    items_.clear();
    version_.Renew();
}

// Both indexes are checked before the swap, so a bad one leaves the list unchanged.
void TStringList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]);
    version_.Renew();
}

// newIndex is the position the line has afterwards. With a, b, c, d, Move(0, 2) first leaves b, c,
// d and then inserts at 2, giving b, c, a, d. Moving to the last index works too, because after
// the erase that index equals the size and the insert appends.
void TStringList::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    Item item = std::move(items_[static_cast<size_t>(curIndex)]);
    items_.erase(items_.begin() + curIndex);
    items_.insert(items_.begin() + newIndex, std::move(item));
    version_.Renew();
}

// The reference points into the list's own storage; inserting or deleting lines can invalidate it.
const std::string& TStringList::Strings(int index) const {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)].text;
}

// Refused in a sorted list because new text could belong at another position, and Find depends on
// the order.
void TStringList::SetStrings(int index, const std::string& s) {
    if (sorted_) SortedError();
    CheckIndex(index);
    items_[static_cast<size_t>(index)].text = s;
    version_.Renew();
}

void TStringList::AppendToString(int index, std::string_view text) {
    if (sorted_) SortedError();
    CheckIndex(index);
    items_[static_cast<size_t>(index)].text += text;
    version_.Renew();
}

void* TStringList::Objects(int index) const {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)].object;
}

// The version number stays the same here: it covers the lines, not the objects attached to them.
void TStringList::SetObject(int index, void* object) {
    CheckIndex(index);
    items_[static_cast<size_t>(index)].object = object;
}

std::vector<std::string> TStringList::ToVector() const {
    std::vector<std::string> lines;
    lines.reserve(items_.size());
    for (const auto& item : items_) lines.push_back(item.text);
    return lines;
}

// --- Searching -----------------------------------------------------------------------------------

int TStringList::IndexOf(std::string_view s) const {
    if (sorted_) {
        int index;
        return Find(s, index) ? index : -1;
    }
    for (size_t i = 0; i < items_.size(); ++i)
        if (CompareStrings(items_[i].text, s) == 0) return static_cast<int>(i);
    return -1;
}

int TStringList::IndexOfObject(const void* object) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].object == object) return static_cast<int>(i);
    return -1;
}

// Needs lines ordered by CompareStrings. An equal line does not stop the search but moves hi below
// it. For b in a, b, b, c: mid 1 matches and hi becomes 0, mid 0 is less and lo becomes 1, so
// index is 1. When nothing matches, lo is the place where s keeps the order; in an empty list that
// is 0.
bool TStringList::Find(std::string_view s, int& index) const {
    // Lower bound, so that with duplicates the first equal line is found.
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int c = CompareStrings(items_[static_cast<size_t>(mid)].text, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) found = true;
        }
    }
    index = lo;
    return found;
}

// --- Name=value lines ----------------------------------------------------------------------------

std::string TStringList::Names(int index) const {
    const std::string& s = Strings(index);
    size_t at = s.find(nameValueSeparator_);
    return at == std::string::npos ? std::string() : s.substr(0, at);
}

// Scans from the front even in a sorted list, since the sort order is that of whole lines, not of
// names. A line without a separator has no name and is skipped, so it does not match an empty name
// either.
int TStringList::IndexOfName(std::string_view name) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        const std::string& s = items_[i].text;
        size_t at = s.find(nameValueSeparator_);
        if (at != std::string::npos && CompareStrings(std::string_view(s).substr(0, at), name) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

std::string TStringList::Values(std::string_view name) const {
    int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(const std::string& name, const std::string& value) {
    int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    // An unsorted list keeps the line in its place along with its object. In a sorted list the new
    // text may belong elsewhere, so the line is deleted and added again, which leaves it with a
    // null object.
    std::string line = name + nameValueSeparator_ + value;
    if (i < 0) {
        Add(line);
    } else if (sorted_) {
        Delete(i);
        Add(line);
    } else {
        items_[static_cast<size_t>(i)].text = line;
        version_.Renew();
    }
}

// Splits at the first separator, so with '=' the line a=b=c has the value b=c.
std::string TStringList::ValueFromIndex(int index) const {
    const std::string& s = Strings(index);
    size_t at = s.find(nameValueSeparator_);
    return at == std::string::npos ? std::string() : s.substr(at + 1);
}

void TStringList::SetValueFromIndex(int index, const std::string& value) {
    CheckIndex(index);
    if (value.empty()) {
        Delete(index);
        return;
    }
    // The name has to be read before the line is deleted below. In a sorted list the line can end
    // up at another index.
    std::string line = Names(index) + nameValueSeparator_ + value;
    if (sorted_) {
        Delete(index);
        Add(line);
    } else {
        items_[static_cast<size_t>(index)].text = line;
        version_.Renew();
    }
}

// --- Text forms ----------------------------------------------------------------------------------

std::string TStringList::Text() const {
    size_t size = 0;
    for (const auto& item : items_) size += item.text.size() + lineBreak_.size();
    std::string r;
    r.reserve(size);
    for (const auto& item : items_) {
        r += item.text;
        r += lineBreak_;
    }
    return r;
}

// Lines go in through Add, so a sorted list puts them in its own order and applies its duplicate
// rule instead of keeping the order of the text.
void TStringList::SetText(std::string_view text) {
    Clear();
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = pos;
        while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n') ++pos;
        Add(std::string(text.substr(start, pos - start)));
        // Testing CR and then LF takes CR LF as one break, while LF CR counts as two. For a, CR
        // LF, LF, b the second pass starts on the lone LF and adds an empty line, giving a, an
        // empty line and b.
        if (pos < text.size() && text[pos] == '\r') ++pos;
        if (pos < text.size() && text[pos] == '\n') ++pos;
    }
}

std::string TStringList::CommaText() const {
    return DelimitedTextWith(',', '"', false);
}

void TStringList::SetCommaText(std::string_view text) {
    SetDelimitedTextWith(text, ',', '"', false);
}

std::string TStringList::DelimitedText() const {
    return DelimitedTextWith(delimiter_, quoteChar_, strictDelimiter_);
}

void TStringList::SetDelimitedText(std::string_view text) {
    SetDelimitedTextWith(text, delimiter_, quoteChar_, strictDelimiter_);
}

std::string TStringList::DelimitedTextWith(char delimiter, char quote, bool strict) const {
    // An empty list gives an empty string, so a list of one empty line needs a form of its own to
    // be told apart when read back.
    if (items_.size() == 1 && items_[0].text.empty()) return std::string(2, quote);
    std::string r;
    for (size_t i = 0; i < items_.size(); ++i) {
        const std::string& s = items_[i].text;
        if (i) r.push_back(delimiter);
        bool needsQuotes = false;
        for (char c : s) {
            if (c == quote || c == delimiter || (!strict && IsBlank(c))) {
                needsQuotes = true;
                break;
            }
        }
        if (needsQuotes)
            r += QuotedStr(s, quote);
        else
            r += s;
    }
    return r;
}

// Each pass reads one item, then steps over one delimiter. With a,,b the second pass starts on a
// delimiter, reads nothing and adds an empty item. Without strict, "a b" gives two items, because
// the blank ends the first and no delimiter is required between them.
void TStringList::SetDelimitedTextWith(std::string_view text, char delimiter, char quote, bool strict) {
    Clear();
    const size_t n = text.size();
    size_t p = 0;
    auto skipBlanks = [&]() {
        if (!strict)
            while (p < n && IsBlank(text[p])) ++p;
    };
    skipBlanks();
    while (p < n) {
        std::string item;
        if (text[p] == quote) {
            // p is handed over to be moved past the quoted part; the loop goes on from wherever it
            // then stands.
            item = ExtractQuotedStr(text, p, quote);
        } else {
            size_t start = p;
            while (p < n && text[p] != delimiter && (strict || !IsBlank(text[p]))) ++p;
            item.assign(text.substr(start, p - start));
        }
        Add(item);
        skipBlanks();
        if (p < n && text[p] == delimiter) {
            // The loop ends once p reaches n, so the empty item after the last delimiter has to be
            // added here: "a," gives a and an empty item.
            if (p + 1 == n) Add(std::string());  // a trailing delimiter ends with an empty item
            ++p;
            skipBlanks();
        }
    }
}

// --- Order ---------------------------------------------------------------------------------------

void TStringList::SetSorted(bool sorted) {
    if (sorted && !sorted_) {
        sorted_ = true;
        Sort();
    }
    sorted_ = sorted;
}

// The number is renewed even for an unsorted list, because names may now match differently. A
// sorted list must be sorted again, or Find would search by a comparison the order does not
// follow.
void TStringList::SetCaseSensitive(bool caseSensitive) {
    if (caseSensitive == caseSensitive_) return;
    caseSensitive_ = caseSensitive;
    version_.Renew();
    if (sorted_) Sort();
}

// Lines that compare equal, such as A and a when case is ignored, keep their relative order.
void TStringList::Sort() {
    std::stable_sort(items_.begin(), items_.end(), [this](const Item& left, const Item& right) {
        return CompareStrings(left.text, right.text) < 0;
    });
    version_.Renew();
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
    if (sorted_) return;  // a sorted list keeps its own order
    // compare receives indexes into this list, so the items must stay where they are until the
    // order is complete. Only a vector of indexes is sorted: for c, a, b it becomes 1, 2, 0, and
    // the items are then moved out in that order.
    std::vector<int> order(items_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int left, int right) { return compare(*this, left, right) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(items_.size());
    for (int i : order) sorted.push_back(std::move(items_[static_cast<size_t>(i)]));
    items_ = std::move(sorted);
    version_.Renew();
}

// --- Copying -------------------------------------------------------------------------------------

void TStringList::AddStrings(const TStringList& other) {
    // Adding to items_ while looping over it would invalidate the loop's iterators, so a list
    // added to itself is read from a copy.
    if (&other == this) {
        TStringList copy = other;
        AddStrings(copy);
        return;
    }
    for (const auto& item : other.items_) AddObject(item.text, item.object);
}

void TStringList::AddStrings(const std::vector<std::string>& lines) {
    for (const auto& s : lines) Add(s);
}

// The self check is needed because Clear would empty the source as well. Sorted, Duplicates,
// CaseSensitive and the encoding stay those of this list, so a sorted target arranges the copied
// lines in its own order.
void TStringList::Assign(const TStringList& other) {
    if (&other == this) return;
    nameValueSeparator_ = other.nameValueSeparator_;
    delimiter_ = other.delimiter_;
    quoteChar_ = other.quoteChar_;
    strictDelimiter_ = other.strictDelimiter_;
    lineBreak_ = other.lineBreak_;
    Clear();
    AddStrings(other);
}

// --- Files ---------------------------------------------------------------------------------------

void TStringList::LoadFromFile(const std::string& path) {
    // The file is read before any member changes, so an exception from reading leaves the list as
    // it was.
    TDecodedText decoded = ReadTextFileDetected(path);
    encoding_ = decoded.encoding;
    writeBom_ = decoded.hadBom;
    SetText(decoded.text);
}

void TStringList::SaveToFile(const std::string& path) const {
    SaveToFile(path, encoding_, writeBom_);
}

void TStringList::SaveToFile(const std::string& path, TTextEncoding encoding, bool withBom) const {
    // The ANSI encoding has no byte-order mark, so withBom has no effect there.
    WriteTextFile(path, Text(), encoding, withBom && encoding != TTextEncoding::Ansi);
}

}  // namespace platform

// --- INI files -----------------------------------------------------------------------------------

namespace platform {

namespace {

// The lines of an INI file as read, with where each section starts and ends.
struct IniLines {
    TStringList lines;
    bool exists = false;
};

// With the error_code form a missing file does not throw. It gives an empty list, in which the
// readers find no section and to which WriteString adds the first one.
IniLines LoadIni(const std::string& path) {
    IniLines ini;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(NativePath(path), ec)) return ini;
    ini.lines.LoadFromFile(path);
    ini.exists = true;
    return ini;
}

// The section name of a "[name]" line; false for other lines.
bool SectionName(const std::string& line, std::string& name) {
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return false;
    size_t close = t.find(']');
    if (close == std::string::npos) return false;
    name = Trim(std::string_view(t).substr(1, close - 1));
    return true;
}

bool IsComment(const std::string& trimmed) {
    return trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#';
}

// Key and value of a "key=value" line; false for other lines.
bool KeyValue(const std::string& line, std::string& key, std::string& value) {
    std::string t = Trim(line);
    if (IsComment(t)) return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(std::string_view(t).substr(0, eq));
    value = Trim(std::string_view(t).substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return true;
}

// The range of lines [first, end) below the first header of section; first = -1 when it is missing.
void SectionRange(const TStringList& lines, std::string_view section, int& first, int& end) {
    first = -1;
    end = lines.Count();
    std::string name;
    for (int i = 0; i < lines.Count(); ++i) {
        if (!SectionName(lines[i], name)) continue;
        if (first >= 0) {
            end = i;
            return;
        }
        if (SameText(name, section)) first = i + 1;
    }
}

// Writes the file whole under a name of its own, then renames it over the file: a reader or a second
// writer at the same moment sees the old file or the new one, never a half-written one.
void SaveIni(const TStringList& lines, const std::string& path) {
    static std::atomic<unsigned> serial{0};
    // The process id separates processes and the atomic serial separates calls within one process.
    // The name extends path, so both files are in the same directory and the rename does not cross
    // file systems.
    const std::string temp = path + ".~" + std::to_string(getpid()) + "." + std::to_string(serial++);
    ScopeExit removeTemp([&temp] {  // unless it became the file
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
    });
    // The list still holds the encoding and byte-order mark setting found on loading, so the file
    // is written back in the same form.
    lines.SaveToFile(temp);
    std::filesystem::rename(temp, path);
    // Comes after the rename, so an exception from saving or renaming still removes the temporary
    // file.
    removeTemp.Release();
}

// Callers rule out a missing section first: with first at -1 the loop would ask for line -1 and
// throw. An empty range gives -1.
int FindKey(const TStringList& lines, int first, int end, std::string_view key) {
    std::string k, v;
    for (int i = first; i < end; ++i)
        if (KeyValue(lines[i], k, v) && SameText(k, key)) return i;
    return -1;
}

}  // namespace

// The default stands in for a missing section or key, not for an empty value: a line "k=" returns
// an empty string.
std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 const std::string& def) const {
    IniLines ini = LoadIni(path_);
    int first, end;
    SectionRange(ini.lines, section, first, end);
    if (first < 0) return def;
    int i = FindKey(ini.lines, first, end, key);
    if (i < 0) return def;
    std::string k, v;
    KeyValue(ini.lines[i], k, v);
    return v;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    IniLines ini = LoadIni(path_);
    TStringList& lines = ini.lines;
    int first, end;
    SectionRange(lines, section, first, end);
    if (first < 0) {
        lines.Add("[" + section + "]");
        lines.Add(key + "=" + value);
    } else {
        int i = FindKey(lines, first, end, key);
        if (i >= 0) {
            std::string k, v;
            KeyValue(lines[i], k, v);
            // The line is rebuilt from the trimmed key and the new value, so indentation and
            // blanks around '=' are not kept.
            lines.SetStrings(i, k + "=" + value);
        } else {
            // For [a], x=1, an empty line, [b], the range is 1 to 3. at moves back from 3 to 2, so
            // the new key follows x=1 and the empty line still separates the sections.
            int at = end;
            while (at > first && Trim(lines[at - 1]).empty()) --at;  // before the blank lines of the gap
            lines.Insert(at, key + "=" + value);
        }
    }
    SaveIni(lines, path_);
}

bool TIniFile::SectionExists(std::string_view section) const {
    IniLines ini = LoadIni(path_);
    int first, end;
    SectionRange(ini.lines, section, first, end);
    return first >= 0;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    IniLines ini = LoadIni(path_);
    int first, end;
    SectionRange(ini.lines, section, first, end);
    return first >= 0 && FindKey(ini.lines, first, end, key) >= 0;
}

// Repeated names are dropped by IndexOf on the caller's list, so that list's case setting decides
// what counts as a repeat.
void TIniFile::ReadSections(TStringList& sections) const {
    sections.Clear();
    IniLines ini = LoadIni(path_);
    std::string name;
    for (int i = 0; i < ini.lines.Count(); ++i)
        if (SectionName(ini.lines[i], name) && sections.IndexOf(name) < 0) sections.Add(name);
}

void TIniFile::ReadSection(std::string_view section, TStringList& keys) const {
    keys.Clear();
    IniLines ini = LoadIni(path_);
    int first, end;
    SectionRange(ini.lines, section, first, end);
    std::string k, v;
    // A missing section starts the loop at end, so nothing is read and keys stays empty.
    for (int i = first < 0 ? end : first; i < end; ++i)
        if (KeyValue(ini.lines[i], k, v)) keys.Add(k);
}

// Lines are put together again from the parsed key and value, so they come out trimmed and without
// wrapping quotes, and comments are left out.
void TIniFile::ReadSectionValues(std::string_view section, TStringList& values) const {
    values.Clear();
    IniLines ini = LoadIni(path_);
    int first, end;
    SectionRange(ini.lines, section, first, end);
    std::string k, v;
    for (int i = first < 0 ? end : first; i < end; ++i)
        if (KeyValue(ini.lines[i], k, v)) values.Add(k + "=" + v);
}

// Removes the first matching key; a later duplicate in the section then becomes the one ReadString
// finds. When there is nothing to delete it returns before saving, so the file is not rewritten.
void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    IniLines ini = LoadIni(path_);
    int first, end;
    SectionRange(ini.lines, section, first, end);
    if (first < 0) return;
    int i = FindKey(ini.lines, first, end, key);
    if (i < 0) return;
    ini.lines.Delete(i);
    SaveIni(ini.lines, path_);
}

void TIniFile::EraseSection(std::string_view section) {
    IniLines ini = LoadIni(path_);
    int first, end;
    SectionRange(ini.lines, section, first, end);
    if (first < 0) return;
    // Runs from the last line back to the header at first - 1, so each delete leaves the lower
    // indexes valid. Comments and blank lines in the range go too.
    for (int i = end - 1; i >= first - 1; --i) ini.lines.Delete(i);
    SaveIni(ini.lines, path_);
}

}  // namespace platform
