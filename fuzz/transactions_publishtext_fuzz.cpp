// The texts the publishing units read from rule tables, definitions and requests: process time stamps,
// attachment lists, file names from record values, scripts requests and attachment lines. Whatever the
// text, each either gives a well-formed result or raises an exception with a message.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "platform/Exception.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "transactions/uDataExchQueue.h"
#include "transactions/uPublishToRMQ.h"
#include "transactions/uXSMTP.h"

namespace {

// Aborts instead of throwing, so the catch blocks in the cases below cannot swallow a broken rule.
void Check(bool ok) {
    if (!ok) std::abort();
}

// Recurses through arrays and objects until it reaches strings; for an object the loop visits the
// values, not the keys. Only the pair "\r\n" and the tab are refused, so a lone "\n" passes.
void NoCrLfOrTab(const platform::TJSONValue& v) {
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        Check(s.find("\r\n") == std::string::npos && s.find('\t') == std::string::npos);
    } else if (v.is_structured()) {
        for (const auto& item : v) NoCrLfOrTab(item);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const uint8_t which = in.Byte() % 5;
    const std::string text = in.Rest();
    switch (which) {
        case 0:
            try {
                const double dt = StampToDateTime(text);
                // dt == dt is false only for NaN, so an accepted stamp must be 17 bytes long and
                // give a real number.
                Check(text.size() == 17 && dt == dt);
            } catch (const platform::Exception&) {
            }
            break;
        case 1:
            for (const std::string& item : AttachmentItems(text)) {
                // Must come before the next check: front() and back() are undefined on an empty
                // string.
                Check(!item.empty() && item.find(';') == std::string::npos);
                Check(item.front() != ' ' && item.back() != ' ');
            }
            break;
        case 2:
            if (auto v = platform::TryParseJSON(text)) {
                CleanRequestTexts(*v);
                NoCrLfOrTab(*v);
            }
            break;
        case 3: {
            std::vector<std::string> lines;
            size_t start = 0;
            // The "<=" keeps the last line even when it is empty: "a\n" gives "a" and "", and an
            // empty text gives one empty line.
            while (start <= text.size()) {
                const size_t nl = text.find('\n', start);
                lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
                if (nl == std::string::npos) break;
                start = nl + 1;
            }
            // Counted before the call below moves the vector away.
            const size_t n = lines.size();
            const platform::TJSONValue v = platform::ParseJSON(AttachmentsToJSON(std::move(lines)));
            Check(v.is_array() && v.size() == 1 && v[0].size() == n);
            break;
        }
        default: {
            const std::string base = BareFileName(text);
            // An empty result is allowed; any other must pass as a bare name.
            Check(base.empty() || platform::IsBareName(base));
            (void)IsInList(base, text);
        }
    }
    return 0;
}
