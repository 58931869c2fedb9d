/*
 * Converts between TDateTime serials, calendar parts and text. A serial is split into a day and a
 * count of milliseconds, and decoding, date arithmetic and formatting all start from that split.
 * Formatting first tries a short list of fixed formats that are written straight from digits;
 * other formats are compiled into steps, cached per thread, and rendered through a prepared layout
 * where possible, else step by step. Reading goes through a scanner that takes the order of day,
 * month and year from the short date format. The Try functions report failure by false, and the
 * StrTo and Encode functions raise EConvertError instead.
 */
#include "platform/DateTime.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/DateTimeParts.h"
#include "platform/Exception.h"
#include "platform/ShortCopy.h"

namespace platform {

namespace {

// Day serial 0 (1899-12-30) counted from 1970-01-01.
constexpr int64_t UnixDayOfSerialZero = -25569;

// Counts the year from 1 March, so that a leap day falls at the end of the year and needs no
// special case, and groups years in eras of 400, which have 146097 days each. For 1970-01-01 the
// year becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 gives 0.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // January and February belong to the year that began the previous March.
    y -= m <= 2;
    // The subtraction of 399 turns the truncating division into a floor, so that yoe stays within
    // 0 to 399 for negative years too.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The term (153 * n + 2) / 5 is the number of days before the n-th month after March: 0 for
    // March, 31 for April, 61 for May, with no table.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same years starting in March and the same eras; the two
// must keep the same offset 719468.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The corrections take out the leap days before the division by 365. The last day of the first
    // four years, doe 1460, gives 1459 / 365 = 3; without them it would give 4 and land in the
    // next year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Only January and February were counted in the year before, so they move one year forward
    // again.
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// A serial split into its day and the milliseconds of its time of day.
struct DayAndTime {
    // The whole part of the serial, negative for dates before 1899-12-30.
    int64_t Day;
    // From 0 to MSecsPerDay - 1, never negative, whatever the sign of the serial.
    int64_t Ms;
};

// The time of day is the distance of the serial from its whole part, without its sign: -1.25 is
// day -1 at 06:00, not 18:00 of the day before. The range test is written as a negation so that
// NaN, for which every comparison is false, raises the error as well.
DayAndTime Split(TDateTime value) {
    // Far beyond any calendar date; also keeps the millisecond arithmetic inside 64 bits.
    if (!(std::fabs(value) < 1e9)) throw EConvertError("Invalid floating point operation");
    const double day = std::trunc(value);
    int64_t ms =
        static_cast<int64_t>(std::nearbyint(std::fabs(value - day) * static_cast<double>(MSecsPerDay)));
    int64_t d = static_cast<int64_t>(day);
    // Rounding to milliseconds can fill up the whole day, which must then become midnight of the
    // next one. The step is forward for negative serials too: just short of -2.0 is the end of day
    // -1, and the result is day 0.
    if (ms >= MSecsPerDay) {
        ms -= MSecsPerDay;
        ++d;
    }
    return {d, ms};
}

// Milliseconds on one monotonic scale (day serials before 1899-12-30 hold their time as a positive part).
int64_t ToMillis(TDateTime value) {
    // The raw serials can't be subtracted across day 0 because the time part changes its direction
    // there. Here -1.25 becomes -86400000 + 21600000 = -64800000, which lies correctly before day
    // 0.
    const DayAndTime t = Split(value);
    return t.Day * MSecsPerDay + t.Ms;
}

// The inverse of Split: for a negative day the time is subtracted, so day -1 with 21600000 ms
// gives -1.25 again. The milliseconds must already be within one day.
TDateTime Combine(int64_t day, int64_t ms) {
    const double time = static_cast<double>(ms) / static_cast<double>(MSecsPerDay);
    return day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
}

TDateTime FromMillis(int64_t total) {
    int64_t day = total / MSecsPerDay;
    int64_t ms = total % MSecsPerDay;
    // Division truncates toward zero, so a negative total leaves a negative rest; borrowing a day
    // makes the time positive. A total of -64800000 gives day 0 and rest -64800000, then day -1
    // and 21600000.
    if (ms < 0) {
        ms += MSecsPerDay;
        --day;
    }
    return Combine(day, ms);
}

using Parts = TDateTimeParts;

Parts Decode(TDateTime value) {
    const DayAndTime t = Split(value);
    Parts p{};
    CivilFromDays(t.Day + UnixDayOfSerialZero, p.Year, p.Month, p.Day);
    int64_t ms = t.Ms;
    p.Hour = static_cast<int>(ms / 3600000);
    ms %= 3600000;
    p.Minute = static_cast<int>(ms / 60000);
    ms %= 60000;
    p.Second = static_cast<int>(ms / 1000);
    p.Ms = static_cast<int>(ms % 1000);
    return p;
}

// Converts ASCII letters only and doesn't depend on the locale; bytes of multi-byte characters
// pass unchanged.
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Case-insensitive comparison of `text` with s at position i.
bool MatchesAt(const std::string& s, size_t i, const char* text) {
    // `text` ends at its zero byte. When s ends before it, there is no match, so callers may ask
    // at any position without testing the length.
    for (size_t k = 0; text[k]; ++k) {
        if (i + k >= s.size() || Upper(s[i + k]) != Upper(text[k])) return false;
    }
    return true;
}

// The two digits of 0 to 99.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839404142434445464748"
    "49505152535455565758596061626364656667686970717273747576777879808182838485868788899091929394959697"
    "9899";

// A rendered text collected on the stack and handed to the string in one piece (a piece longer than the
// buffer goes straight to the string).
class StackText {
public:
    // Keeps a reference to `out`, which must outlive this object. The destructor hands nothing
    // over, so the last call has to be Flush or the buffered end of the text is lost.
    explicit StackText(std::string& out) : out_(out) {}
    StackText(const StackText&) = delete;
    StackText& operator=(const StackText&) = delete;

    void Put(const std::string& s) {
        // The buffer is emptied before a long piece goes directly to the string, since otherwise
        // the pieces would change their order.
        if (s.size() > sizeof buf_ - n_) {
            Flush();
            if (s.size() > sizeof buf_) {
                out_ += s;
                return;
            }
        }
        std::memcpy(buf_ + n_, s.data(), s.size());
        n_ += s.size();
    }
    void Put(char c) {
        if (n_ == sizeof buf_) Flush();
        buf_[n_++] = c;
    }
    // `value` in decimal with zeros in front up to `width` (a sign, when there is one, after the zeros).
    [[gnu::always_inline]] void Number(int value, int width) {
        // A value of 7 gives "7" with width 1 and "07" with width 2. Negative values, wider fields
        // and a nearly full buffer go to WideNumber, which makes room first.
        if (value >= 0 && value < 100 && width <= 2 && sizeof buf_ - n_ >= 2) {
            // most calendar parts: one or two digits
            if (value < 10 && width < 2) {
                buf_[n_++] = static_cast<char>('0' + value);
            } else {
                std::memcpy(buf_ + n_, kDigitPairs + 2 * value, 2);
                n_ += 2;
            }
            return;
        }
        WideNumber(value, width);
    }

