// The session key reader: the input is a key as a client sends it; it is split by its layout, its code
// segment decoded and its time id read back.
#include <cstdint>
#include <string>

#include "data/uDBManager.h"
#include "platform/Exception.h"
#include "services/uKMVCommonObj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TDBManager* dbm = [] {
        auto* m = new TDBManager();
        m->SessionSecret = std::string(32, 's');
        return m;
    }();
    const std::string key(reinterpret_cast<const char*>(data), size);
    try {
        const TSessionKeyParts p = SplitSessionKey(key);
        dbm->Get_MacId(p.digitPart, p.code);
        dbm->GetTimeId(p.timeId);
    } catch (const platform::Exception&) {
    }
    return 0;
}
