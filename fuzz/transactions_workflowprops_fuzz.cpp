// The workflow runtime on props documents read from the definitions: the level count, the level the
// saving user stands at (level names, mandatory marks, actions, identification) and the reading of a
// level's timing and actions in the one-level walk. The connection is never opened, so every step that
// would reach the database ends in its error. The first byte chooses the start level, the first line
// holds the user's roles; the rest is the document.
#include <cstdint>
#include <string>

#include "formula/USorvoEVAL.h"
#include "fuzz/FormulaFuzzSession.h"
#include "fuzz/FuzzInput.h"
#include "platform/Exception.h"
#include "platform/Xml.h"
#include "transactions/uWorkFlowRuntime.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFormulaFuzzSession session(true, true);
    static TSorvoEVAL parser(session.provider.get());
    TFuzzInput in(data, size);
    const int start = in.Byte() % 8;
    const std::string roles = in.Line();
    TXMLDocument doc;
    try {
        doc.LoadFromXML(in.Rest());
    } catch (const Exception&) {
        return 0;
    }
    TWorkflowRuntime wf(session.provider.get());
    wf.Parser = &parser;
    wf.FUsergroup = roles;
    wf.wfXML = doc;
    try {
        wf.maxlevel = wf.GetWorkMaxLevel("WK");
    } catch (const std::exception&) {
    }
    try {
        wf.FindUserLevel(start, "", "WK", false, roles);
    } catch (const std::exception&) {
    }
    try {
        wf.FindUserLevel(start, roles, "WK", true, roles);
    } catch (const std::exception&) {
    }
    try {
        wf.Wapplevel = start;
        wf.CheckLevelUsers(doc, start, true);
    } catch (const std::exception&) {
    }
    if (const TXMLNode root = doc.DocumentElement())
        for (const TXMLNode& level : root.ChildElements()) {
            try {
                wf.ReadIdentification(level);  // raises on an identification holding more than text
            } catch (const std::exception&) {
            }
        }
    return 0;
}
