// String-list texts: CommaText, DelimitedText with a fuzzed delimiter, quote and strictness, and Text.
// A list written as comma text, or as delimited text with a visible delimiter and quote, reads back as
// the same lines.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "platform/StringList.h"

using namespace platform;

namespace {

void ExpectSameLines(const TStringList& a, const TStringList& b) {
    if (a.Count() != b.Count()) std::abort();
    for (int i = 0; i < a.Count(); ++i)
        if (a[i] != b[i]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const char delimiter = static_cast<char>(in.Byte());
    const char quote = static_cast<char>(in.Byte());
    const bool strict = in.Byte() & 1;
    const std::string text = in.Rest();

    TStringList comma;
    comma.SetCommaText(text);
    TStringList commaAgain;
    commaAgain.SetCommaText(comma.CommaText());
    ExpectSameLines(comma, commaAgain);

    TStringList delimited;
    delimited.SetDelimiter(delimiter);
    delimited.SetQuoteChar(quote);
    delimited.SetStrictDelimiter(strict);
    delimited.SetDelimitedText(text);
    const std::string written = delimited.DelimitedText();
    // A blank or control delimiter is skipped like a blank when read, so an empty last item is lost:
    // the stored format, kept.
    if (delimiter > ' ' && quote > ' ' && delimiter != quote) {
        TStringList delimitedAgain;
        delimitedAgain.SetDelimiter(delimiter);
        delimitedAgain.SetQuoteChar(quote);
        delimitedAgain.SetStrictDelimiter(strict);
        delimitedAgain.SetDelimitedText(written);
        ExpectSameLines(delimited, delimitedAgain);
    }

    TStringList lines;
    lines.SetText(text);
    lines.Text();
    lines.Values("a");
    return 0;
}
