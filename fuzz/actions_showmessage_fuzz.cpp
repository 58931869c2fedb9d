// The lines of a "show message" task, which arrive with form definitions: the first input line is the
// message type, each further line one message line. Whatever the lines and the values of the variables
// they name (values may hold references, their own among them), the task answers, and an answer with a type
// begins with it and "`".
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "actions/uDoCoreAction.h"
#include "formula/USorvoEVAL.h"
#include "fuzz/FormulaFuzzSession.h"
#include "fuzz/FuzzInput.h"
#include "platform/Concat.h"
#include "platform/Xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFormulaFuzzSession session(true, true);
    TFuzzInput in(data, size);
    const std::string mtype = in.Line();
    // The type arrives as the text of a definition's XML element, which cannot hold a NUL.
    if (mtype.find('\0') != std::string::npos) return 0;
    platform::TXMLDocument doc = platform::TXMLDocument::FromXML("<s op=\"5\" task=\"show message\"/>");
    platform::TXMLNode step = doc.DocumentElement();
    platform::TXMLNode lines = step.AddChild("p").AddChild("lines");
    if (!mtype.empty()) step.Child(0).AddChild("mtype").SetText(mtype);
    TDoCoreAction engine(session.provider.get());
    for (int i = 0; i < 64; ++i) {
        const std::string line = in.Line();
        if (line.empty() && i > 0) break;
        lines.AddChild(platform::Concat("l", std::to_string(i))).SetText(line);
        // Variables named by the line's words, valued by the next words (references included).
        engine.CoreParser->RegisterVar(platform::Concat("v", std::to_string(i)), 'c', line);
    }
    engine.CoreParser->RegisterVar("self", 'c', ":self");
    engine.CoreParser->RegisterVar("loop", 'c', ":self :loop");
    engine.root = step;
    std::string answer;
    try {
        answer = engine.ExecTask(0);
    } catch (const std::exception& e) {
        (void)e.what();
        return 0;
    }
    if (!mtype.empty() && answer.rfind(mtype + "`", 0) != 0) std::abort();
    return 0;
}
