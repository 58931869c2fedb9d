// The provider object, SQL execution with XML answers, schema probes and the schema changes per dialect.
#include "provider/uQoProvider.h"

#include "data/drivers/DbDriver.h"
#include "foundation/DbKinds.h"
#include "foundation/SchemaTransaction.h"
#include "foundation/TraceSinks.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"

using namespace platform;

// ---------------------------------------------------------------------------------------------------
// Statement texts per database kind

namespace qosql {

bool IsIdentifier(const std::string& name) {
    if (name.empty()) return false;
    auto alpha = [](char letter) {
        return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z') || letter == '_';
    };
    if (!alpha(name[0])) return false;
    for (char c : name)
        if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

void CheckIdentifier(const std::string& name) {
    if (!IsIdentifier(name)) throw EDatabaseError("Invalid name '" + name + "'");
}

bool IsTableName(const std::string& name) {
    const size_t dot = name.find('.');
    if (dot == std::string::npos) return IsIdentifier(name);
    return IsIdentifier(name.substr(0, dot)) && IsIdentifier(name.substr(dot + 1));
}

void CheckTableName(const std::string& name) {
    if (!IsTableName(name)) throw EDatabaseError("Invalid name '" + name + "'");
}

namespace {

bool Bracketed(const std::string& kind) {
    return kind == "ms sql" || kind == "access";
}

// [t], or [schema].[t] for a schema-qualified name.
std::string Bracket(const std::string& t) {
    const size_t dot = t.find('.');
    if (dot == std::string::npos) return "[" + t + "]";
    return "[" + t.substr(0, dot) + "].[" + t.substr(dot + 1) + "]";
}

std::string TypePart(const std::string& kind, const std::string& unicodeChar, const std::string& DType, int w,
                     int d) {
    const std::string letter = UpperCase(DType);
    const std::string W = IntToStr(w), D = IntToStr(d);
    if (letter == "N") {
        if (kind == "access") return (w <= 5 && d == 0) ? "  INTEGER" : "  DOUBLE";
        return "  NUMERIC(" + W + "," + D + ")";
    }
    if (letter == "C") {
        if (kind == "oracle") return "  VARCHAR2(" + W + ")";
        if (kind == "ms sql") return unicodeChar == "N" ? " NVARCHAR(" + W + ")" : "  VARCHAR(" + W + ")";
        if (kind == "access") return w < 255 ? "  Text(" + W + ")" : " Memo";
        return "  VARCHAR(" + W + ")";
    }
    if (letter == "D") {
        if (kind == "ms sql" || IsMySqlDialect(kind)) return "  DATETIME";
        return "  DATE";
    }
    if (letter == "T") {
        if (kind == "oracle") return "  NCLOB";
        if (kind == "ms sql") return unicodeChar == "N" ? " NVARCHAR(MAX)" : "  VARCHAR(MAX)";
        if (IsMySqlDialect(kind)) return " Text ";
        if (kind == "access") return " Memo";
        return "  Text";
    }
    if (letter == "I") {
        if (kind == "oracle") return "  BLOB";
        if (kind == "ms sql") return "  IMAGE";
        if (IsMySqlDialect(kind)) return " BLOB ";
        if (kind == "postgre") return " BYTEA ";
        if (kind == "access") return " Memo";
        return "";
    }
    return "";
}

std::string NamePart(const std::string& kind, const std::string& name) {
    if (Bracketed(kind)) return "[" + name + "]";
    if (IsMySqlDialect(kind) && LowerCase(name) == "schema") return "`" + name + "`";
    return name;
}

}  // namespace

std::string JoinStr(const std::string& kind, const std::string& unicodeChar, const std::string& Fname,
                    const std::string& DType, int Width, int Dec, bool ToModify) {
    const std::string type = TypePart(kind, unicodeChar, DType, Width, Dec);
    std::string s = NamePart(kind, Fname);
    if (kind == "postgre" && ToModify) s += " type ";
    s += type;
    if (kind == "postgre" && ToModify) s += " USING " + Fname + "::" + type;
    return s;
}

std::string HtmlCodeTableColumns(const std::string& kind) {
    if (kind == "ms sql")
        return "JobId Numeric(10), IviewName Varchar(8) , HtmlCode Varchar(MAX) , Blobno Numeric(2)";
    // A MySQL "Text" holds 64 KB, less than a report of a few hundred rows: the document takes a long text.
    if (IsMySqlDialect(kind))
        return "JobId Numeric(10), IviewName Varchar(8) , HtmlCode LongText , Blobno Numeric(2)";
    if (kind == "postgre")
        return "JobId Numeric(10), IviewName Varchar(8) , HtmlCode Text , Blobno Numeric(2)";
    if (kind == "oracle")
        return "JobId Numeric(10), IviewName Varchar2(8) , HtmlCode NClob , Blobno Numeric(2)";
    return {};
}

std::string CreateTable(const std::string& kind, const std::string& t, const std::string& FName) {
    CheckTableName(t);
    const std::string T = UpperCase(t);
    if (IsMySqlDialect(kind))
        return FName.empty() ? "Create Table " + T + "(" + t + "id decimal(16)) ENGINE=InnoDB"
                             : "Create Table " + T + "(" + FName + ") ENGINE=InnoDB";
    if (kind == "access")
        return FName.empty() ? "Create Table " + Bracket(T) + " (" + t + "id double)"
                             : "Create Table " + Bracket(T) + " (" + FName + ")";
    if (kind == "ms sql")
        return FName.empty() ? "Create Table " + Bracket(T) + " (" + t + "id integer)"
                             : "Create Table " + Bracket(T) + " (" + FName + ")";
    if (kind == "postgre")
        return FName.empty() ? "Create Table " + T + "(" + t + "id numeric(16))"
                             : "Create Table " + T + "(" + FName + ")";
    return FName.empty() ? "Create Table " + T + "(" + t + "id integer)"
                         : "Create Table " + T + "(" + FName + ")";
}

std::string CreateField(const std::string& kind, const std::string& t, const std::string& def) {
    CheckTableName(t);
    if (Bracketed(kind)) return "Alter table " + Bracket(UpperCase(t)) + " add " + def;
    return "Alter table " + UpperCase(t) + " add " + def;
}

std::string EditField(const std::string& kind, const std::string& t, const std::string& def) {
    CheckTableName(t);
    const std::string T = UpperCase(t);
    if (kind == "access") return "Alter table " + Bracket(T) + " modify " + def;
    if (kind == "ms sql") return "Alter table " + Bracket(T) + " alter column " + def;
    if (kind == "postgre") return "Alter table " + T + " alter column " + def;
    return "Alter table " + T + " modify " + def;
}

std::string LongerValueProbe(const std::string& kind, const std::string& t, const std::string& c, int width) {
    CheckTableName(t);
    CheckIdentifier(c);
    const std::string T = UpperCase(t);
    std::string length;
    if (Bracketed(kind))
        length = "len([" + c + "])";
    else if (IsMySqlDialect(kind))
        length = "char_length(" + NamePart(kind, c) + ")";
    else if (kind == "postgre")
        length = "char_length(cast(" + c + " as text))";
    else
        length = "length(" + c + ")";
    return "select count(*) as n from " + (Bracketed(kind) ? Bracket(T) : T) + " where " + length + " > " +
           IntToStr(width);
}

std::string DeleteField(const std::string& kind, const std::string& t, const std::string& c) {
    CheckTableName(t);
    CheckIdentifier(c);
    if (Bracketed(kind)) return "Alter table " + Bracket(UpperCase(t)) + " Drop Column [" + c + "]";
    return "Alter table " + UpperCase(t) + " Drop Column " + c;
}

std::string DropTable(const std::string& t) {
    CheckTableName(t);
    return "Drop Table " + UpperCase(t);
}

std::string AddConstraint(const std::string& kind, const std::string& t, const std::string& Constraints) {
    CheckTableName(t);
    // The clause begins with the constraint's name.
    const std::string trimmed = TrimLeft(Constraints);
    size_t end = 0;
    while (end < trimmed.size() && static_cast<unsigned char>(trimmed[end]) > ' ') ++end;
    CheckIdentifier(trimmed.substr(0, end));
    if (Constraints.find(';') != std::string::npos)
        throw EDatabaseError("Invalid constraint '" + Constraints + "'");
    const std::string T = UpperCase(t);
    if (kind == "access") return "Alter table " + Bracket(T) + " add constraint " + Constraints;
    if (kind == "ms sql") return "Alter table " + Bracket(T) + " add Constraint " + Constraints;
    return "Alter table " + T + " add Constraint " + Constraints;
}

std::string DropConstraint(const std::string& kind, const std::string& t, const std::string& name) {
    CheckTableName(t);
    CheckIdentifier(name);
    const std::string T = UpperCase(t);
    if (kind == "access") return "Alter table " + Bracket(T) + " drop constraint " + name;
    if (kind == "ms sql") return "Alter table " + Bracket(T) + " drop Constraint " + name;
    if (IsMySqlDialect(kind)) {
        if (name[0] == 'P') return "Alter table " + T + " drop primary key ";
        return "Alter table " + T + " drop foreign key " + name;
    }
    return "Alter table " + T + " drop Constraint " + name;
}

std::string AlterNotNull(const std::string& kind, const std::string& t, const std::string& c,
                         const std::string& def, bool nullable) {
    CheckIdentifier(t);
    CheckIdentifier(c);
    if (kind == "postgre")
        return "ALTER TABLE " + t + " ALTER COLUMN " + c + (nullable ? " DROP NOT NULL" : " SET NOT NULL");
    if (kind == "oracle") return "ALTER TABLE " + t + " MODIFY " + c + (nullable ? " NULL" : " NOT NULL");
    if (IsMySqlDialect(kind))
        return "ALTER TABLE " + t + " CHANGE " + c + " " + def + (nullable ? "" : " NOT NULL");
    if (kind == "ms sql") return "ALTER TABLE " + t + " ALTER COLUMN " + def + (nullable ? "" : " NOT NULL");
    return {};
}

std::string MsSqlDropDefault(const std::string& t, const std::string& c) {
    CheckIdentifier(t);
    CheckIdentifier(c);
    return "ALTER TABLE " + t + " DROP CONSTRAINT " + "df_" + t + "_" + c;
}

std::string AlterDefault(const std::string& kind, const std::string& t, const std::string& c,
                         const std::string& def2, const std::string& v) {
    CheckIdentifier(t);
    CheckIdentifier(c);
    if (kind == "postgre")
        return v.empty() ? "ALTER TABLE " + t + " ALTER " + c + " DROP DEFAULT"
                         : "ALTER TABLE " + t + " ALTER " + c + " SET DEFAULT " + v;
    if (kind == "oracle")
        return v.empty() ? "ALTER TABLE " + t + " MODIFY " + c + " DEFAULT NULL"
                         : "ALTER TABLE " + t + " MODIFY " + c + " DEFAULT " + v;
    if (IsMySqlDialect(kind))
        return v.empty() ? "ALTER TABLE " + t + " MODIFY " + def2
                         : "ALTER TABLE " + t + " MODIFY " + def2 + " DEFAULT " + v;
    if (kind == "ms sql")
        return v.empty() ? MsSqlDropDefault(t, c)
                         : "ALTER TABLE " + t + " ADD CONSTRAINT " + "df_" + t + "_" + c + " DEFAULT " + v +
                               " FOR " + c;
    return {};
}

std::string ConstraintNameQuery(const std::string& kind, const std::string& lower, const std::string& table) {
    const std::string n = QuotedStr(LowerCase(table));
    if (kind == "ms sql")
        return " SELECT  constraint_name FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE " + lower +
               "(TABLE_NAME) = " + n;
    if (kind == "oracle")
        return "Select constraint_name from user_constraints where " + lower + "(Table_name) = " + n;
    return {};
}

std::string TableProbe(const std::string& kind, const std::string& t) {
    CheckTableName(t);
    if (Bracketed(kind)) return "Select * from " + Bracket(UpperCase(t)) + " where 1=2 ";
    return "Select * from " + UpperCase(t) + " where 1=2 ";
}

std::string FieldProbe(const std::string& field, const std::string& table) {
    // One column, or several joined by commas (the probe then needs all of them).
    for (const std::string& item : SplitString(field, ",")) CheckIdentifier(Trim(item));
    CheckTableName(table);
    return "select " + field + " from " + table + " where 1=2 ";
}

}  // namespace qosql

void SetStatement(TXDS& d, const std::string& sql) {
    if (d.buffered() && d.CDS && !(d.gf && d.gf->RemoteLogin))
        d.CDS->SetCommandText(sql);
    else
        d.SetSqlText(sql);
}

// Closes the dataset and sets the statement with its positional parameters: the values separated as the
// session separates lists, one type letter each.
void SetStatementWithParams(TXDS& d, const TGeneralFunctions& g, const std::string& sql,
                            const std::string& ParamValues, const std::string& ParamTypes) {
    d.close();
    SetStatement(d, sql);
    for (int i = 1;; ++i) {
        const std::string v = g.GetNthString(ParamValues, i);
        if (v.empty()) break;
        if (static_cast<size_t>(i) > ParamTypes.size())
            throw Exception("No type letter for parameter " + IntToStr(i));
        d.AssignParam(i - 1, v, std::string(1, ParamTypes[i - 1]));
    }
}

bool HasDefaultRole(const std::string& userroles) {
    for (const std::string& item : SplitString(userroles, ","))
        if (SameText(Trim(item), "default")) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------------
// The object

TQoProvider::TQoProvider(TDBManager* pdbm) : dbm(pdbm) {
    if (!dbm) throw Exception("No database session");
    x = dbm->GetXDS(nullptr);
    q = dbm->GetXDS(nullptr);
    forcds = dbm->GetXDS(nullptr);
    xTransCheck = dbm->GetXDS(nullptr);
    bImportPrintDoc = false;
    savedimages.clear();
}

TQoProvider::~TQoProvider() {
    x.reset();
    for (auto* d : {&q, &forcds, &xTransCheck}) {
        if (*d) {
            try {
                (*d)->close();
            } catch (const std::exception&) {
            }
            d->reset();
        }
    }
}

std::string TQoProvider::Kind() const {
    return dbm->Connection ? dbm->Connection->DbType : std::string();
}
std::string TQoProvider::Lower() const {
    return G().SQLLower.empty() ? "lower" : G().SQLLower;
}

bool TQoProvider::Tracing() const {
    return dbm && dbm->gf && TracesSomewhere(dbm->gf->DoDebug.get());
}

void TQoProvider::Trace(const std::string& s) const {
    if (Tracing()) dbm->gf->DoDebug->Msg(s);
}

void TQoProvider::Trace(const char* s) const {
    if (Tracing()) dbm->gf->DoDebug->Msg(s);
}

void TQoProvider::Log(const std::string& routine, const std::string& message) const {
    if (dbm && dbm->gf && dbm->gf->DoDebug)
        dbm->gf->DoDebug->Log(dbm->gf->Qop_logstr + "\\uQoProvider\\" + routine + " - " + message);
}

void TQoProvider::LogPlain(const std::string& line) const {
    if (dbm && dbm->gf && dbm->gf->DoDebug) dbm->gf->DoDebug->Log(line);
}

std::unique_ptr<TXDS> TQoProvider::NewXDS(bool buffered) {
    std::unique_ptr<TXDS> d(dbm->GetXDS(nullptr));
    if (buffered) d->setbuffered(true);
    return d;
}

// ---------------------------------------------------------------------------------------------------
// SQL execution and probes

namespace {

const char* TypeLetter(TFieldType t) {
    switch (t) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftLargeint:
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
        case TFieldType::ftBCD:
            return "n";
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime:
        case TFieldType::ftTimeStamp:
            return "d";
        default:
            return "c";
    }
}

// Whether `word` (lower case) stands at `i` of `s` (lower case) as a whole word.
bool WordAt(const std::string& s, size_t i, const std::string& word) {
    auto wordChar = [](char letter) {
        return (letter >= 'a' && letter <= 'z') || (letter >= '0' && letter <= '9') || letter == '_' ||
               letter == '@' || letter == '#' || letter == '$';
    };
    return s.compare(i, word.size(), word) == 0 && (i == 0 || !wordChar(s[i - 1])) &&
           (i + word.size() >= s.size() || !wordChar(s[i + word.size()]));
}

// True when `word` (lower case) stands as a whole word of `sql` outside quoted text.
bool HasWordOutsideQuotes(const std::string& sql, const std::string& word) {
    const std::string s = LowerCase(sql);
    char quote = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"' || c == '[') {
            quote = c == '[' ? ']' : c;
            continue;
        }
        if (WordAt(s, i, word)) return true;
    }
    return false;
}