    // Hands the rest of the text to the string.
    void Flush() {
        out_.append(buf_, n_);
        n_ = 0;
    }

private:
    void WideNumber(int value, int width) {
        // The room made here covers the longest int with its sign (11 characters), so the branches
        // for up to four digits below need no test of their own.
        if (sizeof buf_ - n_ < kNumberRoom) Flush();
        char* at = buf_ + n_;
        if (value >= 1000 && value < 10000 && width <= 4) {
            // a year of four digits, in two pairs
            std::memcpy(at, kDigitPairs + 2 * (value / 100), 2);
            std::memcpy(at + 2, kDigitPairs + 2 * (value % 100), 2);
            n_ += 4;
            return;
        }
        if (value >= 0 && value < 10000 && width <= 4) {
            // milliseconds, short years: up to four digits
            const int digits = value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : 4;
            // The digits are filled in from the right, and the places left over become zeros: 45
            // with width 3 gives "045".
            const int n = digits < width ? width : digits;
            for (int k = n - 1; k >= 0; --k) {
                at[k] = static_cast<char>('0' + value % 10);
                value /= 10;
            }
            n_ += static_cast<size_t>(n);
            return;
        }
        // Reached by negative values, by those from 10000 up and by widths over 4. The zeros are
        // placed before the text of to_chars, which is why a sign comes after them.
        char digits[16];
        const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
        const int zeros = n < width ? width - n : 0;
        // Only a width beyond the room made above gets here; after the flush `at` has to return to
        // the start of the buffer.
        if (zeros + n > static_cast<int>(sizeof buf_ - n_)) {
            Flush();
            at = buf_;
        }
        std::memset(at, '0', static_cast<size_t>(zeros));
        std::memcpy(at + zeros, digits, static_cast<size_t>(n));
        n_ += static_cast<size_t>(zeros + n);
    }

    static constexpr size_t kNumberRoom = 16;
    std::string& out_;
    char buf_[128];
    size_t n_ = 0;
};

// A date-time format worked out once into steps: texts, the parts of the value with their widths, names
// and the separators of the settings, and the time that "c" leaves out at midnight. The nested formats
// (short and long date and time) are taken from the settings while the steps are made.
class FormatSteps {
public:
    // MakeLayout reads the finished list of steps, including the skip counts of "c", so it has to
    // run after Add.
    FormatSteps(const std::string& format, const TFormatSettings& fs) {
        Add(format, fs, 0);
        MakeLayout();
    }

    // Appends to `text`. The parts supply all numbers, and `value` is used for the weekday names
    // alone, so both must describe the same moment. The month names are indexed with p.Month - 1
    // and need a month from 1 to 12.
    void Render(std::string& text, const Parts& p, TDateTime value, const TFormatSettings& fs) const {
        // RenderLayout writes either the whole text or nothing, so the steps can start afresh when
        // it declines.
        if (layout_ && RenderLayout(text, p, fs)) return;
        StackText out(text);
        const bool hasTime = p.Hour != 0 || p.Minute != 0 || p.Second != 0 || p.Ms != 0;
        for (size_t k = 0; k < steps_.size(); ++k) {
            const Step& st = steps_[k];
            switch (st.kind) {
                case Kind::Text:
                    out.Put(st.text);
                    break;
                case Kind::Year:
                    // Only the two-digit form drops the century: 2024 gives "24" with width 2 and
                    // "2024" with width 4.
                    out.Number(st.width == 2 ? p.Year % 100 : p.Year, st.width);
                    break;
                case Kind::Month:
                    out.Number(p.Month, st.width);
                    break;
                case Kind::MonthShort:
                    out.Put(fs.ShortMonthNames[p.Month - 1]);
                    break;
                case Kind::MonthLong:
                    out.Put(fs.LongMonthNames[p.Month - 1]);
                    break;
                case Kind::Day:
                    out.Number(p.Day, st.width);
                    break;
                case Kind::DayShort:
                    // DayOfWeek gives 1 for Sunday, so the name lists are expected to begin with
                    // Sunday.
                    out.Put(fs.ShortDayNames[DayOfWeek(value) - 1]);
                    break;
                case Kind::DayLong:
                    out.Put(fs.LongDayNames[DayOfWeek(value) - 1]);
                    break;
                case Kind::Hour:
                    out.Number(p.Hour, st.width);
                    break;
                case Kind::Hour12: {
                    // Hours 0 and 12 are both shown as 12, and 13 as 1.
                    const int hour = p.Hour % 12;
                    out.Number(hour == 0 ? 12 : hour, st.width);
                    break;
                }
                case Kind::Minute:
                    out.Number(p.Minute, st.width);
                    break;
                case Kind::Second:
                    out.Number(p.Second, st.width);
                    break;
                case Kind::Ms:
                    out.Number(p.Ms, st.width);
                    break;
                case Kind::AmPm:
                    out.Put(p.Hour >= 12 ? st.text2 : st.text);
                    break;
                case Kind::AmPmSettings:
                    out.Put(p.Hour >= 12 ? fs.TimePMString : fs.TimeAMString);
                    break;
                case Kind::DateSeparator:
                    // A zero character in the settings means no separator, so nothing is written
                    // for it.
                    if (fs.DateSeparator) out.Put(fs.DateSeparator);
                    break;
                case Kind::TimeSeparator:
                    if (fs.TimeSeparator) out.Put(fs.TimeSeparator);
                    break;
                case Kind::IfTime:
                    // Moves to the last step of the block that is left out; the loop's own
                    // increment then goes past it.
                    if (!hasTime) k += st.skip;
                    break;
            }
        }
        out.Flush();
    }

private:
    enum class Kind : unsigned char {
        Text,
        Year,
        Month,
        MonthShort,
        MonthLong,
        Day,
        DayShort,
        DayLong,
        Hour,
        Hour12,
        Minute,
        Second,
        Ms,
        // Writes the marker texts taken from the format itself, in the letter case found there.
        AmPm,
        // Writes the marker texts of the settings, looked up at rendering.
        AmPmSettings,
        DateSeparator,
        TimeSeparator,
        IfTime
    };
    struct Step {
        Kind kind;
        // The least number of digits, filled up with zeros; 0 for steps that write no number.
        int width = 0;
        size_t skip = 0;  // IfTime: the steps left out when the time is midnight
        // For AmPm, `text` is the marker before noon and `text2` the one from noon on.
        std::string text, text2;
    };

