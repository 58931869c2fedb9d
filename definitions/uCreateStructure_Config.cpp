// The configuration element of a form (searchable fields and the select fields refreshed from their master
// form) and the field elements of the global-variables form, rebuilt from the application variables.
#include "definitions/uCreateStructure.h"

#include <exception>
#include <memory>

#include "definitions/uCreateStructure_Nodes.h"
#include "models/FormCodes.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;
using formnodes::Col;
using formnodes::SetCode;

namespace {

bool IsFixedQoGloField(const std::string& name) {
    const std::string n = LowerCase(name);
    return n == "fromuserlogin" || n == "qoglo_user" || n == "qop_displaytext" || n == "qoglo_hide" ||
           n == "qopimageserver" || n == "qopimagepath";
}

}  // namespace

void TCreateStructure::AppendQopConfigNode() {
    try {
        Trace("QopConfig Node append started...");
        TXMLNode config = enode.AddChild("qopconfigs_" + FName);
        config.SetAttribute("cat", "config");
        const std::string form = QuotedStr(LowerCase(FName));
        MXDS->close();
        SetStatement(*MXDS, "select name from vw_field_informations where " + G().SQLLower +
                                "(transid)= " + form + " and hideinsearch = 'F' order by name asc");
        Trace(MXDS->SqlText());
        MXDS->open();
        if (!MXDS->isempty()) {
            config.AddChild("CONFIGNAME").SetText("searchcols");
            std::string names;
            for (MXDS->first(); !MXDS->eof(); MXDS->next()) names += "," + Col(*MXDS, "name");
            config.AddChild("CVALUE").SetText(names.substr(1));
        }
        MXDS->close();
        // Oracle reads '' as null; elsewhere an empty master form is left out by its own test.
        const std::string masterTest = DbKind() == "oracle"
                                           ? "(mastertstruct <> '' or mastertstruct is not null)"
                                           : "mastertstruct <> ''";
        SetStatement(
            *MXDS, "Select mastertstruct,masterfield,name,savenormalized from vw_field_informations where " +
                       G().SQLLower + "(transid) = " + form + "  and " + G().SQLLower +
                       "(modeofentry) in ('select from sql','select from form') and " + masterTest +
                       " order by fldordno");
        Trace(MXDS->SqlText());
        MXDS->open();
        if (!MXDS->isempty()) {
            config.AddChild("CONFIGNAME").SetText("refreshselect");
            std::string entries;
            for (MXDS->first(); !MXDS->eof(); MXDS->next()) {
                std::string saved = LowerCase(Col(*MXDS, "savenormalized"));
                if (saved == "true") saved = "yes";
                if (saved == "false") saved = "no";
                entries += "~" + Col(*MXDS, "mastertstruct") + "^" + Col(*MXDS, "masterfield") + "-" +
                           Col(*MXDS, "name") + "," + saved;
            }
            config.AddChild("CVALUE").SetText(entries.substr(1));
        }
        MXDS->close();
    } catch (const std::exception& e) {
        if (!KeepError(e).empty()) throw Exception("Error while loading QopConfig details " + errstr);
    }
}

