// The people side of workflow definitions: identity user fields, roles, users and delegations.
#include "transactions/uWorkFlow.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/DbKinds.h"
#include "platform/DateTime.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

bool HasColumn(TXDS& d, const std::string& name) {
    for (const std::string& c : d.Fields())
        if (SameText(c, name)) return true;
    return false;
}

// The registry of identity user fields for a database kind.
std::string TempUserFieldColumns(const std::string& kind) {
    if (kind == "ms sql" || IsMySqlDialect(kind) || kind == "postgre")
        return "fldname varchar(50),fldtype varchar(1), fldwidth numeric(5,0),fldordno numeric(5,0)";
    return "fldname varchar2(50),fldtype varchar2(1), fldwidth numeric(5,0),fldordno numeric(5,0)";
}

}  // namespace

std::unique_ptr<TStringList> TWorkflow::GetUserIdentity() {
    auto list = std::make_unique<TStringList>();
    OpenQuery(*Workqry, "select * from Qousers where 1=2");
    if (HasColumn(*Workqry, "ReportingTo")) list->Add("ReportingTo");
    Workqry->close();
    if (!Qopro->TableFound("QoTempUserFields")) return list;
    OpenQuery(*Workqry, "select distinct(fldname) from QoTempUserFields");
    for (Workqry->first(); !Workqry->eof(); Workqry->next()) {
        // A registered name becomes a column name in the run time's statements.
        const std::string name = Workqry->fieldbyname("fldname").AsString();
        if (qosql::IsIdentifier(name))
            list->Add(name);
        else
            Trace("Invalid user field name '" + name + "' skipped");
    }
    Workqry->close();
    if (G().IsAppVar("m_workflow")) list->Add("Custom");
    return list;
}

void TWorkflow::AddUserFields(const TStringList& slfields, const TStringList& sldatatype,
                              const TStringList& slsize) {
    // Names that are no identifiers get neither a column nor a registry row.
    TStringList names, types, sizes;
    for (int i = 0; i < slfields.Count(); ++i) {
        const std::string& name = slfields[i];
        const std::string& type = sldatatype[i];
        const std::string& size = slsize[i];
        if (!qosql::IsIdentifier(name)) {
            Trace("Invalid user field name '" + name + "' skipped");
            continue;
        }
        names.Add(name);
        types.Add(type);
        sizes.Add(size);
    }
    const struct {
        const char* table;
        const char* probe;
    } targets[] = {{"Qousers", "select * from qousers where 1=2"},
                   {"QoTasks", "select * from qotasks where 1=2"}};
    for (const auto& target : targets) {
        if (!Qopro->TableFound(target.table)) continue;
        OpenQuery(*uQry, target.probe);
        for (int i = 0; i < names.Count(); ++i) {
            if (types[i].empty() || sizes[i].empty() || HasColumn(*uQry, names[i])) continue;
            try {
                Qopro->CreateField(target.table, names[i], types[i].substr(0, 1), StrToInt(sizes[i]), 0);
            } catch (const std::exception&) {
                // A field whose column cannot be added is still registered.
            }
        }
        uQry->close();
    }
    RegisterTempUserFields(names, types, sizes);
}

void TWorkflow::RegisterTempUserFields(const TStringList& names, const TStringList& types,
                                       const TStringList& sizes) {
    if (!Qopro->TableFound("QoTempUserFields"))
        Qopro->CreateTable("QoTempUserFields", TempUserFieldColumns(Kind()));
    OpenQuery(*uQry, "select max(fldordno)+1 as ordno from qotempuserfields");
    int next = 0;
    if (!uQry->isempty()) next = StrToIntDef(Trim(uQry->fieldbyname("ordno").AsString()), 0);
    uQry->close();
    for (int i = 0; i < names.Count(); ++i) {
        // A size that is no number is registered as 0.
        int width = 0;
        if (!TryStrToInt(Trim(sizes[i]), width)) width = 0;
        Qopro->ExecSQL("insert into QoTempUserFields(fldname,fldtype,fldwidth,fldordno) values(" +
                           QuotedStr(names[i]) + "," + QuotedStr(types[i].substr(0, 1)) + "," +
                           IntToStr(width) + "," + IntToStr(next) + ")",
                       "", "", false);
        ++next;
    }
}

