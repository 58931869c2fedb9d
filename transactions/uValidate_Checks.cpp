// The checks a field's value meets when the field is left (pattern, validate and rule expressions,
// duplicates, mandatory value, sign, width, drop-down and pick-list membership) and the tests of whether a
// field or its parents have a value.
#include "transactions/uValidate.h"

#include <cmath>

#include "data/uDBManager.h"
#include "formula/NumberText.h"
#include "foundation/DbKinds.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

// The store's record of field f in row `row` (the first record of a header field); null when none.
PFieldRec RecordOf(TStoreData& sd, const TFld& f, int row) {
    if (!f.DataRows) return nullptr;
    for (const std::string& entry : *f.DataRows) {
        // DataRows holds store positions as text. An entry that is no number becomes -1 and is
        // passed over, as is a position beyond the end of FieldList.
        const int pos = StrToIntDef(entry, -1);
        if (pos < 0 || pos >= static_cast<int>(sd.FieldList.size())) continue;
        PFieldRec r = sd.FieldList[static_cast<size_t>(pos)].get();
        if (!f.AsGrid || r->RowNo == row) return r;
    }
    return nullptr;
}

// The width failure of an enciphered field, whose width holds the cipher text (`taken` characters): a
// length prefix of 8 hexadecimal digits and 32 for every block of 16 bytes the text begins.
std::string EncipheredWidthText(const std::string& caption, int taken, int width) {
    // The integer division drops a part block: width 40 gives 32 / 32 * 16 = 16 bytes, width 71
    // still gives 16, width 72 gives 32. Widths from 8 to 39 come out as 0, like those below 8,
    // and get the other wording.
    const int bytes = width < 8 ? 0 : (width - 8) / 32 * 16;
    const std::string holds =
        bytes == 0 ? "this field holds no enciphered value (one takes 40 characters at least)"
                   : "this field holds enciphered values of up to " + std::to_string(bytes) + " bytes (" +
                         std::to_string(bytes) + " characters of the code page, fewer of other scripts)";
    return caption + " : the enciphered value does not fit in the width of " + std::to_string(width) +
           " (it takes " + std::to_string(taken) + " characters); " + holds;
}

}  // namespace

bool TValidate::ReadsAsZero(const std::string& value) const {
    try {
        return G().strtofloatz(value) == 0;
    } catch (const std::exception&) {
        // A conversion error counts as "not zero", so IsFieldEmpty takes such a text for a value
        // instead of raising.
        return false;
    }
}

// Reads the result convention of validate and rule expressions: empty or "t" passes, "#12" fails
// with the text of node E12 in ValErrMsgs, "_text" passes with a warning, "f" fails with a
// standard message, and other text is itself the message. The first test also guarantees a first
// character for the result[0] tests below. A "#" code without a node or text drops through and is
// shown as it stands after the caption.
TValidate::TOutcome TValidate::ExpressionOutcome(const std::string& result, int rowno) {
    if (result.empty() || SameText(result, "t")) return TOutcome::Pass;
    const std::string caption = GetFieldCaption(fld, rowno);
    if (result[0] == '#') {
        TXMLNode messages = G().ValErrMsgs;
        TXMLNode node = messages ? messages.FindNode("E" + result.substr(1)) : TXMLNode();
        if (node && !node.Text().empty()) {
            ErrorStr = node.Text();
            return TOutcome::Fail;
        }
    } else if (result[0] == '_') {
        // A warning lets the value pass: the text goes to WarningMsg, not ErrorStr, and IsError is
        // cleared so that the caller can tell it from an ordinary pass.
        WarningMsg = caption + " " + result.substr(1);
        IsError = false;
        return TOutcome::Pass;
    } else if (SameText(result, "f")) {
        ErrorStr = "Invalid input in " + caption;
        return TOutcome::Fail;
    }
    // A leading "--" also asks for the row to be removed. The marker is cut off and no blank is
    // added: "-- is closed" after the caption Item gives "Item is closed", while RuleMessage puts
    // in a blank of its own.
    if (StartsStr("--", result)) {
        DeleteRowOnError = true;
        ErrorStr = caption + result.substr(2);
    } else {
        ErrorStr = caption + result;
    }
    return TOutcome::Fail;
}

