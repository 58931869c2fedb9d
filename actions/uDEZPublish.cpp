// The publish run: publish files read one by one (scripts run, form definitions captured, rows written
// through the row writer), the entries then stored through the action engine with one history row each,
// and on PostgreSQL the designer-table triggers kept off for the run.
#include "actions/uDEZPublish.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "actions/uDoCoreAction.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "definitions/uAutoPageCreate.h"
#include "formula/USorvoEVAL.h"
#include "foundation/DbKinds.h"
#include "foundation/uCompress.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/ClientDataSet.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

const char* const kHistoryTable = "QoPublishHistory";

// Part n (from 1) of a publish file's name kind#name#table#user.
std::string NamePart(const std::string& fileName, int n) {
    const std::vector<std::string> parts = SplitString(fileName, "#");
    return n <= static_cast<int>(parts.size()) ? parts[static_cast<size_t>(n - 1)] : std::string();
}

bool ParamIsTrue(const TClientDataSet& cds, const std::string& name) {
    const std::optional<std::string> v = cds.GetOptionalParam(name);
    return v && *v == "true";
}

std::string ParamText(const TClientDataSet& cds, const std::string& name) {
    return cds.GetOptionalParam(name).value_or("");
}

// Every occurrence of `from`, compared without regard to case, replaced by `to`.
std::string ReplaceIgnoringCase(const std::string& s, const std::string& from, const std::string& to) {
    if (from.empty()) return s;
    return StringReplace(s, from, to, rfReplaceAll | rfIgnoreCase);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Statement texts

namespace publishsql {

std::string HistoryTableDDL(const std::string& kind) {
    if (kind == "oracle")
        return "Create table QoPublishHistory(Transid varchar2(30),Transtype varchar2(2),publishedon "
               "varchar2(25),publishedby varchar2(30),publishno numeric(6),remarks varchar2(4000))";
    return "Create table QoPublishHistory(Transid varchar(30),Transtype varchar(2),publishedon "
           "varchar(25),publishedby varchar(30),publishno numeric(6),remarks varchar(4000))";
}

std::vector<std::string> TriggerStatements(bool enable) {
    static const char* const kTriggers[][2] = {
        {"coretstructhdr", "coretstructhdr_t1"},
        {"qopdef_tstruct", "insert_toolbar"},
        {"dez_iviews", "insert_ivtoolbar"},
        {"qopdef_toolbar", "trg_qopdef_toolbar"},
        {"qopdef_toolbar", "trg_upd_qopdef_toolbar"},
        {"qopdef_toolbar_buttons", "trg_ins_qopdef_toolbar_btn"},
        {"qopdef_toolbar_buttons", "trg_upd_qopdef_toolbar_btn"},
        {"qopdef_toolbar_groups", "trg_ins_qopdef_toolbar_grp"},
        {"qopdef_toolbar_groups", "trg_upd_qopdef_toolbar_grp"},
    };
    std::vector<std::string> out;
    for (const auto& t : kTriggers)
        out.push_back(std::string("ALTER TABLE ") + t[0] + (enable ? " ENABLE" : " DISABLE") + " TRIGGER " +
                      t[1]);
    return out;
}

}  // namespace publishsql

// ---------------------------------------------------------------------------------------------------
// Creation

TDWBPublish::TDWBPublish(TQoProvider* pQopro) : QoProvider(pQopro) {
    Trace("Constructor create starts.");
    InitPublishObjects();
    Trace("Constructor create ends.");
}

void TDWBPublish::InitPublishObjects() {
    for (TStringList* l : {&slProcessedStructures, &slRuntimeDefStructs, &slErrStructs})
        l->SetStrictDelimiter(true);
    CreateDEZPublishTables();
    iPublishNo = GetMaxofPublishNoFromPublishTable();
    const pConnection c = QoProvider->dbm->Connection;
    sTargetSchemaName = c ? c->ProjectName : std::string();
    if (const int p = Pos('\\', sTargetSchemaName); p > 0)
        sTargetSchemaName = Copy(sTargetSchemaName, 1, p - 1);
    bPublishAppSchema = false;
    bPublishDesignTimeDefinition = false;
    sCurrentPublishTransId.clear();
}

TDWBPublish::~TDWBPublish() {
    Trace("Destructor destroy starts.");
    dbObjXDS.reset();
    Trace("Destructor destroy ends.");
}

void TDWBPublish::CreateDEZPublishTables() {
    try {
        if (QoProvider->TableFound(kHistoryTable)) return;
        const TGeneralFunctions& g = *QoProvider->dbm->gf;
        const std::string kind = g.RemoteLogin ? LowerCase(g.remotedbType) : DbKind();
        Trace("Creating DEZPublish table");
        QoProvider->ExecSQL(publishsql::HistoryTableDDL(kind), "", "", false);
    } catch (const std::exception& e) {
        Trace(std::string("Error in CreateDEZPublishTables : ") + e.what());
    }
}

int TDWBPublish::GetMaxofPublishNoFromPublishTable() {
    Trace("GetMaxofPublishNoFromPublishTable starts.");
    std::unique_ptr<TXDS> d(QoProvider->dbm->GetXDS(nullptr));
    d->SetSqlText("select max(Publishno) as maxpublishno from QoPublishHistory");
    d->open();
    int last = 0;
    if (!d->eof()) last = d->fieldbyname("maxpublishno").AsInteger();
    d->close();
    Trace("GetMaxofPublishNoFromPublishTable ends.");
    return last + 1;
}

// ---------------------------------------------------------------------------------------------------
// The run

const TStringList& TDWBPublish::ProcessPublishStructure(const std::string& pListOfExportedStrcutFileNames,
                                                        const std::string& pExportedFilePath) {
    Trace("ProcessPublishStructure starts ");
    DisableTriggers();
    const platform::ScopeExit atEnd([this] {
        EnableTriggers();
        Trace("ProcessPublishStructure ends.");
    });
    slProcessedStructures.Clear();
    slRuntimeDefStructs.Clear();
    slBackupStructList.Clear();

    Trace("Export file path " + pExportedFilePath);
    std::string folder = pExportedFilePath;
    if (folder.empty())
        folder = IncludeTrailingPathDelimiter(ExtractFilePath(ProgramFileName())) + "Publish\\";
    folder = Trim(StringReplace(IncludeTrailingPathDelimiter(folder), "\\\\?\\", "", rfReplaceAll));
    Trace("Publish file path " + folder);

    for (const std::string& item : SplitString(pListOfExportedStrcutFileNames, ",")) {
        if (item.empty()) break;
        const std::string path = folder + item;
        Trace("Processing File " + path);
        const std::string entryName = NamePart(item, 1) + "#" + NamePart(item, 2);
        // A listed name reaches only files of the publish folder.
        if (!IsBareName(item)) {
            AddErrStruct(entryName, "Invalid publish file name " + item);
            Trace("Invalid publish file name " + item);
            continue;
        }
        if (!FileExists(path)) {
            AddErrStruct(entryName, "Publish file deosn't exist. " + path);
            Trace("Publish file deosn't exist . FileName : " + path);
            continue;
        }
        bPublishRunTimeDef = false;
        const std::string entry = ReadCDSFileandPushtoDB(path);
        if (!entry.empty()) {
            if (slProcessedStructures.IndexOf(entry) < 0) slProcessedStructures.Add(entry);
            if (bPublishRunTimeDef && !Trim(sPublishStructXML).empty())
                slRuntimeDefStructs.Add(NamePart(entry, 2) + "=" + sPublishStructXML);
        }
        bPublishRunTimeDef = false;
    }
    SavePublishedStructures(slProcessedStructures);
    return slProcessedStructures;
}

std::string TDWBPublish::ReadCDSFileandPushtoDB(const std::string& pCDSFilename) {
    Trace("ReadCDSFileandPushtoDB starts.");
    std::string result;
    if (pCDSFilename.empty()) return result;
    const std::string fileName = ExtractFileName(pCDSFilename);
    const std::string kind = NamePart(fileName, 1);
    std::string name = NamePart(fileName, 2);
    const std::string table = NamePart(fileName, 3);
    TGeneralFunctions& g = *QoProvider->dbm->gf;
    if (g.username.empty()) g.username = NamePart(fileName, 4);
    try {
        const std::string key = DoPublishFromCDS(pCDSFilename, table);
        if (name.empty()) name = key;
        if (!kind.empty() && !name.empty()) result = kind + "#" + name;
    } catch (const std::exception& e) {
        Trace(std::string("Error in ReadCDSFileandPushtoDB ") + e.what());
        AddErrStruct(kind + "#" + name, e.what());
        result.clear();
    }
    Trace("ReadCDSFileandPushtoDB ends.");
    return result;
}

std::string TDWBPublish::DoPublishFromCDS(const std::string& file, const std::string& table) {
    Trace("DoPublishFromCDS starts.");
    std::string result;
    sCurrentPublishTransId.clear();
    sPublishStructXML.clear();
    TClientDataSet cds;
    cds.LoadFromFile(file);
    if (!cds.IsEmpty()) {
        try {
            sPublish_SourceSchema.clear();
            sPublish_DropQuery.clear();
            cds.First();
            const std::string keyColumn = cds.FieldCount() > 0 ? cds.Fields(0).FieldName() : std::string();
            bPublishRunTimeDef = ParamIsTrue(cds, "runtimedefinition");
            bPublishDesignTimeDefinition = ParamIsTrue(cds, "designtimedefinition");
            // An app-schema publish takes the files that are no design-time definitions, any other
            // publish only design-time definitions.
            if (bPublishAppSchema == bPublishDesignTimeDefinition) return std::string();
            bExportDBObjects = ParamIsTrue(cds, "dbobjects");
            const std::string fileName = ExtractFileName(file);
            const std::string kind = LowerCase(NamePart(fileName, 1));
            const std::string tableKey = LowerCase(NamePart(fileName, 3));
            if (bExportDBObjects) {
                RunDBObjectScript(cds, file);
            } else {
                sCurrentPublishTransId = ParamText(cds, "transid");
                if (slBackupStructList.IndexOf(kind + sCurrentPublishTransId) < 0) {
                    DoBackUpAndCleanTables(bPublishRunTimeDef, kind, sCurrentPublishTransId);
                    slBackupStructList.Add(kind + sCurrentPublishTransId);
                }
                TField* keyField = keyColumn.empty() ? nullptr : cds.FindField(keyColumn);
                if (kind == "ts" && tableKey == "tstructs" &&
                    (bPublishRunTimeDef || bPublishDesignTimeDefinition)) {
                    const std::string keyValue = keyField ? keyField->AsString() : std::string();
                    CaptureFormDefinition(cds, file);
                    if (!sPublishStructXML.empty()) result = keyValue;
                } else if (!keyField) {
                    Trace("Primary field " + keyColumn + " not found in " + file);
                } else {
                    const std::string keyValue = keyField->AsString();
                    AddRecordToTargetPublishTable(table, keyColumn, keyValue, cds);
                    if (kind == "iv" && tableKey == "iviews" && bPublishRunTimeDef) {
                        Trace("Reading Iview XML (Runtime)...");
                        const TXMLDocument doc =
                            QoProvider->GetStructure("iviews", sCurrentPublishTransId, "", "");
                        if (doc.DocumentElement())
                            sPublishStructXML = doc.Xml();
                        else
                            Trace("Iview XML not found.");
                    }
                    result = keyValue;
                }
            }
        } catch (const std::exception& e) {
            Trace(std::string("Error in DoPublishFromCDS ") + e.what());
            throw;
        }
    }
    Trace("DoPublishFromCDS ends.");
    return result;
}

// The form's run-time definition: the props of its piece rows, joined in piece order, are one
// size-prefixed compressed text.
void TDWBPublish::CaptureFormDefinition(TClientDataSet& cds, const std::string& file) {
    TField* props = cds.FindField("props");
    if (!props) throw Exception("props field doesn't exists in " + file);
    TField* blobno = cds.FindField("blobno");
    std::vector<std::pair<double, std::string>> pieces;
    for (cds.First(); !cds.Eof(); cds.Next())
        pieces.emplace_back(blobno ? blobno->AsFloat() : 0.0, props->AsBytes());
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const auto& piece, const auto& other) { return piece.first < other.first; });
    std::string content;
    for (const auto& p : pieces) content += p.second;
    cds.First();
    if (content.empty()) return;
    sPublishStructXML = Trim(TCompress::DecompressAnsiText(content));
}

