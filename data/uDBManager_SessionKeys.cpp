// Reading session keys back: the protected text of a code segment and the time of issue of a time id.
#include "data/uDBManager.h"

#include "data/SessionKeyCode.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"

namespace {

constexpr const char* kKeyNotValid = "Session Authentication key not valid...";

// An empty text gives false, so a caller that accepts one has to test for it first, as Get_MacId
// does for mid.
bool AllDigits(const std::string& s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

// Reads n digits starting at position at and checks neither them nor the length: callers first
// establish both. From "120042", position 2 and length 4 give 42.
int Digits(const std::string& s, std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v * 10 + (s[at + i] - '0');
    return v;
}

}  // namespace

std::string TDBManager::Get_MacId(const std::string& dtid, const std::string& mid) const {
    if (SessionSecret.empty() || mid.size() % 4 != 0 || (!mid.empty() && !AllDigits(mid)) || !AllDigits(dtid))
        throw platform::Exception(kKeyNotValid);
    const std::size_t n = mid.size() / 4;
    const std::vector<int> stream = sessionkeys::KeyStream(SessionSecret, dtid, n);
    std::string text;
    text.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Adding 10000 before the remainder keeps a negative difference in range: block 0012 with
        // stream value 9950 gives 12 - 9950 + 10000 = 62, which is the character '>'.
        const int code = (Digits(mid, i * 4, 4) - stream[i] + 10000) % 10000;
        if (code > 255) throw platform::Exception(kKeyNotValid);
        text += static_cast<char>(code);
    }
    return text;
}

TDateTime TDBManager::GetTimeId(const std::string& insid) const {
    if (insid.size() < 5 || !AllDigits(insid)) throw platform::Exception(kKeyNotValid);
    const std::size_t digits = insid.size() - 4;
    // The last four digits state how many digits stand before them, so 14 digits followed by 0014
    // agree with their own length.
    if (static_cast<std::size_t>(Digits(insid, digits, 4)) != digits || digits < sessionkeys::kTimeDigits)
        throw platform::Exception(kKeyNotValid);
    TDateTime value = 0;
    if (!platform::TryEncodeDateTime(Digits(insid, 0, 4), Digits(insid, 4, 2), Digits(insid, 6, 2),
                                     Digits(insid, 8, 2), Digits(insid, 10, 2), Digits(insid, 12, 2), 0,
                                     value))
        throw platform::Exception(kKeyNotValid);
    return value;
}
