// The requests of a connection read once, strictly, and passed on in one form.
#include "servicehost/RequestReader.h"

#include <strings.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// The most header lines of a head (the HTTP layer keeps each in its connection's memory).
constexpr size_t kMaxFields = 100;

// The test for 0 is needed because std::strchr also finds the terminating zero of its string,
// which would make a NUL byte a token character.
bool TokenChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool Token(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (!TokenChar(static_cast<unsigned char>(c))) return false;
    return true;
}

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
    return s;
}

// A field value's bytes: visible characters, bytes above 127, and blanks between them.
bool FieldValue(std::string_view s) {
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        // Below 0x20 only the tab passes, and above it only 0x7f fails. The cast to unsigned keeps
        // bytes above 127 from counting as negative and so as control characters.
        if (b < 0x20 ? b != '\t' : b == 0x7f) return false;
    }
    return true;
}

// The comma-separated items of every value, trimmed, in order; empty items are passed over, as a list's
// recipient does (RFC 9110, 5.6.1).
std::vector<std::string_view> Items(const std::vector<std::string_view>& values) {
    // The views point into the text of `values`. The list can be empty even when a header was
    // sent, as for the value ",", so callers must test for that before front() or back().
    std::vector<std::string_view> items;
    for (std::string_view value : values) {
        for (;;) {
            const size_t comma = value.find(',');
            const std::string_view item = TrimBlanks(value.substr(0, comma));
            if (!item.empty()) items.push_back(item);
            if (comma == std::string_view::npos) break;
            value.remove_prefix(comma + 1);
        }
    }
    return items;
}

// The limit of 18 digits also keeps the later std::stoull from throwing.
bool Decimal(std::string_view s) {
    return !s.empty() && s.size() <= 18 && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// The lengths are compared first since a view has no terminating zero; strncasecmp then reads no
// further than both texts reach.
bool SameText(std::string_view a, const char* b) {
    return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// A Host header's value or an absolute target's authority: a host name or address, with a port.
bool HostText(std::string_view s) {
    // Characters are checked, not structure. An empty text passes, so an empty Host header is
    // accepted.
    for (const char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              (c != 0 && std::strchr("-._~%!$&'()*+,;=:[]", c) != nullptr)))
            return false;
    return true;
}

// A field line "Name: value" (CR LF taken off): its name and value, or the reason it is none.
struct TFieldLine {
    std::string_view name, value;
    const char* fault = nullptr;
};

// The first fault found is the one reported. Name and value are views into `line` and are valid
// only as long as it is.
TFieldLine ReadFieldLine(std::string_view line) {
    TFieldLine f;
    if (!line.empty() && Blank(line.front())) {
        f.fault = "Bad request: a header line folded onto the line before";
        return f;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        f.fault = "Bad request: a header line without a colon";
        return f;
    }
    f.name = line.substr(0, colon);
    f.value = TrimBlanks(line.substr(colon + 1));
    // A name that becomes a token once trimmed had a blank before the colon, as in "Host : a"; it
    // gets its own reason and is refused all the same.
    if (!Token(f.name))
        f.fault = Token(TrimBlanks(f.name)) ? "Bad request: white space before the colon of a header"
                                            : "Bad request: a header name that is no token";
    else if (!FieldValue(f.value))
        f.fault = "Bad request: a control character in a header";
    return f;
}

}  // namespace

// The old state is looked at before it is overwritten: any state but Head means that the request's
// head was already passed on. It returns false so that callers can refuse and leave in one
// statement.
bool TRequestReader::Refuse(int status, std::string reason) {
    refusedInBody_ = state_ != TState::Head;
    state_ = TState::Refused;
    status_ = status;
    reason_ = std::move(reason);
    return false;
}

void TRequestReader::EndRequest() {
    state_ = TState::Head;
    head_.clear();
    scanned_ = 0;
}

