// The workflow editor's condition text, split into the clauses of a condition document: whatever the
// text, the split ends with at most one clause per three characters, each clause element holds its five
// parts, joiners are only "And", "Or" or empty, and the last clause has none. (A text that begins with a
// separator may repeat a clause number: the split numbers by separators found.)
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FormulaFuzzSession.h"
#include "platform/Xml.h"
#include "transactions/uWorkFlow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TFormulaFuzzSession session(true, true);
    static TWorkflow workflow(session.provider.get());
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform::TXMLDocument doc = platform::TXMLDocument::FromXML("<root></root>");
    platform::TXMLNode root = doc.DocumentElement();
    workflow.ExtractFldFromConditon(text, root);
    const int n = root.ChildCount();
    if (!text.empty() && n == 0) std::abort();
    if (n > 1 && static_cast<size_t>(n) > text.size() / 3 + 1) std::abort();
    for (int i = 0; i < n; ++i) {
        const platform::TXMLNode l = root.Child(i);
        if (l.NodeName().rfind("l", 0) != 0 || l.ChildCount() != 5) std::abort();
        const std::string j = l.FindNode("j").Text();
        if (i + 1 == n ? !j.empty() : (!j.empty() && j != "And" && j != "Or")) std::abort();
    }
    return 0;
}
