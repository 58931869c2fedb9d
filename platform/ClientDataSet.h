#pragma once
// The in-memory client dataset: a snapshot of a result that code walks, filters, locates in, edits and
// saves as an XML data packet. Rows are held in the packet's own text forms (see DataPacket.h); the
// fields convert on reading and writing with the run-time library's rules.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/CdsFilter.h"
#include "platform/DataPacket.h"
#include "platform/FieldType.h"
#include "platform/Streams.h"
#include "platform/TextHash.h"

namespace platform {

class TClientDataSet;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// Locate options (combine with |).
enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;
// Filter options (combine with |).
enum TFilterOption : unsigned { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = unsigned;

class TField {
public:
    TField(TClientDataSet& owner, int index) : owner_(&owner), index_(index) {}

    const std::string& FieldName() const;
    TFieldType DataType() const;
    int Size() const;
    int Precision() const;
    int Index() const { return index_; }
    int FieldNo() const { return index_ + 1; }
    bool Required() const;

    bool IsNull() const;
    // Null reads as ""; dates by DateTimeToStr, floats by FloatToStr, Booleans "True"/"False", decimals in
    // their shortest form, memos as text; blobs as their bytes.
    std::string AsString() const;
    int AsInteger() const;  // null and "" read 0
    int64_t AsLargeInt() const;
    double AsFloat() const;  // null and "" read 0
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    std::string AsBytes() const;  // raw bytes of a blob column; the packet text of other columns
    // The value in the packet's text form (raw bytes for blob columns); none for null.
    const TValue& Value() const;

    void SetAsString(const std::string& v);
    void SetAsInteger(int v);
    void SetAsLargeInt(int64_t v);
    void SetAsFloat(double v);
    void SetAsDateTime(TDateTime v);
    void SetAsBoolean(bool v);
    void SetAsBytes(const std::string& v);
    void Clear();  // sets null

private:
    TClientDataSet* owner_;
    int index_;
};

struct TParam {
    std::string Name;
    TFieldType DataType = TFieldType::ftUnknown;
    TValue Value;  // text; none for null

    bool IsNull() const { return !Value; }
    std::string AsString() const { return Value.value_or(""); }
    void SetAsString(const std::string& v) { Value = v; }
    void Clear() { Value.reset(); }
};

class TParams {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TParam& operator[](int index) { return items_.at(static_cast<size_t>(index)); }
    const TParam& operator[](int index) const { return items_.at(static_cast<size_t>(index)); }
    TParam* FindParam(const std::string& name);
    TParam& ParamByName(const std::string& name);  // raises "Parameter 'x' not found"
    TParam& Add(const std::string& name);
    void Clear() { items_.clear(); }

private:
    std::vector<TParam> items_;
};

// What a provider does for a client dataset: fetch the rows of a command, or execute a command that
// returns none. The dataset layer plugs its query into these.
struct TCdsProvider {
    std::function<TDataPacket(const std::string& commandText, const TParams& params)> Fetch;
    std::function<void(const std::string& commandText, const TParams& params)> Execute;
};

class TClientDataSet {
public:
    TClientDataSet();
    explicit TClientDataSet(const std::string& name);
    ~TClientDataSet();
    TClientDataSet(const TClientDataSet&) = delete;
    TClientDataSet& operator=(const TClientDataSet&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }

    // Structure. Field definitions are given before CreateDataSet; an open dataset's fields follow them.
    std::vector<TFieldDef>& FieldDefs() { return fieldDefs_; }
    void AddFieldDef(const std::string& name, TFieldType type, int size = 0, bool required = false);
    void CreateDataSet();

    // Opening: with a provider the command is fetched; otherwise the data given before is shown.
    void Open();
    void Close();
    bool Active() const { return state_ != TDataSetState::dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return state_; }

    // Fields.
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField& Fields(int i);
    TField& FieldByName(std::string_view name) {  // raises "Field 'x' not found"
        if (TField* f = NextFieldIfNamed(name)) return *f;
        return FieldByNameSlow(name);
    }
    TField* FindField(std::string_view name) {
        if (TField* f = NextFieldIfNamed(name)) return f;
        return FindFieldSlow(name);
    }
    // The same for a NUL-terminated name, measured only when it is not the next field's spelling.
    TField& FieldByName(const char* name) {
        if (TField* f = NextFieldIfNamed(name)) return *f;
        return FieldByNameSlow(name);
    }
    TField* FindField(const char* name) {
        if (TField* f = NextFieldIfNamed(name)) return f;
        return FindFieldSlow(name);
    }
    std::vector<std::string> FieldNames() const;

    // Cursor over the visible rows (filtered, deleted rows left out).
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    int RecNo() const;  // 1-based; 0 when there is no row
    void SetRecNo(int recNo);
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }

    // Editing.
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void EmptyDataSet();
    // Appends and posts one row; values in field order, texts as SetAsString reads them.
    void AppendRecord(const std::vector<TValue>& values);
    bool LogChanges() const { return logChanges_; }
    void SetLogChanges(bool v) { logChanges_ = v; }
    int ChangeCount() const;
    void MergeChangeLog();
    void CancelUpdates();
    // Called after Append or Insert has started a new row, to give its fields their first values.
    std::function<void(TClientDataSet&)> OnNewRecord;

    // Locate: keyFields separated by ";", one value per field. Numeric fields compare as numbers.
    bool Locate(const std::string& keyFields, const std::vector<std::string>& values,
                TLocateOptions options = 0);
    bool Locate(const std::string& keyField, const std::string& value, TLocateOptions options = 0) {
        return Locate(keyField, std::vector<std::string>{value}, options);
    }

