#pragma once
// Import of definition-table rows from client-dataset files: one file per table, named after the table;
// each row is inserted, or updated when a row with its key (column <table>id) already exists.
#include <memory>
#include <string>

#include "data/uXDS.h"
#include "platform/FieldType.h"
#include "platform/StringList.h"

class TDBManager;

// The dataset's type letter of a field type ("" for a type the dataset has no letter for).
std::string CdsTypeLetter(platform::TFieldType type);
// The condition that finds a row by its key: numbers as written, any other value as a quoted literal.
std::string CdsKeyCondition(const std::string& keyColumn, const std::string& value);

struct TInstallContext;

class TImportDefinition {
public:
    // `session` null: the run's DBManager (the provider's session) at the time of each import.
    explicit TImportDefinition(TInstallContext& context, TDBManager* session = nullptr)
        : Context(context), session_(session) {}
    TInstallContext& Context;  // the run's context (not owned)

    ~TImportDefinition();

    // Writes the rows of one client-dataset file into the table named after it. Failures are reported
    // (console and run log), not raised; Imported tells whether the last file was written whole.
    void ImportCDS(const std::string& FileName);

    bool Imported = false;
    // The tables this importer wrote whole, each as its file name: the table name followed by ".cds".
    platform::TStringList ImportedStructures;
    std::unique_ptr<TXDS> x;

private:
    TDBManager* session_;
};
