#pragma once
// The list statement of a form: the rows of its primary table joined with the tables of the fields shown,
// filtered by the form's search condition, a transaction condition, a user's search pairs, a date window
// for list views and the view-filter marker, with session variables filled in. The text depends on the
// database kind of the connection.
#include <string>
#include <vector>

#include "models/uStructDef.h"
#include "platform/StringList.h"

class TQoProvider;
class IFormulaEvaluator;

class TFrameSQL {
public:
    // ViewFlds is the caller's and may be null (FrameListSQL then answers nothing).
    TFrameSQL(TStructDef& structdef, platform::TStringList* ViewFlds, const std::string& SearchFld,
              const std::string& SearchVal);

    std::string SearchField, SearchValue, SchemaName, TempSearchVal;
    pFld fld = nullptr;
    bool ListSQL = false;
    platform::TStringList* ViewFields = nullptr;  // not owned
    TStructDef* sdef = nullptr;                   // not owned
    std::string SearchCondition, TransCondition;
    bool ForListView = false;
    std::string block;  // "Month", "Week", "Day" or empty
    bool ishux = false;
    IFormulaEvaluator* Parser = nullptr;  // not owned; may be null
    TQoProvider* Qop = nullptr;           // not owned
    std::string OrdBy;

    std::string FrameSQL();
    std::string FrameListSQL();
    std::string FrameSelectSQL();
    pFld GetFld(const std::string& f) const;
    // Fills {name} with the parser's variables, then (:name) lists.
    std::string FillCompanyParams(const std::string& sql);
    // A condition from entries "join$$field$$operator$$value$$value2".
    std::string GetConditionString(const platform::TStringList& CondDetails);

private:
    // The working lists of one build.
    struct TBuild {
        std::string select, from, where;
        std::vector<std::string> tables;  // schema-qualified, alias a(k+1) for entry k
        std::vector<std::pair<std::string, std::string>> aliases;  // "table." -> "aN."
        std::vector<std::string> columns;                          // "aN.column"
    };
    TBuild StartBuild(const std::string& select);
    std::string GetSQL(TBuild& b, const std::string& extraColumn, const std::string& kind);
    void AddDateWindow(std::string& where) const;
    std::string FillListParams(const std::string& sql);
    std::string MakeCondition(const std::string& field, const std::string& type, const std::string& op,
                              const std::string& value, const std::string& value2);
    // The value of a variable as it enters SQL text.
    std::string SqlValueOf(const std::string& name);
    std::string DbKind() const;
    bool AnsiJoins() const;
    bool Oracle() const;
    TGeneralFunctions& G() const;
    void Trace(const std::string& s) const;
    void LogError(const std::string& routine, const std::string& message) const;
};
