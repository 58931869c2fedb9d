#pragma once
// The schema change executor: turns the differences between an incoming form definition and the installed
// one into changes of the application schema (columns, foreign keys, DC tables, image and companion
// tables, schema moves, and the bookkeeping rows of qorelations, qoschema and the sequence table).
//
// The work is offered as change events (std::function members that the constructor points at the
// executor's own handlers); the comparison and the import engine raise them through copies. Every step is
// either run through the provider or, in list mode, appended as one change line to the change list of the
// event:
//
//   CreateField=<table><<<>>><column><<<>>><type letter><<<>>><width><<<>>><decimals>
//   EditField=<table><<<>>><column><<<>>><type letter><<<>>><width><<<>>><decimals>
//   DeleteFields=<table><<<>>><column>
//   AddConstraint=<table><<<>>><constraint text>
//   CreateTable=<table><<<>>><column definition list>
//   DropTable=<table>
//   Query=<one SQL statement>
//
// `CompareOnly` lists the additive steps (create, add, copy, insert), `CreateLog` the destructive ones
// (drop, delete); with both clear every step runs. A step that fails is passed over; a DC table or grid
// row column that could not be made is also kept for TakeDCFailures, so that the form's import fails
// instead of storing a form without its tables; a sequence row that cannot be written fails it too.
// Names taken from a definition are checked to be identifiers before they reach a statement; a step
// with an invalid one is skipped with a line through WriteLog.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/uXDS.h"
#include "models/uStructDef.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

class TQoProvider;
class TGeneralFunctions;

// The separator of the arguments of a change line.
inline constexpr const char* kChangeLineSeparator = "<<<>>>";

using TOnCreateField =
    std::function<std::string(pFld fd, const std::string& schemaname, const std::string& transid,
                              platform::TStringList* PSQLScriptList)>;
using TOnDeleteField = TOnCreateField;
using TOnSourceKeyChange = TOnCreateField;
using TOnFieldBasicPropertiesChange = TOnCreateField;
using TOnSaveValueChange = TOnCreateField;
using TOnTableNameChange = TOnCreateField;
using TOnFieldNameChange = std::function<std::string(pFld nfd, pFld ofd)>;
using TOnSchemaNameChange = std::function<std::string(TStructDef& nstruct, TStructDef& ostruct,
                                                      platform::TStringList* PSQLScriptList)>;
using TOnCreateTStruct = std::function<std::string(TStructDef& sdef, platform::TStringList* PSQLScriptList)>;
using TOnCreateDC =
    std::function<std::string(pfrm frm, const std::string& schemaname, const std::string& primarytable,
                              const std::string& transid, platform::TStringList* PSQLScriptList)>;
using TOnDeleteDC = TOnCreateDC;
using TOnAsGridChange = TOnCreateDC;
using TOnModeOfEntryChange = std::function<std::string(
    pFld nfd, pFld ofd, const std::string& nschemaname, const std::string& oschemaname,
    const std::string& ntransid, const std::string& otransid, platform::TStringList* PSQLScriptList)>;
using TOnDeleteDetailRelations =
    std::function<bool(const std::string& strans, platform::TStringList* PSQLScriptList)>;
// The flag is the wanted state of the header property (attach, track, Traceability, WorkFlow).
using TOnCreateorDeleteAttachTable =
    std::function<bool(bool flag, const std::string& schemaname, const std::string& transid,
                       platform::TStringList* PSQLScriptList)>;
using TOnCreateorDeleteHistoryTable = TOnCreateorDeleteAttachTable;
using TOnCreateorDeleteTraceabilityTable = TOnCreateorDeleteAttachTable;
using TOnCreateorDeleteWorkflowTable = TOnCreateorDeleteAttachTable;
// schemaname is the schema prefix: empty, or the schema name followed by ".". The executor's handler
// raises when a sequence row cannot be written (the message names the sequence and carries the server's
// text); the rows written before stay.
using TOnCreateSeqInfo = std::function<void(const std::string& transid, const std::string& schemaname,
                                            platform::TXMLDocument& txml)>;
using TOnWriteLog = std::function<void(const std::string& s)>;

class TImportStructDef {
public:
    // PFromService False starts in compare-only mode (additive steps listed).
    TImportStructDef(TQoProvider* PQopro, bool PFromService);
    ~TImportStructDef();
    TImportStructDef(const TImportStructDef&) = delete;
    TImportStructDef& operator=(const TImportStructDef&) = delete;

