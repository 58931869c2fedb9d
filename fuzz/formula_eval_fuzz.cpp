// The formula language on expression and script texts from definitions: direct evaluation, prepared
// evaluation of the same text, and line scripts. The first byte chooses the road; the rest is the text
// (for scripts, one line a script line). The session has no database connection, so statements fail.
#include <cstdint>
#include <memory>
#include <string>

#include "data/uDBManager.h"
#include "formula/UParse.h"
#include "fuzz/FuzzInput.h"
#include "platform/Exception.h"
#include "platform/StringList.h"
#include "provider/uQoProvider.h"
#include "tests/foundation/TempFolder.h"

namespace {
struct TFormulaFuzzSession {
    TFormulaFuzzSession() {
        conn.ConnectionName = "fuzz";
        conn.DbType = "postgre";
        conn.Driver = "dbx";
        dbm.Connection = &conn;
        dbm.gf->ShortDateFormat = platform::FixedFormatSettings();
        dbm.gf->LocDecimalSeparator = ".";
        dbm.gf->DoDebug->Msg = [](const std::string&) {};
        dbm.gf->IsService = true;  // message boxes go to the trace, never to a console
        provider = std::make_unique<TQoProvider>(&dbm);
    }
    ~TFormulaFuzzSession() {
        provider.reset();
        dbm.Connection = nullptr;
    }
    TConnection conn;
    TempFolder dir;
    TDBManager dbm{dir.path().string()};
    std::unique_ptr<TQoProvider> provider;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFormulaFuzzSession session;
    TFuzzInput in(data, size);
    const uint8_t mode = in.Byte() % 3;
    const std::string text = in.Rest();
    TEVAL ev(session.provider.get());
    ev.RegisterVar("a", "n", "12");
    ev.RegisterVar("b", "c", "abc");
    ev.RegisterVar("d", "d", "01/02/2024");
    ev.MaxLoopRepeats = 10000;  // a script loop whose condition never changes is its author's choice
    try {
        if (mode == 0) {
            ev.Evaluate(text);
        } else if (mode == 1) {
            const int h = ev.Prepare(text);
            ev.EvalPrepared(h);
            ev.Evaluate(text);
        } else {
            platform::TStringList lines;
            lines.SetText(text);
            ev.EvalExps(&lines);
        }
    } catch (const platform::Exception&) {
    }
    return 0;
}
