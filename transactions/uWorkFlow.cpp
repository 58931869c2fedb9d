// Workflow definitions: workflow rows, attachments to forms, the editor's lists and condition documents,
// and the history table and workflow columns of a form.
#include "transactions/uWorkFlow.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/DbKinds.h"
#include "foundation/uDoDebug.h"
#include "models/FormCodes.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// The history table's columns for a database kind.
std::string HistoryColumns(const std::string& kind) {
    // Kind() gives an empty string when there is no connection, and that falls through to the
    // varchar2 column types below, like a kind not named here.
    if (kind == "ms sql" || IsMySqlDialect(kind) || kind == "postgre")
        return "recordid numeric(16), comments varchar(250),  updusername varchar(50), app_datetime "
               "varchar(25), app_level numeric(3),  app_desc numeric(1)";
    return "recordid numeric(16), comments varchar2(250),  updusername varchar2(50), app_datetime "
           "varchar2(25), app_level numeric(3),  app_desc number(1)";
}

// The text of a child element, empty when there is none.
std::string ChildText(const TXMLNode& node, const std::string& name) {
    const TXMLNode child = node.FindNode(name);
    return child ? child.Text() : std::string();
}

// The document in `text`, or "<root></root>" when it is empty.
TXMLDocument DocumentOrRoot(const std::string& text) {
    // Text of blanks alone counts as empty too, so a caller gets a document with a root element
    // even for a memo never filled.
    return TXMLDocument::FromXML(Trim(text).empty() ? "<root></root>" : text);
}

// One element per attachment row of `q` under `root`: named by the workflow and carrying its caption
// (byWorkflow), or named "WORK".
void AddAttachElements(TXDS& q, TXMLNode root, bool byWorkflow) {
    // The query must be open and must select each column read here. The caption is read only for
    // byWorkflow, because the query for a single workflow does not select it.
    for (q.first(); !q.eof(); q.next()) {
        TXMLNode e = root.AddChild(byWorkflow ? q.fieldbyname("wkid").AsString() : std::string("WORK"));
        if (byWorkflow) e.SetAttribute("caption", q.fieldbyname("caption").AsString());
        e.SetAttribute("condtext", q.fieldbyname("condtext").AsString());
        e.SetAttribute("cancel", q.fieldbyname("wf_cancel").AsString());
        e.SetAttribute("edit", q.fieldbyname("wf_edit").AsString());
        e.SetAttribute("reapproval", q.fieldbyname("wf_reapproval").AsString());
    }
}

// The operator words of a condition clause, in the order they are tried, with their marks.
struct ConditionOperator {
    const char* words;
    const char* mark;
    enum { Single, Pair, Empty } values;
};
// The order matters, because the first phrase found in the clause wins and the longer phrases
// contain shorter ones. If "Equal to" came first, "Amount Not Equal to 5" would match it and leave
// "Amount Not" as the field. "Not Contains" stands before "Contains" for the same reason.
constexpr ConditionOperator kConditionOperators[] = {
    {"Less Than or Equal to", "<=", ConditionOperator::Single},
    {"Greater Than or Equal to", ">=", ConditionOperator::Single},
    {"Not Equal to", "#", ConditionOperator::Single},
    {"Equal to", "=", ConditionOperator::Single},
    {"Less Than", "<", ConditionOperator::Single},
    {"Greater Than", ">", ConditionOperator::Single},
    {"Between", ".", ConditionOperator::Pair},
    {"Not Contains", ".", ConditionOperator::Pair},
    {"Contains", ".", ConditionOperator::Pair},
    {"Is Empty", ".", ConditionOperator::Empty},
};

}  // namespace

// Qop and its dbm are used at once, so both must be set before a TWorkflow is built.
TWorkflow::TWorkflow(TQoProvider* Qop) : Qopro(Qop) {
    Workqry = Qopro->dbm->GetXDS(nullptr);
    Workqry->setbuffered(true);
    uQry = Qopro->dbm->GetXDS(nullptr);
    uQry->setbuffered(true);
}