// Takes input in pieces of any size, and one piece may hold several requests. The steps take what
// they use off the front of `in`, and what is incomplete waits in head_, line_ or left_ for the
// next call. The results of the steps need no check here, as a refusal shows in state_ and ends
// the loop. Output already written for earlier requests stays in `out`.
bool TRequestReader::Read(std::string_view in, std::string& out) {
    while (!in.empty() && state_ != TState::Refused) {
        switch (state_) {
            case TState::Head:
                ReadHead(in, out);
                break;
            case TState::Body:
                // PassBytes says true once the last byte of the body has gone out; the bytes after
                // it are then read as the next head.
                if (PassBytes(in, out)) EndRequest();
                break;
            case TState::ChunkLine:
                // line_ may hold only part of a line after this call. PassChunkLine empties it
                // once the line has been taken.
                if (ReadLine(in, "chunk line")) PassChunkLine(line_, out);
                break;
            case TState::ChunkData:
                if (PassBytes(in, out)) {
                    state_ = TState::ChunkEnd;
                    // ChunkEnd counts its two bytes in line_, so it has to start empty.
                    line_.clear();
                }
                break;
            case TState::ChunkEnd:
                // Exactly CR LF after a chunk's data.
                while (!in.empty() && line_.size() < 2) {
                    // CR and LF may come in separate calls. After each byte line_ must be a
                    // beginning of CR LF, so a wrong first byte is refused without waiting for a
                    // second.
                    line_ += in.front();
                    in.remove_prefix(1);
                    if (line_ != std::string_view("\r\n").substr(0, line_.size()))
                        return Refuse(400, "Bad request framing: a chunk not followed by CR LF");
                }
                if (line_.size() == 2) {
                    out += "\r\n";
                    state_ = TState::ChunkLine;
                    line_.clear();
                }
                break;
            case TState::Trailer:
                if (!ReadLine(in, "trailer line")) break;
                if (line_ == "\r\n") {
                    // The last chunk is written only now, after every trailer line was accepted.
                    // The HTTP layer thus never sees a request completed whose trailer is refused.
                    // The trailer fields themselves are not passed on.
                    out += "0\r\n\r\n";
                    EndRequest();
                } else {
                    PassTrailerLine(line_);
                }
                line_.clear();
                break;
            case TState::Refused:
                break;
        }
    }
    return state_ != TState::Refused;
}

bool TRequestReader::PassBytes(std::string_view& in, std::string& out) {
    // No more than left_ bytes are taken, since what follows in `in` is a chunk's end or the next
    // request.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left_, in.size()));
    out.append(in.substr(0, n));
    in.remove_prefix(n);
    left_ -= n;
    return left_ == 0;
}

// True once line_ holds a whole line with its CR LF. False means either that more input is needed
// or that the line was refused; state_ tells which. The caller has to empty line_ before the next
// line.
bool TRequestReader::ReadLine(std::string_view& in, const char* what) {
    const size_t lf = in.find('\n');
    const size_t n = lf == std::string_view::npos ? in.size() : lf + 1;
    line_.append(in.substr(0, n));
    in.remove_prefix(n);
    // The length is judged before the line's end, whether or not the line is whole yet: a line is refused
    // for its length however its bytes arrive.
    if (line_.size() > maxLine_) {
        Refuse(400, std::string("Bad request framing: a ") + what + " longer than " +
                        std::to_string(maxLine_) + " bytes");
        return false;
    }
    if (lf == std::string_view::npos) return false;
    // One line, ended by CR LF: no other CR or LF in it.
    if (line_.size() < 2 || line_[line_.size() - 2] != '\r' || line_.find('\r') != line_.size() - 2) {
        Refuse(400, std::string("Bad request framing: a ") + what + " not ended by CR LF");
        return false;
    }
    return true;
}