bool TValidate::ExpressionFails(int handle, const std::string& traceText, int rowno) {
    // A negative handle means that the field has no prepared expression of this kind, which counts
    // as passed.
    if (handle < 0) return false;
    Trace(traceText);
    Parser->EvalPrepared(handle);
    return ExpressionOutcome(Parser->Value(), rowno) == TOutcome::Fail;
}

std::string TValidate::RuleOr(const std::string& prefix, const std::string& standard, int rowno) {
    if (fld->AsGrid) {
        // The rule is a parser variable named for the event and the field, such as OnEmpty_Qty for
        // field Qty. When its text begins with "--", RuleMessage sets DeleteRowOnError as well, so
        // choosing the message can also decide what happens to the row.
        const std::string rule = Parser->GetVarValue(prefix + fld->FieldName);
        if (!rule.empty()) return RuleMessage(rule, rowno);
    }
    return standard;
}

// Works on fld, FieldValue, IdValue and ParentRowno, which must already describe the field and row
// being left. Most failures return at once; the sign and width checks only note theirs and go on,
// so a later failure replaces their ErrorStr. The message has meaning only when the answer is
// false, as a pass does not clear it.
bool TValidate::ValidateFieldValue(int rowno) {
    IsError = true;
    DeleteRowOnError = false;
    WarningMsg.clear();
    bool result = true;
    // Comes after the resets above, so that a warning or row-removal request of the field checked
    // before does not linger when the checks are switched off.
    if (!Validation || Loading) return true;
    TGeneralFunctions& g = G();
    if ((g.actionName == "isave" || g.actionName == "usave") &&
        (StartsText("sql_editor_", fld->FieldName) || StartsText("exp_editor_", fld->FieldName)))
        return true;
    const std::string caption = GetFieldCaption(fld, rowno);
    const std::string type = LowerCase(LeftStr(fld->DataType, 1));
    // Stores the message and answers false, so a check can either return it or assign it to result
    // and carry on.
    auto fail = [&](const std::string& text) {
        ErrorStr = text;
        return false;
    };

    // An empty value is not held against the pattern; whether it may be empty is settled by the
    // mandatory check further down.
    if (!fld->Pattern.empty() && !FieldValue.empty() && !SameText(fld->CustType, "Time") &&
        !g.CheckMatch(fld->Pattern, FieldValue))
        return fail("The value in " + caption + " should be in this format " + fld->Pattern);
    if (ExpressionFails(fld->ValExprn, "Evaluating - " + fld->cvalexp, rowno)) return false;
    if (ExpressionFails(fld->qoRule_ValExprn, "Evaluating QoRules Validation - " + fld->QoRule_cvalexp,
                        rowno))
        return false;
    if (ExpressionFails(fld->qoRule_ValOnSave_ValExprn,
                        "Evaluating QoRules Validation OnSave - " + fld->QoRule_ValOnSave_cvalexp, rowno))
        return false;

    if (fld->NoDuplicate) {
        const std::string standard = "Duplicate values are not allowed in " + caption;
        if (!fld->AsGrid) {
            // The two duplicate tests answer in opposite senses: IsDuplicateInTable is true when
            // the value is taken, IsUniqueInGrid when it is free. An empty value is skipped for
            // grid fields only.
            if (IsDuplicateInTable(rowno)) return fail(standard);
        } else if (!FieldValue.empty() && !IsUniqueInGrid(rowno)) {
            return fail(RuleOr("OnDuplicate_", standard, rowno));
        }
    }
    if (!fld->Empty) {
        // In a mandatory numeric field zero counts as empty, so "0.00" is refused just like no
        // entry.
        const bool empty =
            type == "n" ? g.strtofloatz(FieldValue) == 0 : g.IsEmptyValue(FieldValue, type) == "T";
        if (empty) return fail(RuleOr("OnEmpty_", caption + " cannot be left empty.", rowno));
    }
    if (fld->OnlyPositive && type == "n" && g.strtofloatz(FieldValue) < 0)
        result = fail(RuleOr("OnNegative_", caption + " cannot be negative", rowno));
    if (!fld->Tablename.empty() && !CheckFieldWidth())
        result =
            fail(fld->EncryptValue ? EncipheredWidthText(caption, Utf8Length(Trim(FieldValue)), fld->Width)
                                   : caption + " : value exceeds defined width");

    // A select field's list, or the rows of it read for this value on a save.
    TXDS* list = fld->QSelect && fld->QSelect->CDS && fld->QSelect->CDS->Active()
                     ? fld->QSelect.get()
                     : ValueRowsOf(fld, FieldValue);
    // With neither an open list nor rows read for this very value, membership is not checked.
    if (list && !FieldValue.empty()) {
        if (fld->txtSelection) {
            if (!ValidatePickList(fld, FieldValue, rowno)) return false;
        } else if (LowerCase(fld->ModeofEntry) == "select") {
            TClientDataSet& rows = *list->CDS;
            auto listed = [&](const std::string& item) {
                const std::string column = rows.Fields(fld->searchcol).FieldName();
                // Locate's own answer is not used. What decides is whether the record the list
                // stands on afterwards holds the item, compared without regard to case.
                rows.Locate(column, item, loCaseInsensitive);
                return LowerCase(rows.Fields(fld->searchcol).AsString()) == LowerCase(item);
            };
            auto invalid = [&](const std::string& item) {
                return fail("Invalid selection \"" + item + "\" in " + caption);
            };
            if (!fld->CommaSelection) {
                // A search column the list does not have leaves the value unchecked (told without raising
                // the column's error only to catch it: a list of one column meets the default column 1).
                const bool hasColumn = fld->searchcol >= 0 && fld->searchcol < rows.FieldCount();
                try {
                    if (hasColumn && !listed(FieldValue)) return invalid(FieldValue);
                } catch (const std::exception& e) {
                    // An error while searching is traced and the value passes, so a list that
                    // cannot be searched does not block the entry.
                    Trace(std::string("cds locate error : ") + e.what());
                }
                if (!hasColumn)
                    Trace("cds locate error : search column " + std::to_string(fld->searchcol) +
                          " is not in the list");
            } else {
                // Each item is looked up by itself, up to the first empty one. For "red,xx" with
                // only red in the list, the message names xx and not the whole text.
                for (int n = 1;; ++n) {
                    const std::string item = fld->Separator.empty()
                                                 ? g.GetNthString(FieldValue, n)
                                                 : g.GetNthString(FieldValue, n, fld->Separator);
                    if (item.empty()) break;
                    if (!listed(item)) return invalid(item);
                }
            }
        }
    }
    return result;
}

