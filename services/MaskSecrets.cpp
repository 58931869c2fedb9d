// Masking of secret values in XML, JSON, form and header text.
#include "services/MaskSecrets.h"

#include "platform/Regex.h"

using platform::TRegEx;

namespace {

#define QO_SECRET_NAMES "(?:password|dbpwd|appsessionkey|seed|redispwd|pwd)"

struct Rule {
    TRegEx pattern;
    const char* replacement;
};

const std::vector<Rule>& Rules() {
    static const std::vector<Rule> rules = [] {
        std::vector<Rule> r;
        const unsigned ci = platform::roIgnoreCase;
        // XML elements: <pwd>value</pwd>, <password a="1">value</password>
        r.push_back({TRegEx("<(" QO_SECRET_NAMES ")(\\s[^>]*)?>.*?</\\1\\s*>", ci | platform::roSingleLine),
                     "<$1$2>***</$1>"});
        // XML attributes: password="value", seed='value'
        r.push_back(
            {TRegEx("(?<![\\w.-])(" QO_SECRET_NAMES ")(\\s*=\\s*)(\"[^\"]*\"|'[^']*')", ci), "$1$2\"***\""});
        // JSON members with a string value, then with any other value
        r.push_back({TRegEx("(\"" QO_SECRET_NAMES "\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*\"", ci), "$1\"***\""});
        r.push_back(
            {TRegEx("(\"" QO_SECRET_NAMES "\"\\s*:\\s*)(?![\\s\"{\\[])[^,}\\]\\s]+", ci), "$1\"***\""});
        // Header lines: Cookie and Set-Cookie lose their value, Authorization keeps its scheme word
        r.push_back(
            {TRegEx("^([ \\t]*(?:Set-)?Cookie[ \\t]*[:=])[^\\r\\n]*", ci | platform::roMultiLine), "$1 ***"});
        r.push_back({TRegEx("^([ \\t]*Authorization[ \\t]*[:=][ \\t]*[^\\s]+)[ \\t]+[^\\r\\n]*",
                            ci | platform::roMultiLine),
                     "$1"});
        // Form and query text: password=value&...
        r.push_back({TRegEx("(^|[?&;\\s])(" QO_SECRET_NAMES ")=(?![\"'*])[^&\\s\"'<>]+", ci), "$1$2=***"});
        return r;
    }();
    return rules;
}

}  // namespace

std::string MaskSecrets(const std::string& text) {
    std::string out = text;
    for (const Rule& rule : Rules()) out = rule.pattern.Replace(out, rule.replacement);
    return out;
}