// Each close has its own try, so a std::exception from the first neither skips the second nor
// leaves the destructor, which would end the program.
TWorkflow::~TWorkflow() {
    for (TXDS* d : {Workqry.get(), uQry.get()}) {
        try {
            if (d) d->close();
        } catch (const std::exception&) {
        }
    }
}

TGeneralFunctions& TWorkflow::G() const {
    return *Qopro->dbm->gf;
}

// The result is empty without a connection. Callers compare it with "ms sql", so an empty kind
// takes their general SQL branch.
std::string TWorkflow::Kind() const {
    return Qopro->dbm->Connection ? Qopro->dbm->Connection->DbType : std::string();
}

// Does nothing unless both the debug object and its Msg handler are set, so callers trace without
// checking first.
void TWorkflow::Trace(const std::string& s) const {
    TGeneralFunctions& g = G();
    if (g.DoDebug && g.DoDebug->Msg) g.DoDebug->Msg(s);
}

// Most read methods share Workqry, and opening it here drops the rows of the previous query. A
// loop over Workqry must therefore not call another method that uses it.
void TWorkflow::OpenQuery(TXDS& d, const std::string& sql) {
    d.close();
    SetStatement(d, sql);
    d.open();
}

// Gives the caller a dataset of its own, which leaves whatever Workqry holds untouched.
std::unique_ptr<TXDS> TWorkflow::NewDataset(bool buffered) const {
    std::unique_ptr<TXDS> d(Qopro->dbm->GetXDS(nullptr));
    if (buffered) d->setbuffered(true);
    return d;
}

// ---------------------------------------------------------------------------------------------------
// Workflow rows

std::string TWorkflow::GetId() {
    // The maximum is taken over the numeric wno and not over the name, since as text "WK9" sorts
    // after "WK10".
    OpenQuery(*Workqry, "select max(wno) as id1 from QoWorkflow");
    std::string result = "WK1";
    if (!Workqry->isempty()) {
        const std::string v = Trim(Workqry->fieldbyname("id1").AsString());
        // max() returns one row even for an empty table, with a null value that reads as empty
        // text. That counts as 0 and gives "WK1"; a largest wno of 7 gives "WK8".
        result = "WK" + IntToStr((v.empty() ? 0 : Workqry->fieldbyname("id1").AsInteger()) + 1);
    }
    Workqry->close();
    return result;
}