// Whether `word` (lower case) stands as a whole word of `text` (lower case), quoted or not.
bool HasWord(const std::string& text, const std::string& word) {
    for (size_t i = text.find(word); i != std::string::npos; i = text.find(word, i + 1))
        if (WordAt(text, i, word)) return true;
    return false;
}

}  // namespace

void TQoProvider::ForgetColumns(const std::string& ddl) {
    const std::string text = LowerCase(TrimLeft(ddl));
    // A change of named tables' columns or indexes forgets those tables, named with or without their
    // schema; any other (a schema dropped, a table renamed) forgets every table.
    const bool named = StartsStr("alter table ", text) || StartsStr("create table ", text) ||
                       StartsStr("drop table ", text) || StartsStr("create index ", text) ||
                       StartsStr("create unique index ", text);
    const auto forgets = [&](const std::string& table) {
        const std::string key = LowerCase(table);
        const size_t dot = key.rfind('.');
        return !named || HasWord(text, key) ||
               (dot != std::string::npos && HasWord(text, key.substr(dot + 1)));
    };
    std::erase_if(keptColumns_, [&](const auto& kept) { return forgets(kept.first); });
    std::erase_if(keptProbes_, [&](const auto& kept) { return forgets(kept.first); });
}

bool qosql::RunsAsQuery(const std::string& kind, const std::string& sql) {
    return LowerCase(Copy(sql, 1, 7)) == "select " &&
           !(kind == "ms sql" && HasWordOutsideQuotes(sql, "into"));
}

