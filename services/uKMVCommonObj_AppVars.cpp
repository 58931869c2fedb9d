// The session's application variables, user groups, roles and parameters: what a login loads from the
// application properties and the variable tables, and the form-load variants the form service calls.
//
// AppVars and AppVarTypes stay aligned: every entry appended to AppVars appends one type letter, and an
// entry replaced in place replaces its letter.
#include "services/uKMVCommonObj.h"

#include <memory>
#include <string>
#include <vector>

#include "data/uXDS.h"
#include "formula/UParse.h"
#include "platform/Concat.h"
#include "platform/DateTime.h"
#include "platform/Json.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "schemaupdate/uUpdateMgrVerDetails.h"

using namespace platform;

namespace {

// Line breaks of a stored configuration value as "<br>" markup.
std::string LineBreaksAsMarkup(const std::string& s) {
    std::string r = StringReplace(s, "\r\n", "<br>", rfReplaceAll);
    r = StringReplace(r, "\n", "<br>", rfReplaceAll);
    return StringReplace(r, "\r", "<br>", rfReplaceAll);
}

bool IsTrueFlag(const std::string& lowered) {
    return lowered == "t" || lowered == "true";
}

}  // namespace

std::unique_ptr<TXDS> TKMVCommonObj::NewBufferedQuery(const std::string& sql) {
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    q->setbuffered(true);
    SetStatement(*q, sql);
    return q;
}

void TKMVCommonObj::LoadAppVars() {
    LoadAppVarsFrom(false);
}

void TKMVCommonObj::LoadNewAppVars() {
    LoadAppVarsFrom(true);
}

void TKMVCommonObj::LoadAppVarsFrom(bool fresh) {
    TGeneralFunctions& gf = G();
    auto parser = std::make_unique<TEVAL>(QoProvider.get());
    if (fresh) {
        if (gf.AppVars)
            gf.AppVars->Clear();
        else
            gf.AppVars = std::make_unique<TStringList>();
        gf.AppVarTypes.clear();
    } else {
        gf.AppVars = std::make_unique<TStringList>();
    }
    gf.UserVars = std::make_unique<TStringList>();

    TXMLDocument doc =
        (!fresh && !gf.AppXML.IsEmpty()) ? gf.AppXML : QoProvider->GetStructure("qoprops", "app", "", "");
    TXMLNode root = doc.DocumentElement();
    if (!root) throw Exception("Application properties not found");

    if (!fresh) {
        if (root.HasAttribute("appverno")) gf.appverno = root.Attribute("appverno");
        if (gf.GetNumericVerNo(gf.exeverno) > gf.GetNumericVerNo(gf.appverno)) {
            TUpdateMgrVerDetails versions(QoProvider.get());
            versions.addRecord();
            versions.CheckForUpdate();
            if (versions.updateavailable) throw Exception(kLoginVersionConflict);
        }
    }

    gf.GlobalProps = root.FirstChild();
    if (TXMLNode appvars = gf.GlobalProps ? gf.GlobalProps.FindNode("appvars") : TXMLNode()) {
        if (!fresh) {
            if (TXMLNode millions = appvars.FindNode("millions")) {
                if (millions.Text() == "T") gf.Millions = true;
                appvars.RemoveChild(millions);
            }
        }
        gf.AppVars->Clear();
        for (const TXMLNode& var : appvars.ChildElements()) {
            const std::string name = var.NodeName();
            std::string value = var.Attribute("value");
            if (Trim(value).empty()) {
                TStringList script;
                for (const TXMLNode& line : var.ChildElements()) script.Add(line.Text());
                parser->EvalExps(&script);
                value = parser->GetVarValue(name);
            }
            gf.AppVars->Add(name + "=" + value);
            gf.AppVarTypes += 'c';
            // Later scripts see this variable.
            parser->RegisterVar(name, 'c', value);
        }
    }
    if (TXMLNode uservars = gf.GlobalProps ? gf.GlobalProps.FindNode("uservars") : TXMLNode()) {
        gf.UserVars->Clear();
        for (const TXMLNode& var : uservars.ChildElements()) {
            gf.UserVars->Add(var.NodeName());
            Trace("User Vars :" + var.NodeName());
        }
    }

    const std::string proceed = LowerCase(gf.AppVars->Values("qop_proceed"));
    Trace("Qop_Proceed :" + proceed);
    if (!proceed.empty() && !IsTrueFlag(proceed)) {
        const std::string message = gf.AppVars->Values("qop_loginmessage");
        Trace("Qop_loginMessage :" + message);
        throw Exception(message);
    }
    if (IsTrueFlag(LowerCase(gf.AppVars->Values("qop_lockonread")))) gf.Qop_LockOnRead = true;

    LoadUserGlobalVars(*parser);
    AddDBVariables(*parser);
    GetConfigParamDetails();
}

