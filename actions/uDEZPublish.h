#pragma once
// The publisher of definitions from publish files: client-dataset files that each hold the rows of one
// table for one published object (a form's or an iview's run-time definition or designer rows, a list
// view, toolbar rows, a database-object script). A run backs up and removes the target's current rows
// of every form and iview it meets, writes the files' rows into the target schema, has the action
// engine rebuild or store the definitions and records one history row per published entry.
#include <memory>
#include <string>
#include <vector>

#include "platform/StringList.h"

class TQoProvider;
class TXDS;
namespace platform {
class TClientDataSet;
}

// Statement texts of the publisher for a database kind ("oracle", "ms sql", "mysql", "mariadb",
// "postgre", ...); MariaDB takes the MySQL forms.
namespace publishsql {

// The history table's DDL.
std::string HistoryTableDDL(const std::string& kind);

// The two statements that create a backup table as an empty copy of `table` and add its publishno
// column; both empty for a kind without backup tables.
struct TCloneStatements {
    std::string create, column;
};
TCloneStatements CloneTable(const std::string& kind, const std::string& table, const std::string& backup);

// One table of a definition's backup and removal: backed up by key (the rows whose key column equals
// the transid) or, with a selection, by the rows that select returns (the key column then names the
// parent id column); afterwards the delete statement removes the definition's rows.
struct TBackupTable {
    std::string table, keyColumn, selection, deleteStatement;
};
// The tables of a form or an iview in backup order for the run-time or the design-time mode; the
// transid is lower-cased and quoted into the statements.
std::vector<TBackupTable> FormTables(const std::string& transid, bool runtime);
std::vector<TBackupTable> IviewTables(const std::string& transid, bool runtime);

// The nine designer-table trigger statements of PostgreSQL, disabling or enabling.
std::vector<std::string> TriggerStatements(bool enable);

// The condition on the rows of a key value: a plain compare for the table's record-id column
// (table + "id"), else a compare of the lower-cased column (`lower` is the dialect's function).
std::string KeyFilter(const std::string& lower, const std::string& table, const std::string& keyColumn,
                      const std::string& keyValue);

// A column name as the kind's statements write it: the toolbar's "key" is reserved on MySQL, MariaDB
// and MS SQL. Raises "Invalid name '<name>'" for a name that is no identifier.
std::string Column(const std::string& kind, const std::string& name);

// A record id or piece number as it goes into a where clause: digits with an optional sign and
// fraction; anything else raises "Invalid number '<value>' in column <column>".
std::string NumberValue(const std::string& value, const std::string& column);

}  // namespace publishsql

class TDWBPublish {
public:
    // Creates the history table when missing and takes the next publish number; raises when the number
    // cannot be read.
    explicit TDWBPublish(TQoProvider* pQopro);
    virtual ~TDWBPublish();
    TDWBPublish(const TDWBPublish&) = delete;
    TDWBPublish& operator=(const TDWBPublish&) = delete;

    // One publish run over the comma-separated file names in the folder (empty: "Publish" beside the
    // program). Answers the processed entries kind#name, owned by the publisher until the next run.
    const platform::TStringList& ProcessPublishStructure(const std::string& pListOfExportedStrcutFileNames,
                                                         const std::string& pExportedFilePath);
    // One publish file by its full path; answers kind#name, or empty.
    std::string ReadCDSFileandPushtoDB(const std::string& pCDSFilename);
    int GetMaxofPublishNoFromPublishTable();
    void CreateDEZPublishTables();

    TQoProvider* QoProvider = nullptr;  // not owned
    int iPublishNo = 0;
    platform::TStringList slErrStructs;  // kind#name=message
    std::string sComments;
    bool bPublishRunTimeDef = false;
    bool bExportDBObjects = false;
    bool bPublishAppSchema = false;
    bool bPublishDesignTimeDefinition = false;
    std::string sPublishStructXML;
    std::string sPublish_SourceSchema;
    std::string sPublish_DropQuery;

private:
    platform::TStringList slProcessedStructures;
    platform::TStringList slRuntimeDefStructs;  // name=XML
    platform::TStringList slBackupStructList;   // kind + transid
    std::unique_ptr<TXDS> dbObjXDS;
    std::string sTargetSchemaName;
    std::string sCurrentPublishTransId;

    void InitPublishObjects();
    std::string DoPublishFromCDS(const std::string& file, const std::string& table);
    void CaptureFormDefinition(platform::TClientDataSet& cds, const std::string& file);
    void RunDBObjectScript(platform::TClientDataSet& cds, const std::string& file);
    void SavePublishedStructures(const platform::TStringList& entries);
    void UpdatePublishDetailsInDetailsTable(const std::string& transid, const std::string& kind,
                                            const std::string& publishNo, const std::string& remarks);
    void AddErrStruct(const std::string& name, const std::string& message);
    void DisableTriggers();
    void EnableTriggers();
    void RunTriggerStatements(bool enable);

    // ---- writing published rows (uDEZPublish_Rows.cpp)
    void AddRecordToTargetPublishTable(const std::string& table, const std::string& keyColumn,
                                       const std::string& keyValue, platform::TClientDataSet& cds);
    void UpdateMemoField(const std::string& column, const std::string& table, const std::string& where,
                         const std::string& text);
    static bool IsDefinitionTable(const std::string& table);

    // ---- backup and removal of target definitions (uDEZPublish_Backup.cpp)
    void DoBackUpAndCleanTables(bool runtime, const std::string& kind, const std::string& transid);
    void BackUpAndDeleteTStructDef(const std::string& transid, bool runtime);
    void BackUpAndDeleteIviewDef(const std::string& transid, bool runtime);
    // Backs up every table of the list, then runs the delete statements; a failed backup raises and
    // deletes nothing.
    void BackUpAndDelete(const std::vector<publishsql::TBackupTable>& tables, const std::string& transid,
                         const std::string& scriptsTrace);
    void DoBackUpTableBeforePublish(const std::string& table, const std::string& keyColumn,
                                    const std::string& keyValue);
    void DoBackUpTable(const std::string& table, const std::string& keyColumn, const std::string& keyValue,
                       const std::string& selection);
    void CloneTable(const std::string& table, const std::string& backup);
    void CopyDataFromTable(const std::string& table, const std::string& backup, const std::string& keyColumn,
                           const std::string& keyValue);
    void CopyTableData(const std::string& table, const std::string& backup, const std::string& keyColumn,
                       const std::string& keyValue, const std::string& selection);
    // The rows of `select` copied into the backup table; `filter` starts each row's match (empty: the
    // row's record id alone, or a plain insert).
    void CopyRows(const std::string& table, const std::string& backup, const std::string& select,
                  const std::string& keyColumn, std::string keyValue, const std::string& filter);
    void ClearRecordFromTable(const std::string& table, const std::string& keyColumn,
                              const std::string& keyValue);
    std::string backupFailure_;  // of the backup of the definition being removed

    std::string DbKind() const;
    void Trace(const std::string& s) const;
    void Log(const std::string& routine, const std::string& message) const;
};