    TQoProvider* Qopro = nullptr;  // not owned
    std::string DbType;            // lower-case kind of the provider's connection
    bool FromService = false;
    std::string OTName;  // table the column check last read
    std::unique_ptr<TXDS> TX, CX;
    platform::TStringList SeqIdList, tempseqid;
    // Working values of the step being run.
    std::string tname, fname, dtype, imgtblname, stable, s;
    // Numeric columns added in the run: table=column,column.
    platform::TStringList AddedNumericFields;
    // The tables CreateDCTable made in the DoCreateTStruct under way (lower case), and the numeric columns
    // added to them since (table=column): such a table holds no row yet, so InitAddedNumericFields has no
    // empty cell of those columns to set.
    std::set<std::string> CreatedDCTables;
    std::set<std::string> FreshNumericColumns;
    platform::TXMLNode inode;  // where a service's form creation writes the layout frames
    std::string layout, servicename;
    bool CreateLog = false;
    bool CompareOnly = false;
    // The incoming form of the comparison in progress, when its raiser sets it: OnDeleteDC keeps a table
    // that this form still has a DC on. Not owned.
    TStructDef* IncomingStruct = nullptr;
    // Old tables of DC tables renamed in the designer: OnDeleteDC leaves them, because the writer of the
    // definition moves their rows into the new tables after the import (and drops them when asked).
    std::vector<std::string> RenamedDCTables;

    // ---- the change events, in the order of their fields
    TOnCreateField OnCreateField;
    TOnDeleteField OnDeleteField;
    TOnFieldNameChange OnFieldNameChange;
    TOnSourceKeyChange OnSourceKeyChange;
    TOnFieldBasicPropertiesChange OnFieldBasicPropertiesChange;
    TOnSaveValueChange OnSaveValueChange;
    TOnTableNameChange OnTableNameChange;
    TOnSchemaNameChange OnSchemaNameChange;
    TOnCreateTStruct OnCreateTStruct;
    TOnCreateDC OnCreateDC;
    TOnDeleteDC OnDeleteDC;
    TOnAsGridChange OnAsGridChange;
    TOnModeOfEntryChange OnModeOfEntryChange;
    TOnDeleteDetailRelations OnDeleteDetailRelations;
    TOnCreateorDeleteAttachTable OnCreateorDeleteAttachTable;
    TOnCreateorDeleteHistoryTable OnCreateorDeleteHistoryTable;
    TOnCreateorDeleteWorkflowTable OnCreateorDeleteWorkflowTable;
    TOnCreateorDeleteTraceabilityTable OnCreateorDeleteTraceabilityTable;
    TOnCreateSeqInfo OnCreateSeqInfo;

    TOnWriteLog WriteLog;                            // import log; unset: the error log
    platform::TStringList* SQLScriptList = nullptr;  // the current change list; not owned

    // ---- auto-number sequences of one field
    void FillSeqIdList(pFld fd, const std::string& schemaname, const std::string& transid);
    void SaveFieldSequences(const platform::TXMLNode& seqnode, const std::string& schemaname,
                            const std::string& transid, const std::string& fieldname);
    void DeleteStaleSequences(const std::string& schemaname, const std::string& otherschemaname);

    // ---- companion tables
    bool CreateDCimageTable(const std::string& tablename);

    // ---- shared-use checks (they raise when the design tables cannot be read) and new numeric columns
    bool FieldNotShared(const std::string& fname, const std::string& tablename, const std::string& transid);
    bool TableNotShared(const std::string& tablename, const std::string& transid);
    void AddNumericField(const std::string& tablename, const std::string& fname);
    // Sets the recorded columns to 0 where they are empty, then forgets them. Raises on a failed update.
    void InitAddedNumericFields();

    // The DC table changes that failed since the last call, one message per line; empty when none did.
    // The list is emptied.
    std::string TakeDCFailures();

    // Makes the form's look-up indexes (FormLookupIndexes) that are missing, or lists them in compare-only
    // mode, after its tables and columns. A failure is passed over like that of any additive step: an
    // index only speeds the look-ups.
    void EnsureLookupIndexes(const TStructDef& sdef, platform::TStringList* list);

