// Field elements of a DC from the designer's field view, and the value source of each field (its Details
// element): list values, source form, source SQL with its dynamic-filter columns, API, sequence and fill.
#include "definitions/uCreateStructure.h"

#include <exception>
#include <memory>

#include "definitions/uCreateStructure_Nodes.h"
#include "models/FormCodes.h"
#include "platform/Exception.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;
using formnodes::Col;
using formnodes::Flag;
using formnodes::SetCode;

namespace {

std::string OrZero(const std::string& s) {
    return s.empty() ? std::string("0") : s;
}

// The choice window's height and width ("0" when empty), auto select and refresh.
void SetChoiceWindow(TXMLNode details, TXDS& d) {
    SetCode(details, formcode::kDetailsGridHeight, OrZero(Col(d, "windowheight")));
    SetCode(details, formcode::kDetailsGridWidth, OrZero(Col(d, "windowwidth")));
    SetCode(details, formcode::kDetailsAutoSelect, Flag(Col(d, "autoselect")));
    SetCode(details, formcode::kDetailsRefresh, Flag(Col(d, "refresh")));
}

// The integer value of a column; a null or empty value gives 0.
int IntCol(TXDS& d, const char* name) {
    const std::string v = Trim(Col(d, name));
    return v.empty() ? 0 : d.fieldbyname(name).AsInteger();
}

// The entries of a "^"-separated sequence text, read as a non-strict delimited list.
TStringList SequenceEntries(const std::string& text) {
    TStringList l;
    l.SetDelimiter('^');
    l.SetStrictDelimiter(false);
    l.SetDelimitedText(text);
    return l;
}

}  // namespace

