// The request reading of a service call: the input is the request XML; the session object builds the
// call's database session from it and connects as far as the request lets it (the registry names a
// server that refuses, so nothing is reached).
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Exception.h"
#include "services/uKMVCommonObj.h"

namespace {

std::string Folder() {
    static const std::string folder = [] {
        const auto dir =
            std::filesystem::temp_directory_path() / ("qo-fuzz-request-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir / "Zantro");
        std::ofstream(dir / "qoapps.xml") << "<connections><app1><dbuser>u\\d\\s</dbuser><db>postgre</db>"
                                             "<dbcon>127.0.0.1:1</dbcon><driver>dbx</driver><pwd>00010065"
                                             "731950000</pwd></app1></connections>";
        std::ofstream(dir / "qoprops.xml") << "";
        return dir.string();
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TKMVCommonObj obj;
    obj.ProgramFolder = Folder();
    obj.Settings.SecretFile = Folder() + "/secret";
    try {
        obj.XMLDoc = platform::TXMLDocument::FromXML(text);
    } catch (const platform::Exception&) {
        return 0;
    }
    obj.servicename = size % 2 ? "Login" : "Save";
    obj.tfile = "x.txt";
    try {
        obj.CreateDbManager("app1");
        obj.ConnectToDB("app1");
    } catch (const std::exception&) {
    }
    obj.CloseProject();
    return 0;
}
