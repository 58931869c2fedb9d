#include "dataexchange/uSqlPostImport.h"

#include <memory>

#include "data/uXDS.h"
#include "dataexchange/uImport.h"
#include "transactions/uSqlPostImporter.h"

namespace {

// A TImport prepared as the controller's sqlpost needs it: inside the caller's database transaction, the
// map list built from the result's columns.
class TSqlPostImport : public ISqlPostImporter {
public:
    TSqlPostImport(TQoProvider& provider, const TSqlPostSettings& settings) : imp_(&provider) {
        imp_.AsUserDefinedTask = true;
        imp_.actSqlpost = true;
        imp_.EventActs = settings.EventActs;
        imp_.MainValidate = settings.MainValidate;
        imp_.PrimaryId = settings.PrimaryId;
        imp_.SQLName = settings.SQLName;
        imp_.breakonerror = settings.BreakOnError;
    }
    void ReadFromSqlResult(const std::string& sqltext, const std::string& transname,
                           const std::string& GroupField, const std::string& primaryfield,
                           const std::string& hline) override {
        imp_.ReadFromSqlResult(sqltext, transname, GroupField, primaryfield, hline);
    }
    void ReleaseTempXDS() override {
        if (imp_.TempXDS) {
            try {
                imp_.TempXDS->close();
            } catch (...) {
            }
            imp_.TempXDS.reset();
        }
    }

private:
    TImport imp_;
};

}  // namespace

void RegisterSqlPostImporter() {
    SetSqlPostImporterFactory([](TQoProvider& provider, const TSqlPostSettings& settings) {
        return std::unique_ptr<ISqlPostImporter>(std::make_unique<TSqlPostImport>(provider, settings));
    });
}