void TKMVCommonObj::SetAppVar(const std::string& name, const std::string& value, char type) {
    TGeneralFunctions& gf = G();
    const int at = gf.AppVars->IndexOfName(name);
    if (at >= 0 && at < static_cast<int>(gf.AppVarTypes.size())) {
        gf.AppVars->SetStrings(at, name + "=" + value);
        gf.AppVarTypes[at] = type;
    } else {
        gf.AppVars->Add(name + "=" + value);
        gf.AppVarTypes += type;
    }
}

void TKMVCommonObj::LoadUserGlobalVars(TEVAL& parser) {
    TGeneralFunctions& gf = G();
    auto form = NewBufferedQuery("select name from tstructs where " + gf.SQLLower +
                                 "(name) = 'qoglo' and blobno = 1");
    form->open();
    const bool exists = !form->isempty();
    form->close();
    if (!exists) return;

    TStringList types;  // fname=datatype
    auto flds =
        NewBufferedQuery("select fname, datatype from qopflds where " + gf.SQLLower + "(tstruct) = 'qoglo'");
    flds->open();
    for (flds->first(); !flds->eof(); flds->next()) {
        const std::string fname = LowerCase(flds->fieldbyname("fname").AsString());
        types.Add(fname + "=" + flds->fieldbyname("datatype").AsString());
    }
    flds->close();

    auto row = NewQuery("select * from qoglovar where username = :U");
    row->AssignParam(0, gf.username, "c");
    row->open();
    const bool hasRow = !row->isempty();
    if (hasRow) row->first();
    for (const std::string& column : row->Fields()) {
        if (gf.IsDefaultFldName(column)) continue;
        TXField& f = row->fieldbyname(column);
        const std::string value = hasRow ? f.AsString() : std::string();
        std::string letter = types.Values(LowerCase(column));
        if (letter.empty()) {
            letter = LowerCase(gf.GetDataType(f.DataType).substr(0, 1));
            if (letter != "d" && letter != "n") letter = "c";
        }
        const std::string name = LowerCase(column) == "qoglovarid" ? "qoglo_recordid" : column;
        SetAppVar(name, value, letter[0]);
        if (!gf.MobileWSFlag) parser.RegisterVar(name, letter[0], value);
    }
    row->close();
}

void TKMVCommonObj::AddDBVariables(TEVAL& parser) {
    TGeneralFunctions& gf = G();
    std::string forms = ",", reports = ",";
    try {
        auto q = NewBufferedQuery(
            "select db_function,db_function_params,forms_transid,reports_transid,event_onlogin,"
            "event_onformload,event_onreportload from qopdef_qovars where event_onlogin = 'T' or "
            "event_onformload = 'T' or event_onreportload = 'T' ");
        q->open();
        for (q->first(); !q->eof(); q->next()) {
            if (q->fieldbyname("event_onlogin").AsString() == "T") {
                const std::string function = q->fieldbyname("db_function").AsString();
                parser.QoMemLoad(function, q->fieldbyname("db_function_params").AsString());
            } else if (q->fieldbyname("event_onformload").AsString() == "T") {
                const std::string t = q->fieldbyname("forms_transid").AsString();
                if (!Trim(t).empty()) forms += t + ",";
            } else if (q->fieldbyname("event_onreportload").AsString() == "T") {
                const std::string t = q->fieldbyname("reports_transid").AsString();
                if (!Trim(t).empty()) reports += t + ",";
            }
        }
        q->close();
    } catch (const std::exception& e) {
        Trace(std::string("Error in AddDBVariables : ") + e.what());
        return;
    }
    if (forms != ",") {
        gf.AppVars->Add("forms_transids=" + forms);
        gf.AppVarTypes += 'c';
    }
    if (reports != ",") {
        gf.AppVars->Add("reports_names=" + reports);
        gf.AppVarTypes += 'c';
    }
}