// Gathers bytes in head_ until the empty line. True without a head passed on means that more input
// is needed.
bool TRequestReader::ReadHead(std::string_view& in, std::string& out) {
    // Kept so that the surplus can be handed back. With 20 bytes held from before and 50 given, a
    // head ending at 60 leaves 10, and `in` becomes the last 10 bytes of `given`. The end always
    // lies within `given`, because earlier calls found none.
    const std::string_view given = in;
    head_.append(in);
    in = {};
    // Empty lines before a request line are passed over.
    size_t lead = 0;
    // Only while nothing of the head has been scanned. A lone CR at the end of the input leaves
    // scanned_ at 0, so an empty line split between two calls is still dropped here.
    while (scanned_ == 0 && lead + 1 < head_.size() && head_[lead] == '\r' && head_[lead + 1] == '\n')
        lead += 2;
    head_.erase(0, lead);
    // Every line ends with CR LF; the head ends with an empty line, within the limit.
    size_t end = 0;
    // Goes on where the last call stopped, so a head that arrives byte by byte is not scanned from
    // its start each time.
    for (size_t i = scanned_; i < head_.size() && end == 0; ++i) {
        // The limit is judged byte by byte, in the same pass as the line ends, so the same bytes
        // get the same refusal however they are split. A head of exactly maxHead_ bytes still
        // passes.
        if (i == maxHead_)
            return Refuse(431, "Request header larger than " + std::to_string(maxHead_) + " bytes");
        const char c = head_[i];
        if (c == '\r') {
            // The byte after this CR has not come yet. scanned_ stays on the CR, which is looked
            // at again with the next input.
            if (i + 1 == head_.size()) break;
            if (head_[i + 1] != '\n') return Refuse(400, "Bad request: a line not ended by CR LF");
        } else if (c == '\n') {
            if (i == 0 || head_[i - 1] != '\r') return Refuse(400, "Bad request: a line not ended by CR LF");
            // The byte before is known to be CR, so an LF two back means LF CR LF: an empty line
            // after at least one other line.
            if (i >= 3 && head_[i - 2] == '\n') end = i + 1;
        }
        scanned_ = i + 1;
    }
    if (end == 0) return true;
    // What follows the head is given back: it is the body, or the next request.
    in = given.substr(given.size() - (head_.size() - end));
    // Cuts off the empty line's CR LF but leaves that of the last header line, since PassHead
    // expects every line to end in one.
    return PassHead(std::string_view(head_).substr(0, end - 2), out);
}