platform::TXMLDocument TQoProvider::ExecSQL(const std::string& SQLText, const std::string& ParamValues,
                                            const std::string& ParamTypes, bool WithData) {
    SetStatementWithParams(*q, G(), SQLText, ParamValues, ParamTypes);
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");
    try {
        ScopeExit close([this] { q->close(); });  // after a query; after a statement when it failed
        if (!qosql::RunsAsQuery(Kind(), SQLText)) {
            // A schema change may add or drop columns of a definition table.
            const std::string word = LowerCase(Copy(TrimLeft(SQLText), 1, 6));
            const bool schemaChange =
                word == "alter " || word == "create" || word == "drop t" || word == "rename";
            if (schemaChange) ForgetColumns(SQLText);
            const TDefinitionWrite definitionWrite(schemaChange ? dbm : nullptr);
            q->execsql();
            close.Release();
            return doc;
        }
        q->open();
        TXMLNode root = doc.DocumentElement();
        TXQuery* dq = q->buffered() ? nullptr : q->Query();
        std::vector<std::string> names = q->Fields();
        xnode = root.AddChild("schema");
        for (size_t i = 0; i < names.size(); ++i) {
            TXMLNode col = xnode.AddChild(names[i]);
            const TFieldType t = dq ? dq->FieldColumn(static_cast<int>(i)).type : TFieldType::ftString;
            col.SetAttribute("type", TypeLetter(t));
        }
        if (WithData) {
            TXMLNode data = root.AddChild("data");
            for (q->first(); !q->eof(); q->next()) {
                xnode = data.AddChild("row");
                for (size_t i = 0; i < names.size(); ++i) {
                    TXMLNode cell = xnode.AddChild(names[i]);
                    const std::string v =
                        dq ? dq->FieldText(static_cast<int>(i)) : q->fieldbyname(names[i]).AsString();
                    if (!v.empty()) cell.SetText(v);
                }
            }
        }
        return doc;
    } catch (const std::exception& e) {
        Trace(std::string("SQL Error - ") + e.what());
        // The driver's error goes on as it came (its code and SQLSTATE tell callers what failed).
        throw;
    }
}

