// The checks of SQL and expressions typed into the definition editor's fields, run by a definition
// checker made for each check.
#include "transactions/uValidate.h"

#include <functional>
#include <memory>

#include "foundation/uGeneralFunctions.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "transactions/uExecuteSQL.h"

using namespace platform;

namespace {

// The definition editor's save and navigation actions, during which nothing is checked.
bool ChecksSuspended(const std::string& action) {
    return action == "isave" || action == "usave" || action == "nextclk" || action == "readivdef";
}

// Registers the fields of the stored definition of form transid and points the checker at its root;
// the answer keeps the document alive for the check.
TXMLDocument RegisterStoredFields(TQoProvider& qop, TKMVExecSQL& chk, const std::string& transid) {
    TXMLDocument def = qop.GetStructure("tstructs", transid, "", "");
    const TXMLNode root = def.DocumentElement();
    if (root)
        for (const TXMLNode& child : root.ChildElements())
            if (child.Attribute("cat") == "field") chk.RegisterVariableFromSXML(child, "", "");
    chk.enode = root;
    return def;
}

// Runs one check on a checker made for it; a failure's message goes to the validator's ErrorStr. During
// the editor's save and navigation actions the validator goes online and nothing is checked.
bool RunCheck(TValidate& v, const std::function<void(TKMVExecSQL& chk)>& check) {
    if (ChecksSuspended(v.G().actionName)) {
        v.isonline = true;
        return true;
    }
    try {
        TKMVExecSQL chk(v.qop);
        check(chk);
        return true;
    } catch (const std::exception& e) {
        v.ErrorStr = e.what();
        return false;
    }
}

}  // namespace

bool TValidate::CheckEditorSQL(const std::string& TransId, const std::string& FieldName,
                               const std::string& SQLText) {
    return RunCheck(*this, [&](TKMVExecSQL& chk) {
        TXMLDocument def;
        if (!isonline) {
            chk.transid = TransId;
            chk.isonline = false;
            if (!TransId.empty()) {
                def = RegisterStoredFields(*qop, chk, TransId);
                chk.ValidateSQL(chk.CheckSQL(SQLText, "", ""));
            } else {
                TStringList params;
                params.SetCommaText(ivParamList);
                for (int i = 0; i < params.Count(); ++i) {
                    const std::string name = G().GetNthString(params[i], 1, '~');
                    const std::string type = LowerCase(G().GetNthString(params[i], 2, '~'));
                    chk.RegisterVariableFromSXML(TXMLNode(), name, type);
                }
                chk.cmfrom = "foriviewdef";
                chk.ValidateSQL(chk.CheckSQL(SQLText, "", "foriviewdef"));
            }
        } else {
            TSorvoEVAL& p = *Parser;
            const std::string ordno = p.GetVarValue("fldordno");
            chk.datatype = p.GetVarValue("datatype");
            std::string mode = LowerCase(p.GetVarValue("modeofentry"));
            if (mode.empty()) mode = "fillgrid";
            chk.expression = p.GetVarValue("expression");
            const std::string stransid = p.GetVarValue("stransid");
            chk.transid = stransid;
            if (!ContainsStr("accept,select from form,select from sql,fillgrid", mode))
                throw Exception("Not a Valid Input Parameter - SourceFrom");
            chk.fldname = FieldName;
            chk.isonline = true;
            chk.fldordno = mode == "fillgrid" ? -1 : StrToInt(Trim(ordno));
            chk.RegisterVariable(stransid);
            if (mode == "select from sql") {
                chk.savenorm = p.GetVarValue("savenormalized");
                chk.refresh = p.GetVarValue("refreshonsav");
                chk.autoselect = p.GetVarValue("autoselect_sql");
                chk.combobox = p.GetVarValue("combobox_sql");
                chk.cmfrom = "select";
                chk.sourcetable = p.GetVarValue("sourcetable");
                chk.sourcefield = p.GetVarValue("sourcefield");
                chk.ValidateSQLforSelect(p.GetVarValue("sql_editor_test"));
            } else if (mode == "select from form") {
                chk.savenorm = p.GetVarValue("savenormalized_form");
                chk.refresh = p.GetVarValue("refreshonsave_form");
                chk.autoselect = p.GetVarValue("autoselect_form");
                chk.combobox = p.GetVarValue("combobox_form");
                chk.cmfrom = "select";
                chk.sourcetable = p.GetVarValue("tname");
                chk.sourcefield = p.GetVarValue("selectfield");
                chk.ValidateSQLforSelectForm(p.GetVarValue("sql_editor_sqltextform"));
            } else {
                const std::string sql = mode == "accept"     ? p.GetVarValue("sql_editor_detail")
                                        : mode == "fillgrid" ? p.GetVarValue("sql_editor_sql")
                                                             : std::string();
                const std::string wrapped = chk.CheckSQL(sql, "", "");
                if (!wrapped.empty()) chk.ValidateSQL(wrapped);
            }
        }
    });
}

bool TValidate::CheckEditorExpression(const std::string& TransId, const std::string& FieldName,
                                      const std::string& Expression) {
    return RunCheck(*this, [&](TKMVExecSQL& chk) {
        TXMLDocument def;
        if (!isonline) {
            chk.isonline = false;
            chk.transid = TransId;
            if (!TransId.empty()) {
                def = RegisterStoredFields(*qop, chk, TransId);
                chk.ValidateExpression(Expression);
            }
        } else {
            chk.RegisterVariable(Parser ? Parser->GetVarValue("stransid") : std::string());
            const std::string lower = LowerCase(FieldName);
            if (lower == "exp_editor_validateexpression")
                chk.cfrom = "fgval";
            else if (lower == "exp_editor_footerstring")
                chk.cfrom = "fgfootstr";
            chk.ValidateExpression(Expression);
        }
        // a passed expression with a known trap passes with a warning
        if (!chk.ExpressionWarnings.empty()) {
            WarningMsg = chk.ExpressionWarnings;
            IsError = false;
        }
    });
}