void TCreateStructure::RebuildQoGloFields() {
    std::string name;
    try {
        int position = 0;
        bool first = true;
        for (int i = enode.ChildCount() - 1; i >= 0; --i) {
            const TXMLNode child = enode.Child(i);
            if (child.NodeType() != TNodeType::ntElement || child.Attribute("cat") != "field") continue;
            name = child.NodeName();
            if (first) {
                position = i + 1;
                first = false;
            }
            if (!IsFixedQoGloField(name)) {
                enode.RemoveChild(child);
                --position;
            }
        }
        const std::unique_ptr<TXDS> d = NewXDS();
        SetStatement(*d, "select * from qop_vp where " + G().SQLLower + "(isparam)= :isparam " +
                             " order by createdon");
        d->AssignParam(0, "t", "c");
        d->open();
        if (!d->isempty()) {
            std::string names;
            for (d->first(); !d->eof(); d->next()) {
                name = Col(*d, "vpname");
                const std::string mode = Trim(LowerCase(Col(*d, "modeofentry")));
                TXMLNode fld = enode.AddChild(name, position++);
                AddTemplateProps("field", fld);
                const std::string custom = Col(*d, "customdatatype");
                fld.SetAttribute("cat", "field");
                fld.SetAttribute("dcno", "1");
                fld.SetAttribute("fieldtype", custom);
                InitFieldDetails(fld, custom, ",");
                SetCode(fld, formcode::kFieldName, name);
                SetCode(fld, formcode::kFieldCaption, Col(*d, "pcaption"));
                SetCode(fld, formcode::kFieldDataType, Col(*d, "pdatatype"));
                const std::string width = Trim(Col(*d, "datawidth"));
                const int w = width.empty() ? 0 : d->fieldbyname("datawidth").AsInteger();
                SetCode(fld, formcode::kFieldDataWidth, std::to_string(w == 0 ? 200 : w));
                SetCode(fld, formcode::kFieldDecimal, "0");
                SetCode(fld, formcode::kFieldModeOfEntry, mode);
                SetCode(fld, formcode::kFieldHidden, LowerCase(Col(*d, "display")) == "t" ? "True" : "False");
                SetCode(fld, formcode::kFieldAllowEmpty, "True");
                SetCode(fld, formcode::kFieldReadOnly,
                        LowerCase(Col(*d, "readonly")) == "t" ? "True" : "False");
                SetCode(fld, formcode::kFieldSetCarry, "False");
                for (const char* code :
                     {formcode::kFieldSaveValue, formcode::kFieldAllowDuplicate, formcode::kFieldOnlyPositive,
                      formcode::kFieldApplyComma, formcode::kFieldClientValidation, formcode::kFieldTabStop})
                    SetCode(fld, code, "True");
                SetCode(fld, formcode::kFieldExpression, Col(*d, "vpvalue"));
                for (const char* code :
                     {formcode::kFieldValidateExpression, formcode::kFieldMask, formcode::kFieldPattern,
                      formcode::kFieldHint, formcode::kFieldPasswordCharacter, formcode::kFieldPurpose,
                      formcode::kFieldSearchSQL, formcode::kFieldDisplayDetail})
                    SetCode(fld, code, "");
                TXMLNode details = fld.GetOrAddChild(formcode::kFieldDetails);
                const std::string sql = Col(*d, "sql_editor_psql");
                if (mode == "accept") {
                    SetCode(fld, formcode::kFieldModeOfEntry, "Accept");
                    SetCode(details, formcode::kDetailsSuggestive, "False");
                    SetCode(details, formcode::kDetailsRefresh, "False");
                    SetCode(details, formcode::kDetailsAutoSelect, "True");
                    if (!sql.empty())
                        details.GetOrAddChild(formcode::kDetailsSourceQuery)
                            .GetOrAddChild("l")
                            .SetText(G().FindAndReplace(sql, "\r\n", " "));
                } else if (mode == "select") {
                    SetCode(fld, formcode::kFieldSourceKey, "False");
                    SetCode(details, formcode::kDetailsGridWidth, "0");
                    SetCode(details, formcode::kDetailsGridHeight, "0");
                    SetCode(details, formcode::kDetailsAutoSelect, "True");
                    SetCode(details, formcode::kDetailsRefresh, "False");
                    SetCode(details, formcode::kDetailsSourceObject, "");
                    TXMLNode source = details.GetOrAddChild(formcode::kDetailsSource);
                    source.SetAttribute("table", "");
                    source.SetAttribute("cap", "");
                    source.SetAttribute("stype", "sql");
                    source.SetAttribute("scol", "0");
                    source.SetText("");
                    const std::string ssql = G().FindAndReplace(Trim(sql), "\r\n", " ");
                    TXMLNode select = details.GetOrAddChild(formcode::kDetailsSourceQuery);
                    select.SetAttribute("txt", "t");
                    select.AddChild("l").SetText(ssql);
                    GetDynamicData(ssql);
                    AddDynamicColumns(details);
                } else if (mode == "fill") {
                    SetCode(fld, formcode::kFieldModeOfEntry, "Fill");
                    const std::string master = Col(*d, "masterdl");
                    if (master.empty()) throw Exception("Values not found for Parent Field");
                    SetCode(details, formcode::kDetailsLinkField, master);
                    const std::string source = Col(*d, "source");
                    if (source.empty()) throw Exception("Values not found for Source Field");
                    SetCode(details, formcode::kDetailsFillSourceField, source);
                    SetCode(details, formcode::kDetailsSuggestive, "False");
                }
                SetCode(fld, formcode::kFieldTableTypeDetails, "");
                names += "," + name;
            }
            Trace("QopConfig Node append for qoglo started...");
            TXMLNode config = enode.GetOrAddChild("qopconfigs_" + FName);
            config.SetAttribute("cat", "config");
            config.GetOrAddChild("CONFIGNAME").SetText("searchcols");
            config.GetOrAddChild("CVALUE").SetText(names.substr(1));
        }
        d->close();
    } catch (const std::exception& e) {
        if (!KeepError(e).empty()) throw Exception(name + " - " + errstr);
    }
}