    void Emit(Kind kind, int width = 0) { steps_.push_back(Step{kind, width, 0, {}, {}}); }
    // Joins neighbouring texts into one step, but never adds to the step that ends a block left
    // out at midnight. If the long time format ends in a quoted text, the "!" of "c!" would
    // otherwise disappear with the time.
    void EmitText(std::string_view t) {
        if (!steps_.empty() && steps_.back().kind == Kind::Text && steps_.size() != closed_)
            steps_.back().text += t;
        else
            steps_.push_back(Step{Kind::Text, 0, 0, std::string(t), {}});
    }

    // Appends the steps of `format` and calls itself for the tokens that stand for a format of the
    // settings; `level` counts this nesting.
    void Add(const std::string& format, const TFormatSettings& fs, int level) {
        // Ends the recursion when a format of the settings refers to itself, such as a short date
        // format that contains "ddddd"; the innermost reference then adds no steps.
        if (level >= 3) return;
        char lastToken = ' ';
        size_t i = 0;
        while (i < format.size()) {
            const char starter = format[i++];
            char token = Upper(starter);
            if (IsLetter(token)) {
                // An "m" whose last letter token was an hour means minutes. Separators and quoted
                // texts don't change lastToken, so in "hh:mm dd/mm" the first "mm" is minutes and
                // the second, after a day, is the month.
                if (token == 'M' && lastToken == 'H') token = 'N';
                lastToken = token;
            }
            // Repetitions of the same character (exactly as written) make one token.
            auto count = [&]() {
                size_t n = 1;
                while (i < format.size() && format[i] == starter) {
                    ++i;
                    ++n;
                }
                return n;
            };
            switch (token) {
                case 'Y':
                    // One or two letters give the two-digit year, three or more the four-digit
                    // one.
                    Emit(Kind::Year, count() <= 2 ? 2 : 4);
                    break;
                case 'M': {
                    const size_t n = count();
                    if (n <= 2)
                        Emit(Kind::Month, static_cast<int>(n));
                    else
                        Emit(n == 3 ? Kind::MonthShort : Kind::MonthLong);
                    break;
                }
                // One or two letters give the number of the day, three and four its short and long
                // name, five the short date format, and six or more the long one.
                case 'D': {
                    const size_t n = count();
                    if (n <= 2)
                        Emit(Kind::Day, static_cast<int>(n));
                    else if (n == 3)
                        Emit(Kind::DayShort);
                    else if (n == 4)
                        Emit(Kind::DayLong);
                    else
                        Add(n == 5 ? fs.ShortDateFormat : fs.LongDateFormat, fs, level + 1);
                    break;
                }
                case 'H': {
                    const size_t n = count();
                    // count() must have run already: it moves i past this hour token, whose
                    // remaining letters would otherwise be taken for the next hour and end the
                    // search.
                    Emit(TwelveHourClockFollows(format, i) ? Kind::Hour12 : Kind::Hour, n == 1 ? 1 : 2);
                    break;
                }
                case 'N':
                    Emit(Kind::Minute, count() == 1 ? 1 : 2);
                    break;
                case 'S':
                    Emit(Kind::Second, count() == 1 ? 1 : 2);
                    break;
                case 'Z':
                    // 7 milliseconds give "7" for "z" and "007" for any longer run.
                    Emit(Kind::Ms, count() == 1 ? 1 : 3);
                    break;
                case 'T':
                    Add(count() == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, fs, level + 1);
                    break;
                case 'C': {
                    // Called only to move past the repetitions, so "cc" writes the same as "c".
                    count();
                    Add(fs.ShortDateFormat, fs, level + 1);
                    // An index and not a reference is kept, because the steps added below can move
                    // the vector's storage.
                    const size_t at = steps_.size();
                    Emit(Kind::IfTime);
                    EmitText(" ");
                    Add(fs.LongTimeFormat, fs, level + 1);
                    // Counts the steps after the IfTime step itself. With the long time format
                    // "hh:nn:ss" these are the blank, three numbers and two separators, so skip is
                    // 6.
                    steps_[at].skip = steps_.size() - at - 1;
                    closed_ = steps_.size();
                    break;
                }
                case 'A': {
                    // i already stands behind the letter, so the markers are compared from one
                    // position back.
                    const size_t at = i - 1;
                    if (MatchesAt(format, at, "AM/PM")) {
                        steps_.push_back(
                            Step{Kind::AmPm, 0, 0, format.substr(at, 2), format.substr(at + 3, 2)});
                        i = at + 5;
                    } else if (MatchesAt(format, at, "A/P")) {
                        steps_.push_back(
                            Step{Kind::AmPm, 0, 0, format.substr(at, 1), format.substr(at + 2, 1)});
                        i = at + 3;
                    } else if (MatchesAt(format, at, "AMPM")) {
                        Emit(Kind::AmPmSettings);
                        i = at + 4;
                    } else if (MatchesAt(format, at, "AAAA")) {
                        Emit(Kind::DayLong);
                        i = at + 4;
                    } else if (MatchesAt(format, at, "AAA")) {
                        Emit(Kind::DayShort);
                        i = at + 3;
                    } else {
                        // An "a" that begins none of these tokens is written as it stands.
                        EmitText(std::string_view(&starter, 1));
                    }
                    break;
                }
                case '/':
                    // Repetitions aren't collected here, so "//" writes the separator twice.
                    Emit(Kind::DateSeparator);
                    break;
                case ':':
                    Emit(Kind::TimeSeparator);
                    break;
                case '\'':
                case '"': {
                    // Everything up to the same quote character is literal text, and the other
                    // kind of quote may appear in it. Without a closing quote the text runs to the
                    // end of the format; an empty pair writes nothing.
                    const size_t close = format.find(starter, i);
                    const size_t end = close == std::string::npos ? format.size() : close;
                    if (end > i) EmitText(std::string_view(format).substr(i, end - i));
                    i = end == format.size() ? end : end + 1;
                    break;
                }
                default:
                    // Letters without a meaning are literal too, one character at a time; EmitText
                    // joins them.
                    EmitText(std::string_view(&starter, 1));
                    break;
            }
        }
    }

    // An am/pm marker before the next hour token (outside quotes) turns on the 12-hour clock.
    static bool TwelveHourClockFollows(const std::string& format, size_t from) {
        char quote = 0;
        for (size_t k = from; k < format.size(); ++k) {
            const char c = format[k];
            if (quote) {
                if (c == quote) quote = 0;
                continue;
            }
            if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == 'h' || c == 'H') {
                // The marker belongs to the nearest hour before it: in "hh hh am/pm" the first
                // hour stays on the 24-hour clock.
                return false;
            } else if (c == 'a' || c == 'A') {
                // The first unquoted "a" decides, even when it isn't a marker; in "hh aaa am/pm"
                // the weekday token ends the search and the hour stays on the 24-hour clock.
                return MatchesAt(format, k, "AM/PM") || MatchesAt(format, k, "A/P") ||
                       MatchesAt(format, k, "AMPM");
            }
        }
        return false;
    }

