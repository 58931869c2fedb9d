// The formula language on expression and script texts from definitions: direct evaluation, prepared
// evaluation of the same text, and line scripts. The first byte chooses the road; the rest is the text
// (for scripts, one line a script line). The session has no database connection, so statements fail.
#include <cstdint>
#include <memory>
#include <string>

#include "formula/UParse.h"
#include "fuzz/FormulaFuzzSession.h"
#include "fuzz/FuzzInput.h"
#include "platform/Exception.h"
#include "platform/StringList.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFormulaFuzzSession session(true, true);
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
            ev.ExpressionWarnings(text);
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