void TDWBPublish::RunDBObjectScript(TClientDataSet& cds, const std::string& file) {
    TField* f = cds.FindField("script");
    if (!f) throw Exception("script field doesn't exists in " + file);
    std::string script = f->AsString();
    sPublish_SourceSchema = ParamText(cds, "sourceschema");
    sPublish_DropQuery = ParamText(cds, "dropquery");
    const std::string kind = DbKind();
    script = ReplaceIgnoringCase(script, sPublish_SourceSchema,
                                 kind == "oracle" ? UpperCase(sTargetSchemaName) : sTargetSchemaName);
    if (!sPublish_DropQuery.empty()) {
        Trace("Drop statement " + sPublish_DropQuery);
        try {
            QoProvider->ExecSQL(sPublish_DropQuery, "", "", false);
        } catch (const std::exception& e) {
            Trace(std::string("Drop statement failed: ") + e.what());
        }
    }
    try {
        if (!dbObjXDS) dbObjXDS = QoProvider->dbm->GetXDS(nullptr);
        dbObjXDS->close();
        dbObjXDS->setbuffered(true);
        dbObjXDS->SetSqlText(script);
        Trace("Script " + script);
        const bool sqlDialect = kind == "oracle" || IsMySqlDialect(kind) || kind == "postgre";
        if (sqlDialect) {
            if (StartsStr("alter", LowerCase(Trim(script))))
                dbObjXDS->execsql();
            else
                dbObjXDS->Query()->Connection().ExecuteDirect(script);
        } else if (kind == "ms sql") {
            dbObjXDS->Query()->Connection().ExecuteDirect(script);
        }
    } catch (const std::exception& e) {
        Trace("Error while executing script in DoPublishFromCDS.");
        Trace("Script " + script);
        Trace(std::string("Error ") + e.what());
        throw;
    }
}

