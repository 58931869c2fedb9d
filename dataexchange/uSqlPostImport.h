#pragma once
// The importer behind the transaction controller's sqlpost: RegisterSqlPostImporter() sets the factory
// through which the controller creates one; the program's main() and the test mains call it once.
void RegisterSqlPostImporter();
