#pragma once
// The transaction-bound formula evaluator: the formula engine with the rows, totals and old values of
// one transaction (through the record-store view), stock valuation, formatting, file output from format
// files, mass update of form definitions, web API calls and the host callbacks of forms, grids, reports
// and transactions. Hosts create one on their provider, assign the callbacks they answer, bind a store
// and free it; an unassigned callback makes its function do nothing.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "formula/UParse.h"
#include "formula/uBOM.h"
#include "formula/uStoreView.h"
#include "formula/uValueStock.h"
#include "platform/Xml.h"

namespace platform {
class TStringGrid;
class THttpClient;
}  // namespace platform

class TSorvoEVAL : public TEVAL {
public:
    // The transaction evaluator's own functions, one row each (USorvoEVAL.cpp), after the formula
    // language's.
    using TransactionRow = TFunctionRow<TSorvoEVAL>;
    static std::span<const TransactionRow> TransactionFunctionRows();

    explicit TSorvoEVAL(TQoProvider* QoPro);
    ~TSorvoEVAL() override;

    void CallFunction(const std::string& FncName, TParamArray& Params, int ParamCount,
                      std::string& Result) override;

    // ---- the bound transaction (not owned)
    TStoreDataView* StoreData() const { return fStoreData; }
    void SetStoreData(TStoreDataView* value) { fStoreData = value; }
    TStoreDataView* WithTransStoreData() const { return wStoreData; }
    void SetWithTransStoreData(TStoreDataView* value) { wStoreData = value; }

    // ---- totals, sums and row access
    double Total(const std::string& PFieldName);
    double Sum(const std::string& ClassificationFld, const std::string& ClassificationValue,
               const std::string& CumulationFld);
    double Sum(const std::string& ClassificationFld, const std::string& ClassificationValue,
               const std::string& CumulationFld, int ParentRowNo);
    double SumTill(const std::string& ClassificationFld, const std::string& ClassificationValue,
                   const std::string& CumulationFld, int Rowno);
    double SumTill(const std::string& ClassificationFld, const std::string& ClassificationValue,
                   const std::string& CumulationFld, int Rowno, int ParentRowNo);
    int GetMax(const std::string& pFieldName);
    int GetMin(const std::string& pFieldName);
    std::string GetValue(const std::string& pFieldname, int RowNo);
    std::string GetValue(const std::string& pFieldname, int RowNo, int ParentRowNo);
    double GetId(const std::string& pFieldName, int RowNo);
    int GetRow(const std::string& pFieldName, const std::string& Fieldvalue);
    int GetRow(const std::string& pFieldName, const std::string& Fieldvalue, int ParentRowNo);
    int GetRowCount(const std::string& pFieldName);
    std::string GetOld(const std::string& pFieldName, int RowNo);
    double GetOldId(const std::string& pFieldName, int RowNo);

    // ---- stock, sequences, formatting and other small functions
    double GetCostRate(double ItemId, double DocDate, double IssueQty, const std::string& VMethod,
                       const std::string& plocid, double pCompid, double pBranchid, double pBatchid);
    double GetStockValue(double ItemId, double DocDate, double IssueQty, const std::string& VMethod,
                         const std::string& plocid, double pCompid, double pBranchid, double pBatchid);
    double GetClosingStock(double ItemId, double DocDate, const std::string& VMethod,
                           const std::string& plocid, double pCompid, double pBranchid, double pBatchid);
    double Getinteger(double Value) const;
    int GetLength(const std::string& value) const;
    int GetMod(int Value, int Divisor) const;
    std::string FieldChanged(const std::string& FieldName, int RowNo);
    std::string SetValue(const std::string& FieldName, int Rowno, const std::string& Value);
    std::string SetSequence(const std::string& FieldName, const std::string& Prefix);
    std::string SetExtSequence(const std::string& sTransid, const std::string& FieldName,
                               const std::string& Prefix);
    std::string SendToSign(const std::string& TransId, const std::string& FormName);
    std::string FormatAmount(double Value, int DecLen, const std::string& withComma,
                             const std::string& MillionRep, const std::string& NegativeRep,
                             const std::string& PositiveRep);
    std::string FormatAccAmount(double Value, int DecLen, const std::string& withComma,
                                const std::string& MillionRep, const std::string& MALIE,
                                const std::string& Rep);
    std::string FormatValue(const std::string& value, int Declen, const std::string& ApplyCommas,
                            const std::string& MillionRep) const;
    std::string LeftPad(const std::string& S, int MaxLength, char c) const;
    std::string Pad(const std::string& S, int MaxLength, char c) const;
    double GetRoundOff(const std::string& ColumnName, const std::string& RowId, int SumTill, int RoundTo);