platform::TXMLDocument TQoProvider::GetOneRecord(const std::string& SQLText, const std::string& ParamValues,
                                                 const std::string& ParamTypes, const std::string&) {
    SetStatementWithParams(*q, G(), SQLText, ParamValues, ParamTypes);
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");
    if (LowerCase(Copy(SQLText, 1, 7)) != "select ") {
        q->execsql();
        return doc;
    }
    q->open();
    TXMLNode root = doc.DocumentElement();
    const std::vector<std::string> names = q->Fields();
    for (q->first(); !q->eof(); q->next()) {
        xnode = root.AddChild("row");
        for (const std::string& n : names) {
            const std::string v = q->fieldbyname(n).AsString();
            TXMLNode cell = xnode.AddChild(n);
            if (!v.empty()) cell.SetText(v);
        }
    }
    q->close();
    return doc;
}

bool TQoProvider::AbsentOnFailure(const std::exception& e) {
    const auto* failed = dynamic_cast<const db::DbError*>(&e);
    return !failed || !failed->ConnectionLost();
}

bool TQoProvider::TableFound(const std::string& Tablename) {
    try {
        q->close();
        SetStatement(*q, qosql::TableProbe(Kind(), Tablename));
        q->open();
        return true;
    } catch (const std::exception& e) {
        if (!AbsentOnFailure(e)) throw;
        return false;
    }
}

