#pragma once
// The relation rebuild: for every stored form, the dependencies between its own fields are computed again
// and stored twice: as qorelations rows (types "sp" a field SQL's parameter, "ex" an expression, "vx" a
// validation expression, "fl" a fill-from field), and as dependant lists in the definition (code a58 of
// the field depended on: "s", "e", "f"). The parameter use of every field SQL (a22) and fill-grid SQL
// (a5) is marked on them. Rows of other types are left alone; a second rebuild gives the same rows.
#include <memory>
#include <string>
#include <vector>

#include "platform/Xml.h"

class TQoProvider;
class TSorvoEVAL;

class TUDependencies {
public:
    TUDependencies();
    ~TUDependencies();
    TUDependencies(const TUDependencies&) = delete;
    TUDependencies& operator=(const TUDependencies&) = delete;

    std::unique_ptr<TSorvoEVAL> ExpParser;  // the evaluator of the form being rebuilt
    TQoProvider* Qoprovider = nullptr;      // not owned; set by the caller

    void UpdateDependencies();

private:
    void UpdateFormRelations(const std::string& name);
    void DeleteRelationData(const std::string& name);
    bool CreateRelation(const std::string& mstruct, const std::string& dstruct, const std::string& mfield,
                        const std::string& dfield, const std::string& rtype);
    void RegisterFieldVar(const platform::TXMLNode& x);
    platform::TXMLNode FindField(const std::string& p) const;
    int FieldIndex(const std::string& v) const;
    bool IsEarlierField(const std::string& v, int i) const;
    void AddExpressionRelations(const platform::TXMLNode& x, int i);
    void AddFillRelation(const platform::TXMLNode& x, int i);
    void FillGridParams(platform::TXMLNode g);
    std::vector<std::string> ParamNames(const std::string& sql) const;
    void Log(const std::string& routine, const std::string& message) const;
    // Runs a statement; a failure is logged under `routine` and answered false (inside a transaction it
    // undoes only itself).
    bool Run(const std::string& routine, const std::string& sql, const std::vector<std::string>& values);

    platform::TXMLNode R;  // the root of the form being rebuilt
};