    // Filter.
    const std::string& Filter() const { return filter_; }
    void SetFilter(const std::string& expression);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool on);
    TFilterOptions FilterOptions() const { return filterOptions_; }
    void SetFilterOptions(TFilterOptions options);

    // Command and parameters.
    const std::string& CommandText() const { return commandText_; }
    void SetCommandText(const std::string& text);  // collects the parameters; runs nothing
    // The scanner of parameter names (one per occurrence, in order) that SetCommandText uses; the dataset
    // layer sets its dialect-aware one. Unset: ScanParamNames.
    using TParamScanner = std::function<std::vector<std::string>(const std::string& commandText)>;
    void SetParamScanner(TParamScanner scanner) { paramScanner_ = std::move(scanner); }
    TParams& Params() { return params_; }
    TParam& ParamByName(const std::string& name) { return params_.ParamByName(name); }
    void SetProvider(TCdsProvider provider) { provider_ = std::move(provider); }
    const TCdsProvider& Provider() const { return provider_; }
    const std::string& ProviderName() const { return providerName_; }
    void SetProviderName(const std::string& name) { providerName_ = name; }
    void Execute();

    // The whole data packet (posting a pending edit first). SetData checks the value forms of the packet
    // (see DataPacket.h), then replaces structure and rows and opens.
    TDataPacket Data();
    void SetData(TDataPacket packet);
    std::string XMLData();
    void SetXMLData(const std::string& xml, const std::string& source = "XMLData");
    void CopyDataFrom(TClientDataSet& source);

    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path);
    // Streams: from the stream's position to its end; written at the stream's position.
    void LoadFromStream(TStream& in, const std::string& source = "stream");
    void SaveToStream(TStream& out);
    void LoadFromStream(std::istream& in, const std::string& source = "stream");
    void SaveToStream(std::ostream& out);

    // Packet parameters ("runtimedefinition", "transid", ...).
    std::optional<std::string> GetOptionalParam(const std::string& name) const { return packet_.Param(name); }
    void SetOptionalParam(const std::string& name, const std::string& value) {
        packet_.SetParam(name, value);
    }

private:
    friend class TField;

    std::string name_;
    std::vector<TFieldDef> fieldDefs_;
    TDataPacket packet_;
    std::vector<std::unique_ptr<TField>> fields_;
    std::unordered_map<std::string, int, TextHash, TextEqual> fieldIndex_;  // name (any case) -> index
    // Each field's name when no earlier field has it (else null), and the field FindField tries first: a
    // walk asks for the fields in the same order on every row.
    std::vector<const std::string*> firstNames_;
    size_t nextField_ = 0;
    // The spelling each field was last found by (first its own name), compared byte for byte before the
    // case-blind compare.
    std::vector<std::string> foundAs_;
    std::vector<TValueKind> kinds_;

    std::vector<size_t> view_;  // indices of the visible rows in packet_.Rows
    size_t cur_ = 0;            // position in view_
    bool eof_ = true, bof_ = true;
    TDataSetState state_ = TDataSetState::dsInactive;
    TValues editBuf_;
    size_t editRow_ = 0;  // dsEdit: the row being edited; dsInsert: where the new row goes
    bool logChanges_ = true;

    std::string filter_;
    bool filtered_ = false;
    TFilterOptions filterOptions_ = 0;
    std::unique_ptr<TCdsFilter> compiledFilter_;

    std::string commandText_;
    TParams params_;
    TParamScanner paramScanner_;
    TCdsProvider provider_;
    std::string providerName_;

    [[noreturn]] void Error(const std::string& message) const;
    void CheckActive() const;
    void CheckBrowseMode();
    void Adopt(TDataPacket packet);
    void BindFields();
    void Rebuild(std::optional<size_t> keepRow);
    bool Visible(const TPacketRow& r) const;
    void CompileFilter();
    // The packet's own record of its change log goes stale with the first change made here.
    void ForgetChangeLogParam();

    // The field FindField tries first, when the name is the spelling it was last found by (steps on to
    // the field after it); else none.
    TField* NextFieldIfNamed(std::string_view name) {
        const size_t i = nextField_;
        if (i >= foundAs_.size() || !firstNames_[i] || foundAs_[i].size() != name.size()) return nullptr;
        for (size_t k = 0; k < name.size(); ++k)
            if (foundAs_[i][k] != name[k]) return nullptr;
        nextField_ = i + 1 == foundAs_.size() ? 0 : i + 1;
        return fields_[i].get();
    }
    TField* NextFieldIfNamed(const char* name) {
        const size_t i = nextField_;
        if (i >= foundAs_.size() || !firstNames_[i]) return nullptr;
        const std::string& as = foundAs_[i];
        for (size_t k = 0; k < as.size(); ++k)
            if (as[k] != name[k] || !name[k]) return nullptr;  // `name` is read up to its end at most
        if (name[as.size()]) return nullptr;
        nextField_ = i + 1 == foundAs_.size() ? 0 : i + 1;
        return fields_[i].get();
    }
    TField* FindFieldSlow(std::string_view name);
    TField& FieldByNameSlow(std::string_view name);

    // The values the fields read: the edit buffer while editing, else the current row.
    const TValue& CurrentValue(int index) const {
        if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
            return editBuf_[static_cast<size_t>(index)];
        if (view_.empty()) return kNullValue;
        return packet_.Rows[view_[cur_]].Values[static_cast<size_t>(index)];
    }
    static const TValue kNullValue;
    void SetCurrentValue(int index, TValue value);
    TValueKind Kind(int index) const { return kinds_[static_cast<size_t>(index)]; }
};

}  // namespace platform