std::string TWorkflow::SaveWorkflow(const std::string& name, const std::string& caption,
                                    const TXMLDocument& WorkXML, const std::string& mailcont,
                                    const std::string& chkurl, const std::string& chksub, bool chkmsoutlook,
                                    const std::string& chkattach, bool chkauth) {
    // With a remote login the provider does the saving, and neither the name check nor the table
    // writes below are run.
    if (G().RemoteLogin) {
        TXMLDocument doc = WorkXML;
        Qopro->RemoteSaveWorkflow(name, caption, doc);
        return {};
    }
    // The number part of the name; anything but "WK" and digits is refused before a row is written.
    const std::string digits = Copy(name, 3);
    // "WK12" passes and gives wno 12. "WK", "WKx", "WK-1" and "AB12" all raise the error, whose
    // message quotes the text after the first two characters. GetId relies on this number when it
    // looks for the largest wno.
    if (!StartsStr("WK", name) || digits.empty() ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        throw EConvertError("'" + digits + "' is not a valid integer value");
    const int wno = StrToInt(digits);
    // The same condition picks the row for AddOrEdit and later for the props memo, so both writes
    // reach the same workflow.
    const std::string where = "name=" + QuotedStr(name);
    {
        // The block ends the dataset's life before the memo is written to the same row.
        std::unique_ptr<TXDS> d = NewDataset(false);
        d->Submit("name", name, "c");
        d->Submit("caption", caption, "c");
        d->Submit("wno", IntToStr(wno), "n");
        // The mail columns are filled only if the table has them, so a table without them still
        // takes name, caption and wno.
        if (Qopro->FieldFound("appemail,mailcontent,chkms,url,mailsub,attach,auth", "QoWorkflow")) {
            d->Submit("chkms", chkmsoutlook ? "T" : "F", "c");
            d->Submit("auth", chkauth ? "T" : "F", "c");
            // This flag is derived and not passed in: it is "T" exactly when there is mail
            // content.
            d->Submit("appemail", mailcont.empty() ? "F" : "T", "c");
            d->Submit("url", chkurl, "c");
            d->Submit("mailsub", chksub, "c");
            d->Submit("mailcontent", mailcont, "c");
            d->Submit("attach", chkattach, "c");
        }
        d->AddOrEdit("QoWorkFlow", where);
        d->Post();
        d->close();
    }
    // The document goes in last because WriteMemo finds its row through the condition, and for a
    // new workflow that row exists only after the Post above.
    TStringStream stm(WorkXML.Xml());
    Qopro->dbm->WriteMemo("props", "QoWorkflow", where, stm, false);
    return {};
}

std::unique_ptr<TStringList> TWorkflow::ListWorkflows() {
    auto list = std::make_unique<TStringList>();
    OpenQuery(*Workqry, "select name,caption from qoworkflow order by name");
    for (Workqry->first(); !Workqry->eof(); Workqry->next()) {
        const std::string n = Workqry->fieldbyname("name").AsString();
        list->Add(n + "=" + Workqry->fieldbyname("caption").AsString());
    }
    Workqry->close();
    return list;
}

TXMLDocument TWorkflow::GetWorkflowprops(const std::string& wfname) {
    TStringStream stm;
    Qopro->dbm->ReadMemo("props", "QoWorkflow", "name = :name ", wfname, "c", stm);
    return DocumentOrRoot(stm.DataString());
}

bool TWorkflow::CheckDuplicateCaption(const std::string& wkname, const std::string& wkid) {
    // The row named wkid is left out, so a workflow that keeps its own caption is not reported as
    // its own duplicate. The caption is compared as given, with no case folding in the statement.
    OpenQuery(*Workqry, "select * from Qoworkflow where caption=" + QuotedStr(wkname) + " and name<>" +
                            QuotedStr(wkid));
    const bool found = !Workqry->isempty();
    Workqry->close();
    return found;
}

bool TWorkflow::CheckDuplicate(const std::string& WkCaption) {
    std::unique_ptr<TXDS> d = NewDataset(true);
    // Both sides are lowercased, so "Leave" and "LEAVE" count as the same caption. No row is left
    // out, so an existing workflow's own caption is reported as well.
    OpenQuery(*d, "select * from qoworkflow where lower(caption) =" + QuotedStr(LowerCase(WkCaption)));
    const bool found = !d->isempty();
    d->close();
    return found;
}

std::string TWorkflow::Remove(const std::string& wkname, const std::string& wkid) {
    // An attachment's wkid holds the workflow's name column, which is why wkid is compared with
    // name in the delete below. The wkname argument serves only the message.
    const std::string sql = "select * from QoAttachWorkflow where wkid=" + QuotedStr(wkid);
    OpenQuery(*Workqry, sql);
    Trace(sql);
    Trace("");
    Trace("Param Name : Wkid");
    Trace("Param Type : C");
    Trace("Param val : " + wkid);
    // The answer is kept in a flag so that the dataset can be closed before either return.
    const bool attached = !Workqry->isempty();
    Workqry->close();
    if (attached) return "Workflow has been attached to a transaction. Cannot Remove.";
    const std::string del = "delete from QoWorkflow where name=" + QuotedStr(wkid);
    Trace(del);
    Qopro->ExecSQL(del, "", "", false);
    return "Workflow " + wkname + " has been Removed";
}

std::string TWorkflow::Remove(const std::string& wkname, const std::string& wkid, const std::string&) {
    // This form does not look for attachments first but deletes them along with the workflow. The
    // third argument is not read; passing it only selects this overload.
    for (const std::string& sql : {"delete from QoWorkflow where name=" + QuotedStr(wkid),
                                   "delete from QoAttachWorkflow where wkid=" + QuotedStr(wkid)}) {
        Trace(sql);
        Qopro->ExecSQL(sql, "", "", false);
        Trace("");
    }
    return "Workflow " + wkname + " has been Removed";
}

// ---------------------------------------------------------------------------------------------------
// Attachments

void TWorkflow::GetSchemaAndTables(const std::string& transid) {
    Wschema.clear();
    const TXMLDocument def = Qopro->GetStructure("tstructs", transid, "", "");
    const TXMLNode root = def.DocumentElement();
    if (root) {
        for (const TXMLNode& child : root.ChildElements()) {
            const std::string cat = child.Attribute("cat");
            // The children are read in document order and the loop stops at the first "dc", so the
            // "tstruct" element has to come before it for the schema to be found.
            if (cat == "tstruct") {
                Wschema = ChildText(child, formcode::kStructSchema);
            } else if (cat == "dc") {
                // The first "dc" supplies the primary table. Without the break, a later one would
                // replace it.
                WPtable = ChildText(child, formcode::kDcTableName);
                break;
            }
        }
    }
    // The dot is stored with the schema so that callers can simply put it in front of a table
    // name: "hr" becomes "hr." and then "hr.ordWorkflow". Without a schema the table name stands
    // alone.
    if (!Trim(Wschema).empty()) Wschema += ".";
}

void TWorkflow::SaveAttachInfo(const std::string& Condtionstr, const std::string& wkid,
                               const std::string& transid, const std::string& Condtion,
                               const std::string& sCancel, const std::string& sEdit,
                               const std::string& sReapproval) {
    // Only the part from the first "iif" on is stored as the condition, so "abc iif(x,y,z)" is cut
    // to "iif(x,y,z)". Text without "iif" gives an empty condition, while the readable text in
    // Condtionstr is stored unchanged.
    const size_t at = Condtion.find("iif");
    const std::string cond = at == std::string::npos ? std::string() : Condtion.substr(at);
    SaveAttach(wkid, transid, cond, Condtionstr, sCancel, sEdit, sReapproval);
    // The history table is named after the form: transid "ord" gives "ordWorkflow". Wschema and
    // WPtable are whatever GetSchemaAndTables last set, so it must have run for this same transid.
    createWorkTables(Wschema, transid + "Workflow", WPtable);
}

bool TWorkflow::SaveAttach(const std::string& wkid, const std::string& transid, const std::string& wCondtion,
                           const std::string& wCondtionstr, const std::string& sCancel,
                           const std::string& sEdit, const std::string& sReapproval) {
    std::unique_ptr<TXDS> d = NewDataset(false);
    d->Submit("wkid", wkid, "c");
    d->Submit("transid", transid, "c");
    d->Submit("wf_condition", wCondtion, "c");
    d->Submit("condtext", wCondtionstr, "c");
    d->Submit("wf_cancel", sCancel, "c");
    d->Submit("wf_edit", sEdit, "c");
    d->Submit("wf_reapproval", sReapproval, "c");
    // The subtype comes from the SType member and not from an argument, so it must be set before
    // the call. GetId with a transid and a subtype later finds the row by it.
    d->Submit("subtype", SType, "c");
    // A row is identified by form and workflow together, so one form can have several workflows,
    // each with its own condition and flags.
    d->AddOrEdit("QoAttachWorkFlow", "transid=" + QuotedStr(transid) + " and wkid=" + QuotedStr(wkid));
    d->close();
    return true;
}

void TWorkflow::SaveMultiCondAttachInfo(const std::string& transid, const TXMLDocument& AttachXML) {
    SaveMultiCondAttach(transid, AttachXML);
    createWorkTables(Wschema, transid + "Workflow", WPtable);
}

bool TWorkflow::SaveMultiCondAttach(const std::string& transid, const TXMLDocument& AttachXML) {
    // Here the form alone identifies the row, and one document in wf_condition holds all its
    // conditions. No wkid is submitted, unlike in SaveAttach.
    const std::string where = "transid=" + QuotedStr(transid);
    std::unique_ptr<TXDS> d = NewDataset(false);
    d->Submit("transid", transid, "c");
    // The row has to exist before WriteMemo, which addresses it by the same condition.
    d->AddOrEdit("QoAttachWorkFlow", where);
    TStringStream stm(AttachXML.Xml());
    Qopro->dbm->WriteMemo("wf_condition", "QoAttachWorkflow", where, stm, false);
    d->close();
    return true;
}

TXMLDocument TWorkflow::GetMultiCondAttachDetails(const std::string& transid) {
    TXMLDocument result = TXMLDocument::FromXML("<root></root>");
    Workqry->close();
    // This query only tests whether the form has an attachment row. Without one the memo is not
    // read and the bare root document is returned.
    SetStatement(*Workqry, "select  transid from QoAttachWorkflow  where transid = :transid");
    Workqry->AssignParam(0, transid, "c");
    Workqry->open();
    Trace(result.Xml());
    if (!Workqry->isempty()) {
        TStringStream stm;
        Qopro->dbm->ReadMemo("wf_condition", "QoAttachWorkflow", "transid = :transid", transid, "c", stm);
        result = DocumentOrRoot(stm.DataString());
    }
    Workqry->close();
    Trace(result.Xml());
    return result;
}

TXMLDocument TWorkflow::GetAttachDetails(const std::string& transid) {
    TXMLDocument result = TXMLDocument::FromXML("<root></root>");
    // The cast keeps condtext as the column's alias, because AddAttachElements reads it by that
    // name for every database kind.
    const std::string condtext = Kind() == "ms sql" ? "cast(a.condtext as text) as condtext" : "a.condtext";
    // The join gives each attachment its workflow's caption. An attachment whose wkid matches no
    // workflow name, such as a row without a wkid, is left out of the result.
    OpenQuery(*Workqry, "select " + condtext +
                            ", a.wkid, b.caption,a.wf_cancel,a.wf_edit,a.wf_reapproval from QoAttachWorkflow "
                            "a,QoWorkflow b where b.name=a.wkid and transid=" +
                            QuotedStr(transid));
    Trace(result.Xml());
    AddAttachElements(*Workqry, result.DocumentElement(), true);
    Workqry->close();
    Trace(result.Xml());
    return result;
}

TXMLDocument TWorkflow::GetAttachDetails(const std::string& transid, const std::string& wkid) {
    TXMLDocument result = TXMLDocument::FromXML("<root></root>");
    const std::string condtext = Kind() == "ms sql" ? "cast(condtext as text) as condtext" : "condtext";
    // There is no join here and so no caption column, which is why the elements are built with
    // byWorkflow false and named "WORK".
    OpenQuery(*Workqry, "select " + condtext +
                            ",wkid,wf_cancel,wf_edit,wf_reapproval from QoAttachWorkflow where transid=" +
                            QuotedStr(transid) + " and wkid = " + QuotedStr(wkid));
    Trace(result.Xml());
    AddAttachElements(*Workqry, result.DocumentElement(), false);
    Workqry->close();
    Trace(result.Xml());
    return result;
}

std::string TWorkflow::GetId(const std::string& transid, const std::string& stype) {
    Workqry->close();
    SetStatement(*Workqry,
                 "select wkid as id1 from QoAttachWorkflow where transid = :transid and subtype = :subtype");
    Workqry->AssignParam(0, transid, "c");
    Workqry->AssignParam(1, stype, "c");
    Workqry->open();
    // No match gives an empty id. If several rows match, the first one delivered is used, and the
    // statement sets no order.
    const std::string id = Workqry->isempty() ? std::string() : Workqry->fieldbyname("id1").AsString();
    Workqry->close();
    return id;
}

std::string TWorkflow::GetWorkflowNames(const std::string& transid) {
    // The workflows are chosen through a subquery and not a join, so a workflow is listed once
    // however many attachment rows point to it. The form name is compared without regard to case.
    const std::string sql =
        "select name,caption from qoworkflow where name in (select wkid from qoattachworkflow where "
        "lower(transid) = Lower(:transid))";
    Workqry->close();
    SetStatement(*Workqry, sql);
    Workqry->AssignParam(0, transid, "c");
    Workqry->open();
    Trace(sql);
    Trace("");
    Trace("Param Name : transid");
    Trace("Param Type : C");
    Trace("Param val : " + transid);
    std::string names;
    for (Workqry->first(); !Workqry->eof(); Workqry->next()) {
        const std::string n = Workqry->fieldbyname("name").AsString();
        names += n + "~" + Workqry->fieldbyname("caption").AsString() + ",";
    }
    Workqry->close();
    // Drops the comma after the last item, giving for example "WK1~Leave,WK2~Order". The check is
    // needed because pop_back on an empty string is undefined.
    if (!names.empty()) names.pop_back();
    return names;
}

std::unique_ptr<TStringList> TWorkflow::GetWorkflowConditions(const std::string& transid,
                                                              const std::string& wfname) {
    auto list = std::make_unique<TStringList>();
    const bool mssql = Kind() == "ms sql";
    std::string sql, param, value;
    // A non-empty transid decides the query and wfname is then ignored: the result lists the
    // workflows of that form. With an empty transid it lists the attachments of the workflow
    // wfname. The row format below depends on the same test, so the two must stay in step.
    if (!transid.empty()) {
        sql = mssql ? "select wf.name,wf.caption, cast(wa.condtext as text) as condtext from qoworkflow wf, "
                      "qoattachworkflow wa where wa.wkid=wf.name and lower(wa.transid) = lower( :transid )"
                    : "select wf.name,wf.caption,wa.condtext from qoworkflow wf, qoattachworkflow wa where "
                      "wa.wkid=wf.name and lower(wa.transid) = lower( :transid )";
        param = "transid";
        value = transid;
    } else {
        sql =
            mssql
                ? "select cast(condtext as text) as "
                  "condtext,wf_cancel,wf_edit,wf_reapproval,cast(wf_condition "
                  "as text) as wf_condition from qoattachworkflow where lower(wkid)=lower(:name)"
                : "select condtext,wf_cancel,wf_edit,wf_condition,wf_reapproval from qoattachworkflow where "
                  "lower(wkid)=lower(:name)";
        param = "name";
        value = wfname;
    }
    Workqry->close();
    SetStatement(*Workqry, sql);
    // Each statement has a single parameter, bound by position. The name in param is used only for
    // the trace.
    Workqry->AssignParam(0, value, "c");
    Workqry->open();
    Trace(sql);
    Trace("");
    Trace("Param name : " + param);
    Trace("Param type : C");
    Trace("Param val : " + value);
    auto text = [this](const char* column) { return Workqry->fieldbyname(column).AsString(); };
    for (Workqry->first(); !Workqry->eof(); Workqry->next()) {
        if (!transid.empty()) {
            // A line reads name~caption$condition text, for example "WK1~Leave$Days Greater Than
            // 5".
            list->Add(text("name") + "~" + text("caption") + "$" + text("condtext"));
        } else {
            // The separators grow from "$" to "$$" to "$$$", so a reader can tell the parts by
            // them. Column values c, T, F, T and x give "c~T$F$$T$$$x".
            list->Add(text("condtext") + "~" + text("wf_cancel") + "$" + text("wf_edit") + "$$" +
                      text("wf_reapproval") + "$$$" + text("wf_condition"));
        }
    }
    Workqry->close();
    return list;
}

std::unique_ptr<TStringList> TWorkflow::LoadTransactions() {
    auto list = std::make_unique<TStringList>();
    const TXMLDocument forms = Qopro->GetAllWorkFlowTStructs();
    const TXMLNode root = forms.DocumentElement();
    if (!root) return list;
    const bool service = G().IsService;
    for (const TXMLNode& form : root.ChildElements()) {
        const std::string line = form.NodeName() + "=" + form.Text();
        // For a service, each line also carries the form's workflow names after a "$", at the cost
        // of one query per form. GetWorkflowNames reuses Workqry, which does no harm here because
        // this loop walks the XML document.
        list->Add(service ? line + "$" + GetWorkflowNames(form.NodeName()) : line);
    }
    return list;
}

void TWorkflow::DeleteAttaches(const std::string& transid) {
    // Removes every attachment of the form, including a row written by SaveMultiCondAttach. The
    // form's history table and workflow columns stay.
    Qopro->ExecSQL("delete from QoAttachWorkFlow where transid = " + QuotedStr(transid), "", "", false);
}

void TWorkflow::RemoveCondition(const std::string& wkid, const std::string& Wf_condition,
                                const std::string& CONDTEXT) {
    std::unique_ptr<TXDS> d = NewDataset(true);
    // The row is kept and only its two condition columns are overwritten with the given texts.
    // Rows are matched on wkid alone, so the change reaches every form the workflow is attached
    // to.
    SetStatement(*d, "update  Qoattachworkflow set WF_CONDITION =" + QuotedStr(Wf_condition) +
                         ", CONDTEXT =" + QuotedStr(CONDTEXT) + "where wkid =" + QuotedStr(wkid));
    d->execsql();
    d->close();
}

// Splits the text at " And " and " Or ". "(Amount Equal to 5) And (Qty Less Than 3)" gives l1 with
// "Amount Equal to 5" and joiner "And", then l2 with "Qty Less Than 3" and no joiner. The two
// values of a Between clause are parted by a comma, since an " And " there would end the clause.
void TWorkflow::ExtractFldFromConditon(const std::string& exprstr, TXMLNode Wfcondtext) {
    std::string rest = exprstr;
    std::string acc = " ";
    int n = 1;
    while (!rest.empty()) {
        const int len = static_cast<int>(rest.size());
        // One past the end means no joiner was found; the Copy further down then leaves rest empty
        // and the loop ends.
        int k = len + 1;
        for (int i = 1; i <= len; ++i) {
            acc += rest[static_cast<size_t>(i - 1)];
            if (ContainsStr(acc, " And ") || ContainsStr(acc, " Or ")) {
                // k is the position of the blank that closes the joiner, 24 in the example above.
                k = i;
                break;
            }
        }
        acc = TrimLeft(acc);
        std::string clause, joiner;
        int next = n;
        if (ContainsStr(acc, " And ")) {
            clause = Trim(Copy(acc, 1, Pos(" And ", acc)));
            joiner = "And";
            next = n + 1;
        } else if (ContainsStr(acc, " Or ")) {
            clause = Trim(Copy(acc, 1, Pos(" Or ", acc)));
            joiner = "Or";
            next = n + 1;
        } else {
            clause = Trim(rest);
        }
        // Strips one pair of outer parentheses by skipping the "(" and taking two characters fewer
        // than the clause has. Each clause must therefore start with "(" and end with ")"; without
        // them the last two characters would be lost.
        const std::string inner =
            Trim(Copy(clause, Pos('(', clause) + 1, static_cast<int>(clause.size()) - 2));
        AddConditionClause(inner, Wfcondtext, n, joiner);
        // The rest begins with the joiner's closing blank. A joiner is longer than one character,
        // so the text shrinks on each pass and the loop ends.
        rest = Copy(rest, k);
        acc.clear();
        n = next;
    }
}

void TWorkflow::AddConditionClause(const std::string& clause, TXMLNode node, int n,
                                   const std::string& joiner) {
    std::string f, o, v1, v2;
    for (const ConditionOperator& op : kConditionOperators) {
        if (!ContainsStr(clause, op.words)) continue;
        // Replacing the words with a short mark gives one point to cut at: "Amount Equal to 5"
        // becomes "Amount = 5", with the field before the mark and the value after it. The first
        // mark from the left is used, so the field name must not contain it.
        const std::string marked = StringReplace(clause, op.words, op.mark, rfReplaceAll);
        const int at = Pos(op.mark, marked);
        f = Copy(marked, 1, at - 1);
        o = op.words;
        const std::string after = Trim(Copy(marked, at + static_cast<int>(std::string(op.mark).size())));
        if (op.values == ConditionOperator::Single) {
            v1 = after;
        } else if (op.values == ConditionOperator::Pair) {
            // "Price Between 10,20" gives v1 "10" and v2 "20", cut at the first comma.
            const int comma = Pos(',', after);
            if (comma > 0) {
                v1 = Copy(after, 1, comma - 1);
                v2 = Copy(after, comma + 1);
            }
        }
        break;
    }
    // The element is added even when no operator matched, with empty parts, so the numbering l1,
    // l2 and so on has no gaps. The joiner is the word that leads to the next clause.
    TXMLNode l = node.AddChild("l" + IntToStr(n));
    l.AddChild("f").SetText(Trim(f));
    l.AddChild("o").SetText(Trim(o));
    l.AddChild("v1").SetText(v1);
    l.AddChild("v2").SetText(v2);
    l.AddChild("j").SetText(joiner);
}

// ---------------------------------------------------------------------------------------------------
// History table and workflow columns

bool TWorkflow::createWorkTables(const std::string& schname, const std::string& tabname,
                                 const std::string& Ptabname) {
    bool result = true;
    // An existing history table is left as it is, so saving an attachment again keeps the recorded
    // history. schname must already end with its dot, as it is put directly before the table name.
    if (!Qopro->TableFound(schname + tabname)) {
        Qopro->CreateTable(schname + tabname, HistoryColumns(Kind()));
        result = Qopro->ErrorStr.empty();
    }
    // Runs whether or not the history table was just created, so the primary table still gets
    // columns it lacks. The returned value speaks only for the history table.
    AlterPrimaryTable(schname + Ptabname);
    return result;
}

bool TWorkflow::createWorkTables(const std::string& oldschema, const std::string& schname,
                                 const std::string& tabname, const std::string&) {
    // The handler is tested first, so an unassigned one answers No: an existing target is then
    // kept and the source table is not dropped.
    auto ask = [this](const std::string& question) { return OnAskYesNo && OnAskYesNo(question); };
    const std::string target = schname + tabname;
    const std::string source = oldschema + tabname;
    if (Qopro->TableFound(target)) {
        if (!ask("Table " + target + " already exists. Do you want to overwrite?")) return false;
        Qopro->DropTable(target);
    }
    try {
        if (Qopro->TableFound(source)) {
            // The names are put into the statement as plain text, because a table name cannot be
            // bound as a parameter, so they are checked before the SQL is built.
            qosql::CheckTableName(target);
            qosql::CheckTableName(source);
            const std::string kind = Kind();
            // Both forms create the target and fill it with the source's rows in one statement, so
            // the target must not exist at this point. Indexes are not carried over by either.
            const std::string sql = kind == "ms sql"
                                        ? "select * into " + target + " from " + source
                                        : "create table " + target + " as select * from " + source;
            Qopro->ExecSQL(sql, "", "", false);
            // The question comes after the copy, so an exception from the copy goes to the handler
            // below and the source table stays.
            if (ask("Do you want to drop table " + source + "?")) Qopro->DropTable(source);
        }
    } catch (const std::exception& e) {
        Trace(e.what());
        return false;
    }
    return true;
}

void TWorkflow::AlterPrimaryTable(const std::string& ptabname) {
    try {
        if (!Qopro->TableFound(ptabname)) return;
        // wkid stands for the first three columns: if it is there, App_level and App_desc are
        // taken to be there too. The two columns further down are tested one by one, so a table
        // that has only the first three still receives them.
        if (!Qopro->FieldFound("wkid", ptabname)) {
            Qopro->CreateField(ptabname, "Wkid", "c", 15, 0);
            Qopro->CreateField(ptabname, "App_level", "n", 3, 0);
            Qopro->CreateField(ptabname, "App_desc", "n", 1, 0);
        }
        // The run time also writes the start level and the roles still to act.
        if (!Qopro->FieldFound("app_slevel", ptabname)) Qopro->CreateField(ptabname, "App_slevel", "n", 3, 0);
        if (!Qopro->FieldFound("wfroles", ptabname)) Qopro->CreateField(ptabname, "WFRoles", "c", 250, 0);
    } catch (const std::exception&) {
    }
}
