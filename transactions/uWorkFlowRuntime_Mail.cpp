// Workflow mails: the mail settings of a workflow, the HTML around the body with one button per action
// of the level, the signed action links, the sending through the mail sender and its record.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <cstdlib>

#include "platform/Exception.h"
#include "transactions/uWorkFlowRuntime.h"

using namespace platform;

// ---- action links

namespace {

const char kLinkAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int LinkDigit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

std::string EncodeLinkText(const std::string& bytes) {
    std::string out;
    out.reserve((bytes.size() * 8 + 5) / 6);
    uint32_t acc = 0;
    int bits = 0;
    for (unsigned char b : bytes) {
        acc = (acc << 8) | b;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kLinkAlphabet[(acc >> bits) & 0x3F];
        }
    }
    if (bits > 0) out += kLinkAlphabet[(acc << (6 - bits)) & 0x3F];
    return out;
}

bool DecodeLinkText(const std::string& text, std::string& bytes) {
    bytes.clear();
    if (text.size() % 4 == 1) return false;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        const int d = LinkDigit(c);
        if (d < 0) return false;
        acc = (acc << 6) | static_cast<uint32_t>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    // The bits left over are the fill of the last group: only zeros, as the encoder writes them.
    return (acc & ((1u << bits) - 1)) == 0;
}

std::string WorkflowLinkKey() {
    const char* v = std::getenv("QO_WORKFLOW_LINK_KEY");
    return v ? v : "";
}

std::string WorkflowLinkMac(const std::string& request, const std::string& key) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(request.data()), request.size(), mac, &len))
        throw Exception("The action link could not be signed");
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[mac[i] >> 4];
        out += hex[mac[i] & 0x0F];
    }
    return out;
}

std::string SignedLinkText(const std::string& request, const std::string& key) {
    return EncodeLinkText(request + "," + WorkflowLinkMac(request, key));
}

bool OpenLinkText(const std::string& enc, const std::string& key, std::vector<std::string>& items) {
    items.clear();
    if (key.empty()) return false;
    std::string text;
    if (!DecodeLinkText(enc, text)) return false;
    const size_t comma = text.rfind(',');
    if (comma == std::string::npos) return false;
    const std::string request = text.substr(0, comma), mac = text.substr(comma + 1);
    const std::string expected = WorkflowLinkMac(request, key);
    if (mac.size() != expected.size() || CRYPTO_memcmp(mac.data(), expected.data(), mac.size()) != 0)
        return false;
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t next = request.find(',', start);
        parts.push_back(request.substr(start, next == std::string::npos ? std::string::npos : next - start));
        if (next == std::string::npos) break;
        start = next + 1;
    }
    if (parts.size() != 9) return false;
    items = std::move(parts);
    return true;
}