bool TQoProvider::FieldFound(const std::string& FldName, const std::string& TblName) {
    auto d = NewXDS(true);
    try {
        SetStatement(*d, qosql::FieldProbe(FldName, TblName));
        d->open();
        d->close();
        return true;
    } catch (const std::exception& e) {
        if (!AbsentOnFailure(e)) throw;
        return false;
    }
}

void TQoProvider::ExecuteSQL(const std::string& pSQLQuery, TDBManager* targetDBM) {
    Trace("ExecuteSQL method starts.");
    if (pSQLQuery.empty()) {
        Trace("Invalid sql query...");
        return;
    }
    TDBManager* target = targetDBM ? targetDBM : dbm;
    try {
        std::unique_ptr<TXDS> d(target->GetXDS(nullptr));
        SetStatement(*d, pSQLQuery);
        d->execsql();
        d->close();
    } catch (const std::exception& e) {
        Trace(std::string("Error in ExecuteSQL :") + e.what());
        Log("ExecuteSQL", e.what());
    }
    Trace("ExecuteSQL method ends.");
}

std::unique_ptr<TDBManager> TQoProvider::GetDBM(const std::string& pTargetDBSchemaConnectionName) {
    Trace("GetDBM method starts.");
    std::unique_ptr<TDBManager> target;
    try {
        target = std::make_unique<TDBManager>();
        target->gf->username = G().username;
        target->gf->connectionname = pTargetDBSchemaConnectionName;
        if (!G().LocalProps.IsNull()) target->gf->LocalProps = G().LocalProps.CloneNode(true);
        target->gf->WebAppConXML = G().WebAppConXML;
        target->conXML = G().WebAppConXML;
        target->remoteOpen = false;
        target->SetDefaultValues = false;
        if (!target->ConnectToDatabase(pTargetDBSchemaConnectionName) && !target->ErrorStr.empty())
            throw Exception(target->ErrorStr);
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetDBM :") + e.what());
        Log("GetDBM", e.what());
        throw Exception(std::string("Error in GetDBM.") + e.what());
    }
    Trace("GetDBM method ends.");
    return target;
}