void TCreateStructure::AddFieldNodes(const std::string& dcname) {
    std::string fname;
    const std::unique_ptr<TXDS> owned = NewXDS();
    TXDS& d = *owned;
    try {
        SetStatement(d, "select * from vw_field_informations where " + G().SQLLower +
                            "(transid)= :ntransid " + " and " + G().SQLLower +
                            "(dcname)=:dcnme order by sleveno,sordno");
        d.AssignParam(0, LowerCase(FName), "c");
        d.AssignParam(1, LowerCase(dcname), "c");
        d.open();
        if (d.isempty())
            throw Exception("Field details not found for TStruct(" + FName + ") - DC(" + dcname + ").");
        const bool hasApiName = d.findfield("execapidefname") != nullptr;
        for (d.first(); !d.eof(); d.next()) {
            fname = Col(d, "name");
            const std::string mode = Col(d, "modeofentry");
            TXMLNode fld = enode.AddChild(fname);
            AddTemplateProps("field", fld);
            const std::string custom = Col(d, "customdatatype");
            fld.SetAttribute("cat", "field");
            fld.SetAttribute("dcno", Copy(dcname, 3, 2));
            fld.SetAttribute("fieldtype", custom);
            InitFieldDetails(fld, custom, Col(d, "separator"));
            SetCode(fld, formcode::kFieldName, fname);
            SetCode(fld, formcode::kFieldCaption, Col(d, "caption"));
            SetCode(fld, formcode::kFieldDataType, Col(d, "datatype"));
            SetCode(fld, formcode::kFieldDataWidth, std::to_string(IntCol(d, "datawidth")));
            SetCode(fld, formcode::kFieldDecimal, std::to_string(IntCol(d, "fdecimal")));
            SetCode(fld, formcode::kFieldTabStop, Flag(Trim(Col(d, "tabstop"))));
            std::string m = Trim(LowerCase(mode));
            TXMLNode a6 = fld.GetOrAddChild(formcode::kFieldModeOfEntry);
            if (m == "select from form") {
                a6.SetText("Select");
                SetCode(fld, formcode::kFieldSourceKey, "True");
            } else if (m == "select from sql") {
                a6.SetText("Select");
                SetCode(fld, formcode::kFieldSourceKey, Flag(Col(d, "sourcekey")));
            } else if (m == "select from list" || m == "select from api") {
                a6.SetText("Select");
            } else if (m == "from api") {
                a6.SetText("Accept");
                a6.SetAttribute("fromapi", "true");
                m = "accept";
            } else if (m == "accept") {
                a6.SetText("Accept");
            } else if (m == "fill") {
                a6.SetText("Fill");
            } else {
                a6.SetText(m);
            }
            for (const auto& [code, column] : {std::pair{formcode::kFieldHidden, "hidden"},
                                               {formcode::kFieldAllowEmpty, "allowempty"},
                                               {formcode::kFieldReadOnly, "readonly"},
                                               {formcode::kFieldSetCarry, "setcarry"},
                                               {formcode::kFieldSaveValue, "savevalue"},
                                               {formcode::kFieldAllowDuplicate, "allowduplicate"},
                                               {formcode::kFieldOnlyPositive, "onlypositive"},
                                               {formcode::kFieldApplyComma, "applycomma"},
                                               {formcode::kFieldClientValidation, "clientvalidation"}})
                SetCode(fld, code, Flag(Col(d, column)));
            for (const auto& [code, column] : {std::pair{formcode::kFieldExpression, "expression"},
                                               {formcode::kFieldValidateExpression, "validateexpression"},
                                               {formcode::kFieldMask, "mask"},
                                               {formcode::kFieldPattern, "pattern"},
                                               {formcode::kFieldHint, "hint"},
                                               {formcode::kFieldPasswordCharacter, "password_character"}})
                SetCode(fld, code, Col(d, column));
            SetCode(fld, formcode::kFieldPurpose, Trim(Col(d, "purpose")));
            SetCode(fld, formcode::kFieldSearchSQL, Col(d, "search_sql"));
            SetCode(fld, formcode::kFieldDisplayDetail, Col(d, "displaydetail"));
            if (LowerCase(custom) == "password") {
                TXMLNode pw = fld.GetOrAddChild(formcode::kFieldPasswordCharacter);
                pw.SetAttribute("alphanumeric", Col(d, "password_alphanumeric"));
                pw.SetAttribute("minlength", Col(d, "password_minlength"));
                pw.SetAttribute("expirydays", Col(d, "password_expirydays"));
            }
            TXMLNode details = fld.GetOrAddChild(formcode::kFieldDetails);
            if (m == "select from form") {
                AddFormSourceDetails(details, d);
            } else if (m == "select from sql") {
                AddSqlSourceDetails(details, d);
            } else if (m == "select from list") {
                AddListDetails(details, d);
            } else if (m == "select from api") {
                AddApiSourceDetails(details, d);
            } else if (m == "accept") {
                SetCode(details, formcode::kDetailsSuggestive, Flag(Col(d, "suggestive")));
                SetCode(details, formcode::kDetailsRefresh, Flag(Col(d, "refresh")));
                SetCode(details, formcode::kDetailsAutoSelect, Flag(Col(d, "autoselect")));
                TXMLNode select = details.GetOrAddChild(formcode::kDetailsSourceQuery);
                const std::string detail = Col(d, "detail");
                if (!detail.empty()) {
                    select.GetOrAddChild("l").SetText(G().FindAndReplace(detail, "\r\n", " "));
                } else if (hasApiName && !Col(d, "execapidefname").empty()) {
                    a6.SetAttribute("apiname", Col(d, "execapidefname"));
                    AddApiSourceDetails(select, d);
                }
            } else if (m == "autogenerate") {
                TXMLNode seq = details.GetOrAddChild(formcode::kDetailsSequence);
                const TStringList entries = SequenceEntries(Col(d, "def_sequence"));
                for (const std::string& entry : entries) {
                    TXMLNode l = seq.AddChild("l");
                    l.SetAttribute("r", "f");
                    auto part = [this, &entry](int position) {
                        return G().GetNthString(entry, position, '|');
                    };
                    l.AddChild(formcode::kSequencePrefix).SetText(part(1));
                    l.AddChild(formcode::kSequencePrefixField).SetText(part(2));
                    l.AddChild(formcode::kSequenceDescription);
                    l.AddChild(formcode::kSequenceStartNumber).SetText(part(3));
                    l.AddChild(formcode::kSequenceActive).SetText(part(4));
                    l.AddChild(formcode::kSequenceDigits).SetText(part(5));
                }
            } else if (m == "fill") {
                const std::string master = Col(d, "master");
                if (master.empty()) throw Exception("Values not found for Parent Field in the Field View");
                SetCode(details, formcode::kDetailsLinkField, master);
                const std::string source = Col(d, "source");
                if (source.empty()) throw Exception("Values not found for Source Field in the Field View");
                SetCode(details, formcode::kDetailsFillSourceField, source);
                SetCode(details, formcode::kDetailsSuggestive, Flag(Col(d, "suggestive")));
            }
            const std::string defTable = Col(d, "def_table");
            const std::string dsf = Col(d, "dsf");
            SetCode(fld, formcode::kFieldTableTypeDetails,
                    !defTable.empty() ? defTable
                    : !dsf.empty()    ? "true~" + dsf
                                      : std::string());
            AddComponentType(d, fld);
        }
        d.close();
    } catch (const std::exception& e) {
        d.close();
        if (!KeepError(e).empty()) throw Exception("Field(" + fname + ") - " + errstr);
    }
}

