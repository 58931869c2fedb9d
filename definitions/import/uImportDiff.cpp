// The import engine: construction, the dispatcher with the form, iview and application roads (the other
// kinds' roads are in uImportDiff_Roads.cpp), the hand-over of the form builder's change events, the import
// log, the service clean-up, the row stamps, and the replay of the change lists of compared definitions.
#include "definitions/import/uImportDiff.h"

#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "definitions/import/uStoreDependencies.h"
#include "definitions/import/uTolviCloudObj.h"
#include "definitions/uIViewTables.h"
#include "definitions/uStructInTable.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/FormCodes.h"
#include "models/uViewDef.h"
#include "platform/ClientDataSet.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uDbCall.h"

using namespace platform;

namespace {

// Takes a definition file, compares it with the installed definition and, outside compare-only
// mode, stores it through the provider. StructureDiff picks the road by file extension; the form
// and iview roads share FXML, Transid and Caption, so one file must be finished before the next
// starts. Comparing a form gathers change lines in its StructDiff, which RunLogSQLScript can later
// split and replay against the database. The Compared and Imported lists carry the progress
// between calls and keep a form or iview from being imported twice.
const std::string kSep = kChangeLineSeparator;

// The text before the first separator of `rest` (all of it without one); `rest` keeps what follows.
std::string TakePart(std::string& rest) {
    const size_t at = rest.find(kSep);
    std::string part = rest.substr(0, at);
    rest = at == std::string::npos ? std::string() : rest.substr(at + kSep.size());
    return part;
}

}  // namespace

// Kinds are matched with their exact case. The parts are reset first, so an unknown kind answers
// false and leaves no values of an earlier line behind.
bool SplitChangeLine(const std::string& Kind, const std::string& Value, TChangeLineParts& parts) {
    parts = TChangeLineParts();
    if (Kind == "CreateField" || Kind == "EditField") {
        std::string rest = Value;
        // Writing | for the separator, "orders|qty|n|10|2" gives table orders, field qty, dtype n,
        // width 10 and dec 2. The order of the calls is the format, as each TakePart shortens the
        // rest.
        parts.table = TakePart(rest);
        parts.field = TakePart(rest);
        parts.dtype = TakePart(rest);
        parts.width = StrToInt(TakePart(rest));
        parts.dec = StrToInt(rest);
        return true;
    }
    if (Kind == "DeleteFields" || Kind == "AddConstraint" || Kind == "CreateTable") {
        std::string rest = Value;
        // Only the table is cut off; further separators stay in the rest, which goes to the
        // provider as one text.
        parts.table = TakePart(rest);
        parts.rest = rest;
        return true;
    }
    if (Kind == "DropTable") {
        parts.table = Value;
        return true;
    }
    if (Kind == "Query") {
        parts.rest = Value;
        return true;
    }
    return false;
}

// The provider reports failures in ErrorStr, so it is cleared before the call and turned into an
// exception after it. A line of unknown kind is passed over silently.
void TImportDiff::RunLogSQLLine(const std::string& Kind, const std::string& Value) {
    TChangeLineParts p;
    if (!SplitChangeLine(Kind, Value, p)) return;
    Qopro->ErrorStr.clear();
    if (Kind == "CreateField") {
        Qopro->CreateField(p.table, p.field, p.dtype, p.width, p.dec);
    } else if (Kind == "EditField") {
        // A refusal (the column must be empty to be narrowed or retyped) is the provider's answer.
        Qopro->EditField(p.table, p.field, p.dtype, p.width, p.dec);
        // Without this the check at the end would raise the refusal as a failure of the line.
        Qopro->ErrorStr.clear();
    } else if (Kind == "DeleteFields") {
        Qopro->Deletefields(p.table, p.rest);
    } else if (Kind == "AddConstraint") {
        Qopro->AddConstraint(p.table, p.rest);
    } else if (Kind == "CreateTable") {
        Qopro->CreateTable(p.table, p.rest);
    } else if (Kind == "DropTable") {
        Qopro->DropTable(p.table);
    } else {
        // Only "Query" can get here, since SplitChangeLine has turned away the kinds that are not
        // listed.
        Qopro->ExecSQL(p.rest, "", "", false);
    }
    if (!Qopro->ErrorStr.empty()) throw Exception(Qopro->ErrorStr);
}