    // A format whose steps all have one width (texts, separators, two-digit parts, four-digit years,
    // three-digit milliseconds, and the time "c" leaves out at midnight only at the end) is also kept as
    // a layout: its text with a place for each part, filled in without going through the steps.
    struct Place {
        // Offset of the part in layoutText_; MakeLayout refuses larger offsets before it narrows
        // them to a byte.
        unsigned char at;
        Kind kind;
        unsigned char width;
    };
    // Any early return leaves layout_ false, and Render then always uses the steps. "dd/mm/yyyy"
    // becomes the text "00 00 0000" with places at 0, 2, 3, 5 and 6.
    void MakeLayout() {
        std::string text;
        std::vector<Place> places;
        size_t midnightCut = std::string::npos;
        for (size_t k = 0; k < steps_.size(); ++k) {
            const Step& st = steps_[k];
            const size_t at = text.size();
            switch (st.kind) {
                case Kind::Text:
                    text += st.text;
                    continue;
                case Kind::Year:
                case Kind::Month:
                case Kind::Day:
                case Kind::Hour:
                case Kind::Hour12:
                case Kind::Minute:
                case Kind::Second:
                case Kind::Ms:
                    // A part of width 1 takes one or two characters depending on its value, which
                    // would shift all that follows.
                    if (st.width < 2) return;
                    text.append(static_cast<size_t>(st.width), '0');
                    break;
                case Kind::DateSeparator:
                case Kind::TimeSeparator:
                    // Holds the place of the separator, which is filled in at rendering because
                    // the settings may change while the steps are reused.
                    text += ' ';
                    break;
                case Kind::IfTime:
                    // RenderLayout can only shorten the text at its end, so the part left out at
                    // midnight must be the last.
                    if (k + st.skip + 1 != steps_.size()) return;  // steps follow the block
                    midnightCut = at;
                    continue;
                // Names and am/pm markers vary in length and can't be given a fixed place.
                default:
                    return;
            }
            if (at > 255) return;
            places.push_back(
                Place{static_cast<unsigned char>(at), st.kind, static_cast<unsigned char>(st.width)});
        }
        if (text.size() > sizeof(LayoutBuffer)) return;
        // The members are set only here, after all tests have passed, so that a format is never
        // kept as half a layout.
        layoutText_ = std::move(text);
        places_ = std::move(places);
        midnightCut_ = midnightCut;
        layout_ = true;
    }
    using LayoutBuffer = char[96];

    // Renders through the layout; false (nothing written) for a value or settings it does not fit: a
    // year outside 1000-9999, a part too wide, a separator the settings leave out.
    bool RenderLayout(std::string& text, const Parts& p, const TFormatSettings& fs) const {
        // These years have exactly four digits, and a missing separator would make the text
        // shorter than the layout. The separators are required even when the format uses none; the
        // steps handle that case.
        if (p.Year < 1000 || p.Year > 9999 || !fs.DateSeparator || !fs.TimeSeparator) return false;
        LayoutBuffer buf;
        std::memcpy(buf, layoutText_.data(), layoutText_.size());
        const auto pair = [&](size_t at, int value) {
            if (value < 0 || value > 99) return false;
            std::memcpy(buf + at, kDigitPairs + 2 * value, 2);
            return true;
        };
        for (const Place& pl : places_) {
            bool ok = true;
            switch (pl.kind) {
                case Kind::Year:
                    if (pl.width == 2) {
                        ok = pair(pl.at, p.Year % 100);
                    } else {
                        // The year was tested above, so both halves are sure to fit: 2024 is
                        // written as 20 and 24.
                        pair(pl.at, p.Year / 100);
                        pair(pl.at + 2u, p.Year % 100);
                    }
                    break;
                case Kind::Month:
                    ok = pair(pl.at, p.Month);
                    break;
                case Kind::Day:
                    ok = pair(pl.at, p.Day);
                    break;
                case Kind::Hour:
                    ok = pair(pl.at, p.Hour);
                    break;
                case Kind::Hour12: {
                    const int hour = p.Hour % 12;
                    ok = pair(pl.at, hour == 0 ? 12 : hour);
                    break;
                }
                case Kind::Minute:
                    ok = pair(pl.at, p.Minute);
                    break;
                case Kind::Second:
                    ok = pair(pl.at, p.Second);
                    break;
                case Kind::Ms:
                    if (pl.width != 3 || p.Ms < 0 || p.Ms > 999) return false;
                    // Hundreds first, then a pair: 45 is written as '0' and "45".
                    buf[pl.at] = static_cast<char>('0' + p.Ms / 100);
                    ok = pair(pl.at + 1u, p.Ms % 100);
                    break;
                case Kind::DateSeparator:
                    buf[pl.at] = fs.DateSeparator;
                    break;
                case Kind::TimeSeparator:
                    buf[pl.at] = fs.TimeSeparator;
                    break;
                default:
                    return false;
            }
            // Nothing has been appended to `text` yet, so leaving here lets the steps write the
            // whole value.
            if (!ok) return false;
        }
        const bool hasTime = p.Hour != 0 || p.Minute != 0 || p.Second != 0 || p.Ms != 0;
        // At midnight the text is cut where the block of "c" begins, so its leading blank goes
        // too.
        text.append(buf, hasTime || midnightCut_ == std::string::npos ? layoutText_.size() : midnightCut_);
        return true;
    }