    // ---- file output from format files
    void DoFileWrite(const std::string& FormatFile, const std::string& TargetFile,
                     const std::string& Instructions);
    void BulkFileWrite(const std::string& FormatFile, const std::string& TargetFile,
                       const std::string& SQLText);
    void WriteToFile(const std::string& FormatFile, const std::string& TargetFile, const std::string& p3);

    // ---- mass update of form definitions
    void DoMassUpdate();

    // ---- web API calls
    std::string ExecuteAPI(const std::string& ReqId, const std::string& URL, const std::string& ServiceName,
                           const std::string& Method, const std::string& Params, const std::string& Headers,
                           const std::string& RequestBody, const std::string& ScriptName,
                           const std::string& BodyParams, const std::string& Authorization);

    // Trusted certificates (PEM) for the API calls; empty: the system's store.
    static std::string DefaultAPICAFile;
    // The last ExecuteAPI call failed (its result is then the failure's text).
    bool LastAPIFailed = false;

    // ---- images, resave and the remaining functions
    void SaveImage(const std::string& transid, const std::string& fieldname, double recordid,
                   const std::string& filename);
    std::string GetSourceImage(const std::string& Transid, const std::string& ImgFldName, double Recid);
    void SQLReSave(const std::string& SQLText);
    void FetchData(const std::string& FldName);
    std::string GetAllValues(const std::string& FName, const std::string& Quoted,
                             const std::string& UniqueVal);
    std::string GetDependency(const std::string& PFieldName);
    std::string RandomNo();
    void CreateWordDoc(const std::string& FileName);
    std::string DesignFastReport(const std::string& FormName, const std::string& SourceTemplate,
                                 const std::string& TargetTemplate);
    std::string WithTransaction(const std::string& Transid, double Recordid);
    std::string EndWith();
    double GetSubTotal(const std::string& DetFldName, int ParentRowNo);
    std::string GetSubDelimitedStr(const std::string& DetFldName, const std::string& Delimiter,
                                   const std::string& Quoted, int ParentRowNo);
    std::string CreateIview(const std::string& ivName, const std::string& ivCap, const std::string& sqltext,
                            const std::string& paramtext);
    std::string SaveIview(const std::string& ivname, const std::string& defaultPage);
    std::string DeleteIview(const std::string& ivName);

    // ---- state
    std::unique_ptr<TValueStock> valuestock;
    // The bill-of-materials object of the call in progress; none between calls.
    std::unique_ptr<TBOM> BOM;
    int FieldWidth = 0, FieldDec = 0;
    std::string lastRandomNo;
    int nownum = 0;
    platform::TStringGrid* StringGrid = nullptr;   // the report grid of the iview query engine; not owned
    platform::TStringList* GrandTotals = nullptr;  // not owned
    std::vector<platform::TStringList*>* TotalsList = nullptr;  // not owned
    bool WorkOnStoreData = true;
    std::string BulkFileOutput;
    // Chosen file names of the host's file dialogs; empty when no dialog is attached or it was cancelled.
    std::function<std::string()> OpenDialog1, SaveDialog1;
    // The dataset of the API job-details row, made at its first use.
    std::unique_ptr<TXDS> qods;

