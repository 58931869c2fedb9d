// The session variables a client sends back: the first byte chooses the reader, the rest is its text —
// memory variables (QoMemLoad), configuration parameters (ConfigData), the appvars text of a registration
// row, the role list, the error node, or a whole request whose variable nodes a later call takes in.
#include <cstdint>
#include <string>

#include "fuzz/FuzzInput.h"
#include "platform/Exception.h"
#include "platform/StringList.h"
#include "services/uKMVCommonObj.h"

namespace {

TKMVCommonObj& Session() {
    static TKMVCommonObj* obj = [] {
        auto* o = new TKMVCommonObj;
        o->Settings.SecretFile = "/nonexistent/qo-fuzz-secret";
        o->CreateDbManager("app1");
        return o;
    }();
    return *obj;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const uint8_t choice = in.Byte() % 6;
    TKMVCommonObj& obj = Session();
    TGeneralFunctions& gf = *obj.dbm->gf;
    gf.AppVars = std::make_unique<platform::TStringList>();
    gf.AppVarTypes.clear();
    gf.username = "ann";
    try {
        switch (choice) {
            case 0:
                obj.QoMemLoad(in.Rest());
                break;
            case 1:
                obj.ConfigData(in.Rest());
                break;
            case 2: {
                platform::TStringList vars;
                std::string types;
                ReadSessionAppVarsText(in.Rest(), vars, types);
                break;
            }
            case 3:
                gf.userroles = in.Rest();
                obj.MakeInUserRoles();
                break;
            case 4:
                TKMVCommonObj::CreateErrNode(in.Rest());
                break;
            default: {
                const std::string row = in.Line();
                obj.XMLDoc = platform::TXMLDocument::FromXML(in.Rest());
                obj.TakeRequestVariables(obj.XMLDoc.DocumentElement(), row);
                break;
            }
        }
    } catch (const std::exception&) {
    }
    if (gf.AppVarTypes.size() != static_cast<size_t>(gf.AppVars->Count()) && choice == 5) __builtin_trap();
    return 0;
}