    std::vector<Step> steps_;
    size_t closed_ = 0;  // the step count at the end of the last block "c" leaves out at midnight
    bool layout_ = false;
    std::string layoutText_;
    std::vector<Place> places_;
    // Length of the text to keep at midnight, or npos when the format leaves nothing out.
    size_t midnightCut_ = std::string::npos;
};

// The steps of the formats last used on this thread, with the nested formats of the settings they were
// made from.
const FormatSteps& StepsOf(const std::string& format, const TFormatSettings& fs) {
    struct Entry {
        std::string format, shortDate, longDate, shortTime, longTime;
        std::unique_ptr<FormatSteps> steps;
    };
    // Each thread has its own entries, so no lock is needed. A returned reference holds until its
    // entry is replaced, at the earliest by the fourth new format after it on the same thread, so
    // it is meant for immediate use.
    thread_local Entry entries[4];
    thread_local size_t next = 0, last = 0;
    // Only the nested formats belong to the key besides the format, as they are built into the
    // steps. Names, separators and am/pm texts are read from the settings at each rendering and
    // may differ between calls.
    auto fits = [&](const Entry& entry) {
        return entry.steps && entry.format == format && entry.shortDate == fs.ShortDateFormat &&
               entry.longTime == fs.LongTimeFormat && entry.longDate == fs.LongDateFormat &&
               entry.shortTime == fs.ShortTimeFormat;
    };
    // the entry found last first: a column of dates asks for the same format on every row
    if (fits(entries[last])) return *entries[last].steps;
    for (size_t k = 0; k < std::size(entries); ++k)
        if (fits(entries[k])) {
            last = k;
            return *entries[k].steps;
        }
    // Entries are replaced in turn, whether or not they were used lately.
    last = next;
    Entry& e = entries[next];
    next = (next + 1) % std::size(entries);
    // Made before the key is changed: if this throws, the entry still holds its old steps with the
    // key that fits them.
    e.steps = std::make_unique<FormatSteps>(format, fs);
    e.format = format;
    e.shortDate = fs.ShortDateFormat;
    e.longDate = fs.LongDateFormat;
    e.shortTime = fs.ShortTimeFormat;
    e.longTime = fs.LongTimeFormat;
    return *e.steps;
}

// ---- reading ----

enum class DateOrder { DMY, MDY, YMD };

// The first of the letters D, M, Y and E decides, in either case: "dd/mm/yyyy" gives DMY. A format
// without any of them counts as MDY.
DateOrder GetDateOrder(const std::string& format) {
    for (char c : format) {
        switch (Upper(c)) {
            case 'E':
            case 'Y':
                return DateOrder::YMD;
            case 'M':
                return DateOrder::MDY;
            case 'D':
                return DateOrder::DMY;
            default:
                break;
        }
    }
    return DateOrder::MDY;
}

int CurrentYear() {
    int y, m, d;
    DecodeDate(Now(), y, m, d);
    return y;
}

// Reads from left to right and skips blanks before every item. A failed Date or Time may already
// have moved pos_, so another attempt needs a new Scanner. The string and the settings are held by
// reference and must outlive it.
class Scanner {
public:
    Scanner(const std::string& s, const TFormatSettings& fs) : s_(s), fs_(fs) {}

    bool AtEnd() const { return pos_ >= s_.size(); }
    // A date read so far took its year, or its century, from today's.
    bool YearOfToday() const { return yearOfToday_; }

    void Blanks() {
        while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
    }

    // Stops once the number reaches 1000, so it can't overflow and "20240115" yields 2024 with the
    // rest unread. `length` counts leading zeros, which lets Date tell the year "0024" from "24".
    bool Number(int& value, int& length) {
        Blanks();
        size_t i = pos_;
        int n = 0;
        while (i < s_.size() && s_[i] >= '0' && s_[i] <= '9' && n < 1000) n = n * 10 + (s_[i++] - '0');
        if (i == pos_) return false;
        length = static_cast<int>(i - pos_);
        pos_ = i;
        value = n;
        return true;
    }

    bool Char(char c) {
        Blanks();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool Text(const std::string& text) {
        Blanks();
        // An empty text would match anywhere; with an empty TimeAMString every time would then
        // count as before noon.
        if (text.empty() || !MatchesAt(s_, pos_, text.c_str())) return false;
        pos_ += text.size();
        return true;
    }

    // Accepts two or three numbers. The order comes from the short date format, while the number
    // of digits in each is free.
    bool Date(TDateTime& value) {
        const DateOrder order = GetDateOrder(fs_.ShortDateFormat);
        int n1, n2, n3, l1, l2, l3;
        if (!(Number(n1, l1) && Char(fs_.DateSeparator) && Number(n2, l2))) return false;
        int y, m, d;
        if (Char(fs_.DateSeparator)) {
            if (!Number(n3, l3)) return false;
            int yearLength;
            switch (order) {
                case DateOrder::MDY:
                    y = n3, yearLength = l3, m = n1, d = n2;
                    break;
                case DateOrder::DMY:
                    y = n3, yearLength = l3, m = n2, d = n1;
                    break;
                default:
                    y = n1, yearLength = l1, m = n2, d = n3;
                    break;
            }
            if (yearLength <= 2) {
                yearOfToday_ = true;
                // The window begins this many years before the current one. With the year 2025 and
                // a window of 50, base is 1975: 80 becomes 1980, while 30 becomes 1930, lies
                // before base and moves to 2030. With a window of 0 the year stays in the current
                // century.
                const int base = CurrentYear() - fs_.TwoDigitYearCenturyWindow;
                y += base / 100 * 100;
                if (fs_.TwoDigitYearCenturyWindow > 0 && y < base) y += 100;
            }
        } else {
            yearOfToday_ = true;
            // Without a year, only DMY puts the day first; MDY and YMD both read month, then day.
            y = CurrentYear();
            if (order == DateOrder::DMY)
                d = n1, m = n2;
            else
                m = n1, d = n2;
        }
        // One more separator after the third number is accepted, as in "12/05/2024/". The blanks
        // after it are skipped so that the caller's AtEnd test holds.
        Char(fs_.DateSeparator);
        Blanks();
        return TryEncodeDate(y, m, d, value);
    }

    // The am/pm marker may stand before or after the time, in the wording of the settings or as AM
    // and PM. An hour alone is enough, so "7" is 07:00.
    bool Time(TDateTime& value) {
        int baseHour = -1;
        if (Text(fs_.TimeAMString) || Text("AM"))
            baseHour = 0;
        else if (Text(fs_.TimePMString) || Text("PM"))
            baseHour = 12;
        int hour, minute = 0, second = 0, ms = 0, len;
        if (!Number(hour, len)) return false;
        if (Char(fs_.TimeSeparator)) {
            if (!Number(minute, len)) return false;
            if (Char(fs_.TimeSeparator)) {
                if (!Number(second, len)) return false;
                // The digits after the decimal separator are a count of milliseconds and not a
                // fraction: ".5" is 5 ms, ".500" is 500 ms.
                if (Char(fs_.DecimalSeparator) && !Number(ms, len)) return false;
            }
        }
        // A marker after the time is looked for only if none came before; a second one stays
        // unread and fails the caller's AtEnd test.
        if (baseHour < 0) {
            if (Text(fs_.TimeAMString) || Text("AM"))
                baseHour = 0;
            else if (Text(fs_.TimePMString) || Text("PM"))
                baseHour = 12;
        }
        if (baseHour >= 0) {
            // With a marker the hour must be from 1 to 12. "12:30 AM" becomes hour 0, and "12:30
            // PM" goes from 12 to 0 and back to 12.
            if (hour == 0 || hour > 12) return false;
            if (hour == 12) hour = 0;
            hour += baseHour;
        }
        Blanks();
        return TryEncodeTime(hour, minute, second, ms, value);
    }

private:
    const std::string& s_;
    const TFormatSettings& fs_;
    size_t pos_ = 0;
    bool yearOfToday_ = false;
};

}  // namespace

// ---- encoding and decoding ----------------------------------------------------------------------------

bool IsLeapYear(int year) {
    // 1900 is no leap year, 2000 and 2024 are.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInAMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // With 0 days, no day of such a month can pass a range test, and the table isn't read outside
    // its bounds.
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Leaves `value` untouched on failure. 1899-12-30 gives 0 and 1970-01-01 gives 25569.
bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    value = static_cast<double>(DaysFromCivil(year, month, day) - UnixDayOfSerialZero);
    return true;
}

// The result lies from 0 up to, but not including, 1, so 24:00 is refused. 06:00 is 21600000 ms,
// which gives 0.25.
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& value) {
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 ||
        millisecond < 0 || millisecond >= 1000)
        return false;
    const int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    value = static_cast<double>(ms) / static_cast<double>(MSecsPerDay);
    return true;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                       TDateTime& value) {
    TDateTime date, time;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, millisecond, time))
        return false;
    // Before day 0 the time runs away from zero, as Split expects: 1899-12-29 06:00 is -1 - 0.25 =
    // -1.25.
    value = date >= 0 ? date + time : date - time;
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime v;
    if (!TryEncodeDate(year, month, day, v)) throw EConvertError("Invalid argument to date encode");
    return v;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    TDateTime v;
    if (!TryEncodeTime(hour, minute, second, millisecond, v))
        throw EConvertError("Invalid argument to time encode");
    return v;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    // The date is checked first, so when both are invalid its error is the one raised.
    const TDateTime date = EncodeDate(year, month, day);
    const TDateTime time = EncodeTime(hour, minute, second, millisecond);
    return date >= 0 ? date + time : date - time;
}

