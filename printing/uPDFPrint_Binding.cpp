// The values of a laid-out group's controls: record fields, data-source values, column totals and page
// counters written into each control's `constant`.
#include "printing/uPDFPrint.h"

#include "foundation/uGeneralFunctions.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// Fills `constant` for the controls of the group in `node4`, ready for drawing. BindControlValues
// loads the group's record if `pglist` has entries, then takes each textbox or memo value from a
// column total, a page counter, the record or a data source. Field tags are replaced last, in
// whatever text resulted.
std::string WithoutDoubledQuotes(const std::string& s) {
    return StringReplace(s, "''", "", rfReplaceAll);
}

}  // namespace

// The two page names win over a record field of the same name. A field that is empty in the record
// falls through to the data-source results.
std::string TPDFPrint::GetControlFieldValue(const std::string& name) {
    if (SameText(name, "pageno")) return IntToStr(pgcount);
    if (SameText(name, "pages")) return IntToStr(tot_page);
    if (name.empty()) return {};  // no field: neither the record nor a result column has an empty name
    const std::string value = RecordValue(name);
    return value.empty() ? GetSQLValue(name) : value;
}

// Unlike GetControlFieldValue, this never looks in the record: apart from the page names, the
// value comes from the named source alone.
std::string TPDFPrint::GetSourceFieldValue(const std::string& name, const std::string& source) {
    if (SameText(name, "pageno")) return IntToStr(pgcount);
    if (SameText(name, "pages")) return IntToStr(tot_page);
    return GetSQLValueOfSource(name, source);
}

void TPDFPrint::BindControlValues() {
    if (!node4) return;
    // Must precede the loop, whose lookups read the loaded record.
    if (pglist->Count() > 0) LoadRecord(RecordIdOf(node4, "recordid"));
    for (TXMLNode c : node4.ChildElements()) {
        const std::string type = c.Attribute("type"), field = c.Attribute("field"),
                          source = c.Attribute("sourcesql");
        const bool applyComma = c.Attribute("applycomma") == "true";
        if (SameText(type, "textbox")) {
            std::string value;
            if (StartsStr("#", field)) {
                value = GetColumnTotal(field.substr(1), source);
            } else if (source.find("p_") == std::string::npos) {
                value = GetControlFieldValue(field);
            } else {
                // "p_" + record number + source name, or + "Fields" for that record's own fields.
                const std::string rest = source.substr(2);
                // "p_02items" splits into "02" and "items" and is looked up as "p_2items";
                // "p_2Fields" goes to the record instead.
                size_t digits = 0;
                while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
                const std::string s = rest.substr(digits);
                if (digits == 0 || s == "Fields")
                    value = GetControlFieldValue(field);
                else
                    value =
                        GetSourceFieldValue(field, "p_" + IntToStr(StrToInt64(rest.substr(0, digits))) + s);
            }
            value = WithoutDoubledQuotes(value);
            // An empty value keeps the `constant` the control already has.
            if (!value.empty()) c.SetAttribute("constant", applyComma ? G().InsertCommas(value) : value);
        } else if (SameText(type, "memo")) {
            std::string value =
                StartsStr("#", field) ? GetColumnTotal(field.substr(1), source) : GetControlFieldValue(field);
            value = WithoutDoubledQuotes(value);
            // Pairs go first, or the single replacement would consume them: "a<br><br>b<br>c"
            // becomes a, CR LF, b, CR, c.
            value = StringReplace(value, "<br><br>", "\r\n", rfReplaceAll);
            value = StringReplace(value, "<br>", "\r", rfReplaceAll);
            if (!value.empty()) c.SetAttribute("constant", value);
        }
        if (type != "grid" && type != "box" && type != "image") {
            std::string v = c.Attribute("constant");
            // Also covers fixed texts without a field. A number already grouped, such as "1,234",
            // is not all digits and passes unchanged.
            if (IsDigitsOnly(v) && applyComma) v = G().InsertCommas(v);
            ReplaceFieldTags(v);
            c.SetAttribute("constant", v);
        }
    }
}
