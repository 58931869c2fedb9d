#pragma once
// A stand-in print dispatcher for the print tasks: it records every call whole (arguments and the fields
// the task set), answers what the case asks for and writes the files a render would write.
//
//   printtest::Recorder r;                      what the dispatchers of a case did and are to answer
//   printtest::FactoryScope f(r);               installs the factory; removes it again at the end
//
// Calls read "PDFPrint(<recid>|<form>|<file>)", "PrintDocument(<recid>|<form>|<file>|print)" (or
// "|file" for print mode off), "FastReportPrint(<recid>|<form>|<file>)", "BulkPrint()"; each is followed
// in `states` by the fields set at that moment (State below).
#include <memory>
#include <string>
#include <vector>

#include "actions/PrintDocs.h"
#include "actions/uDoCoreAction.h"
#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Grid.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"

namespace printtest {

struct Recorder {
    std::vector<std::string> calls, states;
    std::string answer;          // of PDFPrint and FastReportPrint
    bool multi = false;          // MultiPrintDocs after a render
    std::string fail;            // raised by every render when not empty
    bool existedBefore = false;  // the file PrintDocument was asked for existed at its call
    int created = 0, freed = 0;
};

class FakePrintDocs : public TPrintDocs {
public:
    explicit FakePrintDocs(Recorder& r) : r_(r) { ++r_.created; }
    ~FakePrintDocs() override { ++r_.freed; }

    bool BulkPrint() override {
        Note("BulkPrint()");
        return true;
    }
    std::string FastReportPrint(double Recordid, const std::string& FormName,
                                const std::string& FileName) override {
        Note("FastReportPrint(" + Id(Recordid) + "|" + FormName + "|" + FileName + ")");
        MultiPrintDocs = r_.multi;
        const std::string produced = r_.answer.empty() ? FileName : r_.answer;
        for (const std::string& name : platform::SplitString(produced, "|")) {
            const bool pdf = platform::LowerCase(platform::ExtractFileExt(name)) == ".pdf";
            Write(Start() + (pdf ? "\\PDF\\" : "\\") + name, "report " + name);
        }
        return r_.answer;
    }
    std::string PDFPrint(double Recordid, const std::string& FormName, const std::string& FileName) override {
        Note("PDFPrint(" + Id(Recordid) + "|" + FormName + "|" + FileName + ")");
        Write(FileName, "pdf " + FormName);
        return r_.answer;
    }
    void PrintDocForm(bool, const std::string&, const std::string&, const std::string&) override {
        Note("PrintDocForm()");
    }
    void PrintDocument(double recordid, const std::string& formname, const std::string& filename,
                       bool printmode) override {
        r_.existedBefore = platform::FileExists(filename);
        Note("PrintDocument(" + Id(recordid) + "|" + formname + "|" + filename + "|" +
             (printmode ? "print" : "file") + ")");
        Write(filename, "doc " + formname);
    }

private:
    static std::string Id(double v) { return platform::FloatToStr(v); }
    std::string Start() const { return Qop->dbm->gf->StartPath; }
    static void Write(const std::string& path, const std::string& bytes) {
        platform::ForceDirectories(platform::ExtractFileDir(platform::NativePath(path)));
        platform::WriteFileBytes(path, bytes);
    }
    // The call and the fields the task set: form, record ids, print forms, record store, iview load,
    // remote, scheduled, fast print, export, store in database.
    void Note(const std::string& call) {
        r_.calls.push_back(call);
        r_.states.push_back(State());
        if (!r_.fail.empty()) throw platform::Exception(r_.fail);
    }
    std::string State() const {
        auto yes = [](bool b) { return b ? "y" : "n"; };
        return "form=" + Transid + " ids=" + RecidList.CommaText() + " forms=" + F_PrintformList.CommaText() +
               " store=" + yes(storedata) + " iview=" + yes(CallFromIview) +
               " remote=" + yes(FromRemoteDoAction) + " scheduled=" + yes(isScheduled) +
               " fast=" + yes(DoFastPrint) + " export=" + yes(exportfp3) + " todb=" + yes(SavefrToDB) +
               " parser=" + yes(parser);
    }
    Recorder& r_;
};

struct FactoryScope {
    explicit FactoryScope(Recorder& r) {
        SetPrintDocsFactory([&r](TQoProvider&) { return std::make_unique<FakePrintDocs>(r); });
    }
    ~FactoryScope() { SetPrintDocsFactory(nullptr); }
    FactoryScope(const FactoryScope&) = delete;
    FactoryScope& operator=(const FactoryScope&) = delete;
};

// One task step of an engine: <act localnum="1"><s op="5" task="...">params</s></act>.
struct Step {
    std::string Run(TDoCoreAction& e, const std::string& task, const std::string& params) {
        doc = platform::TXMLDocument::FromXML("<act localnum=\"1\"><s op=\"5\" task=\"" + task + "\">" +
                                              params + "</s></act>");
        e.root = doc.DocumentElement();
        return e.ExecTask(0);
    }
    platform::TXMLDocument doc;
};

// The fragments' entries after their openings.
inline std::string Commands(const TDoCoreAction& e) {
    return e.cmdnode.substr(std::string(TDoCoreAction::CommandOpening).size());
}
inline std::string Messages(const TDoCoreAction& e) {
    return e.msgnode.substr(std::string(TDoCoreAction::MessageOpening).size());
}

// A selected-row grid: the headings, then one row per entry of `rows` (cells separated by "|").
inline std::unique_ptr<platform::TStringGrid> Grid(const std::vector<std::string>& headings,
                                                   const std::vector<std::string>& rows) {
    auto g = std::make_unique<platform::TStringGrid>(static_cast<int>(headings.size()),
                                                     static_cast<int>(rows.size()) + 1);
    for (size_t c = 0; c < headings.size(); ++c) g->SetCell(static_cast<int>(c), 0, headings[c]);
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<std::string> cells = platform::SplitString(rows[r], "|");
        for (size_t c = 0; c < cells.size(); ++c)
            g->SetCell(static_cast<int>(c), static_cast<int>(r) + 1, cells[c]);
    }
    return g;
}

}  // namespace printtest