TXDS* TQoProvider::GetDataFromAppDB(TXDS* orgXDS, const std::string& TargetConnectionName) {
    Trace("GetDataFromAppDB method starts.");
    std::string name = TargetConnectionName.empty() ? dbm->webAppCon : TargetConnectionName;
    Trace("TargetConnectionName=" + name);
    if (name.empty()) {
        Trace("Invalid App schema connection name...");
        return nullptr;
    }
    if (!orgXDS) {
        Trace("Invalid XDS App schema...");
        return nullptr;
    }
    std::unique_ptr<TDBManager> target;
    try {
        target = GetDBM(name);
        std::unique_ptr<TXDS> d(target->GetXDS(nullptr));
        d->setbuffered(true);
        SetStatement(*d, orgXDS->buffered() && orgXDS->CDS ? orgXDS->CDS->CommandText() : orgXDS->SqlText());
        if (orgXDS->CDS && d->CDS) d->CDS->Params() = orgXDS->CDS->Params();
        d->open();
        if (orgXDS->CDS && d->CDS) orgXDS->CDS->SetData(d->CDS->Data());
        d->close();
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetDataFromAppDB :") + e.what());
        Log("GetDataFromAppDB", e.what());
        if (target) target->RollBack(name);
        throw Exception(std::string("Error in GetDataFromAppDB.") + e.what());
    }
    Trace("GetDataFromAppDB method ends.");
    return orgXDS;
}

