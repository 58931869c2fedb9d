// The column map that "import into grid" (and the CSV import task) read from the first non-empty line of
// an uploaded file: whatever the file, the owner gets it once, with a map whose entries are numbered
// "=col_1", "=col_2", ... in order, and the task answers its success text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "actions/uDoCoreAction.h"
#include "formula/USorvoEVAL.h"
#include "fuzz/FormulaFuzzSession.h"
#include "fuzz/FuzzInput.h"
#include "platform/Files.h"
#include "platform/Xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFormulaFuzzSession session(true, true);
    static const char* const kSeparators[] = {",", ";", "|", "\t", "::"};
    session.dbm.gf->StartPath = session.dir.path().string();
    TFuzzInput in(data, size);
    const std::string sep = kSeparators[in.Byte() % 5];
    platform::WriteFileBytes(session.dir.path().string() + "/h.csv", in.Rest());
    TDoCoreAction engine(session.provider.get());
    engine.CoreParser->RegisterVar("__file", 'c', "h.csv");
    int calls = 0;
    engine.CopyCSVToDCInAction = [&](const std::string&, const std::string&, const std::string& hline,
                                     const std::string& s, platform::TStringList& map) {
        ++calls;
        if (hline != "hline" || s != sep || map.Count() == 0) std::abort();
        for (int i = 0; i < map.Count(); ++i) {
            const std::string tail = "=col_" + std::to_string(i + 1);
            const std::string& e = map[i];
            if (e.size() < tail.size() || e.compare(e.size() - tail.size(), tail.size(), tail) != 0)
                std::abort();
        }
    };
    platform::TXMLDocument node = platform::TXMLDocument::FromXML("<p><mapinfile>true</mapinfile></p>");
    node.DocumentElement().AddChild("seperator").SetText(sep);
    if (engine.CopyCSVToDC(node.DocumentElement()) != "File imported to dc successfully" || calls != 1)
        std::abort();
    return 0;
}