// Goes through the rounding of Split: a serial less than half a millisecond before midnight gives
// the next day, in agreement with DecodeTime, which gives 00:00 for it.
void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    const Parts p = Decode(value);
    year = p.Year;
    month = p.Month;
    day = p.Day;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond) {
    const Parts p = Decode(value);
    hour = p.Hour;
    minute = p.Minute;
    second = p.Second;
    millisecond = p.Ms;
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& millisecond) {
    const Parts p = Decode(value);
    year = p.Year;
    month = p.Month;
    day = p.Day;
    hour = p.Hour;
    minute = p.Minute;
    second = p.Second;
    millisecond = p.Ms;
}

TDateTime Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    // A leap second, reported as 60, is lowered to 59 because EncodeTime refuses it. The
    // nanoseconds are cut to milliseconds, not rounded, so they stay below 1000.
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec > 59 ? 59 : local.tm_sec, static_cast<int>(ts.tv_nsec / 1000000));
}

TDateTime Date() {
    return DateOf(Now());
}
TDateTime Time() {
    return TimeOf(Now());
}

TDateTime DateOf(TDateTime value) {
    // Uses the day from Split instead of truncating, so a value that rounds up to midnight gets
    // the same date here as in DecodeDate.
    return static_cast<double>(Split(value).Day);
}

TDateTime TimeOf(TDateTime value) {
    // With day 0 the time is positive even for negative serials: -1.25 gives 0.25.
    return Combine(0, Split(value).Ms);
}

int DayOfWeek(TDateTime value) {
    // Serial 0 was a Saturday.
    const int64_t day = Split(value).Day;
    // Adding 7 after the first remainder keeps it from being negative for early days. Day 0 gives
    // 6 + 1 = 7, Saturday; day 1 gives 1, Sunday; day -10 gives -4, then 3, then 4, Wednesday.
    return static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
}

// Renumbers the week to begin on Monday as 1, with Sunday as 7.
int DayOfTheWeek(TDateTime value) {
    const int d = DayOfWeek(value);
    return d == 1 ? 7 : d - 1;
}

int YearOf(TDateTime value) {
    return Decode(value).Year;
}
int MonthOf(TDateTime value) {
    return Decode(value).Month;
}
int DayOf(TDateTime value) {
    return Decode(value).Day;
}

// ---- arithmetic ---------------------------------------------------------------------------------------

TDateTime IncDay(TDateTime value, int64_t days) {
    // Adding to the serial directly would be wrong across day 0, where the time changes its
    // direction; on the millisecond scale the time of day is kept.
    return IncMilliSecond(value, days * MSecsPerDay);
}

// Counts in months and keeps the time of day. A day that the target month lacks becomes its last
// day: 2024-01-31 plus 1 month gives total 24289, year 2024, month 2 and day 29. A year outside 1
// to 9999 raises EConvertError.
TDateTime IncMonth(TDateTime value, int months) {
    const DayAndTime t = Split(value);
    int y, m, d;
    CivilFromDays(t.Day + UnixDayOfSerialZero, y, m, d);
    int64_t total = static_cast<int64_t>(y) * 12 + (m - 1) + months;
    int64_t ny = total >= 0 ? total / 12 : (total - 11) / 12;
    const int nm = static_cast<int>(total - ny * 12) + 1;
    if (ny < 1 || ny > 9999) throw EConvertError("Invalid argument to date encode");
    const int nd = std::min(d, DaysInAMonth(static_cast<int>(ny), nm));
    return Combine(DaysFromCivil(ny, nm, nd) - UnixDayOfSerialZero, t.Ms);
}

TDateTime IncYear(TDateTime value, int years) {
    // 29 February moves to the 28th when the target year has no leap day.
    return IncMonth(value, years * 12);
}
TDateTime IncHour(TDateTime value, int64_t hours) {
    return IncMilliSecond(value, hours * 3600000);
}
TDateTime IncMinute(TDateTime value, int64_t minutes) {
    return IncMilliSecond(value, minutes * 60000);
}
TDateTime IncSecond(TDateTime value, int64_t seconds) {
    return IncMilliSecond(value, seconds * 1000);
}
TDateTime IncMilliSecond(TDateTime value, int64_t milliseconds) {
    // The other steps of fixed length are built on this one. The result is rounded to whole
    // milliseconds.
    return FromMillis(ToMillis(value) + milliseconds);
}

// The order of the arguments doesn't matter. The functions below divide this distance and drop the
// rest.
int64_t MilliSecondsBetween(TDateTime a, TDateTime b) {
    const int64_t d = ToMillis(a) - ToMillis(b);
    return d < 0 ? -d : d;
}
int64_t DaysBetween(TDateTime a, TDateTime b) {
    // Counts full spans of 24 hours, not changes of date: from 23:00 to 01:00 of the next day is
    // 0.
    return MilliSecondsBetween(a, b) / MSecsPerDay;
}
int64_t HoursBetween(TDateTime a, TDateTime b) {
    return MilliSecondsBetween(a, b) / 3600000;
}
int64_t MinutesBetween(TDateTime a, TDateTime b) {
    return MilliSecondsBetween(a, b) / 60000;
}
int64_t SecondsBetween(TDateTime a, TDateTime b) {
    return MilliSecondsBetween(a, b) / 1000;
}