// ---------------------------------------------------------------------------------------------------
// Schema changes

std::string TQoProvider::GetJoinStr(const std::string& Fname, const std::string& DType, int Width, int Dec,
                                    bool ToModify) {
    return qosql::JoinStr(Kind(), G().MsSql_Unicode_Char, Fname, DType, Width, Dec, ToModify);
}

void TQoProvider::CreateTable(const std::string& TableName, const std::string& FName) {
    const TDefinitionWrite definitionWrite(dbm);
    ForgetColumns("alter table " + TableName);
    ErrorStr.clear();
    try {
        q->close();
        SetStatement(*q, qosql::CreateTable(Kind(), TableName, FName));
        q->execsql();
        q->close();
    } catch (const std::exception& e) {
        ErrorStr = e.what();
        const std::string line = "TablesCreated ~ " + TableName + "  " + e.what();
        Trace(line);
        LogPlain(line);
        q->close();
    }
}

void TQoProvider::CreateField(const std::string& TableName, const std::string& FName,
                              const std::string& DType, int FWidth, int FDec) {
    const TDefinitionWrite definitionWrite(dbm);
    ForgetColumns("alter table " + TableName);
    ErrorStr.clear();
    try {
        qosql::CheckIdentifier(FName);
        const std::string def = GetJoinStr(FName, DType, FWidth, FDec, false);
        q->close();
        SetStatement(*q, qosql::CreateField(Kind(), TableName, def));
        q->execsql();
    } catch (const std::exception& e) {
        ErrorStr = e.what();
        Trace(ErrorStr);
        LogPlain(ErrorStr);
    }
}

std::string TQoProvider::EditField(const std::string& TableName, const std::string& FName,
                                   const std::string& DType, int FWidth, int FDec) {
    const TDefinitionWrite definitionWrite(dbm);
    if (G().RemoteLogin) return {};
    ErrorStr.clear();
    bool own = false;
    try {
        qosql::CheckIdentifier(FName);
        const std::string def = GetJoinStr(FName, DType, FWidth, FDec, true);
        const std::string sql = qosql::EditField(Kind(), TableName, def);
        if (UpperCase(DType) == "C") RefuseLongerValues(TableName, FName, FWidth);
        if (OwnsSchemaTransaction(Kind(), dbm->InTransaction())) {
            dbm->StartTransaction(G().connectionname);
            own = true;
        }
        q->close();
        SetStatement(*q, sql);
        q->execsql();
        if (own) dbm->Commit(G().connectionname);
        return {};
    } catch (const std::exception& e) {
        ErrorStr = e.what();
        LogPlain(ErrorStr);
        if (own) dbm->RollBack(G().connectionname);
        return "Column[" + FName +
               "] to be modified must be empty to change datatype or to decrease width or decimal.";
    }
}

void TQoProvider::RefuseLongerValues(const std::string& TableName, const std::string& FName, int FWidth) {
    q->close();
    SetStatement(*q, qosql::LongerValueProbe(Kind(), TableName, FName, FWidth));
    q->open();
    const std::string longer = q->isempty() ? std::string("0") : q->fieldbyname("n").AsString();
    q->close();
    if (StrToFloatDef(longer, 0) > 0)
        throw EDatabaseError("Column " + FName + " of " + TableName + " holds " + longer +
                             " values longer than " + IntToStr(FWidth) + " characters");
}

void TQoProvider::Deletefields(const std::string& TableName, const std::string& FieldName) {
    const TDefinitionWrite definitionWrite(dbm);
    ForgetColumns("alter table " + TableName);
    ErrorStr.clear();
    try {
        q->close();
        SetStatement(*q, qosql::DeleteField(Kind(), TableName, FieldName));
        q->execsql();
    } catch (const std::exception& e) {
        ErrorStr = e.what();
    }
}

void TQoProvider::DropTable(const std::string& TableName) {
    const TDefinitionWrite definitionWrite(dbm);
    ForgetColumns("alter table " + TableName);
    ErrorStr.clear();
    try {
        q->close();
        SetStatement(*q, qosql::DropTable(TableName));
        q->execsql();
        q->close();
    } catch (const std::exception& e) {
        ErrorStr = e.what();
        const std::string line = "Cannot Drop Table  ~ " + TableName + "  " + e.what();
        Trace(line);
        LogPlain(line);
        q->close();
    }
}