    // ---- host callbacks, in declaration order
    std::function<void(const std::string& FieldName, int Rowno, std::string& Value, double& IdValue)>
        OnGetValue;
    std::function<std::string(const std::string& Fieldname, int RowNo, int ParentRowNo)> OnGetSubValue;
    std::function<void(const std::string& FieldName, int Rowno, const std::string& Value)> OnSetValue;
    std::function<void(const std::string& Refno, double RefDt, const std::string& ChequeNo, double ChqDt,
                       const std::string& BnkName, const std::string& t1narr, double trans1id,
                       const std::string& Mname, std::string& ResultStr)>
        OnGetLedgerDetails;
    std::function<void(const std::string& sTransid, const std::string& FieldName, const std::string& Prefix)>
        OnSetSequnce;
    std::function<std::string(const std::string& s)> OnReplaceTempTable;
    std::function<std::string(const std::string& ColName, int RowNo)> OnGetRCell;
    std::function<void(const std::string& columnname)> OnHidecolumn;
    std::function<void(const std::string& ordno, const std::string& active)> onActivateTotal;
    std::function<std::string(const std::string& ColName, const std::string& RColName,
                              const std::string& Rvalue)>
        OnGetCell;
    std::function<double(const std::string& DetFldName, int ParentRowNo)> OnGetSubTotal;
    std::function<std::string(const std::string& DetFldName, const std::string& Delimiter,
                              const std::string& Quoted, int ParentRowNo)>
        OnGetSubDelimitedStr;
    std::function<void(const std::string& xmlstring)> OnFill;
    std::function<void(const std::string& sqlstring)> OnBulkPrinting;
    std::function<int(const std::string& Fieldname, const std::string& FieldValue, int ParentRowNo)>
        OnGetSubRow;
    std::function<double(const std::string& ClassificationFld, const std::string& ClassificationValue,
                         const std::string& CumulationFld, int Rowno, int ParentRowNo)>
        OnSubSumTill;
    std::function<double(const std::string& ClassificationFld, const std::string& ClassificationValue,
                         const std::string& CumulationFld, int ParentRowNo)>
        OnSubSum;
    std::function<void(int FrameNo)> OnInitGrid;
    std::function<void(const std::string& FgName)> OnDoFillGrid;
    std::function<void(int FrmNo)> OnRefreshFrame;
    std::function<void(const std::string& sTransid, const std::string& recid)> OnCreatePkt;
    std::function<std::string(const std::string& pTransid, const std::string& pRecordid)> OnLoadAndSave;
    std::function<std::string()> OnSaveTrans;
    std::function<std::string()> OnValidateTrans;
    std::function<void(double pRecordId)> OnCopyTrans;
    std::function<void(const std::string& SrcTransid, double SrcRecid, const std::string& FldDets)>
        OnCopyTransAndSave;
    std::function<void(const std::string& sTransid, double sRecId, const std::string& tTransid,
                       double tRecid)>
        OnDupTrans;
    std::function<std::string(const std::string& Transid, double Recordid)> OnLoadTrans;
    std::function<std::string()> OnEndTrans;
    std::function<void(const std::string& FieldName, int Rowno, const std::string& Value)>
        OnWithTransSetValue;
    std::function<std::string(const std::string& FldName, int RowNo)> OnSetValidValue;
    std::function<void(const std::string& FldName, const std::string& FldCaption)> OnSetCaption;
    std::function<std::string(const std::string& FldName, int RowNo)> OnRefreshField;
    std::function<void()> OnNewTrans;
    std::function<void(const std::string& FldList)> OnSetTabStop;
    std::function<void(const std::string& Fieldname, const std::string& Condition, const std::string& TrueStr,
                       const std::string& FalseStr)>
        OnSetFont;
    std::function<void(const std::string& FldDet)> OnSetFieldStatus;
    std::function<void(const std::string& Ffld, int FRow)> OnSetFocus;
    std::function<void(const std::string& BtnDet)> OnSetBtnStatus;
    std::function<void(const std::string& DcDet)> OnSetDcStatus;
    std::function<std::string(platform::TXMLNode& XmlString)> OnSendMail;
    std::function<void(const std::string& SQLText)> OnFillOnLoad;
    std::function<std::string(platform::TXMLDocument& SXML, const std::string& Transid)>
        OnCallStoreDependency;
    std::function<void()> OnShowReport;
    std::function<std::string(const std::string& Transid, const std::string& FormName,
                              const std::string& FieldName)>
        OnSendToSign;
    std::function<void(int nFrmNo, int SrcRow, int TgtRow)> OnDupRow;
    std::function<void(const std::string& FldName, int RowNo)> OnSelectNext;
    std::function<void(const std::string& FldName, int RowNo)> OnSelectFirst;
    std::function<void(const std::string& pTransid, const std::string& primaryfield,
                       const std::string& mapstring)>
        PostRowDataFromIview;
    std::function<void(const std::string& sTransid, double sRecid, int sAppLevel)> ReSendWorkFlowMail;
    std::function<std::string(const std::string& ivName, const std::string& ivCap, const std::string& sqltext,
                              const std::string& paramtext)>
        OnCreateIview;
    std::function<std::string(const std::string& ivname, const std::string& defaultPage)> OnSaveIview;
    std::function<std::string(const std::string& ivName)> OnDeleteIview;
    // The report engine's template designer (form name, source and target template); set by its owner.
    std::function<void(TSorvoEVAL& parser, const std::string& FormName, const std::string& SourceTemplate,
                       const std::string& TargetTemplate)>
        OnDesignFastReport;

private:
    // The formula language's functions and the transaction evaluator's, built once and shared.
    static const FunctionCatalogue& Functions();
    // The row of a lower-case name among the transaction evaluator's own (null for none).
    static const TransactionRow* FindTransactionRow(const std::string& lowerName);
    void NoteVarUsed(const std::string& name);
    double ReadNum(const std::string& s);
    int ReadInteger(const std::string& s) const;
    double ReadDT(const std::string& s);
    std::string NumText(double v) const;
    std::string IntText(int v) const;
    bool HasVar(const std::string& name, std::string& value);