void TKMVCommonObj::GetConfigParamDetails() {
    TGeneralFunctions& gf = G();
    std::string list = ",";
    try {
        auto q = NewBufferedQuery("select config_name,input_value_json,apply_formtransid from qoconfigdata");
        q->open();
        for (q->first(); !q->eof(); q->next()) {
            const std::string applies = q->fieldbyname("apply_formtransid").AsString();
            if (applies != "Global") {
                if (list.find(applies) == std::string::npos) list += applies + ",";
            } else {
                const std::string name = q->fieldbyname("config_name").AsString();
                gf.AppVarTypes += 'c';
                gf.AppVars->Add(name + "=" +
                                LineBreaksAsMarkup(q->fieldbyname("input_value_json").AsString()));
            }
        }
        q->close();
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetConfigParamDetails : ") + e.what());
        return;
    }
    if (list != ",") {
        gf.AppVarTypes += 'c';
        gf.AppVars->Add("configparam_transids=" + list);
    }
}

void TKMVCommonObj::GetDBVarsForFormsAndReports(const std::string& sname, const std::string& callfrom,
                                                TEVAL& vParser) {
    TGeneralFunctions& gf = G();
    std::string flag, column;
    if (callfrom == "tstruct") {
        flag = "event_onformload", column = "forms_transid";
    } else if (callfrom == "iview") {
        flag = "event_onreportload", column = "reports_transid";
    } else {
        return;
    }
    // The name enters LIKE patterns as a quoted literal; LIKE's own wildcards in it are matched as written.
    auto pattern = [](const std::string& text) { return QuotedStr("%" + text + "%"); };
    const std::string match = sname.find(',') == std::string::npos
                                  ? column + " like " + pattern(sname)
                                  : "(" + column + " like " + pattern("," + sname) + " or " + column +
                                        " like " + pattern(sname + ",") + ")";
    std::string collected;
    try {
        auto q = NewBufferedQuery(
            "select db_function,db_function_params,forms_transid,reports_transid,event_onlogin,"
            "event_onformload,event_onreportload from qopdef_qovars where " +
            flag + " = 'T' and " + match);
        q->open();
        for (q->first(); !q->eof(); q->next()) {
            const std::string function = q->fieldbyname("db_function").AsString();
            vParser.QoMemLoad(function, q->fieldbyname("db_function_params").AsString());
            collected += "*#*" + gf.QoMemVars;
        }
        q->close();
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetDBVarsForFormsAndReports : ") + e.what());
        return;
    }
    if (!collected.empty()) gf.QoMemVars = collected;
}

std::string TKMVCommonObj::GetConfigParamForFormsAndReports(const std::string& sname, TEVAL& vParser) {
    try {
        auto q = NewQuery(
            "select config_name,input_value_json,apply_formtransid from qoconfigdata where apply_formtransid "
            "= :T");
        q->AssignParam(0, sname, "c");
        q->open();
        std::string members;
        for (q->first(); !q->eof(); q->next()) {
            const std::string name = q->fieldbyname("config_name").AsString();
            const std::string value = q->fieldbyname("input_value_json").AsString();
            vParser.RegisterVar(name, 'c', value);
            members += Concat(members.empty() ? "" : ",", JSONQuote(name), ":",
                              JSONQuote(LineBreaksAsMarkup(value)));
        }
        q->close();
        if (members.empty()) return {};
        return "{\"configdata\":{" + members + "}}";
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetConfigParamForFormsAndReports : ") + e.what());
        return {};
    }
}

void TKMVCommonObj::GetUserRoleResponsibility(const std::string& uname) {
    TGeneralFunctions& gf = G();
    try {
        const std::vector<std::string> groups = ValidGroups(uname);
        std::string list, quoted;
        for (const std::string& g : groups) {
            list += (list.empty() ? "" : ",") + g;
            quoted += Concat(quoted.empty() ? "" : ",", QuotedStr(g));
        }
        gf.usergroup = list;
        if (groups.empty()) return;
        auto roles =
            NewBufferedQuery("select userroles from qousergroups where groupname in (" + quoted + ")");
        roles->open();
        for (roles->first(); !roles->eof(); roles->next())
            gf.userroles += roles->fieldbyname("userroles").AsString() + ",";
        roles->close();
        if (!gf.userroles.empty() && gf.userroles.back() == ',') gf.userroles.pop_back();
    } catch (const std::exception& e) {
        Trace(std::string("Error on fetching user roles and responsibilities : ") + e.what());
    }
}
