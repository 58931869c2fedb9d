#pragma once
// Import of definition files: forms go to the form definition builder, iviews to the iview definition
// builder, every other kind to the import engine; "c__" files are decompressed on the way.
//
// The builders live in a library above this one. It hands them over through StructureImportServices; a
// file whose builder is not there is reported as not imported (with its name and the reason) and never
// counted as imported. The import engine and the form comparer are this system's own (a test may hand in
// another engine); they work on a database session and are not there without one.
#include <functional>
#include <memory>
#include <string>

#include "definitions/import/uImportStructDef.h"
#include "platform/StringList.h"
#include "provider/uQoProvider.h"

class TQoProvider;

// The form definition builder as the importer uses it.
class IFormDefinitionBuilder {
public:
    virtual ~IFormDefinitionBuilder() = default;
    virtual void WriteTStructDef(const std::string& sTransid, const std::string& sStructXML) = 0;
    std::string FName;
    std::string errormsg;
    std::string servicename;
};

// The iview definition builder as the importer uses it.
class IIviewDefinitionBuilder {
public:
    virtual ~IIviewDefinitionBuilder() = default;
    virtual void WriteIviewDef(const std::string& sIviewName, const std::string& sDefaultPage,
                               const std::string& sStructXML) = 0;
    std::string errormsg;
    std::string servicename;
    std::string TblPrefix;
};

// The definition import engine as the importer uses it.
class IDefinitionImportEngine {
public:
    virtual ~IDefinitionImportEngine() = default;
    virtual void StructureDiff(const std::string& PFileName) = 0;
    // Places the pages imported so far in the menu order.
    virtual void SetPageOrder() {}
    std::string FImpDir;
    std::string servicename;
    std::unique_ptr<platform::TStringList> SelectedTStruct;
    std::unique_ptr<platform::TStringList> SelectedPage;
    bool CreateLog = true;
};

struct TStructureImportServices {
    std::function<std::unique_ptr<IFormDefinitionBuilder>(TQoProvider*)> NewFormBuilder;
    std::function<std::unique_ptr<IIviewDefinitionBuilder>(TQoProvider*)> NewIviewBuilder;
    // Unset: the system's import engine.
    std::function<std::unique_ptr<IDefinitionImportEngine>(TQoProvider*, bool fromService)> NewImportEngine;
};

// Set once by the library that owns the builders; empty members are services not available.
TStructureImportServices& StructureImportServices();

// The definition text with its escapes undone: trimmed; "\\r\\n" -> CR LF, "\\n" -> LF, "\\r" -> CR
// (each written with two backslashes); "^^dq" -> a double quote.
std::string UnescapeDefinitionText(const std::string& text);
// The form document as the form builder expects it (temp/defpage, layout, listview; iframes emptied).
std::string PrepareFormDefinition(const std::string& text);
// The iview document with the temp/defpage entries the iview builder expects.
std::string PrepareIviewDefinition(const std::string& text);

struct TInstallContext;

class TImportStructures {
public:
    // Makes the import engine and the form comparer on `provider` (null: the run's QoProvider).
    explicit TImportStructures(TInstallContext& context, TQoProvider* provider = nullptr,
                               const TStructureImportServices& services = StructureImportServices());
    TInstallContext& Context;  // the run's context (not owned)

    ~TImportStructures();

    // Imports one definition file. Builder failures are raised to the caller.
    void ImportStructure(const std::string& FileName);
    // After the last file of a definition folder: orders the pages the folder brought.
    void FinishFolder();
    // The text of a definition file, decoded as a text file is (a byte-order mark, else UTF-8 when valid,
    // else the ANSI code page); a "c__" file is inflated in memory (InflateToSibling). Raises "<file>
    // cannot be read: <cause>" or "<file> cannot be decompressed: <cause>".
    static std::string DefinitionText(const std::string& FileName);

    // "name.ext: reason" of each file not imported because its service is not available.
    platform::TStringList NotImported;
    // The definition files this importer imported: the form name followed by ".trn", the iview name
    // followed by ".ivw".
    platform::TStringList ImportedStructures;

    std::unique_ptr<IDefinitionImportEngine> ImportDiff;
    std::unique_ptr<TImportStructDef> ImportStructDef;

private:
    void ImportFormFile(const std::string& name, const std::string& text);
    void ImportIviewFile(const std::string& name, const std::string& page, const std::string& text);
    // The inflated bytes of a "c__" file, also written to its ".xml" sibling ("c__name.xml", which the
    // page importer reads); raises as DefinitionText does, and then writes nothing.
    static std::string InflateToSibling(const std::string& FileName);
    void ReportNotImported(const std::string& file, const std::string& reason);

    TQoProvider* provider_;
    TStructureImportServices services_;
    // Nothing but the imports change the definition tables while the importer lives (the release's
    // scripts run before and after it): their columns are read once.
    std::unique_ptr<TQoProvider::TKeepTableColumns> keepColumns_;
};
