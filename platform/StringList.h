#pragma once
// An ordered list of text lines, each with an optional untyped object pointer (not owned), with
// name=value access, the comma/delimited text forms, sorting and text-file load and save.
// Comparisons ignore case (ASCII folding, see CompareText) unless CaseSensitive is set.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Exception.h"

namespace platform {

// A misuse of a string list: an index out of range, an insert into a sorted list, a duplicate refused.
class EStringListError : public Exception {
    using Exception::Exception;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList;
// Compares the lines at index1 and index2 of list: negative, 0 or positive.
using TStringListSortCompare = std::function<int(const TStringList& list, int index1, int index2)>;

class TStringList {
    struct Item {
        std::string text;
        void* object = nullptr;
    };

public:
    TStringList() = default;
    // A list holding the given lines.
    TStringList(std::initializer_list<std::string> lines);

    // --- Lines ---
    int Count() const { return static_cast<int>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }
    // Appends s (in a sorted list: inserts it at its place, obeying Duplicates); returns its index, or
    // with dupIgnore the index of the equal line already there.
    int Add(const std::string& s);
    int AddObject(const std::string& s, void* object);
    // Adds name + NameValueSeparator + value.
    int AddPair(const std::string& name, const std::string& value);
    // Inserts at index (0 .. Count); not allowed in a sorted list.
    void Insert(int index, const std::string& s);
    void InsertObject(int index, const std::string& s, void* object);
    void Delete(int index);
    void Clear();
    void Exchange(int index1, int index2);
    void Move(int curIndex, int newIndex);

    const std::string& operator[](int index) const { return Strings(index); }
    const std::string& Strings(int index) const;
    // Replaces the line at index (not allowed in a sorted list).
    void SetStrings(int index, const std::string& s);
    // Appends text to the end of the line at index, in place (not allowed in a sorted list).
    void AppendToString(int index, std::string_view text);
    void* Objects(int index) const;
    void SetObject(int index, void* object);
    std::vector<std::string> ToVector() const;

    // Range-for over the lines.
    class const_iterator {
    public:
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        const_iterator() = default;
        const std::string& operator*() const { return item_->text; }
        const std::string* operator->() const { return &item_->text; }
        const_iterator& operator++() {
            ++item_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++item_;
            return old;
        }
        bool operator==(const const_iterator& other) const = default;

    private:
        friend class TStringList;
        explicit const_iterator(const Item* item) : item_(item) {}
        const Item* item_ = nullptr;
    };
    const_iterator begin() const { return const_iterator(items_.data()); }
    const_iterator end() const { return const_iterator(items_.data() + items_.size()); }

    // --- Searching ---
    // Index of the first line equal to s (ignoring case unless CaseSensitive), -1 when none.
    int IndexOf(std::string_view s) const;
    int IndexOfObject(const void* object) const;
    // Binary search in a sorted list: true when found; index is the position found or the place to insert.
    bool Find(std::string_view s, int& index) const;

    // --- Name=value lines ---
    // The text before the first separator; "" when the line has none.
    std::string Names(int index) const;
    // Index of the first line whose name equals name (ignoring case unless CaseSensitive), -1 when none.
    int IndexOfName(std::string_view name) const;
    // The value of the first line named name; "" when there is none.
    std::string Values(std::string_view name) const;
    // Replaces the first line named name, or appends one; an empty value removes that line.
    void SetValue(const std::string& name, const std::string& value);
    // The text after the first separator of the line at index; "" when it has none.
    std::string ValueFromIndex(int index) const;
    void SetValueFromIndex(int index, const std::string& value);
    char NameValueSeparator() const { return nameValueSeparator_; }
    void SetNameValueSeparator(char c) {
        nameValueSeparator_ = c;
        version_.Renew();
    }

    // --- Text forms ---
    // Every line followed by LineBreak (CR LF by default), the last one included.
    std::string Text() const;
    // Lines split at CR LF, LF or CR; a final break adds no empty line.
    void SetText(std::string_view text);
    const std::string& LineBreak() const { return lineBreak_; }
    void SetLineBreak(std::string lineBreak) { lineBreak_ = std::move(lineBreak); }

    // DelimitedText with ",", '"' and blanks splitting (whatever Delimiter, QuoteChar and
    // StrictDelimiter are).
    std::string CommaText() const;
    void SetCommaText(std::string_view text);
    // Lines joined by Delimiter; an item holding the delimiter, the quote character or (unless
    // StrictDelimiter) a character up to ' ' is quoted with inner quotes doubled. A list of one empty
    // line gives two quote characters.
    std::string DelimitedText() const;
    // Replaces the lines by the items of text. Without StrictDelimiter, blanks around items are skipped
    // and a blank also ends an item; with it, only the delimiter splits. An item starting with the
    // quote character runs to the closing quote (a doubled quote stands for one).
    void SetDelimitedText(std::string_view text);
    char Delimiter() const { return delimiter_; }
    void SetDelimiter(char c) { delimiter_ = c; }
    char QuoteChar() const { return quoteChar_; }
    void SetQuoteChar(char c) { quoteChar_ = c; }
    bool StrictDelimiter() const { return strictDelimiter_; }
    void SetStrictDelimiter(bool strict) { strictDelimiter_ = strict; }