bool TValidate::CheckFieldWidth() {
    if (SameText(fld->ComponentType, "cl")) return true;
    const std::string type = LowerCase(LeftStr(fld->DataType, 1));
    // Counts characters, not bytes, without the blanks at either end.
    if (type == "c") return Utf8Length(Trim(FieldValue)) <= fld->Width;
    if (type != "n") return true;
    const std::string plain = Trim(G().RemoveCommas(FieldValue));
    if (FormatNumber(plain).empty()) return true;
    // The digits the value itself has: a value with more decimals than the field does not fit.
    // (in plain decimals: a number written with an exponent has the digits it stands for)
    const std::string written = formula_numbers::WithoutExponent(
        FloatToStr(std::fabs(NumberOfText(plain)), NumberFormat()), NumberFormat().DecimalSeparator);
    // The number was written from its absolute value, so a minus sign takes up no width.
    const int L = static_cast<int>(written.size());
    // Finds the decimal point only while LocDecimalSeparator is the separator that NumberFormat()
    // wrote the number with.
    const int p = Pos(G().LocDecimalSeparator, written);
    // With decimals, Width limits the whole digits alone. For Width 4 and Dec 2, "1234.5" has L =
    // 6 and p = 5: 4 whole digits and 1 decimal fit, while "1234.567" fails with 3 decimals.
    if (fld->Dec != 0) return (p > 0 ? p - 1 : L) <= fld->Width && (p > 0 ? L - p : 0) <= fld->Dec;
    // Without decimals any fraction fails, however short: "12.5" is refused in a width of 10.
    return L <= fld->Width && p == 0;
}

