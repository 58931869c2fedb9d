// Transaction controls: a role's conditions on a form's values under which its access to a record is
// reduced, as formula tests giving the access letter and as an SQL condition excluding the records.
#include "services/uKMVDataObj.h"

#include <memory>

#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uDbCall.h"

using namespace platform;

namespace {

// The access letters from strictest to widest.
const std::string kLetters = "nved";

bool IsReference(const std::string& v) {
    return !v.empty() && v[0] == ':';
}

// A plain decimal numeral: an optional minus, digits, and an optional fraction.
bool IsNumeral(const std::string& v) {
    size_t i = v.size() > 1 && v[0] == '-' ? 1 : 0;
    bool digits = false, point = false;
    for (; i < v.size(); ++i) {
        if (v[i] >= '0' && v[i] <= '9')
            digits = true;
        else if (v[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

// A value of the formula test: a reference by its name, a date through ctod, a numeric literal as a
// numeral (in braces it would be text, and "1000" > "500" would not hold), any other literal in braces.
std::string ExprValue(const std::string& v, const std::string& d) {
    if (IsReference(v)) return v.substr(1);
    if (d == "d") return "ctod({" + v + "})";
    if (d == "n" && IsNumeral(Trim(v))) return Trim(v);
    return "{" + v + "}";
}

// A literal of the SQL condition.
std::string SqlValue(const std::string& v, const std::string& d) {
    if (d == "d") return "to_date(" + QuotedStr(v) + ",'dd/mm/yyyy')";
    if (d == "n") return v;
    return QuotedStr(v);
}

// The items of a comma list from the first up to the first empty one.
std::vector<std::string> Items(const std::string& list) {
    std::vector<std::string> out;
    for (const std::string& item : SplitString(list, ",")) {
        if (item.empty()) break;
        out.push_back(item);
    }
    return out;
}

// A numeric literal of the SQL condition, written as a number so that it cannot change the condition.
std::string NumberLiteral(const std::string& v) {
    return IsNumeral(Trim(v)) ? Trim(v) : QuotedStr(v);
}

}  // namespace

std::string TKMVDataObj::ConvertToExprg(const std::string& f, const std::string& d, const std::string& op,
                                        const std::string& value, const std::string& upper) {
    Trace("Executing ConvertToExprg");
    const std::string V = ExprValue(value, d);
    const std::string U = ExprValue(upper, d);
    auto simple = [&](const char* sym) { return "iif (" + f + " " + sym + " " + V + " , {T} , {F})"; };
    if (op == "eq") return simple("=");
    if (op == "ne") return simple("#");
    if (op == "lt") return simple("<");
    if (op == "gt") return simple(">");
    if (op == "le") return "iif ((" + f + " < " + V + ") | (" + f + " = " + V + "), {T} , {F})";
    if (op == "ge") return "iif ((" + f + " > " + V + ") | (" + f + " = " + V + "), {T} , {F})";
    // Each bound in brackets of its own: "|" and "&" share one precedence in the formula language.
    if (op == "btw")
        return "iif (((" + f + " > " + V + ") | (" + f + " = " + V + ")) & ((" + f + " < " + U + ") | (" + f +
               " = " + U + ")), {T} , {F})";
    if (op == "isempty") return "isemptyvalue (" + f + " , {" + d + "})";
    return {};
}

std::string TKMVDataObj::ConvertToCondStr(const std::string& f, const std::string& d, const std::string& op,
                                          const std::string& value, const std::string& upper) {
    Trace("Executing ConvertToCondStr");
    const std::string F = "$$" + Trim(f) + "$$";
    // References stay as written ("$$" framing of the field aside); the framer resolves them.
    auto value_of = [&](const std::string& text) { return IsReference(text) ? text : SqlValue(text, d); };
    const std::string V = value_of(value);
    auto cmp = [&](const char* sym) { return "not(" + F + " " + sym + " " + V + ")"; };
    if (op == "eq") return cmp("=");
    if (op == "ne") return cmp("!=");
    if (op == "lt") return cmp("<");
    if (op == "gt") return cmp(">");
    if (op == "le") return cmp("<=");
    if (op == "ge") return cmp(">=");
    if (op == "btw") {
        auto bound = [&](const std::string& text) {
            if (IsReference(text) || (d != "d" && d != "c")) return text;
            return SqlValue(text, d);
        };
        return "not(" + F + " between " + bound(value) + " and " + bound(upper) + ")";
    }
    if (op == "isempty") return "not(" + F + " is null)";
    if (op == "in" || op == "notin") {
        std::string list;
        for (const std::string& item : Items(value)) list += (list.empty() ? "" : ",") + value_of(item);
        return "not(" + F + (op == "in" ? " in (" : " not in (") + list + "))";
    }
    return {};
}

// The controls of an access document, in document order: each one's formula test and letter, and for the
// controls that bar records ("n") their SQL condition and its parts.
struct TKMVDataObj::TTransControls {
    TStringList exprs, conds, lines;
    std::string letters;
};

TKMVDataObj::TTransControls TKMVDataObj::ReadTransControls(const TXMLDocument& doc) {
    TTransControls out;
    for (const TXMLNode& role : doc.DocumentElement().ChildElements()) {
        const std::vector<TXMLNode> props = role.ChildElements();
        if (props.empty()) continue;
        const TXMLNode tc = props.front().FindNode("tc");
        if (!tc) continue;
        for (const TXMLNode& c : tc.ChildElements()) {
            const std::string text = c.IsTextElement() || !c.HasChildNodes() ? c.Text() : c.InnerText();
            const std::string f = c.Attribute("f"), d = c.Attribute("d"), op = c.Attribute("op"),
                              a = c.Attribute("a");
            std::string value = text, upper;
            if (op == "btw") {
                const std::vector<std::string> bounds = SplitString(text, ",");
                value = bounds[0];
                upper = bounds.size() > 1 ? bounds[1] : std::string();
            }
            out.exprs.Add(ConvertToExprg(f, d, op, value, upper));
            // One letter per control keeps the letters aligned with the tests.
            out.letters += a.empty() ? ' ' : a[0];
            if (a == "n") {
                out.conds.Add(ConvertToCondStr(f, d, op, value, upper));
                out.lines.Add(f + "," + d + "," + value + "," + upper);
            }
        }
    }
    return out;
}

std::string TKMVDataObj::GetTransControlString(const std::string& stype, const std::string& sname,
                                               const TXMLDocument* doc) {
    Trace("Executing GetTransControlString");
    if (!doc || doc->IsEmpty()) return {};
    const TTransControls controls = ReadTransControls(*doc);
    if (stype == "t") return GetTransControl(controls.exprs, controls.letters);
    return FrameCondStr(controls.conds, controls.lines, sname);
}

bool TKMVDataObj::AccessTestsValues(const TXMLDocument* access) {
    if (!access || access->IsEmpty()) return false;
    const TStringList exprs = ReadTransControls(*access).exprs;
    for (int i = 0; i < exprs.Count(); ++i)
        if (!exprs[i].empty()) return true;
    return false;
}

std::string TKMVDataObj::GetTransControl(const TStringList& exprs, const std::string& letters) {
    Trace("Executing GetTransControl");
    size_t level = 4;
    for (int i = 0; i < exprs.Count(); ++i) {
        const std::string& e = exprs[i];
        if (e.empty()) continue;  // no test: the control cannot hold
        TEVAL& parser = *DbCall->Parser;
        bool holds = false;
        try {
            parser.Evaluate(e);
            holds = parser.Value() == "T";
        } catch (const std::exception& ex) {
            Trace("Transaction control not evaluated : " + e + " : " + ex.what());
        }
        if (!holds || i >= static_cast<int>(letters.size())) continue;
        const size_t p = kLetters.find(letters[i]);
        if (p == std::string::npos) continue;
        if (p + 1 < level) level = p + 1;
        if (level == 1) return "n";
    }
    return kLetters.substr(level - 1, 1);
}

std::string TKMVDataObj::FrameCondStr(const TStringList& conds, const TStringList& lines,
                                      const std::string& sname) {
    Trace("Executing FrameCondStr function");
    TDbCall framer;
    framer.Dbm = dbm;
    framer.qoprovider = QoProvider;
    framer.Settransid(sname);
    TStructDef& def = *framer.Struct;
    auto qualified = [](const TFld& field) {
        return (field.SourceKey ? field.Sourcetable : field.Tablename) + "." + field.FieldName;
    };
    std::string result;
    for (int i = 0; i < conds.Count() && i < lines.Count(); ++i) {
        const std::vector<std::string> parts = SplitString(lines[i], ",");
        const std::string fname = Trim(parts[0]);
        const TFld* f = def.GetField(fname);
        if (!f) throw Exception("Field " + fname + " is not in form " + sname);
        const std::string d = LowerCase(f->DataType);
        std::string cond = StringReplace(conds[i], "$$" + fname + "$$", qualified(*f), rfReplaceAll);
        for (size_t k = 2; k < 4 && k < parts.size(); ++k) {
            const std::string& item = parts[k];
            if (!IsReference(item)) continue;
            const std::string name = Copy(item, 2, 100);
            std::string replacement;
            if (const TFld* ref = def.GetField(name))
                replacement = qualified(*ref);
            else  // a variable's value goes in as a literal of the field's type
                replacement = d == "n" ? NumberLiteral(framer.Parser->GetVarValue(name))
                                       : SqlValue(framer.Parser->GetVarValue(name), d);
            cond = StringReplace(cond, item, replacement, rfReplaceAll);
        }
        result += " and " + cond;
    }
    return result.size() > 5 ? result.substr(5) : std::string();
}
