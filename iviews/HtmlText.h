#pragma once
// Texts that go into the HTML outputs of an iview: values escaped so that they are shown as text and never
// read as markup, and a document encoded in the ANSI code page with the characters that page cannot hold
// written as numeric character references.
#include <string>
#include <string_view>

namespace iviews {

// "&", "<", ">" and '"' as their entities; every other character unchanged.
std::string HtmlEscape(std::string_view text);
// The same appended to `out`; with `blanksAsNbsp` each blank also as "&nbsp;".
void AppendHtmlEscaped(std::string& out, std::string_view text, bool blanksAsNbsp = false);

// UTF-8 text in the system's ANSI code page; a character the page cannot hold becomes "&#n;" (n decimal).
std::string HtmlToAnsi(std::string_view text);
// The same appended to `out`.
void AppendHtmlAnsi(std::string& out, std::string_view text);

// UTF-8 text appended to `out` as UTF-16 little-endian (ASCII widened directly, the rest through the
// platform's conversion).
void AppendUtf16LE(std::string& out, std::string_view text);

}  // namespace iviews