// Gives the minutes to add to local time to reach UTC, so it is negative east of Greenwich: one
// hour ahead of UTC gives -60.
int LocalTimeBias(TDateTime local) {
    const Parts p = Decode(local);
    tm t{};
    t.tm_year = p.Year - 1900;
    t.tm_mon = p.Month - 1;
    t.tm_mday = p.Day;
    t.tm_hour = p.Hour;
    t.tm_min = p.Minute;
    t.tm_sec = p.Second;
    // Tells mktime to work out for itself whether daylight saving time applies at that moment.
    t.tm_isdst = -1;
    const time_t when = mktime(&t);
    tm back{};
    localtime_r(&when, &back);
    return static_cast<int>(-back.tm_gmtoff / 60);
}

TDateTime LocalToUniversal(TDateTime local) {
    return IncMinute(local, LocalTimeBias(local));
}

TDateTime UniversalToLocal(TDateTime universal) {
    const Parts p = Decode(universal);
    tm t{};
    t.tm_year = p.Year - 1900;
    t.tm_mon = p.Month - 1;
    t.tm_mday = p.Day;
    t.tm_hour = p.Hour;
    t.tm_min = p.Minute;
    t.tm_sec = p.Second;
    // timegm reads the parts as UTC, and localtime_r then gives the offset in force at that very
    // instant, so daylight saving time is taken into account.
    const time_t when = timegm(&t);
    tm local{};
    localtime_r(&when, &local);
    // The offset is added to the original value, since the tm structure has no place for the
    // milliseconds.
    return IncMinute(universal, local.tm_gmtoff / 60);
}

// ---- text ---------------------------------------------------------------------------------------------

void FormatDateTimeTo(std::string& out, const std::string& format, TDateTime value,
                      const TFormatSettings& fs) {
    FormatDateTimePartsTo(out, format, Decode(value), value, fs);
}

namespace {

// `s` is the text `lit` (compared by length, then bytes of a known count).
template <size_t N>
inline bool Is(const std::string& s, const char (&lit)[N]) {
    return s.size() == N - 1 && std::memcmp(s.data(), lit, N - 1) == 0;
}

// How a fixed format writes a moment: the date in one of three orders (None: no date), then optionally
// the time, left out at midnight where `cut` ("c").
struct TFixedDateLayout {
    enum Order : unsigned char { None, DMY, MDY, YMD } order = None;
    bool time = false, cut = false;
    char dateSeparator = 0, timeSeparator = 0;
};

// Matches the exact lower-case spelling only; other spellings are left to the general formatter.
// None is zero, so callers can test the result as a condition.
TFixedDateLayout::Order FixedOrderOf(const std::string& format) {
    if (format.size() != 10) return TFixedDateLayout::None;
    if (Is(format, "dd/mm/yyyy")) return TFixedDateLayout::DMY;
    if (Is(format, "mm/dd/yyyy")) return TFixedDateLayout::MDY;
    if (Is(format, "yyyy/mm/dd")) return TFixedDateLayout::YMD;
    return TFixedDateLayout::None;
}

// Expects digit characters and doesn't test for them. The time has its pairs at 0, 3 and 6 with
// separators between. The calendar is consulted only for days after the 28th, as every month has
// the earlier ones.
inline bool FixedMomentExists(const TMomentDigits& m) {
    const auto two = [](const char* digits) { return (digits[0] - '0') * 10 + (digits[1] - '0'); };
    const int y = two(m.year) * 100 + two(m.year + 2), month = two(m.month), d = two(m.day);
    if (y < 1000 || month < 1 || month > 12 || d < 1 || (d > 28 && d > DaysInAMonth(y, month))) return false;
    return two(m.time) < 24 && two(m.time + 3) < 60 && two(m.time + 6) < 60;
}

inline void WriteFixedMoment(std::string& out, const TFixedDateLayout& layout, const TMomentDigits& m) {
    // Room for the longest form: ten characters of date, a blank and eight of time.
    char buf[19];
    char* at = buf;
    const auto put = [&](const char* text, size_t count) {
        std::memcpy(at, text, count);
        at += count;
    };
    const char sep = layout.dateSeparator;
    switch (layout.order) {
        case TFixedDateLayout::DMY:
            put(m.day, 2), *at++ = sep, put(m.month, 2), *at++ = sep, put(m.year, 4);
            break;
        case TFixedDateLayout::MDY:
            put(m.month, 2), *at++ = sep, put(m.day, 2), *at++ = sep, put(m.year, 4);
            break;
        case TFixedDateLayout::YMD:
            put(m.year, 4), *at++ = sep, put(m.month, 2), *at++ = sep, put(m.day, 2);
            break;
        case TFixedDateLayout::None:
            break;
    }
    // "c" leaves the time out at midnight
    const char* t = m.time;
    // A rest of milliseconds counts as a time although it isn't written, so such a value shows
    // 00:00:00, just as in the general formatter.
    const bool midnight =
        m.msZero && t[0] == '0' && t[1] == '0' && t[3] == '0' && t[4] == '0' && t[6] == '0' && t[7] == '0';
    if (layout.time && !(layout.cut && midnight)) {
        if (layout.order) *at++ = ' ';
        put(t, 8);
        // `at` now stands behind the eight characters of the time, so these are its third and
        // sixth, where the source has its own separators.
        at[-6] = at[-3] = layout.timeSeparator;
    }
    AssignText(out, std::string_view(buf, static_cast<size_t>(at - buf)));
}

// Only formats whose output has a known length and order are accepted. For "c", "ddddd" and "tt"
// that depends on the settings, so their nested formats are checked too.
inline bool FixedDateLayoutOf(const std::string& format, const TFormatSettings& fs,
                              TFixedDateLayout& layout) {
    layout = TFixedDateLayout{};
    bool timeOfSettings = false;
    if (Is(format, "c")) {  // kDateTimeFormat
        layout.order = FixedOrderOf(fs.ShortDateFormat);
        layout.time = layout.cut = timeOfSettings = true;
        if (!layout.order) return false;
    } else if (Is(format, "ddddd")) {  // kDateFormat
        layout.order = FixedOrderOf(fs.ShortDateFormat);
        if (!layout.order) return false;
    } else if (Is(format, "tt")) {  // kTimeFormat
        layout.time = timeOfSettings = true;
    } else if (Is(format, "dd/mm/yyyy hh:nn:ss")) {
        layout.order = TFixedDateLayout::DMY;
        layout.time = true;
    } else if (Is(format, "dd/mm/yyyy")) {
        layout.order = TFixedDateLayout::DMY;
    } else {
        return false;
    }
    if (timeOfSettings && !Is(fs.LongTimeFormat, "hh:nn:ss")) return false;
    // WriteFixedMoment always puts one character between the parts, so settings without a
    // separator go to the general formatter.
    if (!fs.DateSeparator || !fs.TimeSeparator) return false;
    layout.dateSeparator = fs.DateSeparator;
    layout.timeSeparator = fs.TimeSeparator;
    return true;
}

// False (nothing written) for any other format, settings or value (a year outside 1000-9999, a part
// outside two digits); the general formatter then writes it.
bool RenderFixed(std::string& out, const std::string& format, const Parts& p, const TFormatSettings& fs) {
    TFixedDateLayout layout;
    if (!FixedDateLayoutOf(format, fs, layout)) return false;
    // A negative value becomes a very large unsigned one, so the single comparison covers both
    // ends.
    const auto twoDigits = [](int value) { return static_cast<unsigned>(value) <= 99; };
    if (layout.order && (p.Year < 1000 || p.Year > 9999 || !twoDigits(p.Month) || !twoDigits(p.Day)))
        return false;
    if (layout.time && (!twoDigits(p.Hour) || !twoDigits(p.Minute) || !twoDigits(p.Second))) return false;
    // the parts as the digits of a text: "yyyymmdd" and "hh:nn:ss"
    char digits[16] = {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0', ':', '0', '0', ':', '0', '0'};
    const auto pair = [&](char* at, int value) { std::memcpy(at, kDigitPairs + 2 * value, 2); };
    if (layout.order) {
        pair(digits, p.Year / 100), pair(digits + 2, p.Year % 100);
        pair(digits + 4, p.Month), pair(digits + 6, p.Day);
    }
    // The pairs go around the colons at 10 and 13; without a time they keep their zeros, which
    // WriteFixedMoment doesn't print then.
    if (layout.time) pair(digits + 8, p.Hour), pair(digits + 11, p.Minute), pair(digits + 14, p.Second);
    WriteFixedMoment(out, layout, TMomentDigits{digits, digits + 4, digits + 6, digits + 8, p.Ms == 0});
    return true;
}

}  // namespace

// Formats from digits already at hand, without a serial or calendar parts. `out` is unchanged when
// the result is false; the time digits must be valid even if the format shows only the date.
bool FixedMomentTo(std::string& out, const std::string& format, const TFormatSettings& fs,
                   const TMomentDigits& m) {
    TFixedDateLayout layout;
    if (!FixedDateLayoutOf(format, fs, layout) || !FixedMomentExists(m)) return false;
    WriteFixedMoment(out, layout, m);
    return true;
}

void FormatDateTimePartsTo(std::string& out, const std::string& format, const TDateTimeParts& parts,
                           TDateTime value, const TFormatSettings& fs) {
    if (RenderFixed(out, format, parts, fs)) return;
    FormatDateTimeGeneralTo(out, format, parts, value, fs);
}

void FormatDateTimePartsTo(std::string& out, const std::string& format, const TDateTimeParts& parts,
                           const TFormatSettings& fs) {
    if (RenderFixed(out, format, parts, fs)) return;
    // The general formatter needs a serial for the weekday names alone. If the parts form no valid
    // moment, the value stays 0 and such names are those of day 0, a Saturday.
    TDateTime value = 0;
    TryEncodeDateTime(parts.Year, parts.Month, parts.Day, parts.Hour, parts.Minute, parts.Second, parts.Ms,
                      value);
    FormatDateTimeGeneralTo(out, format, parts, value, fs);
}

void FormatDateTimeGeneralTo(std::string& out, const std::string& format, const TDateTimeParts& parts,
                             TDateTime value, const TFormatSettings& fs) {
    static const std::string kDefault = "c";
    // Render appends, so the previous contents have to go first.
    out.clear();
    // An empty format means "c", the short date followed by the long time.
    StepsOf(format.empty() ? kDefault : format, fs).Render(out, parts, value, fs);
}

std::string FormatDateTime(const std::string& format, TDateTime value, const TFormatSettings& fs) {
    std::string out;
    out.reserve(32);
    FormatDateTimeTo(out, format, value, fs);
    return out;
}

std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs) {
    return FormatDateTime(kDateTimeFormat, value, fs);
}
std::string DateToStr(TDateTime value, const TFormatSettings& fs) {
    return FormatDateTime(kDateFormat, value, fs);
}
std::string TimeToStr(TDateTime value, const TFormatSettings& fs) {
    return FormatDateTime(kTimeFormat, value, fs);
}

