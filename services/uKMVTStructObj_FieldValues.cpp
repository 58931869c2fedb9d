// Field values, choices and search rows of the form service: one field's value (with its choice rows)
// as XML, the search condition added to a choice query, the binding of a choice or search query's
// parameters and field macros, and the row writers of choices and form searches.
#include "services/uKMVTStructObj.h"

#include <memory>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/FormCodes.h"
#include "models/uStructDef.h"
#include "platform/ClientDataSet.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "services/ChoiceSql.h"
#include "services/DatasetText.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

using namespace platform;

namespace {

// The dataset's columns, each checked to be an XML name (a column becomes an element).
std::vector<std::string> XmlColumns(TXDS& ds) {
    std::vector<std::string> columns = ds.Fields();
    // Every name is tested before the caller adds its first row element, so one bad column fails
    // the call as a whole and leaves no half-written rows.
    for (const std::string& c : columns)
        if (!IsValidXmlName(c)) throw Exception("Column " + c + " cannot be written as XML");
    return columns;
}

// Dereferences f without a test, so callers pass a field they know is there: a linked field
// already checked, or fld for a cell marked keyOrDisplay, a mark set only when fld exists.
std::string CaptionOf(const TFld* f) {
    return f->Caption.empty() ? f->FieldName : f->Caption;
}

}  // namespace

std::string TKMVTStructObj::ChangeWhereCondition(const std::string& sql, const std::string& cond) {
    return choicesql::ChangeWhereCondition(sql, cond, [this](const std::string& line) { Trace(line); });
}

// Picks the macro type by the first letter of typeLetter, in either case: "N" or "numeric" both
// give a number. Text is the default for any other letter, and for a date letter whose value is
// blank, because an empty string cannot be parsed as a date.
choicesql::TMacroValue TKMVTStructObj::MacroValue(const std::string& value, const std::string& typeLetter) {
    TGeneralFunctions& g = *dbm->gf;
    choicesql::TMacroValue v;
    const std::string type = LowerCase(LeftStr(typeLetter, 1));
    if (type == "n") {
        v.type = choicesql::TMacroType::Number;
        v.items.push_back(g.RemoveCommas(value));
    } else if (type == "d" && !Trim(value).empty()) {
        v.type = choicesql::TMacroType::Date;
        const std::string kind = LowerCase(dbm->Connection ? dbm->Connection->DbType : std::string());
        // The value is read in the ShortDateFormat of the shared functions object and rewritten
        // for the database kind; kind is an empty string when there is no connection.
        v.items.push_back(g.ConvertToDBDateTime(kind, StrToDateTime(Trim(value), g.ShortDateFormat)));
        v.dateExpression = g.DbDateString;
    } else {
        v.items.push_back(value);
    }
    return v;
}