// Checks the whole head before it writes any of it, so a refusal leaves `out` without a byte of
// this request. Nearly all values here are views into head_, which therefore must not change until
// the output is complete.
bool TRequestReader::PassHead(std::string_view head, std::string& out) {
    std::vector<std::string_view> lines;
    for (size_t from = 0; from < head.size();) {
        const size_t crlf = head.find("\r\n", from);
        lines.push_back(head.substr(from, crlf - from));
        from = crlf + 2;
    }
    // METHOD SP TARGET SP VERSION, one blank apart.
    const std::string_view first = lines.front();
    // Without any blank, sp1 + 1 wraps to 0 and the second search finds none either, so both cases
    // end in the refusal below.
    const size_t sp1 = first.find(' '), sp2 = first.find(' ', sp1 + 1);
    if (sp1 == std::string_view::npos || sp2 == std::string_view::npos ||
        first.find(' ', sp2 + 1) != std::string_view::npos)
        return Refuse(400, "Bad request: a malformed request line");
    const std::string_view method = first.substr(0, sp1), version = first.substr(sp2 + 1);
    std::string_view target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    if (!Token(method) || target.empty()) return Refuse(400, "Bad request: a malformed request line");
    // Bytes above 127 are refused whether char is signed or not: they are below 0x21 in the one
    // case and above 0x7e in the other.
    for (const char c : target)
        if (c < 0x21 || c > 0x7e) return Refuse(400, "Bad request: a malformed request line");
    // HTTP/1.0, or HTTP/1.1 and any higher minor version, which is served as 1.1 (RFC 9110, 2.5).
    const bool http = version.size() == 8 && version.substr(0, 5) == "HTTP/" && version[6] == '.' &&
                      version[5] >= '0' && version[5] <= '9' && version[7] >= '0' && version[7] <= '9';
    if (!http) return Refuse(400, "Bad request: a malformed request line");
    if (version[5] != '1') return Refuse(505, "HTTP version not supported");
    // "HTTP/1.7" counts as 1.1 here and is written as such below.
    const bool http11 = version[7] >= '1';

    // One more than the field limit, because the request line is among `lines`.
    if (lines.size() > kMaxFields + 1)
        return Refuse(431, "Request header of more than " + std::to_string(kMaxFields) + " lines");
    std::vector<std::string_view> hosts, lengths, codings;
    std::vector<std::pair<std::string_view, std::string_view>> others;
    for (size_t i = 1; i < lines.size(); ++i) {
        const TFieldLine f = ReadFieldLine(lines[i]);
        if (f.fault) return Refuse(400, f.fault);
        // Host and the two framing headers are set apart because they are checked and written
        // anew; the other fields pass with name, value and order kept.
        if (SameText(f.name, "Host"))
            hosts.push_back(f.value);
        else if (SameText(f.name, "Content-Length"))
            lengths.push_back(f.value);
        else if (SameText(f.name, "Transfer-Encoding"))
            codings.push_back(f.value);
        else
            others.emplace_back(f.name, f.value);
    }

    // Where the body ends: one decimal length, or the last chunk of a single chunked coding.
    uint64_t length = 0;
    if (!codings.empty()) {
        // With both headers present, two readers could disagree on where the body ends, and one
        // would take body bytes for the next request.
        if (!lengths.empty())
            return Refuse(400, "Bad request framing: Content-Length together with Transfer-Encoding");
        if (!http11) return Refuse(400, "Bad request framing: Transfer-Encoding in an HTTP/1.0 request");
        const std::vector<std::string_view> items = Items(codings);
        if (items.empty() || !SameText(items.back(), "chunked"))
            return Refuse(400, "Bad request framing: Transfer-Encoding does not end in chunked");
        if (items.size() > 1) return Refuse(400, "Bad request framing: Transfer-Encoding other than chunked");
    } else if (!lengths.empty()) {
        const std::vector<std::string_view> items = Items(lengths);
        // Items leaves out empty items, so a header without a value arrives here as an empty list.
        if (items.empty())
            return Refuse(400, "Bad request framing: Content-Length is not one decimal length");
        for (std::string_view item : items)
            if (!Decimal(item) || item != items.front())
                return Refuse(400, "Bad request framing: Content-Length is not one decimal length");
        // Leading zeros are lost in the conversion: "007" is passed on as 7.
        length = std::stoull(std::string(items.front()));
    }

    // The host: the target's authority when the target is an absolute URI, else the Host header.
    if (hosts.size() > 1) return Refuse(400, "Bad request: more than one Host header");
    // An HTTP/1.0 request may come without a Host header.
    if (http11 && hosts.empty()) return Refuse(400, "Bad request: no Host header");
    std::string_view host = hosts.empty() ? std::string_view() : hosts.front();
    // Splits an absolute target into host and path. If the text after "://" is "h:80/a?b", path is
    // 4, the host becomes "h:80" and the target "/a?b". This host replaces the one in the Host
    // header, so the HTTP layer sees only one. A bare "name:port" has no "://" and is refused, as
    // is user information before an "@".
    if (target.front() != '/' && target != "*") {
        const size_t scheme = target.find("://");
        const std::string_view name = target.substr(0, scheme);
        if (scheme == std::string_view::npos || !(SameText(name, "http") || SameText(name, "https")))
            return Refuse(400, "Bad request: a request target that is no path and no http URI");
        const std::string_view rest = target.substr(scheme + 3);
        const size_t path = rest.find_first_of("/?");
        host = rest.substr(0, path);
        if (host.empty() || host.find('@') != std::string_view::npos)
            return Refuse(400, "Bad request: a request target that is no path and no http URI");
        target = path == std::string_view::npos ? std::string_view() : rest.substr(path);
    }
    if (!HostText(host)) return Refuse(400, "Bad request: a Host header that names no host");

    // The one form takes no byte more than the head as sent, but for the "/" an absolute target without a
    // path gets: a head at the limit may then be refused as over it, the one form never passed on so.
    const size_t from = out.size();
    out.append(method).append(" ");
    // An absolute target may have had no path: an empty one becomes "/", and "?x" becomes "/?x".
    if (target.empty() || target.front() == '?') out += '/';
    out.append(target).append(http11 ? " HTTP/1.1\r\n" : " HTTP/1.0\r\n");
    // An HTTP/1.0 request with an absolute target gets a Host line even if it sent none.
    if (!hosts.empty() || !host.empty()) out.append("Host:").append(host).append("\r\n");
    for (const auto& [name, value] : others) out.append(name).append(":").append(value).append("\r\n");
    if (!codings.empty())
        out += "Transfer-Encoding:chunked\r\n";
    else if (!lengths.empty())
        out += "Content-Length:" + std::to_string(length) + "\r\n";
    out += "\r\n";
    if (out.size() - from > maxHead_) {
        // Takes back only what this head added; the requests before it in `out` stay.
        out.resize(from);
        return Refuse(431, "Request header larger than " + std::to_string(maxHead_) + " bytes");
    }
    ++heads_;
    // From here on the views made above are no longer valid. What follows uses only `length` and
    // whether `codings` is empty.
    head_.clear();
    scanned_ = 0;
    if (!codings.empty()) {
        state_ = TState::ChunkLine;
        line_.clear();
    } else if (length > 0) {
        state_ = TState::Body;
        left_ = length;
    } else {
        EndRequest();
    }
    return true;
}

