// Arguments of the formula database functions that are parsed before anything reaches a server: the
// JSON rule of "getqovalue" with its code and variable, the input list of "dostoredproc", the parameter
// names of a statement, and a memory-variable function's name and argument list. The first byte chooses
// the road; the session has no database connection, so statements fail.
#include <cstdint>
#include <memory>
#include <string>

#include "formula/UParse.h"
#include "fuzz/FormulaFuzzSession.h"
#include "fuzz/FuzzInput.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFormulaFuzzSession session(false, true);
    TFuzzInput in(data, size);
    const uint8_t mode = in.Byte() % 4;
    TEVAL ev(session.provider.get());
    ev.RegisterVar("qty", "n", "5");
    ev.RegisterVar("region", "c", "north");
    try {
        if (mode == 0) {
            const std::string code = in.Line(), variable = in.Line();
            ev.RegisterVar("rule", "c", in.Rest());
            ev.GetQoValue("rule", variable, code);
        } else if (mode == 1) {
            const std::string outs = in.Line();
            ev.doStoredProc("proc", in.Rest(), outs);
        } else if (mode == 2) {
            ev.ExtractQueryParams(in.Rest());
        } else {
            const std::string fn = in.Line();
            ev.QoMemLoad(fn, in.Rest());
        }
    } catch (const std::exception&) {
        // a refused argument is an answer
    }
    return 0;
}
