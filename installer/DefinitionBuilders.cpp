#include "installer/DefinitionBuilders.h"

#include <memory>

#include "definitions/uCreateIviewStructure.h"
#include "definitions/uCreateStructure.h"
#include "formula/USorvoEVAL.h"
#include "installer/uImportStructures.h"

namespace {

// The iview structure builder behind the importer's view of it.
class TIviewBuilderAdapter : public IIviewDefinitionBuilder {
public:
    explicit TIviewBuilderAdapter(TQoProvider* provider) : builder_(provider) {}

    void WriteIviewDef(const std::string& sIviewName, const std::string& sDefaultPage,
                       const std::string& sStructXML) override {
        builder_.servicename = servicename;
        builder_.TblPrefix = TblPrefix;
        builder_.WriteIviewDef(sIviewName, sDefaultPage, sStructXML);
        errormsg = builder_.errormsg;
    }

private:
    TCreateIviewStructure builder_;
};

// The form structure builder behind the importer's view of it; its failures are raised to the importer.
class TFormBuilderAdapter : public IFormDefinitionBuilder {
public:
    explicit TFormBuilderAdapter(TQoProvider* provider) : builder_(provider) {}

    void WriteTStructDef(const std::string& sTransid, const std::string& sStructXML) override {
        builder_.servicename = servicename;
        builder_.FName = FName;
        builder_.WriteTStructDef(sTransid, sStructXML);
        errormsg = builder_.errormsg;
    }

private:
    TCreateStructure builder_;
};

}  // namespace

void InstallDefinitionBuilders() {
    // The definition models evaluate their formulas with the transaction evaluator.
    DefinitionServices().NewTransactionEvaluator = NewTransactionEvaluator;
    StructureImportServices().NewIviewBuilder =
        [](TQoProvider* provider) -> std::unique_ptr<IIviewDefinitionBuilder> {
        return std::make_unique<TIviewBuilderAdapter>(provider);
    };
    StructureImportServices().NewFormBuilder =
        [](TQoProvider* provider) -> std::unique_ptr<IFormDefinitionBuilder> {
        return std::make_unique<TFormBuilderAdapter>(provider);
    };
}
