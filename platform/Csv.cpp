#include "platform/Csv.h"

#include <csv.h>

#include <new>

#include "platform/Exception.h"

namespace platform {

namespace {

// The state the parser's callbacks fill.
struct TCsvSink {
    std::vector<TCsvRecord> records;
    TCsvRecord current;
    bool fieldSeen = false;  // the current record has a field (maybe empty)
    int lastEnd = 0;         // the character that ended the previous record
};

void OnField(void* bytes, size_t size, void* data) {
    auto& sink = *static_cast<TCsvSink*>(data);
    sink.current.emplace_back(bytes ? static_cast<const char*>(bytes) : "", size);
    sink.fieldSeen = true;
}

void OnRecordEnd(int terminator, void* data) {
    auto& sink = *static_cast<TCsvSink*>(data);
    // Every line end is reported, so the LF of a CR LF arrives as a record of its own: it is dropped.
    const bool secondHalf = !sink.fieldSeen && terminator == '\n' && sink.lastEnd == '\r';
    if (!secondHalf) sink.records.push_back(std::move(sink.current));
    sink.current.clear();
    sink.fieldSeen = false;
    sink.lastEnd = terminator;
}

int NoBlanks(unsigned char) {
    return 0;
}

// The parser, released on every path.
class TCsvParser {
public:
    explicit TCsvParser(char delimiter) {
        if (csv_init(&p_, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) != 0)
            throw std::bad_alloc();
        csv_set_space_func(&p_, NoBlanks);
        csv_set_delim(&p_, static_cast<unsigned char>(delimiter));
    }
    ~TCsvParser() { csv_free(&p_); }
    TCsvParser(const TCsvParser&) = delete;
    TCsvParser& operator=(const TCsvParser&) = delete;
    csv_parser* Get() { return &p_; }

private:
    csv_parser p_{};
};

}  // namespace

std::vector<TCsvRecord> ParseCsv(std::string_view text, char delimiter) {
    TCsvParser parser(delimiter);
    TCsvSink sink;
    const auto fail = [&] {
        throw EConvertError("Invalid CSV text in record " + std::to_string(sink.records.size() + 1) + ": " +
                            csv_strerror(csv_error(parser.Get())));
    };
    if (csv_parse(parser.Get(), text.data(), text.size(), OnField, OnRecordEnd, &sink) != text.size()) fail();
    if (csv_fini(parser.Get(), OnField, OnRecordEnd, &sink) != 0) fail();
    return std::move(sink.records);
}

std::string FormatCsvRecord(const TCsvRecord& fields, char delimiter) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += delimiter;
        const std::string& f = fields[i];
        if (f.find_first_of(std::string{delimiter, '"', '\r', '\n'}) == std::string::npos) {
            line += f;
            continue;
        }
        line += '"';
        for (const char c : f) {
            if (c == '"') line += '"';
            line += c;
        }
        line += '"';
    }
    return line;
}

}  // namespace platform
