#pragma once
// Statements of the definition delete services, each with the definition name as a quoted literal.
#include <exception>
#include <string>
#include <vector>

namespace deletesql {

// A form on the application schema (beside its stored definition, layout and pages).
std::vector<std::string> FormAppStatements(const std::string& name);
// The form designer tables of the developer schema, details before their headers (20 statements). On
// MySQL, MariaDB and MS SQL Server a delete with a table alias is written "delete a from t a where ...".
std::vector<std::string> FormDesignerStatements(const std::string& kind, const std::string& name);
// An iview on the application schema; the smart-view rows of user "all" and of `user` go.
std::vector<std::string> IviewAppStatements(const std::string& name, const std::string& user);
// The iview designer tables of the developer schema (16 statements).
std::vector<std::string> IviewDesignerStatements(const std::string& name);
// The flattened copies of a form.
std::vector<std::string> FlatStructStatements(const std::string& name);
// One drop per entry of a list split at commas and blanks; entries that are not plain identifiers (letters,
// digits and underscores) are left out. PostgreSQL gets the IF EXISTS form.
std::vector<std::string> DropTableStatements(const std::string& kind, const std::string& tables);

// "delete from <table> <alias> where ..." as "delete <alias> from <table> <alias> where ..." on MySQL,
// MariaDB and MS SQL Server, which take a table alias in a delete only in that form; unchanged elsewhere.
std::string AliasedDelete(const std::string& kind, const std::string& sql);

// True when a statement failed because its table or column does not exist on the database kind.
bool MissingObject(const std::string& kind, const std::exception& e);

}  // namespace deletesql
