// The process engine object: construction, its reach into the session, parameter expansion in texts,
// the long-text column update, the record's display data, event stamps, comma lists, variable
// registration and expression evaluation.
#include "transactions/uQoPEG.h"

#include <cmath>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/FormulaTruth.h"
#include "formula/UParse.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uPublishToRMQ.h"
#include "transactions/uQoPEG_Internal.h"

using namespace platform;

// ---- shared helpers

namespace pegimpl {

void Bind(TXDS& q, const std::string& sql, const std::vector<Bound>& values) {
    q.close();
    SetStatement(q, sql);
    for (size_t i = 0; i < values.size(); ++i)
        q.AssignParam(static_cast<int32_t>(i), values[i].value, values[i].type);
}

bool FirstValue(TXDS& q, const std::string& sql, const std::vector<Bound>& values, const char* column,
                std::string& out) {
    Bind(q, sql, values);
    q.open();
    const bool found = !q.isempty();
    out = found ? q.fieldbyname(column).AsString() : std::string();
    q.close();
    return found;
}

void InsertRow(TXDS& q, const std::string& table, const std::vector<Column>& columns) {
    std::string names, marks;
    std::vector<Bound> values;
    for (const Column& c : columns) {
        if (c.type != "c" && c.value.empty()) continue;
        if (!names.empty()) {
            names += ",";
            marks += ",";
        }
        names += c.name;
        marks += ":p" + IntToStr(static_cast<int64_t>(values.size()) + 1);
        values.push_back({c.value, c.type});
    }
    Bind(q, "insert into " + table + " (" + names + ") values (" + marks + ")", values);
    q.execsql();
    q.close();
}

std::string IdText(double id) {
    return IntToStr(static_cast<int64_t>(std::llround(id)));
}

}  // namespace pegimpl

// ---- small routines

bool IsParamNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsInCommaList(const std::string& list, const std::string& item) {
    return ("," + list + ",").find("," + item + ",") != std::string::npos;
}

std::string PutYouFirst(const std::string& list, const std::string& user, const std::string& word) {
    TStringList items;
    items.SetCommaText(list);
    for (int i = items.Count() - 1; i >= 0; --i)
        if (items[i] == user) items.Delete(i);
    items.Insert(0, word);
    return items.CommaText();
}

std::string DeleteCharAt(const std::string& text, int position) {
    if (position < 1 || position > static_cast<int>(text.size())) return text;
    std::string out = text;
    out.erase(static_cast<size_t>(position - 1), 1);
    return out;
}

std::string FormatEventStamp(const std::string& stamp, const TFormatSettings& settings) {
    const auto part = [&](int from, int count) { return StrToInt(Copy(stamp, from, count)); };
    const int year = part(1, 4), month = part(5, 2), day = part(7, 2), hour = part(9, 2),
              minute = part(11, 2), second = part(13, 2), ms = part(15, 3);
    std::string result =
        Format("%4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d", {year, month, day, hour, minute, second});
    TDateTime date = 0, time = 0;
    if (TryEncodeDate(year, month, day, date) && TryEncodeTime(hour, minute, second, ms, time))
        result = FormatDateTime(settings.ShortDateFormat, date, settings) + " " +
                 FormatDateTime(settings.LongTimeFormat, time, settings);
    return result;
}

std::string FillTextParams(const std::string& input,
                           const std::function<std::string(const std::string&)>& lookup) {
    // The working copy loses each colon it has looked at without a value; the result keeps the colon and
    // the name of such a parameter. Values are put in at most kMaxFills times, so that a value naming
    // itself (":a" for a) cannot keep the scan going.
    constexpr int kMaxFills = 256;
    int fills = 0;
    std::string work = input, result = input;
    for (size_t p = work.find(':'); p != std::string::npos; p = work.find(':')) {
        size_t end = p + 1;
        while (end < work.size() && IsParamNameChar(work[end])) ++end;
        const std::string name = work.substr(p + 1, end - p - 1);
        if (name.empty()) {
            work[p] = ' ';
            continue;
        }
        const std::string value = fills < kMaxFills ? lookup(name) : std::string();
        if (!value.empty()) {
            ++fills;
            work.replace(p, name.size() + 1, value);
            result.replace(p, name.size() + 1, value);
        } else {
            work.replace(p, name.size() + 1, " " + name);
        }
    }
    return result;
}

std::string SetTaskParamValue(const std::string& list, const std::string& name, const std::string& value) {
    const size_t at = list.find(name);
    if (at == std::string::npos) return name + "=" + value + "," + list;
    const size_t end = list.find(',', at);
    return list.substr(0, at) + name + "=" + value + (end == std::string::npos ? "" : list.substr(end));
}

std::vector<std::string> ActorFilterFieldRefs(const std::string& tblDatagrp) {
    std::vector<std::string> out;
    for (const std::string& groupRaw : SplitString(tblDatagrp, "~")) {
        const std::string group = Trim(groupRaw);
        if (group.empty()) continue;
        const std::string head = group.substr(0, group.find('|'));
        for (const std::string& entry : SplitString(head, ",")) {
            const size_t open = entry.find("-(");
            // The reference runs from after "-(" to before the entry's last character.
            const size_t from = open == std::string::npos ? 0 : open + 2;
            std::string ref =
                entry.size() > from ? entry.substr(from, entry.size() - from - 1) : std::string();
            bool seen = false;
            for (const std::string& r : out) seen = seen || r == ref;
            if (!seen) out.push_back(std::move(ref));
        }
    }
    return out;
}

