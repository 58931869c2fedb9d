#pragma once
// Date conversions used inside the client dataset, with the process format settings' defaults
// ("dd/mm/yyyy", "hh:nn:ss"), and the packet's number form.
#include <cstdint>
#include <string>

namespace platform {
using TDateTime = double;
namespace cdstext {

bool TryEncodeDate(int y, int m, int d, TDateTime& v);
bool TryEncodeTime(int h, int n, int s, int ms, TDateTime& v);
void DecodeDateTime(TDateTime v, int& y, int& m, int& d, int& h, int& n, int& s, int& ms);

// A number with "." decimal separator, optional sign and exponent, nothing else.
bool ParsePacketFloat(const std::string& s, double& v);

// Date conversions with the run-time library's texts.
std::string DateTimeToStr(TDateTime v);  // time left out at midnight
std::string DateToStr(TDateTime v);
std::string TimeToStr(TDateTime v);
TDateTime StrToDateTime(const std::string& s);  // EConvertError "'x' is not a valid date and time"

// Memo bytes are UTF-8, or the ANSI code page when not valid UTF-8.
std::string MemoBytesToText(const std::string& bytes);

}  // namespace cdstext
}  // namespace platform