// Works in two passes: brace macros are replaced in the command text, then the parameters left in
// that text are bound by position. The result turns false only when a macro taken from the parser
// has an empty value; an empty grid list or an empty bound parameter does not change it. Without
// dbCall there is no field and no parser, so macros resolve to empty values.
bool TKMVTStructObj::AssignParams(TXDS& ds) {
    Trace("Assigning Params");
    Trace("Param sql : " + DatasetCommandText(ds));
    TStructDef* def = dbCall ? dbCall->Struct.get() : nullptr;
    TSorvoEVAL* parser = dbCall ? dbCall->Parser.get() : nullptr;
    TGeneralFunctions& g = *dbm->gf;
    bool allFound = true;
    const std::string before = DatasetCommandText(ds);
    // The field macros first: the parameters of the changed text are bound after it is set.
    const std::string text = choicesql::ReplaceBraceMacros(
        before,
        [&](const std::string& written) {
            Trace("Param Name :" + written);
            // A trailing asterisk asks for a list: "item*" is looked up as "item" with list set,
            // while "item" stands for a single value.
            const bool list = !written.empty() && written.back() == '*';
            const std::string name = list ? Trim(written.substr(0, written.size() - 1)) : written;
            const pFld f = def ? def->GetField(name) : nullptr;
            choicesql::TMacroValue v;
            std::string shown;
            // FrameNo counts from 1 and frames from 0, so frame 3 needs at least three frames and
            // is read at index 2. A list macro that names no grid field drops to the parser branch
            // and becomes a list of one value.
            if (list && f && def->frames.size() >= static_cast<size_t>(f->FrameNo) && f->FrameNo > 0 &&
                def->frames[static_cast<size_t>(f->FrameNo - 1)]->AsGrid) {
                // Called with an empty value just to learn the macro type; the placeholder item it
                // adds is cleared before the grid rows go in.
                v = MacroValue("", f->DataType);
                v.list = true;
                v.items.clear();
                const bool numeric = v.type == choicesql::TMacroType::Number;
                const int rows = dbCall->StoreData->GetRowCount(f->FrameNo);
                for (int row = 1; row <= rows; ++row) {
                    const std::string item = dbCall->StoreData->GetFieldValue(f->FieldName, row);
                    // An empty numeric cell counts as 0, so rows "1,200", "" and "35" give 1200, 0
                    // and 35. Empty text cells stay in the list as empty items.
                    v.items.push_back(numeric ? (item.empty() ? "0" : g.RemoveCommas(item)) : item);
                }
                shown = choicesql::MacroLiteral(v, false);
                // Changes only what the trace shows for a grid without rows; v.items itself stays
                // empty.
                if (rows == 0) shown = numeric ? "0" : "''";
            } else {
                // LastVarType is asked after GetVarValue, because it reports on the variable just
                // looked up. A form field's own DataType takes precedence over it.
                const std::string value = parser ? parser->GetVarValue(name) : std::string();
                const std::string type =
                    f ? f->DataType : (parser ? parser->LastVarType() : std::string("c"));
                v = MacroValue(value, type);
                v.list = list;
                shown = value;
                if (value.empty()) allFound = false;
            }
            Trace("Param Value :" + shown);
            return v;
        },
        false);
    if (text != before) {
        SetDatasetCommandText(ds, text);
        Trace("Sql :" + text);
    }
    // The colon test is only a quick screen that spares a look at the parameters; the parameter
    // list itself decides what is bound. Without a client dataset or a parser nothing is bound.
    if (text.find(':') != std::string::npos && ds.CDS && parser) {
        TParams& params = ds.CDS->Params();
        for (int i = 0; i < params.Count(); ++i) {
            const std::string name = params[i].Name;
            const std::string value = parser->GetVarValue(name);
            const std::string type = parser->LastVarType();
            // A variable without a type is bound as "c".
            ds.AssignParam(i, value, LowerCase(type.empty() ? std::string("c") : type));
            Trace(name + "[" + type + "]=" + value);
        }
    }
    return allFound;
}

// Finds the form field that takes its value from this column when a choice is made for fld. The
// column name is compared without regard to case, the link to fld exactly, and the first match
// wins. The pointer still belongs to the structure; null means the column fills no field.
pFld TKMVTStructObj::LinkedField(const std::string& column) const {
    if (!dbCall || !fld) return nullptr;
    for (const auto& f : dbCall->Struct->flds)
        if (SameText(f->SourceField, column) && f->LinkField == fld->FieldName) return f.get();
    return nullptr;
}

void TKMVTStructObj::FieldChoiceRowsToXML(TXDS& ds, TXMLNode fieldNode) {
    Trace("CDS Record Count : " + IntToStr(DatasetRecordCount(ds)));
    if (ds.isempty()) return;
    const std::vector<std::string> columns = XmlColumns(ds);
    for (ds.first(); !ds.eof(); ds.next()) {
        TXMLNode row = fieldNode.AddChild("row");
        for (const std::string& c : columns) {
            if (IsRowNumberColumn(c)) continue;
            const std::string value = ds.fieldbyname(c).AsString();
            // An empty value goes out as "*", the same mark ChoiceCells uses.
            row.AddChild(c).SetText(value.empty() ? "*" : value);
        }
    }
}

