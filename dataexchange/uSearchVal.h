#pragma once
// The search statement of a form: the columns to show (the caller's list, or the stored search definition
// of the form for the user), the search value prepared for the dialect and the session's pick-list mode,
// and the list statement of TFrameSQL, unless the searched field has a search statement of its own.
#include <memory>
#include <string>

#include "models/uStructDef.h"
#include "platform/StringList.h"

class TQoProvider;
class IFormulaEvaluator;

class TSearchVal {
public:
    TSearchVal();
    ~TSearchVal();

    std::unique_ptr<platform::TStringList> ViewFields, Slist, Colwids, Colcaps;
    TQoProvider* Qop = nullptr;           // not owned
    TStructDef* sdef = nullptr;           // not owned
    IFormulaEvaluator* Parser = nullptr;  // not owned
    std::string sflds, srchfld, sval, TransCondition;
    std::string SearchField, SearchValue, searchCondition;
    pFld fld = nullptr;

    std::string GetSQL();
    void LoadSearchDef();
    pFld FindField(const std::string& name) const;

private:
    void Trace(const std::string& s) const;
};