void TCreateStructure::AddComponentType(TXDS& d, TXMLNode fld) {
    TXMLNode gui = fld.FindNode(formcode::kFieldGui);
    const std::string kind = Col(d, "componenttype");
    if (!gui || kind.empty()) return;
    auto set = [&gui](const char* ctype, const char* type) {
        gui.SetAttribute("ctype", ctype);
        gui.SetAttribute("type", type);
    };
    const std::string k = LowerCase(kind);
    if (k == "radiogrouphorizontal") {
        set("Radio group", "h");
    } else if (k == "radiogroupvertical") {
        set("Radio group", "v");
    } else if (k == "check list") {
        set("Check list", "v");
        const std::string sep = Col(d, "separator");
        gui.SetAttribute("sep", sep.empty() ? std::string(",") : sep);
    } else if (k == "check box") {
        set("Check box", "v");
    } else if (k == "memo") {
        set("Memo", "v");
    } else if (k == "default") {
        set("", "");
    }
}

void TCreateStructure::InitFieldDetails(TXMLNode fld, const std::string& datatype, const std::string& sep) {
    TXMLNode details = fld.GetOrAddChild(formcode::kFieldDetails);
    while (details.DeleteChild(formcode::kDetailsSourceQuery)) {
    }
    while (details.DeleteChild(formcode::kDetailsSource)) {
    }
    TXMLNode select = details.AddChild(formcode::kDetailsSourceQuery);
    select.SetAttribute("txt", "");
    select.SetAttribute("firesql", "false");
    if (LowerCase(Trim(datatype)) == "multi select") {
        select.SetAttribute("mulselect", "true");
        select.SetAttribute("mulsep", sep);
    }
    details.AddChild(formcode::kDetailsControlField);
    details.AddChild(formcode::kDetailsGridHeight).SetText("0");
    details.AddChild(formcode::kDetailsGridWidth).SetText("0");
    for (const char* code : {formcode::kDetailsAutoSelect, formcode::kDetailsRefresh, formcode::kDetailsList})
        details.AddChild(code);
    TXMLNode source = details.AddChild(formcode::kDetailsSource);
    source.SetAttribute("table", "");
    source.SetAttribute("cap", "");
    source.SetAttribute("stype", "");
    source.SetAttribute("scol", "0");
    for (const char* code :
         {formcode::kDetailsLinkField, formcode::kDetailsFillSourceField, formcode::kDetailsFillSourceTable,
          formcode::kDetailsSuggestive, formcode::kDetailsSourceObject, formcode::kDetailsSequence,
          formcode::kDetailsDynamicColumns})
        details.AddChild(code);
}

void TCreateStructure::AddListDetails(TXMLNode details, TXDS& d) {
    SetChoiceWindow(details, d);
    TXMLNode values = details.GetOrAddChild(formcode::kDetailsList);
    const std::string list = Col(d, "listvalues");
    for (int n = 1;; ++n) {
        const std::string v = G().GetNthString(list, n, ',');
        if (v.empty()) break;
        values.AddChild("l").SetText(v);
    }
    details.GetOrAddChild(formcode::kDetailsSource).SetAttribute("stype", "list");
}

void TCreateStructure::AddFormSourceDetails(TXMLNode details, TXDS& d) {
    const std::string field = Col(d, "selectfield");
    const std::string table = Col(d, "source_table");
    if (table.empty()) throw Exception("Source Table can't' be left Empty...!");
    if (field.empty()) throw Exception("Source Field can't' be left Empty...!");
    SetCode(details, formcode::kDetailsControlField, Col(d, "datasource"));
    SetChoiceWindow(details, d);
    SetCode(details, formcode::kDetailsSourceObject, Col(d, "selectform"));
    TXMLNode source = details.GetOrAddChild(formcode::kDetailsSource);
    source.SetAttribute("table", table);
    source.SetAttribute("cap", Col(d, "fromtransid"));
    source.SetAttribute("stype", "tstruct");
    source.SetAttribute("scol", "1");
    source.SetText(field);
    TXMLNode select = details.GetOrAddChild(formcode::kDetailsSourceQuery);
    select.SetAttribute("txt", LowerCase(Col(d, "combobox")) == "true" ? "f" : "t");
    select.AddChild("l").SetText(G().FindAndReplace(Col(d, "sql"), "\r\n", " "));
}

