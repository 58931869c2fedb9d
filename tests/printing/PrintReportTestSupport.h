#pragma once
// The markup-text print engine in tests: an engine whose start folder is a fresh temporary folder, whose
// printer is a recording canvas (or the PDF canvas), fed with markup lines or a fixture file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "platform/TempFolder.h"
#include "platform/Xml.h"
#include "printing/UPrintReport.h"
#include "tests/printing/PdfPrintTestSupport.h"

namespace prtest {

inline std::string MarkupFixture(const std::string& name) {
    return std::string(QO_SOURCE_DIR) + "/tests/fixtures/printing/markup/" + name;
}

// The lines of a fixture file.
inline std::vector<std::string> FixtureLines(const std::string& name) {
    std::vector<std::string> lines =
        platform::SplitString(platform::ReadFileBytes(MarkupFixture(name)), "\n");
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// Compares text with a golden file; QO_WRITE_GOLDEN=1 rewrites the file instead.
inline void ExpectGolden(const std::string& text, const std::string& name) {
    const std::string path = MarkupFixture(name);
    if (std::getenv("QO_WRITE_GOLDEN")) {
        platform::WriteFileBytes(path, text);
        return;
    }
    EXPECT_EQ(text, platform::ReadFileBytes(path)) << "golden " << name;
}

// The number of times what occurs in text.
inline int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct Engine {
    // local: the local settings document ("printonlypageno", "pagenofix").
    explicit Engine(bool recording = true, const std::string& local = "<l/>") : dbm(dir.Path()) {
        dbm.gf->StartPath = dir.Path() + "/";
        dbm.gf->AppTitle = "Books";
        dbm.gf->username = "alice";
        dbm.gf->Qop_logstr = "LOG";
        dbm.gf->DoDebug->Qop_logfname = dir / "error.log";
        settings = platform::TXMLDocument::FromXML(local);
        dbm.gf->LocalProps = settings.DocumentElement();
        p = std::make_unique<TPrintReport>(&dbm);
        if (recording)
            p->NewCanvas = [this](const std::string&) {
                ++documents;
                auto c = std::make_unique<pdftest::KeptRecording>(listing);
                printer = c.get();
                return c;
            };
        p->row_height = 18;
    }
    // The measuring pass over lines.
    void Measure(const std::vector<std::string>& lines, bool flag = true) {
        p->SetPreview(flag);
        for (const std::string& l : lines) p->PrintString(l);
    }
    std::string PreviewText() const { return platform::ReadFileBytes(dir / "Preview.txt"); }
    // The records' texts (UTF-8) without their numbers.
    std::vector<std::string> Records() const {
        std::vector<std::string> out;
        for (const std::string& l : platform::SplitString(platform::AnsiToUtf8(PreviewText()), "\r\n")) {
            if (l.empty()) continue;
            const size_t at = l.find("\xC2\xBF");
            out.push_back(at == std::string::npos ? l : l.substr(at + 2));
        }
        return out;
    }
    // The calls the printer canvas received so far.
    std::string Calls() const { return printer ? printer->Listing() : std::string(); }
    // The texts the recording canvas drew, in order (of the finished document, or of calls).
    std::vector<std::string> Drawn(const std::string& calls = {}) const {
        std::vector<std::string> out;
        for (const std::string& l : platform::SplitString(calls.empty() ? listing : calls, "\n"))
            if (platform::StartsStr("label ", l)) out.push_back(l.substr(l.find(" left ") + 6));
        return out;
    }

    platform::TTempFolder dir;
    TDBManager dbm;
    platform::TXMLDocument settings;
    std::string listing;  // declared before the engine, which may still finish a document as it ends
    int documents = 0;
    pdftest::KeptRecording* printer = nullptr;  // the last printer canvas made
    std::unique_ptr<TPrintReport> p;
};

}  // namespace prtest
