#pragma once
// The field dependency analysis of a form, as the relational copies of a form call it. The analysis itself
// is not part of this program yet: this class has its surface, and GetDependencies reports that it is not
// available, so that a complete rewrite of a form fails instead of leaving its dependency columns unset.
#include <string>

#include "platform/Xml.h"

class TQoProvider;

class TGetDependencies {
public:
    TGetDependencies(TQoProvider* qop, const std::string& name, const platform::TXMLDocument& xml);
    virtual ~TGetDependencies();

    // With StoreInTable set the analysis stores the dependency columns of the form's qopflds rows.
    bool StoreInTable = false;
    // Failure text of GetDependencies; empty after success.
    std::string ErrStr;

    virtual void GetDependencies();

protected:
    TQoProvider* qop_;
    std::string name_;
    platform::TXMLDocument xml_;
};
