#pragma once
// The importer behind the formula function sqlpost, as the transaction controller sees it. The importer
// lives in dataexchange/, above this library, so the controller reaches it through this interface and a
// factory that the program's main() (or a test's main) sets; dataexchange/ implements it.
#include <functional>
#include <memory>
#include <string>

class TQoProvider;
class TValidate;

// How the controller prepares the importer before it posts a SQL result.
struct TSqlPostSettings {
    bool EventActs = false;              // the controller is running event actions
    TValidate* MainValidate = nullptr;   // the controller's current validator; not owned
    double PrimaryId = 0;                // the record store's LastSavedRecordId
    std::string SQLName;                 // the map name the posted records carry
    bool BreakOnError = false;           // the first row that fails to save raises
};

class ISqlPostImporter {
public:
    virtual ~ISqlPostImporter() = default;

    // Posts the rows of the statement's result as transactions of form transname, inside the database
    // transaction already open (AsUserDefinedTask and actSqlpost set, CSFList empty).
    virtual void ReadFromSqlResult(const std::string& sqltext, const std::string& transname,
                                   const std::string& GroupField, const std::string& primaryfield,
                                   const std::string& hline) = 0;
    // Closes and frees the importer's working dataset (TempXDS) after a failure, when it has one.
    virtual void ReleaseTempXDS() = 0;
};

using TSqlPostImporterFactory =
    std::function<std::unique_ptr<ISqlPostImporter>(TQoProvider& provider, const TSqlPostSettings& settings)>;

// The process-wide factory; main() sets it once at start-up (empty: no importer).
void SetSqlPostImporterFactory(TSqlPostImporterFactory factory);
// True when a factory is set.
bool HasSqlPostImporter();
// A new importer on the provider, prepared with the settings, owned by the caller. Raises "The importer
// is not available" while no factory is set.
std::unique_ptr<ISqlPostImporter> NewSqlPostImporter(TQoProvider& provider, const TSqlPostSettings& settings);
