// Test forms' tables, made through the schema change executor as the import's new-form road does.
#include "tests/support/FormTables.h"

#include "definitions/import/uImportStructDef.h"
#include "models/uStructDef.h"
#include "platform/Files.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"

namespace testsupport {

// Only joins the path; a missing file shows up when it is read.
std::string FormFixture(const std::string& name) {
    return std::string(QO_SOURCE_DIR) + "/tests/fixtures/forms/" + name;
}

FormTablesResult MakeFormTables(TQoProvider& provider, const std::string& xml) {
    FormTablesResult result;
    platform::TXMLDocument doc = platform::TXMLDocument::FromXML(xml);
    TStructDef sdef(provider, "", "", "", doc);
    result.transid = sdef.Transid;
    TImportStructDef executor(&provider, true);
    executor.CompareOnly = false;
    executor.CreateLog = false;
    // The lambda writes into the local result by reference, which holds because the executor does
    // not outlive this function.
    executor.WriteLog = [&](const std::string& line) { result.log.push_back(line); };
    platform::TStringList changes;
    executor.OnDeleteDetailRelations(sdef.Transid, &changes);
    executor.OnCreateTStruct(sdef, &changes);
    // Taken from the model after the tables are made, so the stored definition and the sequence
    // rows come from the same document, not from the input text.
    platform::TXMLDocument stored = sdef.XML();
    provider.SetStructure("tstructs", sdef.Transid, sdef.Caption, stored, false);
    // The schema is handed over as a ready prefix: "hr" becomes "hr.", while an empty name stays
    // empty and adds no dot.
    executor.OnCreateSeqInfo(sdef.Transid, sdef.SchemaName.empty() ? "" : sdef.SchemaName + ".", stored);
    return result;
}

FormTablesResult MakeFormTablesFromFile(TQoProvider& provider, const std::string& path) {
    return MakeFormTables(provider, platform::ReadFileBytes(path));
}

}  // namespace testsupport
