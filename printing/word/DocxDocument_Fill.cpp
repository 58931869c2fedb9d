// Filling markers in a Word document package: the search holds the paragraph it is in (its text and runs
// read once), each replacement is kept in memory, and the runs are written back once, when the search
// leaves the paragraph or anything else reads or changes the document. The held paragraph's lines for the
// page estimate follow the replacements: the replaced text is fed once, word by word, and the text after
// the last replacement is counted from its words' lines, worked out once.
#include <algorithm>

#include "platform/Exception.h"
#include "platform/Strings.h"
#include "printing/word/DocxDocument.h"

using platform::TXMLNode;

namespace word {

namespace docxtext {
size_t MarkerEnd(const std::string& s, size_t pos);
std::string Normalized(const std::string& text);
}  // namespace docxtext

using namespace docxtext;

namespace {

// New offsets less old ones, for the held text after its last replacement.
std::ptrdiff_t HeldShift(const std::string& prefix, size_t done) {
    return static_cast<std::ptrdiff_t>(prefix.size()) - static_cast<std::ptrdiff_t>(done);
}

}  // namespace

void TDocxDocument::Hold(const TXMLNode& para) {
    if (fill_.para == para) return;
    Settle();
    fill_.para = para;
    fill_.segments = Segments(para);
    for (const Segment& seg : fill_.segments) fill_.text += seg.text;
    fill_.returns = fill_.text.find('\r') != std::string::npos;
    const size_t n = fill_.segments.size();
    fill_.written.assign(n, std::string());
    fill_.used.assign(n, 0);
    fill_.changed.assign(n, 0);
}

void TDocxDocument::Settle() {
    if (!fill_.para) return;
    Fill fill = std::move(fill_);
    fill_ = Fill();
    for (size_t k = 0; k < fill.segments.size(); ++k) {
        if (!fill.changed[k]) continue;
        const Segment& seg = fill.segments[k];
        const std::string text = fill.written[k] + seg.text.substr(fill.used[k]);
        // The piece a replacement starts in takes its value's lines; the others keep what is left of them.
        if (fill.changed[k] == 2)
            WriteRunText(seg.node.ParentNode(), seg.node, text);
        else
            TXMLNode(seg.node).SetText(text);
    }
}

std::string TDocxDocument::HeldText() const {
    return fill_.prefix + fill_.text.substr(fill_.done);
}

bool TDocxDocument::FindMarker(std::string& text) {
    if (!search_.para) return false;
    TXMLNode para = search_.para;
    size_t from = found_ ? foundStart_ + foundLength_ : search_.offset;
    if (!(para == fill_.para) && !Listed(para)) {  // the range's paragraph is gone: search the whole document
        para = FirstParagraphFrom(body_.FirstChild());
        from = 0;
    }
    found_ = false;
    for (; para; para = NextParagraph(para), from = 0) {
        Hold(para);
        if (from < fill_.prefix.size()) {  // a search from inside what was replaced reads the paragraph again
            Settle();
            Hold(para);
        }
        const std::ptrdiff_t shift = HeldShift(fill_.prefix, fill_.done);
        const std::string& s = fill_.text;
        for (size_t pos = s.find('~', static_cast<size_t>(static_cast<std::ptrdiff_t>(from) - shift));
             pos != std::string::npos; pos = s.find('~', pos + 1)) {
            const size_t end = MarkerEnd(s, pos);
            if (end == std::string::npos) continue;
            foundStart_ = static_cast<size_t>(static_cast<std::ptrdiff_t>(pos) + shift);
            foundLength_ = end - pos;
            search_ = {para, foundStart_};
            found_ = true;
            text = s.substr(pos, end - pos);
            return true;
        }
    }
    search_ = {TXMLNode(), 0};
    return false;
}

void TDocxDocument::ReplaceFound(const std::string& text) {
    if (!found_) throw platform::Exception("There is no found text to replace.");
    Hold(search_.para);  // held by the search that found it
    const size_t s =
        static_cast<size_t>(static_cast<std::ptrdiff_t>(foundStart_) - HeldShift(fill_.prefix, fill_.done));
    const size_t e = s + foundLength_;
    const std::string value = Normalized(text);
    // The value goes into the first piece of the marker, keeping that run's format; the marker's other
    // pieces lose their part of it.
    bool first = true;
    for (size_t k = fill_.segment; k < fill_.segments.size(); ++k) {
        const Segment& seg = fill_.segments[k];
        const size_t segEnd = seg.start + seg.text.size();
        if (segEnd <= s) {
            if (k == fill_.segment) ++fill_.segment;  // no later replacement reaches it
            continue;
        }
        if (seg.start >= e) break;
        if (!seg.node) continue;
        const size_t cut = s > seg.start ? s - seg.start : 0;
        fill_.written[k].append(seg.text, fill_.used[k], cut - fill_.used[k]);
        if (first) {
            fill_.written[k] += value;
            fill_.changed[k] = 2;
            first = false;
        } else if (!fill_.changed[k]) {
            fill_.changed[k] = 1;
        }
        fill_.used[k] = std::min(e - seg.start, seg.text.size());
    }
    fill_.prefix.append(fill_.text, fill_.done, s - fill_.done);
    fill_.prefix += value;
    fill_.done = e;
    found_ = false;
    search_.offset = foundStart_ + value.size();
    Touch(search_.para);
}

// ---- the held paragraph's lines

bool TDocxDocument::Wrap::Place(Line& line, double word, bool stop) const {
    if (line.x > 0 && line.x + space + word > width) {
        if (stop) return false;
        ++line.lines;
        line.x = 0;
    }
    if (line.x > 0) line.x += space;
    line.x += word;
    while (line.x > width) {  // a word wider than the line breaks inside
        ++line.lines;
        line.x -= width;
    }
    return true;
}

void TDocxDocument::StartWrap(Wrap& w) {
    UseFont(w.size, w.font);
    w.space = WordWidth(" ");
    // The words of the old text: pieces between blanks within pieces between line ends, empty ones too.
    const std::string& t = fill_.text;
    size_t lineStart = 0;
    for (size_t from = 0;;) {
        size_t end = t.find_first_of(" \n", from);
        if (end == std::string::npos) end = t.size();
        w.words.push_back({from, end, 0, WordWidth(std::string_view(t).substr(from, end - from))});
        if (end == t.size() || t[end] == '\n') {
            for (size_t k = lineStart; k < w.words.size(); ++k) w.words[k].lineEnd = w.words.size();
            lineStart = w.words.size();
            if (end == t.size()) break;
        }
        from = end + 1;
    }
    // Lines from each word to the end, a line starting at that word: the lines until a word wraps (or the
    // text line ends), then the lines from that word (or from the next text line).
    w.linesFrom.assign(w.words.size() + 1, 0);
    for (size_t i = w.words.size(); i-- > 0;) {
        Wrap::Line line;
        size_t k = i;
        while (k < w.words[i].lineEnd && w.Place(line, w.words[k].width, true)) ++k;
        w.linesFrom[i] = line.lines + w.linesFrom[k];
    }
}

void TDocxDocument::FeedWrap(Wrap& w) {
    const std::string& p = fill_.prefix;
    for (; w.prefixed < p.size(); ++w.prefixed) {
        const char c = p[w.prefixed];
        if (c != ' ' && c != '\n') {
            w.pending += c;
            continue;
        }
        w.Place(w.fed, WordWidth(w.pending));
        w.pending.clear();
        if (c == '\n') {
            w.fed.linesDone += w.fed.lines;
            w.fed.lines = 1;
            w.fed.x = 0;
        }
    }
}

int TDocxDocument::HeldLines(double size, const std::string& font, double width) {
    if (fill_.prefix.size() + fill_.text.size() == fill_.done) return 1;  // no text
    if (fill_.returns ||
        (fill_.wrap && (fill_.wrap->size != size || fill_.wrap->font != font || fill_.wrap->width != width)))
        return TextLines(HeldText(), size, font, width);
    if (!fill_.wrap) {
        fill_.wrap = std::make_unique<Wrap>();
        fill_.wrap->size = size;
        fill_.wrap->font = font;
        fill_.wrap->width = width;
        StartWrap(*fill_.wrap);
    }
    Wrap& w = *fill_.wrap;
    UseFont(w.size, w.font);
    FeedWrap(w);
    // The old word the replaced text ends in, begun by what was fed; then the words of its text line until
    // one wraps, from which the lines are known.
    while (w.word + 1 < w.words.size() && w.words[w.word].end < fill_.done) ++w.word;
    const Wrap::Word& at = w.words[w.word];
    Wrap::Line line = w.fed;
    w.Place(line, WordWidth(w.pending + fill_.text.substr(fill_.done, at.end - fill_.done)));
    size_t k = w.word + 1;
    while (k < at.lineEnd && w.Place(line, w.words[k].width, true)) ++k;
    return std::max(line.linesDone + line.lines + w.linesFrom[k], 1);
}

}  // namespace word
