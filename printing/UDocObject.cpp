/*
 * Stores the values a print form needs, one record per field name and row, and formats numbers as
 * they come in. AddToList finds an existing record through IndexOfField and overwrites it, so a
 * name and row occur once while the list is being filled. The page engine later rewrites the same
 * list.
 */
#include "printing/UDocObject.h"

#include "printing/UPrintReport.h"

#include "data/uDBManager.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

Tprintdocument::Tprintdocument() = default;
// Defined here because destroying PR needs the complete TPrintReport, which the header only
// declares.
Tprintdocument::~Tprintdocument() = default;

// Returns the first match, or -1 when there is none.
int Tprintdocument::IndexOfField(const std::string& name, int rowno) const {
    for (size_t i = 0; i < Fieldlist.size(); ++i)
        if (Fieldlist[i]->rowno == rowno && SameText(Fieldlist[i]->Fieldname, name))
            return static_cast<int>(i);
    return -1;
}

void Tprintdocument::AddToList(int FrameNo, const std::string& Fname, const std::string& Ftype, int Width,
                               int Decimals, const std::string& value, int rowno, bool asgrid) {
    const int at = IndexOfField(Fname, rowno);
    Tfieldrec* r = nullptr;
    if (at < 0) {
        Fieldlist.push_back(std::make_unique<Tfieldrec>());
        r = Fieldlist.back().get();
    } else {
        r = Fieldlist[static_cast<size_t>(at)].get();
    }
    r->FrameNo = FrameNo;
    r->Fieldname = Fname;
    r->Fieldtype = Ftype;
    r->Width = Width;
    r->Decimals = Decimals;
    r->rowno = rowno;
    r->singular = !asgrid;
    r->value = value;
    // An empty numeric value stays empty rather than becoming a formatted zero.
    if (!Ftype.empty() && (Ftype[0] == 'n' || Ftype[0] == 'N') && !value.empty()) {
        const TGeneralFunctions* g = Settings();
        if (!g) throw EConvertError("The field list has no session settings.");
        const Currency c = StrToCurr(g->RemoveCommas(value));
        r->value = g->LeftPad(
            g->InsertCommas(FormatFloat(g->MakeFormatString(Width, Decimals), c.ToDouble())), Width, ' ');
    }
    // Marks the list as changed since PrepareFieldList last arranged it.
    bCollated = false;
}

void Tprintdocument::ClearFieldList() {
    Fieldlist.clear();
}

void Tprintdocument::SaveList() const {
    const TGeneralFunctions* g = Settings();
    // Tracing is optional: without settings, a debug object or a message handler nothing is
    // written.
    if (!g || !g->DoDebug || !g->DoDebug->Msg) return;
    g->DoDebug->Msg("Print Data");
    for (const auto& r : Fieldlist)
        g->DoDebug->Msg(r->Fieldname + "[Frame=" + std::to_string(r->FrameNo) +
                        ",Row=" + std::to_string(r->rowno) + "] = " + r->value);
}