void TQoProvider::AddConstraint(const std::string& TableName, const std::string& Constraints) {
    const TDefinitionWrite definitionWrite(dbm);
    ForgetColumns("alter table " + TableName);
    ErrorStr.clear();
    if (G().RemoteLogin) return;
    try {
        q->close();
        SetStatement(*q, qosql::AddConstraint(Kind(), TableName, Constraints));
        q->execsql();
    } catch (const std::exception& e) {
        ErrorStr = e.what();
        Trace(std::string("Error in AddConstraint ") + e.what());
        LogPlain(std::string("Error in AddConstraint ") + e.what());
    }
}

void TQoProvider::DropConstraint(const std::string& TableName, const std::string& Constraints) {
    const TDefinitionWrite definitionWrite(dbm);
    if (G().RemoteLogin) return;
    try {
        q->close();
        SetStatement(*q, qosql::DropConstraint(Kind(), TableName, Constraints));
        q->execsql();
    } catch (const EDatabaseError& e) {
        // A refused name is the caller's mistake, not a missing constraint: it is logged.
        if (!qosql::IsIdentifier(TableName) || !qosql::IsIdentifier(Constraints)) LogPlain(e.what());
    } catch (...) {
    }
}

void TQoProvider::AlterNOTNULLConstraint(const std::string& sTableName, const std::string& sColumnName,
                                         const std::string& sDataType, int iWidth, int iDec, bool bToModify,
                                         bool bIsNullable) {
    const TDefinitionWrite definitionWrite(dbm);
    ErrorStr.clear();
    try {
        qosql::CheckIdentifier(sColumnName);
        const std::string def = GetJoinStr(sColumnName, sDataType, iWidth, iDec, bToModify);
        const std::string sql = qosql::AlterNotNull(Kind(), sTableName, sColumnName, def, bIsNullable);
        if (sql.empty()) return;
        q->close();
        SetStatement(*q, sql);
        q->execsql();
    } catch (const std::exception& e) {
        ErrorStr = e.what();
        Trace(std::string("Error in AlterNOTNULLConstraint ") + e.what());
        if (!qosql::IsIdentifier(sTableName) || !qosql::IsIdentifier(sColumnName)) LogPlain(e.what());
    }
}

void TQoProvider::AlterDEFAULTConstraint(const std::string& sTableName, const std::string& sColumnName,
                                         const std::string& sDataType, int iWidth, int iDec, bool bToModify,
                                         bool bIsNullable, const std::string& sDefaultValue) {
    const TDefinitionWrite definitionWrite(dbm);
    ErrorStr.clear();
    try {
        qosql::CheckIdentifier(sColumnName);
        std::string def2 = GetJoinStr(sColumnName, sDataType, iWidth, iDec, bToModify);
        if (!bIsNullable) def2 += " NOT NULL ";
        const std::string sql = qosql::AlterDefault(Kind(), sTableName, sColumnName, def2, sDefaultValue);
        if (sql.empty()) return;
        if (Kind() == "ms sql") {
            try {
                ExecSQL(qosql::MsSqlDropDefault(sTableName, sColumnName), "", "", false);
            } catch (const std::exception&) {
            }
        }
        q->close();
        SetStatement(*q, sql);
        q->execsql();
    } catch (const std::exception& e) {
        ErrorStr = e.what();
        Trace(std::string("Error in AlterDEFAULTConstraint ") + e.what());
        if (!qosql::IsIdentifier(sTableName) || !qosql::IsIdentifier(sColumnName)) LogPlain(e.what());
    }
}

std::string TQoProvider::GetConstraintName(const std::string& Tablenm) {
    std::string result;
    const std::string sql = qosql::ConstraintNameQuery(Kind(), Lower(), Tablenm);
    if (sql.empty()) return result;
    auto d = NewXDS(true);
    SetStatement(*d, sql);
    d->open();
    for (d->first(); !d->eof(); d->next()) result = d->fieldbyname("constraint_name").AsString();
    d->close();
    return result;
}