    // ---- column lists of the tables of a new form, for a database kind
    std::string GetPrimaryTableDef(const std::string& t);
    std::string GetDetailTableDef(const std::string& t, const std::string& p, const std::string& grid);

private:
    // ---- handlers of the events
    std::string DoCreateField(pFld fd, const std::string& schemaname, const std::string& transid,
                              platform::TStringList* list);
    std::string DoDeleteField(pFld fd, const std::string& schemaname, const std::string& transid,
                              platform::TStringList* list);
    std::string DoSourceKeyChange(pFld fd, const std::string& schemaname, const std::string& transid,
                                  platform::TStringList* list);
    std::string DoFieldBasicPropertiesChange(pFld fd, const std::string& schemaname,
                                             const std::string& transid, platform::TStringList* list);
    std::string DoSaveValueChange(pFld fd, const std::string& schemaname, const std::string& transid,
                                  platform::TStringList* list);
    std::string DoModeOfEntryChange(pFld nfd, pFld ofd, const std::string& nschemaname,
                                    const std::string& oschemaname, const std::string& ntransid,
                                    const std::string& otransid, platform::TStringList* list);
    std::string DoSchemaNameChange(TStructDef& nstruct, TStructDef& ostruct, platform::TStringList* list);
    std::string DoCreateTStruct(TStructDef& sdef, platform::TStringList* list);
    std::string DoCreateDC(pfrm frm, const std::string& schemaname, const std::string& primarytable,
                           const std::string& transid, platform::TStringList* list);
    std::string DoDeleteDC(pfrm frm, const std::string& schemaname, const std::string& primarytable,
                           const std::string& transid, platform::TStringList* list);
    std::string DoAsGridChange(pfrm frm, const std::string& schemaname, const std::string& primarytable,
                               const std::string& transid, platform::TStringList* list);
    bool DoDeleteDetailRelations(const std::string& strans, platform::TStringList* list);
    // The attach, history and trace handlers; `kind` is "attach", "history" or "trace".
    bool CompanionTable(const char* kind, bool flag, const std::string& schemaname,
                        const std::string& transid, platform::TStringList* list);
    bool DoWorkflowTable(bool flag, const std::string& schemaname, const std::string& transid,
                         platform::TStringList* list);
    void CreateSeqInfo(const std::string& transid, const std::string& schemaname,
                       platform::TXMLDocument& txml);

    // ---- steps
    // Appends `line` when `listed`, else runs `run`; false when the run failed (its message in
    // stepError_).
    bool Step(bool listed, const std::string& line, const std::function<void()>& run);
    // A step of a DC table: its failure is also kept as `what` + ": " + the message.
    bool DCStep(bool listed, const std::string& what, const std::string& line,
                const std::function<void()>& run);
    bool Additive(const std::string& line, const std::function<void()>& run) {
        return Step(CompareOnly, line, run);
    }
    bool Destructive(const std::string& line, const std::function<void()>& run) {
        return Step(CreateLog, line, run);
    }
    bool AdditiveQuery(const std::string& sql);
    bool DestructiveQuery(const std::string& sql);
    // Runs a provider operation that reports its failure in ErrorStr, raising that failure.
    void Checked(const std::function<void()>& op);
    void Exec(const std::string& sql);

    void RefreshColumnCheck();
    bool FieldNotInTable(const std::string& column) const;
    // Sets tname, fname, dtype and stable from the field; false (with a log line) for an invalid name.
    bool DeriveField(pFld fd, const std::string& schemaname, const std::string& transid);
    // The foreign-key clause of the current field to `source` (its Sourcetable).
    std::string ForeignKey(const std::string& transid, const std::string& source) const;
    bool AddForeignKey(const std::string& transid, const std::string& source, bool zeroFirst);
    void CreateKeyColumn();
    bool AddMDRelation(const std::string& mstruct, const std::string& dstruct, const std::string& mfield,
                       const std::string& dfield, const std::string& rtype);
    bool CreateImageTable(const std::string& tablename);
    bool DeleteMasterRelations(const std::string& fieldname, const std::string& transid);
    void DeleteFieldSequences(const std::string& fieldname, const std::string& schemaname,
                              const std::string& transid);
    void CreateDCTable(const std::string& schemaname, const std::string& primarytable,
                       const std::string& tablename, const std::string& kind, const std::string& grid);
    void AddSchemaRow(const std::string& transid, const std::string& tablename,
                      const std::string& schemaname);
    void DeleteSchemaRows(const std::string& transid);
    void DeleteSchemaRow(const std::string& transid, const std::string& tablename,
                         const std::string& schemaname);
    void CopySchemaTables(TStructDef& ostruct, const std::string& schemaname);
    // Copies old to new in one statement (in a transaction of its own unless one is open); true when run
    // or listed.
    bool CopyTable(const std::string& newTable, const std::string& oldTable);
    void MoveTable(const std::string& newTable, const std::string& oldTable);
    void MoveImageTables(const std::string& n, const std::string& o, TStructDef& ostruct);
    void WriteFrames(TStructDef& sdef, const std::string& schemaname, const std::string& transid,
                     const std::string& primarytable, platform::TStringList* list);

    // ---- names and texts
    // The kind whose dialect rows apply: "mariadb" takes the "mysql" rows.
    std::string Dialect() const;
    std::string Lower() const;
    TGeneralFunctions& G() const;
    void Trace(const std::string& line) const;
    void ImportLog(const std::string& line) const;
    // False, with an import-log line, unless `name` is an identifier (or, with `qualified`, schema.table);
    // an empty name passes when `mayBeEmpty`.
    bool ValidName(const std::string& name, const std::string& what, bool qualified = false,
                   bool mayBeEmpty = false) const;
    static std::string Qualified(const std::string& schemaname, const std::string& table);

    std::vector<std::string> txFields_;  // columns of OTName as the column check read them
    std::string stepError_;              // message of the last failed step
    std::vector<std::string> dcFailures_;
};