bool TValidate::IsDuplicateInTable(int rowno) {
    // Call this only for a header field with NoDuplicate set, as ValidateFieldValue does: for
    // others this exit answers true, which reads as "duplicate found".
    if (!fld->NoDuplicate || fld->AsGrid) return true;
    // A generated value is not looked up unless the field is listed in NoAutoGenStr. The
    // semicolons around the name keep No from matching inside ";DocNo;".
    if (LowerCase(fld->ModeofEntry) == "autogenerate" &&
        !ContainsText(fStoreData->NoAutoGenStr, ";" + fld->FieldName + ";"))
        return false;
    if (fld->Tablename.empty()) return false;
    const std::string type = LowerCase(LeftStr(fld->DataType, 1));
    if (type != "c" && type != "n" && type != "d") return false;
    // A source-key field's column holds the chosen row's id: a value without an id matches no stored
    // record (compared as text, the column fails on PostgreSQL, which has no lower-case of a number).
    if (type == "c" && IdValue == 0 && fld->SourceKey) return false;
    // Both names become part of the statement text, where parameters cannot be used, so a name
    // that is no plain identifier raises an error instead of giving an answer. The value itself is
    // bound as :S.
    if (!IsValidIdent(fld->FieldName) || !IsValidIdent(fld->Tablename))
        throw EDatabaseError("Invalid field or table name: " + fld->Tablename + "." + fld->FieldName);
    const std::string table = fStoreData->CompanyName() + fld->Tablename;
    const std::string& N = fld->FieldName;
    const std::string kind = LowerCase(qop && qop->dbm->Connection ? qop->dbm->Connection->DbType : "");
    std::string sql = "Select " + N + " from " + table + " where ";
    std::string value, paramType;
    // The comparisons go through the field's look-up index (made by the import): on MySQL and MariaDB the
    // column's case-insensitive collation compares it with the lower-cased value as lower() would, and on
    // PostgreSQL a number is compared as the column's numeric type, not the column as a float.
    if (type == "c" && IdValue == 0) {
        sql += IsMySqlDialect(kind) ? N + " = :S" : G().SQLLower + "(" + N + ") = :S";
        value = LowerCase(Trim(FieldValue));
        paramType = "c";
    } else {
        sql += N + (type != "d" && kind == "postgre" ? " = cast(:S as numeric)" : " = :S");
        // A character field with an id is compared by that id and not by its text: IdValue 1205 is
        // bound as the number 1205.
        if (type == "c") {
            value = FloatToStr(IdValue);
            paramType = "n";
        } else if (type == "n") {
            value = FieldValue;
            paramType = "n";
        } else {
            value = FieldValue.empty() ? G().DummyDate : FieldValue;
            paramType = "d";
        }
    }
    // Leaves the record being edited out of the search; otherwise saving it again with an
    // unchanged value would find itself. For table inv and parent id 1205 this adds " and invID <>
    // 1205".
    if (fStoreData->LastSavedRecordId != 0)
        sql += " and " + fld->Tablename + "ID" + " <> " +
               FloatToStr(fStoreData->GetParentDocId(fld->FrameNo, rowno));
    fCheck = NewDataset();
    fCheck->CDS->SetCommandText(sql);
    fCheck->AssignParam(0, value, paramType);
    fCheck->open();
    // Must be read before the dataset is closed and released below.
    const bool found = !fCheck->CDS->IsEmpty();
    fCheck->ClearParams();
    fCheck->close();
    fCheck.reset();
    return found;
}

