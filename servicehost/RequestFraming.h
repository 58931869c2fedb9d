#pragma once
// Where a request's body ends (HTTP/1.1 message framing): at the length its Content-Length gives, or at
// the last chunk of a chunked Transfer-Encoding. A request whose headers leave that in doubt cannot be told
// apart from the next request on its connection: it is refused whole (400, the connection closed) before
// any of its body is read.
#include <string>
#include <utility>
#include <vector>

// Why the framing headers of a request (every header in order, names as sent) are refused; empty when
// they are sound: Content-Length values that are not one decimal length, Content-Length together with
// Transfer-Encoding, or transfer codings other than a single "chunked".
std::string FramingFault(const std::vector<std::pair<std::string, std::string>>& headers);
