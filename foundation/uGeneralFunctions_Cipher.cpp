// Session object: the compression and field-cipher operations of the session, served by their own units.
#include "foundation/uGeneralFunctions.h"

#include "foundation/uAES.h"
#include "foundation/uCompress.h"

bool TGeneralFunctions::CheckIfCompressedFile(const std::string& PFileName) const {
    return ::CheckIfCompressedFile(PFileName);
}

std::string TGeneralFunctions::DeCompressFile(const std::string& PFileName) const {
    return ::DeCompressFile(PFileName);
}

std::string TGeneralFunctions::EncryptStr(const std::string& Value) const {
    return ::EncryptStr(Value);
}

std::string TGeneralFunctions::DecryptStr(const std::string& Value) const {
    return ::DecryptStr(Value);
}

std::string TGeneralFunctions::EncryptFldValue(const std::string& Value, const std::string& dt) const {
    return ::EncryptFldValue(Value, dt);
}

std::string TGeneralFunctions::DecryptFldValue(const std::string& Value, const std::string& dt) const {
    return ::DecryptFldValue(Value, dt);
}
