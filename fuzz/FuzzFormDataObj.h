#pragma once
// A form data object of the fuzz targets bound to a definition (transid "f") on the scripted fuzz session.
#include <memory>

#include "fuzz/ScriptedFuzzSession.h"
#include "platform/Xml.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"

inline void BindFuzzForm(TKMVDataObj& obj, TFormulaFuzzSession& session, const platform::TXMLDocument& form) {
    obj.dbm = &session.dbm;
    obj.QoProvider = session.provider.get();
    auto call = std::make_unique<TDbCall>();
    call->Dbm = &session.dbm;
    call->qoprovider = session.provider.get();
    call->sxml = &form;
    call->Settransid("f");
    obj.DbCall = std::move(call);
}