bool TryStrToDate(const std::string& s, TDateTime& value, const TFormatSettings& fs) {
    Scanner sc(s, fs);
    TDateTime v;
    // Text left over after the date is an error; `value` is written only when the whole text was
    // read.
    if (!sc.Date(v) || !sc.AtEnd()) return false;
    value = v;
    return true;
}

// Refuses dates whose meaning depends on the current year, such as "12/05" or "12/05/24", so the
// same text and settings give the same result at any time.
bool TryStrToDateOfItsYear(const std::string& s, TDateTime& value, const TFormatSettings& fs) {
    Scanner sc(s, fs);
    TDateTime v;
    if (!sc.Date(v) || !sc.AtEnd() || sc.YearOfToday()) return false;
    value = v;
    return true;
}

bool TryStrToTime(const std::string& s, TDateTime& value, const TFormatSettings& fs) {
    Scanner sc(s, fs);
    TDateTime v;
    if (!sc.Time(v) || !sc.AtEnd()) return false;
    value = v;
    return true;
}

bool TryStrToDateTime(const std::string& s, TDateTime& value, const TFormatSettings& fs) {
    Scanner sc(s, fs);
    TDateTime date, time = 0;
    // The time after the date is optional and then stays 0, which is midnight.
    if (sc.Date(date) && (sc.AtEnd() || (sc.Time(time) && sc.AtEnd()))) {
        value = date >= 0 ? date + time : date - time;
        return true;
    }
    // Also takes a time alone: in "10:30" the date fails at the separator, and a new Scanner
    // begins again at the start of the text.
    return TryStrToTime(s, value, fs);
}

TDateTime StrToDate(const std::string& s, const TFormatSettings& fs) {
    TDateTime v;
    if (!TryStrToDate(s, v, fs)) throw EConvertError("'" + s + "' is not a valid date");
    return v;
}

TDateTime StrToTime(const std::string& s, const TFormatSettings& fs) {
    TDateTime v;
    if (!TryStrToTime(s, v, fs)) throw EConvertError("'" + s + "' is not a valid time");
    return v;
}

TDateTime StrToDateTime(const std::string& s, const TFormatSettings& fs) {
    TDateTime v;
    if (!TryStrToDateTime(s, v, fs)) throw EConvertError("'" + s + "' is not a valid date and time");
    return v;
}

TDateTime StrToDateTime(const std::string& s, const std::string& shortDateFormat,
                        const std::string& shortTimeFormat, const TFormatSettings& fs) {
    // Works on a copy so that the caller's settings stay as they are. For reading, shortDateFormat
    // matters only by the order of its parts; the separators still come from `fs`.
    TFormatSettings local = fs;
    local.ShortDateFormat = shortDateFormat;
    local.ShortTimeFormat = shortTimeFormat;
    return StrToDateTime(s, local);
}

}  // namespace platform