// ---------------------------------------------------------------------------------------------------
// Storing the entries

void TDWBPublish::SavePublishedStructures(const TStringList& entries) {
    Trace("Saving published structures");
    TDoCoreAction core(QoProvider);
    for (int i = 0; i < entries.Count(); ++i) {
        const std::string kind = LowerCase(NamePart(entries[i], 1));
        const std::string name = NamePart(entries[i], 2);
        try {
            const int line = slRuntimeDefStructs.IndexOfName(name);
            if (line < 0) {
                // An app-schema publish stores only captured definitions.
                if (bPublishAppSchema) {
                    AddErrStruct(kind + "#" + name, "Structure xml not found for transid " + name);
                    continue;
                }
                if (kind == "ts") {
                    Trace("Calling CreateTStruct...");
                    core.CoreParser->RegisterVar("publishtransid", 'c', name);
                    core.bSkipLviewCreationONPublish = true;
                    core.CreateTStruct("publishtransid");
                }
            } else if (kind == "ts" || kind == "iv") {
                Trace(kind == "ts" ? "Calling WriteTStructDef..." : "Calling SaveIviewDef...");
                sPublishStructXML = slRuntimeDefStructs.ValueFromIndex(line);
                try {
                    TXMLDocument doc;
                    try {
                        doc = TXMLDocument::FromXML(sPublishStructXML);
                    } catch (const std::exception&) {
                        // Text that does not parse gives no document, reported below.
                    }
                    if (!doc.DocumentElement())
                        throw Exception("Structure xml not found for transid " + name);
                    core.bIsPublishStructure = true;
                    if (kind == "ts") {
                        if (TXMLNode frames = doc.DocumentElement().FindNode("iframes"))
                            frames.ClearChildNodes();
                        core.WriteTStructDef(name, doc.Xml());
                    } else {
                        core.WriteIviewDef(name, "", doc.Xml());
                    }
                    sPublishStructXML.clear();
                    core.bIsPublishStructure = false;
                } catch (const std::exception& e) {
                    // The entry was not stored: an error entry, and no history row.
                    sPublishStructXML.clear();
                    core.bIsPublishStructure = false;
                    Trace(std::string("Error while storing structure : ") + e.what());
                    AddErrStruct(kind + "#" + name, e.what());
                    continue;
                }
            }
            UpdatePublishDetailsInDetailsTable(name, kind, std::to_string(iPublishNo), sComments);
        } catch (const std::exception& e) {
            const std::string message = e.what();
            Trace("Error while saving structure : " + message);
            AddErrStruct(kind + "#" + name, message);
            throw Exception("Error while saving structure : " + message);
        }
    }
    Trace("Saving published structures ends.");
}

