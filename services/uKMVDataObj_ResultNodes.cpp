// The result nodes beside the data node: memory variables, form control, commands, messages,
// attachments and the workflow bar with its approval history.
#include "services/uKMVDataObj.h"

#include <memory>

#include "actions/uDoCoreAction.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "models/FormCodes.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "services/FormJsonText.h"
#include "transactions/uDbCall.h"

using namespace platform;
using formjson::AppendText;
using formjson::TBreaks;

namespace {

// The four kind-dependent texts of the history query.
struct HistoryParts {
    const char *a, *b, *c, *d;
};

const HistoryParts kOracleHistory = {
    "select a.comments,a.updusername, TO_DATE(a.app_datetime,'dd-mm-yyyy hh24:mi:ss') as app_datetime, "
    "a.app_level, a.app_desc from ",
    "(select recordid, app_level, updusername, max(TO_DATE(app_datetime,'dd-mm-yyyy hh24:mi:ss')) as "
    "app_datetime from ",
    "and a.app_level=b.app_level and a.updusername=b.updusername and TO_DATE(a.app_datetime,'dd-mm-yyyy "
    "hh24:mi:ss')=b.app_datetime and not exists (select towhom from qotasks c where c.sname=",
    "select '' as comments,towhom, TO_DATE(upddatetime,'dd-mm-yyyy hh24:mi:ss') as upddatetime, app_level+1, "
    "-1 as status from qotasks where sname="};

const HistoryParts kMySqlHistory = {
    "select a.comments,a.updusername,  convert(a.app_datetime, datetime) as app_datetime, a.app_level, "
    "a.app_desc from ",
    "(select recordid, app_level, updusername, max(convert(app_datetime, datetime)) as app_datetime from ",
    "and a.app_level=b.app_level and a.updusername=b.updusername and convert(a.app_datetime, "
    "datetime)=b.app_datetime and not exists (select towhom from qotasks c where c.sname=",
    "select '' as comments,towhom, convert(upddatetime,datetime) as upddatetime, app_level+1, -1 as status "
    "from qotasks where sname="};

const HistoryParts kMsSqlHistory = {
    "select a.comments,a.updusername, CONVERT(datetime, a.app_datetime, 101) as app_datetime, a.app_level, "
    "a.app_desc from ",
    "(select recordid, app_level, updusername, max(CONVERT(datetime, app_datetime, 101)) as app_datetime "
    "from ",
    "and a.app_level=b.app_level and a.updusername=b.updusername and CONVERT(datetime, a.app_datetime, "
    "101)=b.app_datetime and not exists (select towhom from qotasks c where c.sname=",
    "select '' as comments,towhom,CONVERT(datetime,upddatetime, 101) as upddatetime, app_level+1, -1 as "
    "status "
    "from qotasks where sname="};

const HistoryParts kPostgreHistory = {
    "select a.comments, a.updusername, TO_TimeStamp(a.app_datetime,'dd-mm-yyyy hh24:mi:ss')::timestamp as "
    "app_datetime, a.app_level, a.app_desc from ",
    "(select recordid, app_level, updusername, max(TO_TimeStamp(app_datetime,'dd-mm-yyyy "
    "hh24:mi:ss'))::timestamp as app_datetime from ",
    "and a.app_level=b.app_level and a.updusername=b.updusername and TO_TimeStamp(a.app_datetime,'dd-mm-yyyy "
    "hh24:mi:ss')::timestamp =b.app_datetime and not exists (select towhom from qotasks c where c.sname=",
    "select '' as comments,towhom, TO_TimeStamp(upddatetime,'dd-mm-yyyy hh24:mi:ss')::timestamp as "
    "upddatetime, app_level+1, -1 as status from qotasks where sname="};

const HistoryParts& HistoryFor(const std::string& kind) {
    if (kind == "oracle") return kOracleHistory;
    if (kind == "mysql" || kind == "mariadb") return kMySqlHistory;
    if (kind == "ms sql" || kind == "access") return kMsSqlHistory;
    if (kind == "postgre") return kPostgreHistory;
    throw Exception("No approval history query for database kind " + kind);
}

// A record id as the history query writes it: digits only.
bool IsRecordIdText(const std::string& s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The status word of a history row.
std::string HistoryStatus(const TGeneralFunctions& g, int code) {
    if (code == -1) return "Pending";
    const std::string w = g.GetWFString(code);
    if (w == "Approve") return "Approved";
    if (w == "Review") return "Forwarded";
    if (w == "Return") return "Returned";
    if (w == "Created") return {};
    return w;
}

}  // namespace

void TKMVDataObj::AppendNode(const std::string& node) {
    if (!jsonstr.empty()) jsonstr += "*$*";
    jsonstr += node;
}

void TKMVDataObj::CloseEngineNode(std::string& node, const char* opening, const char* closing) {
    if (node == opening) {
        node.clear();  // nothing was collected
        return;
    }
    if (node.empty()) return;
    node.pop_back();  // the "," after the last item
    node += closing;
    AppendNode(node);
}

void TKMVDataObj::CreateMessageNode() {
    if (act) CloseEngineNode(act->msgnode, TDoCoreAction::MessageOpening, "\"}]}");
}

void TKMVDataObj::CreateFormControlNode() {
    if (!act) return;
    if (TransAccess == "v") act->formControlNode += "{\"readonlytrans\":\"yes\"},";
    CloseEngineNode(act->formControlNode, TDoCoreAction::FormControlOpening, "]}");
}

void TKMVDataObj::CreateCommandNode() {
    if (!act) return;
    std::string& node = act->cmdnode;
    if (DbCall && DbCall->StoreData) {
        if (DbCall->StoreData->Cancelled) {
            act->createcmdnode("canceled", "yes");
            node += ",\"reason\":\"";
            AppendText(node, DbCall->StoreData->CancelRemarks);
            node += "\"},";
        } else if (DbCall->RecordLocked) {
            act->createcmdnode("recordlocked", "true");
            node += ",\"lockedby\":\"";
            AppendText(node, G().RecordLockedBy);
            node += "\"},";
        }
    }
    CloseEngineNode(node, TDoCoreAction::CommandOpening, "]}");
}

void TKMVDataObj::CreateAttachmentNode() {
    if (!DbCall || !DbCall->Struct) return;
    atnode.clear();
    const TStructDef& def = *DbCall->Struct;
    const TXMLNode root = def.XML().DocumentElement();
    const std::vector<TXMLNode> children = root ? root.ChildElements() : std::vector<TXMLNode>{};
    if (!children.empty()) {
        const TXMLNode keeps = children.front().FindNode(formcode::kStructAttachment);
        if (keeps && keeps.Text() == "True") {
            const std::string owner =
                def.SchemaName.empty() ? def.Transid : def.SchemaName + "." + def.Transid;
            const double recordId = StrToFloat(DbCall->Parser->GetVarValue("recordid"));
            const std::string list = QoProvider->GetAttachmentAsStr(owner, recordId);
            if (!list.empty()) {
                atnode = "{\"attachment\":[{\"att\":\"";
                AppendText(atnode, list);
                atnode += "\"}]}";
            }
        }
    }
    if (!jsonstr.empty() && !atnode.empty()) jsonstr += "*$*" + atnode;
}

std::string TKMVDataObj::WorkflowHistorySql(const std::string& kind, const std::string& transid,
                                            const std::string& recordid) {
    if (!IsValidIdent(transid)) throw Exception("Not a valid form name: " + transid);
    if (!IsRecordIdText(recordid)) throw Exception("Not a valid record id: " + recordid);
    const HistoryParts& p = HistoryFor(kind);
    const std::string qt = QuotedStr(transid);
    return std::string(p.a) + transid + "workflow  a join " + p.b + transid + "workflow where " +
           "recordid = " + recordid +
           " and app_desc>0 group by recordid, app_level, updusername ) b on a.recordid=b.recordid " + p.c +
           qt +
           " and c.recordid = b.recordid and c.status=1 and c.towhom=a.updusername and "
           "(c.app_level+1)=a.app_level) " +
           "union all " + p.d + qt + " and " + "recordid = " + recordid + " and status=1 order by 4 ";
}

void TKMVDataObj::CreateWorkflowNode() {
    if (!DbCall) return;
    wfnode.clear();
    const TXMLNode bar = DbCall->ApprovalNode;
    if (bar) {
        TGeneralFunctions& g = G();
        std::string node = "{\"wfnode\":[";
        bool first = true;
        for (const char* key : {"btn", "status", "appstatus", "lno", "elno", "allowedit", "allowcancel",
                                "readonlyform", "dlgusr"}) {
            node += first ? "{\"" : ",{\"";
            first = false;
            node += key;
            node += "\":\"";
            AppendText(node, bar.Attribute(key));
            node += "\"}";
        }
        TWorkflowRuntime& wf = *DbCall->WorkFlow;
        const TXMLNode wfroot = wf.wfXML ? wf.wfXML->DocumentElement() : TXMLNode();
        const int maxlevel = StrToInt(wfroot ? wfroot.Attribute("maxlevel") : std::string());
        node += ",{\"maxlevel\":\"" + IntToStr(maxlevel) + "\"}";

        const std::string kind = connection ? connection->DbType : dbm->Connection->DbType;
        const std::string sql = WorkflowHistorySql(kind, wf.Ftransid, wf.Wrecordid);
        std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
        q->setbuffered(true);
        SetStatement(*q, sql);
        Trace("SQL : " + sql);
        std::string items;
        q->open();
        while (!q->eof()) {
            const int code = static_cast<int>(StrToFloatDef(q->fieldbyname("app_desc").AsString(), 0));
            std::string status = HistoryStatus(g, code);
            const std::string comments = LowerCase(q->fieldbyname("comments").AsString());
            std::string user;
            if (comments.compare(0, 13, "autoforwarded") == 0) {
                status = "Autoforwarded";
                user = "system";
            } else if (comments.compare(0, 12, "autoapproved") == 0) {
                status = "Autoapproved";
                user = "system";
            } else if (comments.compare(0, 12, "autoreturned") == 0) {
                status = "Autoreturned";
                user = "system";
            } else {
                user = q->fieldbyname("updusername").AsString();
            }
            items += ",{\"lno\" : \"";
            AppendText(items, q->fieldbyname("app_level").AsString());
            items += "\", \"un\" : \"";
            AppendText(items, user);
            items += "\", \"st\" : \"";
            AppendText(items, status);
            items += "\", \"dt\" : \"";
            AppendText(items, q->fieldbyname("app_datetime").AsString());
            items += "\"}";
            q->next();
        }
        q->close();
        if (!items.empty()) items.erase(0, 1);
        node += ", {\"levels\":[" + items + "]}]}";
        wfnode = node;
    }
    if (!jsonstr.empty() && !wfnode.empty()) jsonstr += "*$*" + wfnode;
}

std::string TKMVDataObj::MemVarsToJSON(TEVAL& parser) {
    std::string items;
    for (int i = 0; i < parser.MemVarList.Count(); ++i) {
        items += "{\"n\":\"";
        AppendText(items, parser.MemVarList.Names(i));
        items += "\",\"v\":\"";
        AppendText(items, parser.MemVarList.ValueFromIndex(i), TBreaks::DropDown);
        items += "\",\"t\":\"";
        if (static_cast<size_t>(i) < parser.MemTypeStr.size())
            AppendText(items, parser.MemTypeStr.substr(i, 1));
        items += "\"},";
    }
    if (!items.empty()) items.pop_back();
    return items;
}

void TKMVDataObj::CreateMemVarNode() {
    std::string items;
    if (act && act->CoreParser && act->CoreParser->MemVarList.Count() > 0)
        items = MemVarsToJSON(*act->CoreParser);
    else if (DbCall && DbCall->Parser && DbCall->Parser->MemVarList.Count() > 0)
        items = MemVarsToJSON(*DbCall->Parser);
    if (!items.empty()) AppendNode("{\"memvar\":[" + items + "]}");
}
