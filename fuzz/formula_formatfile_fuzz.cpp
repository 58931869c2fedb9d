// Format files of the file-output functions: placeholders filled from a bound transaction (with grid
// lines repeated per row) or from variables. The first byte chooses the function and the source; the
// rest is the format file.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "formula/USorvoEVAL.h"
#include "fuzz/FormulaFuzzSession.h"
#include "fuzz/FuzzInput.h"
#include "platform/Concat.h"
#include "platform/Exception.h"
#include "tests/formula/InMemoryStore.h"

namespace {
// A transaction of three grid rows and a header field to fill format files from.
struct TFormatFuzzSession : TFormulaFuzzSession {
    TFormatFuzzSession() : TFormulaFuzzSession(true, false) {
        for (int r = 1; r <= 3; ++r) {
            store.Add("item", r, platform::Concat("i", std::to_string(r)), "c", 2);
            store.Add("qty", r, std::to_string(r), "n", 2);
        }
        store.Add("cust", 1, "{cust}");
    }
    storetest::InMemoryStore store;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFormatFuzzSession session;
    TFuzzInput in(data, size);
    const uint8_t mode = in.Byte() % 4;
    const std::string format = (session.dir.path() / "format.txt").string();
    const std::string target = (session.dir.path() / "out.txt").string();
    std::ofstream(format, std::ios::binary) << in.Rest();
    TSorvoEVAL ev(session.provider.get());
    ev.RegisterVar("who", "c", "{who}{");
    if (mode & 1) ev.SetStoreData(&session.store);
    try {
        if (mode & 2)
            ev.WriteToFile(format, target, "");
        else
            ev.DoFileWrite(format, target, "");
    } catch (const platform::Exception&) {
    }
    return 0;
}