void TCreateStructure::AddSqlSourceDetails(TXMLNode details, TXDS& d) {
    const std::string field = Col(d, "sourcefield");
    const std::string table = Col(d, "source_table");
    SetChoiceWindow(details, d);
    SetCode(details, formcode::kDetailsSourceObject, table);
    TXMLNode source = details.GetOrAddChild(formcode::kDetailsSource);
    const std::string normalized = LowerCase(Col(d, "savenormalized"));
    if (!normalized.empty() && normalized != "false") {
        if (table.empty()) throw Exception("Source Table can't' be left Empty...!");
        if (field.empty()) throw Exception("Source Field can't' be left Empty...!");
        source.SetAttribute("table", table);
        source.SetAttribute("cap", Col(d, "fromtransid"));
        source.SetAttribute("scol", "1");
    } else {
        source.SetAttribute("table", "");
        source.SetAttribute("cap", "");
        source.SetAttribute("scol", "0");
    }
    source.SetAttribute("stype", "sql");
    source.SetText(field);
    const std::string sql = G().FindAndReplace(Trim(Col(d, "sql")), "\r\n", " ");
    TXMLNode select = details.GetOrAddChild(formcode::kDetailsSourceQuery);
    select.SetAttribute("txt", LowerCase(Col(d, "combobox")) == "true" ? "f" : "t");
    select.AddChild("l").SetText(sql);
    GetDynamicData(sql);
    AddDynamicColumns(details);
}

void TCreateStructure::AddDynamicColumns(TXMLNode details) {
    TXMLNode columns = details.FindNode(formcode::kDetailsDynamicColumns);
    if (columns)
        columns.ClearChildNodes();
    else if (!DynamicList.IsEmpty())
        columns = details.AddChild(formcode::kDetailsDynamicColumns);
    for (const std::string& c : DynamicList) columns.AddChild("l").SetAttribute("cn", c);
}

void TCreateStructure::AddApiSourceDetails(TXMLNode base, TXDS& d) {
    SetChoiceWindow(base, d);
    TXMLNode target = base.FindNode(formcode::kDetailsSourceQuery);
    if (!target) target = base;
    target.SetAttribute("txt", LowerCase(Col(d, "combobox")) == "true" ? "f" : "t");
    for (const auto& [attr, column] : {std::pair{"stype", "modeofentry"},
                                       {"url", "execapiurl"},
                                       {"paramstr", "execapiparameterstring"},
                                       {"headerstr", "execapiheaderstring"},
                                       {"reqstr", "execapirequeststring"},
                                       {"mapname", "apifieldname"},
                                       {"restype", "apiresponsetype"},
                                       {"resformat", "apiresponseformat"}})
        target.SetAttribute(attr, Col(d, column));
    base.GetOrAddChild(formcode::kDetailsSource).SetAttribute("stype", "api");
}

bool TCreateStructure::GetDynamicData(const std::string& sql) {
    DynamicList.Clear();
    const int at = Pos("{dynamicfilter", LowerCase(sql));
    if (at == 0) return true;
    try {
        std::string piece = Copy(sql, at);
        const int close = Pos('}', piece);
        piece = Trim(close > 0 ? Copy(piece, 1, close - 1) : std::string());
        if (piece.empty()) return true;
        std::string rest = Pos("dynamicfilterword", LowerCase(piece)) > 0 ? Copy(piece, 19) : Copy(piece, 15);
        const int tilde = Pos('~', rest);
        if (tilde > 0) rest = Copy(rest, tilde + 1);
        ScopeExit clearOnFailure([this] { DynamicList.Clear(); });  // no half list is kept
        for (int n = 1;; ++n) {
            const std::string column = G().GetNthString(rest, n, ',');
            if (column.empty()) break;
            DynamicList.Add(column);
        }
        clearOnFailure.Release();
    } catch (const std::exception& e) {
        if (Qop) DebugMsg(G().Qop_logstr + "\\uSelect\\GetDynamicData - " + e.what());
        throw;
    }
    return true;
}
