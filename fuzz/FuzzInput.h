#pragma once
// Reading a fuzz input in parts: single bytes that choose a case, and lines (up to "\n") for the texts a
// target needs besides the main one. Past the end every read gives 0 or "".
#include <cstddef>
#include <cstdint>
#include <string>

class TFuzzInput {
public:
    TFuzzInput(const uint8_t* data, size_t size) : text_(reinterpret_cast<const char*>(data), size) {}

    uint8_t Byte() { return at_ < text_.size() ? static_cast<uint8_t>(text_[at_++]) : 0; }
    std::string Line() {
        const size_t end = text_.find('\n', at_);
        const size_t stop = end == std::string::npos ? text_.size() : end;
        std::string line = text_.substr(at_, stop - at_);
        at_ = end == std::string::npos ? text_.size() : end + 1;
        return line;
    }
    std::string Rest() {
        std::string rest = text_.substr(at_);
        at_ = text_.size();
        return rest;
    }

private:
    std::string text_;
    size_t at_ = 0;
};