void TDWBPublish::UpdatePublishDetailsInDetailsTable(const std::string& transid, const std::string& kind,
                                                     const std::string& publishNo,
                                                     const std::string& remarks) {
    Trace("UpdatePublishDetailsInDetailsTable starts.");
    try {
        std::unique_ptr<TXDS> d(QoProvider->dbm->GetXDS(nullptr));
        d->Append(kHistoryTable);
        d->Submit("Transid", transid, "c");
        d->Submit("Transtype", LowerCase(kind), "c");
        d->Submit("Publishedon", DateTimeToStr(QoProvider->dbm->GetServerDateTime()), "d");
        d->Submit("Publishedby", QoProvider->dbm->gf->username, "c");
        d->Submit("Publishno", publishNo, "n");
        d->Submit("Remarks", remarks, "c");
        d->Post();
    } catch (const std::exception& e) {
        Trace(std::string("Error in UpdatePublishDetailsInDetailsTable ") + e.what());
    }
    Trace("UpdatePublishDetailsInDetailsTable ends.");
}

void TDWBPublish::AddErrStruct(const std::string& name, const std::string& message) {
    const int i = slErrStructs.IndexOfName(name);
    if (i < 0)
        slErrStructs.Add(name + "=" + message);
    else
        slErrStructs.SetValueFromIndex(i, message);
}

// ---------------------------------------------------------------------------------------------------
// Triggers

void TDWBPublish::DisableTriggers() {
    Trace("DisableTriggers starts.");
    RunTriggerStatements(false);
    Trace("DisableTriggers ends.");
}

void TDWBPublish::EnableTriggers() {
    Trace("EnableTriggers starts.");
    RunTriggerStatements(true);
    Trace("EnableTriggers ends.");
}

void TDWBPublish::RunTriggerStatements(bool enable) {
    if (DbKind() != "postgre") return;
    Trace(enable ? "Executing EnableTriggers scripts" : "Executing DisableTriggers scripts");
    for (const std::string& sql : publishsql::TriggerStatements(enable)) QoProvider->ExecuteSQL(sql);
}

// ---------------------------------------------------------------------------------------------------
// Shared steps

std::string TDWBPublish::DbKind() const {
    const pConnection c = QoProvider->dbm->Connection;
    return c ? LowerCase(c->DbType) : std::string();
}

void TDWBPublish::Trace(const std::string& s) const {
    defsql::Trace(*QoProvider, s);
}

void TDWBPublish::Log(const std::string& routine, const std::string& message) const {
    defsql::Log(*QoProvider, "uDEZPublish", routine, message);
}