// Needs fld to be set, since the new element carries its name. A field without a choice query is
// written as a plain single value.
void TKMVTStructObj::FieldValueToXML(const std::string& value, TXMLNode resultRoot,
                                     const TXMLNode& structureRoot) {
    const TXMLNode response = resultRoot.FindNode("response");
    if (!response) throw Exception("The result has no response element");
    // The most specific container wins: dep, then fieldvalue, then the response element itself.
    TXMLNode target = response.FindNode("dep");
    if (!target) target = response.FindNode("fieldvalue");
    if (!target) target = response;
    TXMLNode node = target.AddChild(fld->FieldName);
    if (fld->QSelect) {
        if (!value.empty()) node.SetAttribute("value", value);
        node.SetAttribute("idcol", fld->SourceKey ? "yes" : "");
        // Rows are sent only when the entry mode is not "accept" and txtSelection is off. The
        // value attribute is then written even if empty, whereas the single form has it only for a
        // non-empty value and repeats the value as the element's text.
        if (fld->ModeofEntry != "accept" && !fld->txtSelection) {
            node.SetAttribute("ntype", "multiple");
            node.SetAttribute("value", value);
            FieldChoiceRowsToXML(*fld->QSelect, node);
        } else {
            node.SetAttribute("ntype", "single");
            node.SetText(value);
        }
    } else {
        node.SetAttribute("ntype", "single");
        node.SetText(value);
    }
    // ctype is copied from the field's definition when present; a missing node at any step simply
    // leaves the attribute out.
    if (structureRoot) {
        const TXMLNode own = structureRoot.FindNode(fld->FieldName);
        const TXMLNode a31 = own ? own.FindNode(formcode::kFieldGui) : TXMLNode();
        if (a31 && a31.HasAttribute("ctype")) node.SetAttribute("ctype", a31.Attribute("ctype"));
    }
}

// One choice row's elements: name, width, value and linked field of each written column.
struct TKMVTStructObj::ChoiceCell {
    // column keeps the dataset's name for lookups, while name is the element to write and may be
    // replaced by the field name or colMap.
    std::string column, name, width, value;
    // Borrowed from the structure's field list, never freed here.
    pFld linked = nullptr;
    bool keyOrDisplay = false, idColumn = false;
};

// Reads the dataset's current row without moving it, so the caller drives the loop. Meaning comes
// from column position: with SourceKey and columns id, name, city, id is the key, name is shown
// under the field's name and city may fill a linked field. Without fld, cells keep their column
// names and have no width.
std::vector<TKMVTStructObj::ChoiceCell> TKMVTStructObj::ChoiceCells(TXDS& ds,
                                                                    const std::vector<std::string>& columns,
                                                                    const std::string& colMap) {
    TGeneralFunctions& g = *dbm->gf;
    std::vector<ChoiceCell> cells;
    // Widths are taken from the second item on: for sgwidth "40,100,80" the first column that is
    // not the key gets 100 and the next 80.
    int counter = 2;
    const int display = fld && fld->SourceKey ? 1 : 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        ChoiceCell c;
        c.column = c.name = columns[i];
        // A skipped row-number column uses up no width, but it still counts in the index that
        // decides which column is key or display.
        if (IsRowNumberColumn(c.column)) continue;
        const std::string raw = ds.fieldbyname(c.column).AsString();
        c.value = raw.empty() ? "*" : raw;
        const int index = static_cast<int>(i);
        if (fld) {
            c.keyOrDisplay = index <= display;
            c.idColumn = fld->SourceKey && index == 0;
            if (c.idColumn)
                c.width = '0';
            else
                c.width = g.GetNthString(fld->sgwidth, counter++, ',');
            if (index == display) c.name = colMap.empty() ? fld->FieldName : colMap;
            if (index > display) {
                c.linked = LinkedField(c.column);
                // The "*" mark stands for an empty value and must not reach the number formatting.
                if (c.linked && !c.linked->DataType.empty() && c.linked->DataType[0] == 'n' && c.value != "*")
                    c.value = dbCall->Validate->FormatNumber(c.linked->FieldName, c.value);
            }
        }
        cells.push_back(std::move(c));
    }
    return cells;
}

void TKMVTStructObj::ChoicesToXML(TXDS& ds, TXMLNode node, const std::string& colMap) {
    Trace("CDS Record Count : " + IntToStr(DatasetRecordCount(ds)));
    if (ds.isempty()) return;
    const std::vector<std::string> columns = XmlColumns(ds);
    // colMap may become an element name, so it has to pass the same test as the columns, again
    // before any row is added.
    if (!colMap.empty() && !IsValidXmlName(colMap))
        throw Exception("Column " + colMap + " cannot be written as XML");
    for (ds.first(); !ds.eof(); ds.next()) {
        TXMLNode row = node.AddChild("row");
        for (const ChoiceCell& c : ChoiceCells(ds, columns, colMap)) {
            TXMLNode e = row.AddChild(c.name);
            e.SetAttribute("w", c.width);
            e.SetAttribute("cap", c.linked ? CaptionOf(c.linked) : c.name);
            e.SetText(c.value);
        }
    }
}