// `line` is line_ itself, so its views must be used before line_ is cleared. For "1A;x=y", digits
// is 2, the size is "1A", the extension ";x=y" is checked and dropped, and "1a" goes out.
bool TRequestReader::PassChunkLine(const std::string& line, std::string& out) {
    // chunk-size [ chunk-ext ] CRLF; extensions are checked and left out.
    const std::string_view text = std::string_view(line).substr(0, line.size() - 2);
    const size_t digits = text.find_first_not_of("0123456789abcdefABCDEF");
    const std::string_view size = text.substr(0, digits);
    // Fifteen hex digits are 60 bits, so the conversion below cannot overflow.
    if (size.empty() || size.size() > 15)
        return Refuse(400, "Bad request framing: a chunk size that is not one");
    std::string_view ext = digits == std::string_view::npos ? std::string_view() : text.substr(digits);
    // *( BWS ";" BWS name [ BWS "=" BWS ( token / quoted-string ) ] )
    auto blanks = [&ext] {
        while (!ext.empty() && Blank(ext.front())) ext.remove_prefix(1);
    };
    // Takes the longest run of token characters off `ext`; false when there is none.
    auto token = [&ext] {
        size_t n = 0;
        while (n < ext.size() && TokenChar(static_cast<unsigned char>(ext[n]))) ++n;
        ext.remove_prefix(n);
        return n > 0;
    };
    // Each round takes one extension, and an unsound one returns, so the loop cannot stand still.
    // Blanks alone after the size are accepted.
    for (blanks(); !ext.empty(); blanks()) {
        bool sound = ext.front() == ';';
        ext.remove_prefix(sound ? 1 : 0);
        blanks();
        sound = sound && token();
        blanks();
        if (sound && !ext.empty() && ext.front() == '=') {
            ext.remove_prefix(1);
            blanks();
            if (!ext.empty() && ext.front() == '"') {
                size_t n = 1;
                // n starts behind the opening quote. A backslash moves on to the character it
                // escapes, which is checked but cannot close the string, so in "a\"b" the quote
                // after the backslash is passed over.
                for (; n < ext.size() && ext[n] != '"'; ++n) {
                    if (ext[n] == '\\') ++n;
                    if (n < ext.size() && !FieldValue(ext.substr(n, 1))) sound = false;
                }
                // Stopping within the text means that the closing quote was found. A backslash as
                // the last character carries n past the end, which is why the next line caps the
                // length it removes.
                sound = sound && n < ext.size();
                ext.remove_prefix(std::min(n + 1, ext.size()));
            } else {
                sound = token();
            }
        }
        if (!sound) return Refuse(400, "Bad request framing: a chunk extension that is not one");
    }
    left_ = std::stoull(std::string(size), nullptr, 16);
    line_.clear();
    // Nothing is written for the last chunk yet; Read writes it once the trailer has been
    // accepted.
    if (left_ == 0) {
        state_ = TState::Trailer;
        trailer_ = 0;
        return true;
    }
    static const char* const hex = "0123456789abcdef";
    std::string n;
    // Builds the size from its lowest digit up: 26 gives "a", then "1" goes in front, making "1a".
    // Leading zeros of the size as sent are thereby lost.
    for (uint64_t v = left_; v > 0; v >>= 4) n.insert(n.begin(), hex[v & 15]);
    out += n + "\r\n";
    state_ = TState::ChunkData;
    return true;
}

// trailer_ adds up the lines with their CR LF, so many short lines meet the same limit as a head.
// The fields are held to the rules of header lines although they are then dropped.
bool TRequestReader::PassTrailerLine(const std::string& line) {
    trailer_ += line.size();
    if (trailer_ > maxHead_)
        return Refuse(
            400, "Bad request framing: trailer fields larger than " + std::to_string(maxHead_) + " bytes");
    const TFieldLine f = ReadFieldLine(std::string_view(line).substr(0, line.size() - 2));
    if (f.fault) return Refuse(400, f.fault);
    return true;
}