    // --- Order ---
    bool Sorted() const { return sorted_; }
    // Turning Sorted on sorts the list.
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates d) { duplicates_ = d; }
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool caseSensitive);
    // Stable sort by CompareStrings.
    void Sort();
    // Stable sort by compare, which is called with indexes into the list as it was before sorting.
    // A sorted list keeps its order (nothing happens).
    void CustomSort(const TStringListSortCompare& compare);
    // The list's comparison: CompareText, or CompareStr when CaseSensitive.
    int CompareStrings(std::string_view a, std::string_view b) const;

    // --- Copying ---
    void AddStrings(const TStringList& other);
    void AddStrings(const std::vector<std::string>& lines);
    // Lines, objects and the text settings (delimiter, quote, separator, strictness, line break) of other.
    void Assign(const TStringList& other);

    // --- Files ---
    // Reads path as text (byte-order mark, else UTF-8 when valid, else the ANSI code page) into the
    // lines; the encoding found becomes Encoding(), so that SaveToFile writes the file back alike.
    void LoadFromFile(const std::string& path);
    // Writes Text in Encoding() (ANSI for a list never loaded), with a byte-order mark when WriteBom
    // and the encoding has one.
    void SaveToFile(const std::string& path) const;
    void SaveToFile(const std::string& path, TTextEncoding encoding, bool withBom = true) const;
    TTextEncoding Encoding() const { return encoding_; }
    void SetEncoding(TTextEncoding encoding, bool writeBom) {
        encoding_ = encoding;
        writeBom_ = writeBom;
    }
    bool WriteBom() const { return writeBom_; }

    // --- Change tracking ---
    // A number that changes with every change of the lines, their order or the way names match. No two
    // states of any lists share one, except a copy and its original while neither has changed since: a
    // caller may keep facts about the lines and trust them while the number stays the same.
    uint64_t Version() const { return version_.value; }

private:
    // A copy takes its original's number; the list a move empties gets a new one.
    struct VersionStamp {
        uint64_t value = Next();
        VersionStamp() = default;
        VersionStamp(const VersionStamp&) = default;
        VersionStamp& operator=(const VersionStamp&) = default;
        VersionStamp(VersionStamp&& other) noexcept : value(other.value) { other.Renew(); }
        VersionStamp& operator=(VersionStamp&& other) noexcept {
            value = other.value;
            other.Renew();
            return *this;
        }
        void Renew() { value = Next(); }
        static uint64_t Next();
    };

    void CheckIndex(int index) const;
    void InsertItem(int index, const std::string& s, void* object);
    std::string DelimitedTextWith(char delimiter, char quote, bool strict) const;
    void SetDelimitedTextWith(std::string_view text, char delimiter, char quote, bool strict);

    std::vector<Item> items_;
    char nameValueSeparator_ = '=';
    char delimiter_ = ',';
    char quoteChar_ = '"';
    bool strictDelimiter_ = false;
    std::string lineBreak_ = "\r\n";
    bool sorted_ = false;
    TDuplicates duplicates_ = dupIgnore;
    bool caseSensitive_ = false;
    TTextEncoding encoding_ = TTextEncoding::Ansi;
    bool writeBom_ = true;
    VersionStamp version_;
};

// An INI file: "[section]" lines, each followed by "key=value" lines. Sections and keys match ignoring
// case; keys and values are trimmed, and a value wrapped in one pair of matching quotes loses them.
// Every call reads or rewrites the file itself, so several objects on one file see each other's writes.
// Reading a missing file, section or key gives the default; writing creates the file (in the ANSI code
// page with CR LF, or in the encoding the file already has).
class TIniFile {
public:
    explicit TIniFile(std::string path) : path_(std::move(path)) {}
    const std::string& FileName() const { return path_; }

    std::string ReadString(std::string_view section, std::string_view key, const std::string& def = "") const;
    // Replaces the value of the first such key (keeping its spelling), else adds the key at the end of
    // the section, else adds the section at the end of the file.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // The section names, in file order.
    void ReadSections(TStringList& sections) const;
    // The keys of a section, in file order.
    void ReadSection(std::string_view section, TStringList& keys) const;
    // The "key=value" lines of a section.
    void ReadSectionValues(std::string_view section, TStringList& values) const;
    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);

private:
    std::string path_;
};

}  // namespace platform
