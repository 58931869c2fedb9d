#pragma once
// Text, number and date conversions used inside the client dataset. They follow the process format
// settings' defaults ("dd/mm/yyyy", "hh:nn:ss", "." decimal separator).
#include <cstdint>
#include <string>

namespace platform {
using TDateTime = double;
namespace cdstext {

std::string UpperCase(const std::string& s);
std::string LowerCase(const std::string& s);
bool SameText(const std::string& a, const std::string& b);
int CompareText(const std::string& a, const std::string& b);

bool TryEncodeDate(int y, int m, int d, TDateTime& v);
bool TryEncodeTime(int h, int n, int s, int ms, TDateTime& v);
void DecodeDateTime(TDateTime v, int& y, int& m, int& d, int& h, int& n, int& s, int& ms);

// A number with "." decimal separator, optional sign and exponent, nothing else.
bool ParsePacketFloat(const std::string& s, double& v);

// Conversions with the run-time library's texts.
std::string FloatToStr(double v);
std::string DateTimeToStr(TDateTime v);  // time left out at midnight
std::string DateToStr(TDateTime v);
std::string TimeToStr(TDateTime v);
double StrToFloat(const std::string& s);        // EConvertError "'x' is not a valid floating point value"
int64_t StrToInt64(const std::string& s);       // EConvertError "'x' is not a valid integer value"
TDateTime StrToDateTime(const std::string& s);  // EConvertError "'x' is not a valid date and time"
int64_t RoundHalfEven(double v);

// Wide memo bytes are UTF-16LE; memo bytes are UTF-8, or the ANSI code page when not valid UTF-8.
std::string Utf16LeToUtf8(const std::string& bytes);
std::string Utf8ToUtf16Le(const std::string& text);
std::string MemoBytesToText(const std::string& bytes);

}  // namespace cdstext
}  // namespace platform
