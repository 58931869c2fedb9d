// Session object: small lookups in caption, access and parameter datasets. They take the dataset as it is
// and move its cursor; they never open or close it.
#include "foundation/uGeneralFunctions.h"
#include "platform/ClientDataSet.h"
#include "platform/Strings.h"

using namespace platform;

void TGeneralFunctions::GetUsedGlobalVarsInSqlParams(TClientDataSet* SqlCds) {
    if (MobileWSFlag || !SqlCds) return;
    std::vector<std::string> names;
    const TParams& params = SqlCds->Params();
    for (int i = 0; i < params.Count(); ++i) names.push_back(params[i].Name);
    GetUsedGlobalVarsInSqlParamNames(names);
}

std::string TGeneralFunctions::setColHeadings(const std::string& cName, TClientDataSet& fontCDS) const {
    if (!fontCDS.Active()) return std::string();
    for (fontCDS.First(); !fontCDS.Eof(); fontCDS.Next())
        if (SameText(fontCDS.FieldByName("compname").AsString(), cName))
            return fontCDS.FieldByName("compcaption").AsString();
    return std::string();
}

std::string TGeneralFunctions::GetDefName(const std::string& cName, TClientDataSet& fontCDS) const {
    for (fontCDS.First(); !fontCDS.Eof(); fontCDS.Next())
        if (SameText(fontCDS.Fields(1).AsString(), cName)) return fontCDS.Fields(0).AsString();
    return std::string();
}

bool TGeneralFunctions::UserAccess(const std::string& cName, TClientDataSet& fontCDS) const {
    if (SameText(cName, "inbox")) return true;
    for (fontCDS.First(); !fontCDS.Eof(); fontCDS.Next())
        if (SameText(fontCDS.FieldByName("name").AsString(), cName)) return true;
    return false;
}

bool TGeneralFunctions::QueryLocate(TClientDataSet& Q, const std::string& FName, double FValue) const {
    for (Q.First(); !Q.Eof(); Q.Next())
        if (Q.FieldByName(FName).AsFloat() == FValue) return true;
    return false;
}