bool TValidate::IsUniqueInGrid(int rowno) {
    if (!fld->DataRows) return true;
    const std::string value = LowerCase(Trim(FieldValue));
    for (const std::string& entry : *fld->DataRows) {
        const int pos = StrToIntDef(entry, -1);
        if (pos < 0 || pos >= static_cast<int>(fStoreData->FieldList.size())) continue;
        const TFieldRec& r = *fStoreData->FieldList[static_cast<size_t>(pos)];
        // Only rows under the same parent row compete: a value may come back under another parent.
        // The row being checked is skipped, as it would match itself.
        if (r.RowNo == -1 || r.RowNo == rowno || r.ParentRowNo != ParentRowno) continue;
        if (LowerCase(Trim(r.Value)) == value) return false;
    }
    return true;
}

std::string TValidate::RuleMessage(const std::string& msg, int rowno) {
    const std::string caption = GetFieldCaption(fld, rowno);
    if (StartsStr("--", msg)) {
        DeleteRowOnError = true;
        return caption + " " + msg.substr(2);
    }
    return caption + " " + msg;
}

// Tells whether a field still lacks a value for those that depend on it. No record at all means
// empty.
bool TValidate::IsFieldEmpty(pFld xFld, int rowno) {
    PFieldRec r = RecordOf(*fStoreData, *xFld, rowno);
    if (!r) return true;
    // In a service session the mere presence of a record is enough, whatever its value.
    if (G().IsService) return false;
    // For accept fields AutoValue alone decides, even when the record holds text.
    if (LowerCase(xFld->ModeofEntry) == "accept") return r->AutoValue;
    const bool empty =
        (LowerCase(LeftStr(xFld->DataType, 1)) == "n" && ReadsAsZero(r->Value)) || r->Value.empty();
    // A blank or zero value counts as empty only while AutoValue is set; with it cleared, a 0
    // stands as a value.
    return empty && r->AutoValue;
}

// Looks only for a record in the row and ignores its value. Unlike RecordOf, it matches the row
// number for header fields too.
bool TValidate::EmptyCheck(pFld xFld, int rowno) {
    if (!xFld->DataRows) return true;
    for (const std::string& entry : *xFld->DataRows) {
        const int pos = StrToIntDef(entry, -1);
        if (pos >= 0 && pos < static_cast<int>(fStoreData->FieldList.size()) &&
            fStoreData->FieldList[static_cast<size_t>(pos)]->RowNo == rowno)
            return false;
    }
    return true;
}

bool TValidate::FieldParentsBound(pFld xfld, int rowno) {
    // While a form load prepares its fields, parents are taken as bound without looking.
    if (FormLoadPrepareField) return true;
    const std::string parents = Trim(sdef->ParentList.Values(xfld->FieldName));
    Trace("Parents of " + xfld->FieldName + " are " + parents);
    for (int n = 1;; ++n) {
        const std::string name = G().GetNthString(parents, n);
        if (name.empty()) break;
        // Names in oldfields, and names without a field definition, are skipped rather than
        // counted as unbound, so they cannot hold the field back. A field without listed parents
        // is bound.
        if (sdef->oldfields.IndexOf(name) >= 0) continue;
        pFld parent = sdef->GetField(name);
        if (!parent) continue;
        // The child's row number serves header parents as well, since RecordOf disregards the row
        // for them.
        if (IsFieldEmpty(parent, rowno)) return false;
    }
    return true;
}
