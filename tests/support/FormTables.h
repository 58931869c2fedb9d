#pragma once
// The data tables of a test form, made from its definition as an import of a new form makes them: the
// definition is loaded into the form model, its detail relation rows are cleared (OnDeleteDetailRelations),
// its tables, columns, keys, image and companion tables and relation rows are created (OnCreateTStruct),
// the definition is stored in "tstructs" (TQoProvider::SetStructure), and its sequence rows are written
// (OnCreateSeqInfo). Every step runs at once (no change list).
//
//   FormFixture("sord.xml")                    the path of a fixture form in tests/fixtures/forms/
//   MakeFormTables(provider, xml)              makes the tables of definition text `xml` in the schema or
//                                              database the provider's session works in
//   MakeFormTablesFromFile(provider, path)     the same for a definition file
//
// Use it on a session connected to a fresh baseline schema (tests/support/BaselineSchema.h); a form whose
// header names a schema (a24) needs that schema with a "sequence" table. Fixture forms carry their field
// dependants (a58) as written: nothing recomputes them. The answer holds the form's name and the import-log
// lines of the run (an invalid name, a sequence definition skipped); an empty log means every check passed,
// statement failures are traced by the provider. A definition that does not load raises the model's error.
#include <string>
#include <vector>

class TQoProvider;

namespace testsupport {

struct FormTablesResult {
    std::string transid;
    std::vector<std::string> log;
};

std::string FormFixture(const std::string& name);
FormTablesResult MakeFormTables(TQoProvider& provider, const std::string& xml);
FormTablesResult MakeFormTablesFromFile(TQoProvider& provider, const std::string& path);

}  // namespace testsupport