std::string ActorFilterText(const std::vector<std::string>& pairs) {
    if (pairs.empty()) return {};
    TStringList list;
    for (const std::string& p : pairs) list.Add(p);
    return StringReplace(list.CommaText(), ",", "~", rfReplaceAll);
}

std::string EventStampOf(TDateTime t) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    return Format("%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d%3.3d", {y, mo, d, h, mi, s, ms});
}

// ---- the object

TQoPEG::TQoPEG(TStructDef* pStructDef) : structdef(pStructDef) {}

TQoPEG::~TQoPEG() = default;

TQoProvider& TQoPEG::Provider() const {
    return *structdef->qoprovider;
}

TDBManager& TQoPEG::Dbm() const {
    return *structdef->qoprovider->dbm;
}

TGeneralFunctions& TQoPEG::G() const {
    return *Dbm().gf;
}

const std::string& TQoPEG::Kind() const {
    return Dbm().Connection->DbType;
}

std::string TQoPEG::Lower() const {
    return G().SQLLower.empty() ? std::string("lower") : G().SQLLower;
}

void TQoPEG::Trace(const std::string& s) const {
    TGeneralFunctions& g = G();
    if (g.DoDebug && g.DoDebug->Msg) g.DoDebug->Msg(s);
}

void TQoPEG::LogError(const std::string& routine, const std::string& message) const {
    const std::string text = "\\uQoPEG\\" + routine + " - " + message;
    Trace(text);
    TGeneralFunctions& g = G();
    if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + text);
}

std::unique_ptr<TXDS> TQoPEG::NewXDS() const {
    return Dbm().GetXDS(nullptr);
}

std::string TQoPEG::NewId() const {
    return pegimpl::IdText(Dbm().Gen_id(Dbm().Connection));
}

std::string TQoPEG::FieldValue(const std::string& name) const {
    return GetFieldValue ? GetFieldValue(name, 1) : std::string();
}

bool TQoPEG::ConditionHolds(const std::string& routine, const std::string& expression) {
    try {
        return IsFormulaTrue(EvalExpr(expression));
    } catch (const EExpressionError&) {
        throw;  // a condition the formula language cannot read takes no branch: its caller reports it
    } catch (const std::exception& e) {
        Trace(routine + "/ Error evaluating condition " + expression + " : " + e.what());
        return false;
    }
}

std::string TQoPEG::FillDynamicParams(const std::string& input) {
    if (Trim(input).empty() || input.find(':') == std::string::npos) {
        Trace("Exit from FillDynamicParams.");
        return input;
    }
    return FillTextParams(input, [this](const std::string& name) {
        std::string value;
        if (Parser) value = Parser->GetVarValue(name);
        if (value.empty()) value = FieldValue(name);
        if (value.empty()) value = EvalExpr(name);
        return value;
    });
}

void TQoPEG::UpdateMemoColumn(const std::string& column, const std::string& table,
                              const std::string& keyColumn, const std::string& keyValue,
                              const std::string& text) {
    pegimpl::UpdateMemo(*NewXDS(), column, table, keyColumn, keyValue, text);
}

void pegimpl::UpdateMemo(TXDS& q, const std::string& column, const std::string& table,
                         const std::string& keyColumn, const std::string& keyValue, const std::string& text) {
    const std::string sql =
        "UPDATE " + table + " SET " + column + " = :MemoParam WHERE " + keyColumn + " = :k";
    // The dataset writes the statement to the trace.
    Bind(q, sql, {{text}, {keyValue}});
    q.execsql();
    q.close();
}

std::string TQoPEG::getDisplayData() {
    if (!structdef) {
        Trace("getDisplayData/structdef object is not assigned.");
        return {};
    }
    std::string out;
    for (const auto& f : structdef->flds) {
        if (f->FrameNo > 1) break;
        if (!f->hidden) out += "," + FieldValue(f->FieldName);
    }
    return out.empty() ? out : out.substr(1);
}

std::string TQoPEG::FormatEventStamp(const std::string& stamp) {
    return ::FormatEventStamp(stamp, G().ShortDateFormat);
}

void TQoPEG::RegisterToParser(const std::string& pVarname, const std::string& pVarDType,
                              const std::string& pVarValue) {
    if (SDRegVarToParser)
        SDRegVarToParser(pVarname, pVarDType, pVarValue);
    else if (Parser)
        Parser->RegisterVar(pVarname, pVarDType.empty() ? 'c' : pVarDType[0], pVarValue);
    else
        Trace("RegisterToParser/unable register variable " + pVarname);
}

std::string TQoPEG::EvalExpr(const std::string& expression) {
    std::string result;
    if (SDEvaluateExpr) {
        result = SDEvaluateExpr(expression);
    } else if (Parser) {
        Parser->Evaluate(expression);
        result = Parser->Value();
    } else {
        Trace("EvalExpr/unable evaluate Expr " + expression);
    }
    Trace("Result of EvalExpr : " + result);
    return result;
}

std::string TQoPEG::GetPEGTaskEventDateTime() {
    if (Trim(sPEGTask_EventDateTime).empty()) {
        const TGeneralFunctions& g = G();
        sPEGTask_EventDateTime = g.Clock ? EventStampOf(g.SessionNow()) : g.GetDateTimeStampString();
    }
    return sPEGTask_EventDateTime;
}