// Replays the lines of every matching comparison in their recorded order. Transid is matched
// without regard to case, SType exactly.
void TImportDiff::RunLogSQLScript(const std::string& Transid, const std::string& SType) {
    for (const auto& diff : StructDiffList) {
        if (!SameText(diff->Transid, Transid) || diff->SType != SType) continue;
        const TStringList& lines = diff->LogSQLScript;
        for (int i = 0; i < lines.Count(); ++i) {
            const std::string& line = lines[i];
            // Only the first "=" separates: "Query=update t set a=1" gives kind Query and value
            // "update t set a=1". A line without one is all kind, with an empty value.
            const size_t eq = line.find('=');
            const std::string kind = eq == std::string::npos ? line : line.substr(0, eq);
            const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
            try {
                RunLogSQLLine(kind, value);
            } catch (const std::exception& e) {
                // A failed line is logged and the next one still runs, so the import goes on with
                // the changes that could be applied.
                WriteImportLog("Change of " + diff->Transid + " not applied: " + line + " - " + e.what());
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Construction

TImportDiff::TImportDiff(TQoProvider* PQopro, bool PFromService) : Qopro(PQopro), FromService(PFromService) {
    // The provider and its dbm are used right here, so both must exist before this object is
    // built.
    StoreDependencies = std::make_unique<TStoreDependencies>(Qopro, FromService);
    x1 = Qopro->dbm->GetXDS(nullptr);
    x1->setbuffered(true);
    Cxds = Qopro->dbm->GetXDS(nullptr);
    FCDS = std::make_unique<TClientDataSet>();
    WCDS = std::make_unique<TClientDataSet>();
    CompareOnly = !FromService;
    IviewTbl = std::make_unique<TIViewTables>(Qopro);
}

TImportDiff::~TImportDiff() {
    ClearStructs();
    ClearViews();
    ClearStructDiffList();
    try {
        // Closing may throw, and an exception that leaves a destructor ends the program; it is
        // therefore swallowed.
        if (Cxds) Cxds->close();
    } catch (const std::exception&) {
    }
}

// Resets the struct and map pointers together with the two DBCall objects, so that none is left
// set once a comparison has ended. StructDiffList is untouched, because the replay still needs its
// lines.
void TImportDiff::ClearStructs() {
    OldStruct = NewStruct = nullptr;
    omdmapdefs = nmdmapdefs = nullptr;
    ogenmapsdrecs = ngenmapsdrecs = nullptr;
    OldDBCall.reset();
    NewDBCall.reset();
}

void TImportDiff::ClearViews() {
    OldView.reset();
    NewView.reset();
}

void TImportDiff::ClearStructDiffList() {
    while (!StructDiffList.empty()) StructDiffList.pop_back();
    // These pointers are reset along with the list so that none keeps referring to a removed
    // comparison. StructDiff must be set again, as the roads do through CreateStructDiff, before
    // it is used.
    StructDiff = nullptr;
    CreatedDetail = nullptr;
    DeletedDetail = nullptr;
    ModifiedDetail = nullptr;
    UnModifiedDetail = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// The import log, progress, clean-up and row stamps

void TImportDiff::WriteImportLog(const std::string& s) const {
    // The callback takes the text alone when set. Otherwise it goes to the debug log, and it is
    // dropped when any link on the way there is null.
    if (WriteLog) {
        WriteLog(s);
        return;
    }
    if (Qopro && Qopro->dbm && Qopro->dbm->gf && Qopro->dbm->gf->DoDebug) Qopro->dbm->gf->DoDebug->Log(s);
}

void TImportDiff::Status(const std::string& s) const {
    if (WriteStatus && !FromService) WriteStatus(s);
}

void TImportDiff::Step() const {
    if (StepIt && !FromService) StepIt();
}

std::string TImportDiff::Lower() const {
    return LowerCase(Transid);
}

// Outside a service run the files stay. For "ord.trn" the copy is "c__ord.trn" in FImpDir; it is
// kept when the caller asks for that and IsQopDefStructure is set.
void TImportDiff::ServiceCleanUp(const std::string& F, bool keepCopyForQop) {
    if (!FromService) return;
    if (FileExists(F)) DeleteFile(F);
    if (keepCopyForQop && IsQopDefStructure) return;
    const std::string copy = FImpDir + "c__" + ExtractFileName(F);
    if (FileExists(copy)) DeleteFile(copy);
}

void TImportDiff::AdjustRowStamps(TXMLDocument& xml) {
    TXMLNode root = xml.DocumentElement();
    if (!root) return;
    const std::string dbtype = LowerCase(root.Attribute("dbtype"));
    const std::string kind = Qopro->dbm->Connection ? Qopro->dbm->Connection->DbType : std::string();
    // Stamps are rewritten only when the file names a database kind other than the connected one.
    // Only the file's side is lower-cased, so the connection's DbType has to be in lower case to
    // match.
    if (dbtype.empty() || dbtype == kind) return;
    const std::string createdon = root.Attribute("createdon");
    const std::string importedon = root.Attribute("importedon");
    const std::string updatedon = root.Attribute("updatedon");
    root.SetAttribute("updatedon", ConvertRowStamp(dbtype, updatedon));
    root.SetAttribute("createdon", ConvertRowStamp(dbtype, createdon));
    root.SetAttribute("importedon", ConvertRowStamp(dbtype, importedon));
}

std::string TImportDiff::ConvertRowStamp(const std::string& dbtype, const std::string& value) {
    TGeneralFunctions& g = *Qopro->dbm->gf;
    const std::string kind = Qopro->dbm->Connection ? Qopro->dbm->Connection->DbType : std::string();
    // A missing stamp becomes the server's present time.
    if (value.empty()) return g.ConvertToDBDateTime(kind, Qopro->dbm->GetServerDateTime());
    // Only the date survives: "2020-03-01 14:05:00" is cut to "2020-03-01". The text is brought to
    // the short date format first because StrToDate reads it by that format.
    const std::string shortDate = g.ToShortDateFormat(dbtype, value.substr(0, 10));
    return g.ConvertToDBDateTime(kind, StrToDate(shortDate, g.ShortDateFormat));
}

// ---------------------------------------------------------------------------------------------------
// The dispatcher

void TImportDiff::StructureDiff(const std::string& PFileName) {
    // Cleared first, so a file that its road skips leaves it false; the form, iview and
    // application roads set it when they get through. An unknown extension, or ".trn" while
    // chktstruct is set, runs no road.
    selected_struct = false;
    const std::string ext = LowerCase(ExtractFileExt(PFileName));
    if (ext == ".trn" && !chktstruct)
        FormRoad(PFileName);
    else if (ext == ".ivw")
        IViewRoad(PFileName);
    else if (ext == ".prt" || ext == ".pdo" || ext == ".pwd" || ext == ".pdd")
        PrintRoad(PFileName);
    else if (ext == ".fr3")
        ReportRoad(PFileName);
    else if (ext == ".pge")
        PageRoad(PFileName);
    else if (ext == ".app")
        AppRoad(PFileName);
    else if (ext == ".tab")
        TableRoad(PFileName);
}

// Goes through header, selection, comparison, import and layout rows in that order. An exception
// on the way leaves the road, and the form is not entered in the imported list, so a later call
// can try it again.
void TImportDiff::FormRoad(const std::string& PFileName) {
    ErrorMessage.clear();
    nschemaname.clear();
    ReadTStructHeader(FXML);
    RequireFormName(ExtractFileName(PFileName));
    // A service run takes every form; elsewhere it must be chosen through the flag or stand in
    // SelectedTStruct.
    const bool selected = FromService || IsTransidSelectedfromapm ||
                          (SelectedTStruct && SelectedTStruct->IndexOf(Transid) >= 0);
    if (!selected) return;
    Step();
    const std::string lower = Lower();
    // Holds the state before this call: true only when an earlier call compared the form. The
    // replay below depends on that, so it must not be read again after the comparison.
    const bool compared = ComparedTStructs.IndexOf(lower) >= 0;
    if (ImportedTStructs.IndexOf(lower) >= 0) return;
    bool loaded = true;
    if (!compared) {
        Status("Comparing TStruct - " + Transid + " (" + Caption + ")");
        CreateStructDiff();
        // Frees the loaded structures on every way out of this block, also when a comparison
        // throws. StructDiff outlives it.
        const ScopeExit release([this] { ClearStructs(); });
        // Discards failures left from an earlier form, so that RaiseDCFailures reports only those
        // of this one.
        if (executor_) executor_->TakeDCFailures();
        // Only result 0 leads to the detailed comparison. Result 1 with a message means the form
        // could not be loaded and stops its import; any other outcome goes on to the import
        // without that comparison.
        const int result = PrepareTStructDiff(FXML);
        if (result == 0) CompareLoadedForm("CreateStruct");
        RaiseDCFailures();
        ErrorMessage = StructDiff->ErrorMsg;
        loaded = !(result == 1 && !ErrorMessage.empty());
    }
    if (loaded && !CompareOnlyMode()) {
        // The lines are replayed before the definition is stored. Outside a service run this
        // happens only for a form compared by an earlier call.
        if (FromService || compared) RunLogSQLScript(Transid, "TStruct");
        Status("Importing TStruct - " + Transid + " (" + Caption + ")");
        RecordFormDependencies();
        WriteImportLog("");
        WriteImportLog("Importing Transaction from : " + PFileName);
        WriteImportLog("Transid : " + Transid);
        WriteImportLog("Caption : " + Caption);
        ListUnreadableExpressions();
        // Must come before SetStructure, which is handed this same FXML.
        AdjustRowStamps(FXML);
        Qopro->SetStructure("tstructs", Transid, Caption, FXML, false);
        // The schema goes with its dot, "sales" as "sales.", and an empty one stays empty.
        if (OnCreateSeqInfo) OnCreateSeqInfo(Transid, nschemaname.empty() ? "" : nschemaname + ".", FXML);
        StructInTable = std::make_unique<TstructInTable>(Qopro);
        StructInTable->Structwise(Transid);
        // Copied out because the reset on the next line destroys the object that holds the
        // message. A message is only logged; the form still counts as imported.
        const std::string flattening = StructInTable->ErrMsg;
        StructInTable.reset();
        if (!flattening.empty()) WriteImportLog(flattening);
        ServiceCleanUp(PFileName, true);
        // Cuts the four characters of ".trn", so "ord.trn" looks for "ord.lvw" beside it.
        const std::string listView = PFileName.substr(0, PFileName.size() - 4) + ".lvw";
        if (FileExists(listView)) ImportListView(listView);
        ImportedTStructs.Add(lower);
    }
    // A form that could not be loaded is not entered, so the next call compares it again.
    if (loaded && ComparedTStructs.IndexOf(lower) < 0) ComparedTStructs.Add(lower);
    selected_struct = true;
    // The layout rows come along also for a form that could not be loaded.
    const std::string folder = ExtractFilePath(PFileName);
    for (const char* layout : {"QO_LAYOUTDESIGN_SAVED", "QO_LAYOUTDESIGN"}) {
        const std::string rows = folder + layout + "_" + Transid + ".tab";
        if (FileExists(rows)) ImportTableData(rows, Transid);
    }
}

// Logs expressions the evaluator rejects and changes nothing, so the import carries on. The
// evaluator is built only when the first non-empty expression turns up.
void TImportDiff::ListUnreadableExpressions() {
    const TXMLNode root = FXML.DocumentElement();
    if (!root) return;
    std::unique_ptr<TSorvoEVAL> check;
    for (const TXMLNode& field : root.ChildElements()) {
        if (field.Attribute("cat") != "field") continue;
        for (const auto& [node, what] : {std::pair{formcode::kFieldExpression, "expression"},
                                         std::pair{formcode::kFieldValidateExpression, "validation"}}) {
            const TXMLNode n = field.FindNode(node);
            if (!n) continue;
            std::string text;
            try {
                text = n.Text();
            } catch (const std::exception&) {
                // When the node's text cannot be read, the expression is taken from its "expr"
                // attribute instead.
                text = n.Attribute("expr");
            }
            if (Trim(text).empty()) continue;
            if (!check) check = std::make_unique<TSorvoEVAL>(Qopro);
            try {
                check->ExpressionWarnings(text);
            } catch (const EExpressionError& e) {
                WriteImportLog("Form " + Transid + ", field " + field.NodeName() + ", " + what + " " + text +
                               ": " + e.what());
            }
        }
    }
}

// Needs both NewStruct and OldStruct loaded. The names are copied into members before the
// comparisons start, and the DCs are compared before the fields.
void TImportDiff::CompareLoadedForm(const std::string& createService) {
    nschemaname = NewStruct->SchemaName;
    oschemaname = OldStruct->SchemaName;
    ntransid = NewStruct->Transid;
    otransid = OldStruct->Transid;
    nprimarytable = NewStruct->PrimaryTable;
    oprimarytable = OldStruct->PrimaryTable;
    CompareDCs(*NewStruct, *OldStruct);
    CompareFields(*NewStruct, *OldStruct);
    CompareFillGrids(*NewStruct, *OldStruct);
    CompareMDMaps(nmdmapdefs, omdmapdefs);
    CompareGenMaps(ngenmapsdrecs, ogenmapsdrecs);
    // Comes after the DC and field comparisons, since an index can only be made on a table and
    // column that exist. Its statements join the same change list.
    if (executor_) executor_->EnsureLookupIndexes(*NewStruct, &StructDiff->LogSQLScript);
    // The event fires only inside a service whose servicename is the one passed in, "CreateStruct"
    // from the form road.
    if (Qopro->dbm->gf->IsService && servicename == createService && OnCreateTStruct)
        OnCreateTStruct(*NewStruct, &StructDiff->LogSQLScript);
}

void TImportDiff::RecordFormDependencies() {
    StoreDependencies->SXML = FXML;
    StoreDependencies->transid = Transid;
    // Empties the dependency store also when storing throws, so the next form does not start with
    // this one's values.
    ScopeExit clear([this] { StoreDependencies->ClearValues(); });
    StoreDependencies->StoreDependencies();
}

// Failures gathered by the executor during the comparison are raised here as one exception, after
// all its steps have run.
void TImportDiff::RaiseDCFailures() {
    if (!executor_) return;
    const std::string failures = executor_->TakeDCFailures();
    if (!failures.empty()) throw Exception(failures);
}

// Keeps a pointer to the executor and captures it by reference, so the executor must outlive the
// use of this object. Handlers are copied as they are now; only OnDeleteDC looks up the executor's
// current one when it fires.
void TImportDiff::TakeEvents(TImportStructDef& executor) {
    executor_ = &executor;
    OnCreateField = executor.OnCreateField;
    OnDeleteField = executor.OnDeleteField;
    OnFieldNameChange = executor.OnFieldNameChange;
    OnSourceKeyChange = executor.OnSourceKeyChange;
    OnFieldBasicPropertiesChange = executor.OnFieldBasicPropertiesChange;
    OnSaveValueChange = executor.OnSaveValueChange;
    OnTableNameChange = executor.OnTableNameChange;
    OnSchemaNameChange = executor.OnSchemaNameChange;
    OnCreateTStruct = executor.OnCreateTStruct;
    OnCreateDC = executor.OnCreateDC;
    // A DC table that the incoming form still has a DC on is kept.
    OnDeleteDC = [this, &executor](pfrm frm, const std::string& schema, const std::string& primary,
                                   const std::string& transid, TStringList* list) {
        // Set up before the assignment so that IncomingStruct is null again even if the handler
        // throws. Otherwise the executor would keep a pointer that ClearStructs makes stale.
        // NewStruct is read when the event fires, not when the events are taken over.
        const ScopeExit incoming([&executor] { executor.IncomingStruct = nullptr; });
        executor.IncomingStruct = NewStruct;
        return executor.OnDeleteDC(frm, schema, primary, transid, list);
    };
    OnAsGridChange = executor.OnAsGridChange;
    OnModeOfEntryChange = executor.OnModeOfEntryChange;
    OnDeleteDetailRelations = executor.OnDeleteDetailRelations;
    OnCreateorDeleteAttachTable = executor.OnCreateorDeleteAttachTable;
    OnCreateorDeleteHistoryTable = executor.OnCreateorDeleteHistoryTable;
    OnCreateorDeleteWorkflowTable = executor.OnCreateorDeleteWorkflowTable;
    OnCreateSeqInfo = executor.OnCreateSeqInfo;
}

// Follows the form road without its selection test and without replaying change lines. An iview
// already imported returns early and leaves selected_struct false.
void TImportDiff::IViewRoad(const std::string& PFileName) {
    ReadIViewHeader(FXML);
    Step();
    const std::string lower = Lower();
    const bool compared = ComparedIViews.IndexOf(lower) >= 0;
    if (ImportedIViews.IndexOf(lower) >= 0) return;
    if (!compared) {
        Status("Comparing IView - " + Transid + " (" + Caption + ")");
        CreateStructDiff();
        const ScopeExit release([this] { ClearViews(); });
        const int result = PrepareIViewDiff(FXML);
        // Entered as soon as the preparation returns, whatever its result, so a later call goes
        // straight to the import. A form, by contrast, is entered only after its comparison has
        // ended.
        ComparedIViews.Add(lower);
        if (result == 0) {
            CompareColumns(*NewView, *OldView);
            CompareSQLs(*NewView, *OldView);
            CompareParams(*NewView, *OldView);
            CompareSubTotals(*NewView, *OldView);
            CompareButtons(*NewView, *OldView);
        }
    }
    if (!CompareOnlyMode()) {
        Status("Importing IView - " + Transid + " (" + Caption + ")");
        WriteImportLog("");
        WriteImportLog("Importing IView from : " + PFileName);
        WriteImportLog("Transid : " + Transid);
        WriteImportLog("Caption : " + Caption);
        ListUnreadableExpressions();
        AdjustRowStamps(FXML);
        Qopro->SetStructure("iviews", Transid, Caption, FXML, true);
        // The table writer works on a node of FXML, so that document must stay loaded until the
        // insert is done. An error message from it is logged and does not stop the import.
        IviewTbl->enode = FXML.DocumentElement();
        IviewTbl->InsertIntoIViewTables();
        if (!IviewTbl->ErrorMsg.empty()) WriteImportLog(IviewTbl->ErrorMsg);
        ServiceCleanUp(PFileName, true);
        ImportedIViews.Add(lower);
    }
    selected_struct = true;
}

void TImportDiff::AppRoad(const std::string& PFileName) {
    // Any other user leaves without a message and with selected_struct still false.
    if (LowerCase(Qopro->dbm->gf->username) != "admin") return;
    // Compare-only mode reports the file as selected without reading it; there is no comparison
    // for application properties.
    if (CompareOnlyMode()) {
        selected_struct = true;
        return;
    }
    FileContent.Clear();
    FileContent.SetText(ReadDefinitionFile(PFileName));
    FXML.LoadFromXML(FileContent.Text());
    AdjustRowStamps(FXML);
    Qopro->SetStructure("qoprops", "app", "", FXML, true);
    // Runs after the store, so a store that throws leaves the file in place.
    ServiceCleanUp(PFileName, false);
    selected_struct = true;
}