void TWorkflow::DeleteUserFields(const TStringList& slfields) {
    if (slfields.Count() == 0) return;
    std::string names;
    if (Qopro->TableFound("QoUsers")) {
        for (const std::string& entry : slfields) {
            if (entry.empty()) continue;
            names += QuotedStr(entry) + ",";
            Qopro->Deletefields("Qousers", entry);
        }
    }
    if (Qopro->TableFound("QoTasks"))
        for (const std::string& entry : slfields)
            if (!entry.empty()) Qopro->Deletefields("QoTasks", entry);
    if (names.empty()) return;
    names.pop_back();
    Qopro->ExecSQL("delete from qotempuserfields where fldname in (" + names + ")", "", "", false);
}

std::unique_ptr<TXDS> TWorkflow::GetRoles() {
    OpenQuery(*Workqry, "select * from qousergroups");
    const bool active = HasColumn(*Workqry, "active");
    Workqry->close();
    std::unique_ptr<TXDS> d = NewDataset(true);
    OpenQuery(*d, active ? "select groupname as rname from qousergroups where active = 'T' order by groupname"
                         : "select groupname as rname from qousergroups order by groupname");
    return d;
}

std::unique_ptr<TStringList> TWorkflow::LoadUsers() {
    auto list = std::make_unique<TStringList>();
    OpenQuery(*Workqry, "select username from qousers order by username");
    for (Workqry->first(); !Workqry->eof(); Workqry->next())
        list->Add(Workqry->fieldbyname("username").AsString());
    Workqry->close();
    return list;
}

TXMLDocument TWorkflow::LoadDelegations() {
    TXMLDocument result = TXMLDocument::FromXML("<root></root>");
    TXMLNode root = result.DocumentElement();
    OpenQuery(*Workqry, "select * from QoDelegateUsers order by fromdate desc");
    int k = 0;
    for (Workqry->first(); !Workqry->eof(); Workqry->next()) {
        TXMLNode row = root.AddChild("row" + IntToStr(++k));
        for (const char* c : {"fromuser", "touser", "fromdate", "todate"})
            row.SetAttribute(c, Workqry->fieldbyname(c).AsString());
    }
    Workqry->close();
    return result;
}

std::string TWorkflow::DateLiteral(double d) const {
    const TGeneralFunctions& g = G();
    return StringReplace(g.DbDateString, ":value", g.ConvertToDBDateTime(Kind(), d), rfReplaceAll);
}

std::string TWorkflow::SaveDelegation(const std::string& fromuser, const std::string& touser,
                                      const std::string& fromdt, const std::string& todt) {
    const TFormatSettings& fs = G().ShortDateFormat;
    try {
        std::string sql;
        if (!Trim(todt).empty()) {
            const TDateTime from = StrToDate(fromdt, fs);
            const TDateTime to = StrToDate(todt, fs);
            sql = "insert into QoDelegateUsers(fromuser, touser, fromdate, todate) values(" +
                  QuotedStr(fromuser) + "," + QuotedStr(touser) + "," + DateLiteral(from) + "," +
                  DateLiteral(to) + ")";
        } else {
            const TDateTime from = StrToDate(fromdt, fs);
            sql = "insert into QoDelegateUsers(fromuser, touser, fromdate) values(" + QuotedStr(fromuser) +
                  "," + QuotedStr(touser) + "," + DateLiteral(from) + ")";
        }
        Qopro->ExecSQL(sql, "", "", false);
    } catch (const std::exception& e) {
        Trace(std::string("error: ") + e.what());
        return e.what();
    }
    return {};
}

std::string TWorkflow::RemoveDelegation(const std::string& fromuser, const std::string& touser,
                                        const std::string& fromdt, const std::string& todt) {
    const TFormatSettings& fs = G().ShortDateFormat;
    const TDateTime from = StrToDateTime(fromdt, fs);
    const TDateTime to = todt.empty() ? 0 : StrToDateTime(todt, fs);
    try {
        const std::string toCondition = !todt.empty() ? "todate " + std::string("=") + DateLiteral(to)
                                                      : "todate " + std::string("is null");
        Qopro->ExecSQL("delete from QoDelegateUsers where fromuser = " + QuotedStr(fromuser) +
                           " and touser = " + QuotedStr(touser) + " and " +
                           "fromdate = " + DateLiteral(from) + " and " + toCondition,
                       "", "", false);
    } catch (const std::exception& e) {
        Trace(std::string("error: ") + e.what());
        return e.what();
    }
    return {};
}
