// The image-field renderer, which turns names from a field's expression text, its stored value and form
// variables into folder and file names: whatever they hold, every file it copies lands inside the start
// folder, and the field's node is one object that opens and closes as the form-data JSON does.
// Input lines: the client expression, the field value, the variables srctrans and srcid, and the fill
// grid's source transaction, field and record id of row 1.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/ScriptedFuzzSession.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"

namespace {

// Bytes below 0x20 are dropped, tabs included, so "a<b" followed by a tab becomes "a&lt;b". The
// cast to unsigned char matters: where char is signed, bytes from 0x80 up would compare as
// negative and be lost too. Quotes stay as they are, so the result suits element text but not an
// attribute value.
std::string Escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (static_cast<unsigned char>(c) >= 0x20)
            out += c;
    }
    return out;
}

// Only the expression is escaped. The name is written raw as tag, attribute-free text and caption,
// so it must already be a valid XML name.
std::string Field(const std::string& name, int dc, const std::string& exp) {
    return "<" + name + " cat=\"field\" dcno=\"" + std::to_string(dc) + "\"><a1>" + name + "</a1><a2>" +
           name + "</a2><a3>Character</a3><a4>40</a4><a5>0</a5><a6>Accept</a6><a7/><a12>True</a12><a13>" +
           Escaped(exp) + "</a13></" + name + ">";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFormulaFuzzSession& session = ScriptedFuzzSession();
    std::vector<std::string> in =
        platform::SplitString(std::string(reinterpret_cast<const char*>(data), size), "\n");
    // Missing lines become empty strings and surplus ones are cut, so in[0] to in[6] can be
    // indexed for input of any length.
    in.resize(7);
    namespace fs = std::filesystem;
    const fs::path base = session.dir.path() / "run";
    // The session outlives a single input, so the tree is rebuilt each time and no copy from an
    // earlier run remains.
    fs::remove_all(base);
    fs::create_directories(base / "start");
    fs::create_directories(base / "img" / "sales" / "photo");
    // The source pictures sit in a sibling of the start folder, so a target that lands among them
    // fails the check at the end.
    platform::WriteFileBytes((base / "img" / "sales" / "photo" / "12.jpg").string(), "J");
    platform::WriteFileBytes((base / "img" / "sales" / "photo" / "7-p.png").string(), "P");
    session.dbm.gf->StartPath = (base / "start").string() + "\\";
    const std::string form =
        "<root><f cat=\"tstruct\"><a1>f</a1><a2>F</a2></f>"
        "<dc1 cat=\"dc\"><a1>dc1</a1><a2>H</a2><a3>1</a3><a5>ft</a5><a6>False</a6></dc1>" +
        Field("pic", 1, in[0]) + Field("dc2_image_source_transid", 1, "") +
        Field("dc2_image_source_fldname", 1, "") + Field("dc2_image_source_recordid", 1, "") + "</root>";
    platform::TXMLDocument doc;
    try {
        doc = platform::TXMLDocument::FromXML(form);
    } catch (const std::exception&) {
        return 0;
    }
    TKMVDataObj obj;
    obj.dbm = &session.dbm;
    obj.QoProvider = session.provider.get();
    std::vector<std::string> copied;
    // The copy targets are known only from the debug messages; the prefix is 18 characters long,
    // hence substr(18). The hook refers to a local vector while the session lives on, so both
    // later exits replace it before returning.
    session.dbm.gf->DoDebug->Msg = [&copied](const std::string& line) {
        if (line.rfind("Image copied to : ", 0) == 0) copied.push_back(line.substr(18));
    };
    try {
        auto call = std::make_unique<TDbCall>();
        call->Dbm = &session.dbm;
        call->qoprovider = session.provider.get();
        call->sxml = &doc;
        call->Settransid("f");
        obj.DbCall = std::move(call);
        // The pointer was moved from above, so the call is reached through its new owner from here
        // on.
        TDbCall& c = *obj.DbCall;
        c.dc_image_fillgrid = !in[4].empty();
        c.Parser->RegisterVar("recordid", "n", "0");
        c.Parser->RegisterVar("QopImagePath", "c", (base / "img").string());
        c.Parser->RegisterVar("srctrans", "c", in[2]);
        c.Parser->RegisterVar("srcid", "c", in[3]);
        TStoreData& sd = *c.StoreData;
        TStructDef& def = *c.Struct;
        sd.SubmitValue(def.GetField("pic"), "pic", 1, in[1], "", 0, 0, 0);
        sd.SubmitValue(def.GetField("dc2_image_source_transid"), "dc2_image_source_transid", 1, in[4], "", 0,
                       0, 0);
        sd.SubmitValue(def.GetField("dc2_image_source_fldname"), "dc2_image_source_fldname", 1, in[5], "", 0,
                       0, 0);
        sd.SubmitValue(def.GetField("dc2_image_source_recordid"), "dc2_image_source_recordid", 1, in[6], "",
                       0, 0, 0);
        // The values must be stored before this call, because the record passed in is looked up
        // from them.
        obj.ImageFieldToJSON(def.GetField("pic"), "", sd.GetFieldRec("pic", 1), "0");
        const std::string& json = def.frames[0]->jsonstr;
        const size_t at = json.find("{\"n\":\"pic\"");
        // The size test comes before the subtraction, which would wrap around on a text shorter
        // than two characters.
        if (at == std::string::npos || json.size() < 2 || json.compare(json.size() - 2, 2, "},") != 0)
            abort();
    } catch (const std::exception& e) {
        session.dbm.gf->DoDebug->Msg = [](const std::string&) {};
        // A refusal is accepted as long as it carries a message.
        if (std::string(e.what()).empty()) abort();
        return 0;
    }
    session.dbm.gf->DoDebug->Msg = [](const std::string&) {};
    // Every copy target lies inside the start folder.
    const std::string start = fs::weakly_canonical(base / "start").string();
    for (const std::string& target : copied) {
        // Resolving ".." first makes the prefix comparison meaningful: start/../img/x.jpg becomes
        // img/x.jpg under the run folder and no longer begins with the start path. The weak form
        // also accepts targets that do not exist.
        const std::string t = fs::weakly_canonical(fs::path(platform::NativePath(target))).string();
        if (t.compare(0, start.size(), start) != 0) abort();
    }
    return 0;
}
