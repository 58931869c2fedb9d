#pragma once
// Small helpers shared by the iview builders that read and write the iview designer tables.
#include <exception>
#include <string>

#include "data/uXDS.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

namespace ivrows {

// Closes the dataset, puts it in buffered mode and opens `sql` through its client dataset.
inline void Query(TXDS& d, const std::string& sql) {
    d.close();
    d.setbuffered(true);
    d.CDS->SetCommandText(sql);
    d.open();
}

inline void CloseQuietly(TXDS* d) {
    if (!d) return;
    try {
        d->close();
    } catch (const std::exception&) {
    }
}

inline std::string Field(TXDS& d, const std::string& column) {
    return d.fieldbyname(column).AsString();
}

// Writing a property code: the text of the first child of that name, added when missing.
inline void SetCode(platform::TXMLNode node, const std::string& code, const std::string& value) {
    node.GetOrAddChild(code).SetText(value);
}

// A comma list in which only the comma separates and an item may be double-quoted.
inline platform::TStringList StrictList(const std::string& text) {
    platform::TStringList l;
    l.SetDelimiter(',');
    l.SetQuoteChar('"');
    l.SetStrictDelimiter(true);
    l.SetDelimitedText(text);
    return l;
}

}  // namespace ivrows
