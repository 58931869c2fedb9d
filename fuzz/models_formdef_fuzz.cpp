// The form definition loader on definition XML from files: the whole load (plain and as a service
// session), and selective loading of every DC and field the document names, then a look-up of every
// field. The first byte chooses the road; the rest is the document.
#include <cstdint>
#include <string>

#include "fuzz/FuzzInput.h"
#include "fuzz/ModelFuzzSession.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Xml.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TModelFuzzSession session;
    TFuzzInput in(data, size);
    const uint8_t mode = in.Byte() % 4;
    TXMLDocument doc;
    try {
        doc.LoadFromXML(in.Rest());
    } catch (const Exception&) {
        return 0;
    }
    TGeneralFunctions& gf = *session.dbm->gf;
    gf.IsService = mode == 1;
    TAcceptingEvaluator parser;
    try {
        if (mode < 2) {
            TStructDef m(*session.provider, "fuzz", "", "", doc);
            for (const auto& f : m.flds) m.GetField(f->FieldName);
            m.GetParents("a");
            m.GetPopParents(1);
        } else {
            TStructDef m(*session.provider, "fuzz", doc);
            m.Parser = &parser;
            std::string fields, grids;
            const TXMLNode root = doc.DocumentElement();
            if (root)
                for (const TXMLNode& c : root.ChildElements()) {
                    if (c.Attribute("cat") == "field") fields += c.NodeName() + ",";
                    if (c.Attribute("cat") == "fillgrid") grids += "dc1`" + c.NodeName() + ",";
                }
            m.CreateSelectedFlds(mode == 2 ? "fload" : "dcload", "fuzz", fields, "'dc1'", grids, "");
            m.MakeProperStartIndex();
            if (root)
                for (const TXMLNode& c : root.ChildElements()) m.GetField(c.NodeName());
        }
    } catch (const Exception&) {
    }
    return 0;
}