    // The dataset of one call ("sqlregvar", "sqlresave"): OpenWork makes and opens it with the
    // variables as parameters; a WorkScope made before closes and frees it when it ends.
    struct WorkScope {
        std::unique_ptr<TXDS>& w;
        ~WorkScope();
    };
    void OpenWork(const std::string& sql);
    double NumberOrZero(const std::string& value, const char* routine);
    double TotalFromSD(const std::string& name);
    double SumFromSD(const std::string& cf, const std::string& cv, const std::string& sf, int tillRow);
    int GetMaxFromSD(const std::string& name);
    int GetminFromSD(const std::string& name);
    std::string GetValueFromSD(const std::string& name, int RowNo);
    double GetIdFromSD(const std::string& name, int RowNo);
    int GetRowFromSD(const std::string& name, const std::string& value);
    int GetRowCountFromSD(const std::string& name);

    std::string InsertCommaGroups(const std::string& text, const std::string& MillionRep) const;
    std::string StripCommas(const std::string& text) const;
    std::string GetCommaItem(const std::string& text, int n) const;
    void RegVarsFromRows(const std::string& SQL);
    std::string SetSystemVar(const std::string& name, const std::string& value);
    void XRun(const std::string& command);
    void PublishStock(bool closing);
    // Runs one operation on a new TBOM of the session, freed when it ends.
    void NewBOM(const std::function<void(TBOM&)>& operation);

    std::string FillLine(const std::string& line, std::vector<std::string>& names,
                         std::vector<std::string>* lines, size_t index, std::string& expanded);
    void CreateHttpComponent(platform::THttpClient& client, const std::string& HeaderStr,
                             const std::string& AuthStr);
    void SetAuthorization(platform::THttpClient& client, const std::string& AuthStr);
    std::string BuildBodyParams(platform::THttpClient& client, const std::string& BodyParamStr);
    void StoreAPIDetails(const std::string& ReqId, const std::string& UrlStr, const std::string& ServiceName,
                         const std::string& Method, const std::string& ParamStr, const std::string& HeaderStr,
                         const std::string& ReqStr, const std::string& ScrptName,
                         const std::string& BodyParamStr, const std::string& AuthStr);
    void UpdateResponse(const std::string& ReqId, const std::string& ResponseStr, const std::string& Status);
    void UpdateFldsRow(const std::string& tstruct, const std::string& fname, const std::string& value);
    void LogFailure(const std::string& routine, const std::string& message);

    TStoreDataView* fStoreData = nullptr;
    TStoreDataView* wStoreData = nullptr;
    std::unique_ptr<TXDS> work;
    double apiStartTime_ = 0;    // server time of the job-details row of the call in progress
    bool apiRowStored_ = false;  // that row was inserted
};

// The template designer of every evaluator whose OnDesignFastReport is unset (empty: none); the report
// engine's owner sets it once at start-up.
using TDesignFastReportHandler =
    std::function<void(TSorvoEVAL& parser, const std::string& FormName, const std::string& SourceTemplate,
                       const std::string& TargetTemplate)>;
void SetDesignFastReportHandler(TDesignFastReportHandler handler);

// The factory the definition models use (DefinitionServices().NewTransactionEvaluator).
std::unique_ptr<IFormulaEvaluator> NewTransactionEvaluator(TQoProvider& provider);
