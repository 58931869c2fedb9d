#include "platform/PdfEncrypt.h"

#include <openssl/rand.h>

#include <cstdio>

// The smart-pointer form of libqpdf's current interface.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace platform {

namespace {

std::string RandomOwnerPassword() {
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw Exception("No random bytes for the PDF owner password");
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) out += kHex[b >> 4], out += kHex[b & 15];
    return out;
}

}  // namespace

void EncryptPdfFile(const std::string& path, const std::string& userPassword) {
    const std::string native = NativePath(path);
    const std::string temp = native + ".enc";
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(native.c_str());
        QPDFWriter w(pdf, temp.c_str());
        const std::string owner = RandomOwnerPassword();
        w.setR6EncryptionParameters(userPassword.c_str(), owner.c_str(), true, true, true, true, true, true,
                                    qpdf_r3p_full, true);
        w.write();
    } catch (const std::exception& e) {
        std::remove(temp.c_str());
        throw Exception(std::string("PDF encryption failed: ") + e.what());
    }
    if (std::rename(temp.c_str(), native.c_str()) != 0) {
        std::remove(temp.c_str());
        throw Exception("PDF encryption failed: the file " + path + " cannot be replaced");
    }
}

}  // namespace platform
