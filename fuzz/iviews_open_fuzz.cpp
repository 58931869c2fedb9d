// Opening an iview definition: definition XML, the page-size file line and the text of the file of columns
// not shown, read by the query object on a scripted session; then the statements and grid columns made
// from what was read.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/FuzzInput.h"
#include "iviews/uSorvoQuery.h"
#include "platform/Exception.h"
#include "platform/Grid.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "tests/models/ScriptedModelSession.h"

using namespace platform;

// Input: one byte of switches (1 service session, 2 list view, 4 grid mode), the page-size file line, the
// line of column names not shown ("|" between names), then the definition XML.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static modeltest::ScriptedModelSession session;
    static const bool prepared = [] {
        TGeneralFunctions& g = *session.dbm->gf;
        g.ZantroPath = (session.dir / "zantro") + "\\";
        std::filesystem::create_directories(session.dir.path() / "zantro" / "Params" / "app1");
        std::filesystem::create_directories(session.dir.path() / "app" / "Views");
        return true;
    }();
    (void)prepared;
    TFuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    const std::string pageLine = in.Line();
    const std::string hidden = StringReplace(in.Line(), "|", "\r\n", true);
    TXMLDocument doc;
    try {
        doc.LoadFromXML(in.Rest());
    } catch (const Exception&) {
        return 0;
    }
    TGeneralFunctions& g = *session.dbm->gf;
    g.IsService = (flags & 1) != 0;
    WriteBytes(session.dir / "zantro/Params/app1/fzpagesize.txt", pageLine + "\r\n");
    WriteBytes(session.dir / "app/Views/app1fz.niv", hidden);
    TStringGrid grid;
    try {
        TSorvoQuery q(session.provider.get());
        if (flags & 2) q.purpose = "list";
        if (flags & 4) q.SetStringGrid(&grid);
        q.xml = doc;
        q.Open("fz", "");
        q.PrepareSQL();
        q.CreateColumns();
    } catch (const std::exception&) {
    }
    return 0;
}