// Unlike ChoicesToXML, this writes an extra column only if it fills a linked field or is named
// among the pick fields; the others are left out of the row. Each element also tells whether its
// field is hidden.
void TKMVTStructObj::ChoicesWithSqlColumnsToXML(TXDS& ds, TXMLNode node, bool dynamicFilter,
                                                const std::string& colMap) {
    Trace("CDS Record Count : " + IntToStr(DatasetRecordCount(ds)));
    if (ds.isempty()) return;
    const std::vector<std::string> columns = XmlColumns(ds);
    if (!colMap.empty() && !IsValidXmlName(colMap))
        throw Exception("Column " + colMap + " cannot be written as XML");
    std::vector<std::string> pickFields, pickCaptions;
    // Only the first entry of pickfields is used, as a comma list. Without dynamicFilter the list
    // stays empty, so extra columns that are not linked are dropped.
    if (dynamicFilter && fld && fld->pickfields && fld->pickfields->Count() > 0) {
        pickFields = SplitString((*fld->pickfields)[0], ",");
        // The captions are held one a line, one for each column of the first marker (or as one comma list).
        if (fld->pickcaptions && fld->pickcaptions->Count() > 1)
            for (int i = 0; i < fld->pickcaptions->Count(); ++i)
                pickCaptions.push_back((*fld->pickcaptions)[i]);
        else if (fld->pickcaptions && fld->pickcaptions->Count() == 1)
            pickCaptions = SplitString((*fld->pickcaptions)[0], ",");
    }
    const std::string hidden = fld && fld->hidden ? "T" : "F";
    for (ds.first(); !ds.eof(); ds.next()) {
        TXMLNode row = node.AddChild("row");
        // A failure costs only the rest of its own row: elements already added stay, the reason is
        // traced and the loop goes on with the next row.
        try {
            for (const ChoiceCell& c : ChoiceCells(ds, columns, colMap)) {
                auto add = [&](const std::string& name, const std::string& cap, const std::string& hide) {
                    TXMLNode e = row.AddChild(name);
                    e.SetAttribute("w", c.width);
                    e.SetAttribute("cap", cap);
                    e.SetAttribute("hidden", hide);
                    e.SetText(c.value);
                };
                if (c.keyOrDisplay) {
                    add(c.name, c.idColumn ? std::string() : CaptionOf(fld), hidden);
                } else if (c.linked) {
                    add(c.name, CaptionOf(c.linked), c.linked->hidden ? "T" : "F");
                } else {
                    const std::string lower = LowerCase(c.column);
                    // The column name is searched for inside the pick field, so a prefixed
                    // "c.City" matches column city. The caption sits at the same index as the pick
                    // field; past the end of the captions the column name serves instead.
                    for (size_t k = 0; k < pickFields.size(); ++k)
                        if (LowerCase(pickFields[k]).find(lower) != std::string::npos)
                            add(c.name, k < pickCaptions.size() ? pickCaptions[k] : c.column, hidden);
                }
            }
        } catch (const std::exception& e) {
            Trace(std::string("Choice row left incomplete : ") + e.what());
        }
    }
}

// Search rows keep empty values empty instead of marking them with "*". The cap attribute appears
// only when dbCall exists, and is empty for a column that is no form field or has no caption.
void TKMVTStructObj::SearchRowsToXML(TXDS& ds, TXMLNode node) {
    if (ds.isempty()) return;
    const std::vector<std::string> columns = XmlColumns(ds);
    for (ds.first(); !ds.eof(); ds.next()) {
        TXMLNode row = node.AddChild("row");
        for (const std::string& c : columns) {
            if (IsRowNumberColumn(c)) continue;
            TXMLNode e = row.AddChild(c);
            const std::string text = ds.fieldbyname(c).AsString();
            const pFld f = dbCall ? dbCall->Struct->GetField(c) : nullptr;
            if (dbCall) e.SetAttribute("cap", f ? f->Caption : std::string());
            // Numbers are formatted with the field's own width and decimals; an empty text is
            // passed on as it is, so it does not turn into a number.
            if (f && !f->DataType.empty() && f->DataType[0] == 'n' && !text.empty())
                e.SetText(dbCall->Validate->FormatNum(text, f->Width, f->Dec));
            else
                e.SetText(text);
        }
    }
}
