#pragma once
// A form data object of the fuzz targets bound to a definition (transid "f") on the scripted fuzz session,
// and the request document of an input.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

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

// The input as a request document; false when it is not XML (the service frame refuses such a request
// before any submission).
inline bool FuzzRequest(const uint8_t* data, size_t size, platform::TXMLDocument& request) {
    try {
        request = platform::TXMLDocument::FromXML(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}
