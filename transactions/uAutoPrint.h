#pragma once
// Automatic prints: after a save, the form's QoAutoPrints rules whose conditions hold render their report
// templates into files through the report engine, the files are recorded in the record's AutoFastPrints,
// and the controller's command text tells the client to open or print them.
#include <functional>
#include <memory>
#include <string>

class TStructDef;
class TStoreData;
class TSorvoEVAL;
class TQoProvider;
class TDbCall;
class TXDS;

// The report engine as the automatic prints drive it. It lives in a library above this one and comes from
// a factory that its library sets.
class TQofastRun {
public:
    virtual ~TQofastRun() = default;
    TStoreData* storedata = nullptr;  // not owned
    TSorvoEVAL* parser = nullptr;     // not owned
    std::string Reportname, fastpath, outfile, Structname;
    bool DoFastPrint = false, ShowPrintDialogForPrint = false, SavefrToDB = false, SaveFastRepAsHtml = false,
         exportfp3 = false, isScheduled = false;
    // Renders Reportname for the record into outfile (which it may replace by the name it wrote).
    virtual void PrintQoreport() = 0;
};

using TQofastRunFactory = std::function<std::unique_ptr<TQofastRun>(TQoProvider& provider)>;
// The process-wide factory of report engines (empty: none).
void SetQofastRunFactory(TQofastRunFactory factory);
// A new engine on the provider. Raises "The report engine is not available." while no factory is set.
std::unique_ptr<TQofastRun> NewQofastRun(TQoProvider& provider);

class TAutoPrint {
public:
    explicit TAutoPrint(TStructDef* pStructDef);
    ~TAutoPrint();
    TAutoPrint(const TAutoPrint&) = delete;
    TAutoPrint& operator=(const TAutoPrint&) = delete;

    std::unique_ptr<TQofastRun> qofast;
    std::string sOutputFormat;
    TDbCall* DBCall = nullptr;           // not owned
    TStructDef* structdef = nullptr;     // not owned
    TStoreData* StoreData = nullptr;     // not owned
    TSorvoEVAL* Parser = nullptr;        // not owned
    TSorvoEVAL* ParserObject = nullptr;  // not owned

    // The rule rows of the form's automatic prints.
    static std::string RulesSql(const std::string& transType);
    // Processes the rules: `rules` when given (read before, for this form; `readFailure`: that read failed
    // with this message, reported as a failure of the read here), else read now.
    void ProcessAutoPrints(std::unique_ptr<TXDS> rules = nullptr, const std::string& readFailure = "");
    std::string PrepareFastReport(const std::string& pTransid, const std::string& pReportName,
                                  bool pDirecPrint);

private:
    void EvaluateAndProcessPrints(TXDS& rules);
    bool EvaluateExpr(const std::string& expression);
    std::string GetPrintDocOutputFormat(const std::string& transid, const std::string& caption);
    void Trace(const std::string& s) const;
    void Log(const std::string& routine, const std::string& message) const;
};
