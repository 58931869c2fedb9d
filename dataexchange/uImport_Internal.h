#pragma once
// Reading the rows of a dataset the importer opened, buffered (through its client dataset) or not.
#include <string>
#include <vector>

#include "data/uXDS.h"
#include "platform/ClientDataSet.h"

namespace importrows {

inline platform::TClientDataSet* Buffer(TXDS& d) {
    return d.buffered() && d.CDS && d.CDS->Active() ? d.CDS.get() : nullptr;
}
inline void First(TXDS& d) {
    if (auto* c = Buffer(d))
        c->First();
    else
        d.first();
}
inline bool Eof(TXDS& d) {
    if (auto* c = Buffer(d)) return c->Eof();
    return d.eof();
}
inline void Next(TXDS& d) {
    if (auto* c = Buffer(d))
        c->Next();
    else
        d.next();
}
inline std::vector<std::string> Columns(TXDS& d) {
    if (auto* c = Buffer(d)) return c->FieldNames();
    return d.Fields();
}
// The value of the named column in the current row; raises when there is no such column.
inline std::string Value(TXDS& d, const std::string& column) {
    if (auto* c = Buffer(d)) return c->FieldByName(column).AsString();
    return d.fieldbyname(column).AsString();
}
// Null when there is no such column.
inline bool TryValue(TXDS& d, const std::string& column, std::string& out) {
    if (auto* c = Buffer(d)) {
        platform::TField* f = c->FindField(column);
        if (f) out = f->AsString();
        return f != nullptr;
    }
    TXField* f = d.findfield(column);
    if (f) out = f->AsString();
    return f != nullptr;
}

}  // namespace importrows
