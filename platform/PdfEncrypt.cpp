/*
 * Replaces a PDF with an encrypted copy: libqpdf writes the copy beside the original, and a rename
 * then puts it in place. Until that rename the original stays untouched. Failures are collected as
 * text first, so that the libqpdf handle is released before an exception leaves.
 */
#include "platform/PdfEncrypt.h"

#include <openssl/rand.h>

#include <qpdf/qpdf-c.h>

#include <cstdio>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace platform {

namespace {

// Turns 24 random bytes into 48 hex digits, high half first: 0xA7 gives "a7".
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
    // The same folder means the same file system, which rename needs to replace the file in one
    // step.
    const std::string temp = native + ".enc";
    const std::string owner = RandomOwnerPassword();
    // libqpdf's C interface: its C++ headers do not build with every compiler this tree is built with.
    qpdf_data q = qpdf_init();
    qpdf_set_suppress_warnings(q, QPDF_TRUE);
    std::string error;
    // The calls return bit flags, so warnings alone do not count as failure. Writing is set up
    // only after a successful read.
    if (qpdf_read(q, native.c_str(), nullptr) & QPDF_ERRORS ||
        qpdf_init_write(q, temp.c_str()) & QPDF_ERRORS) {
        error = qpdf_has_error(q) ? qpdf_get_error_full_text(q, qpdf_get_error(q)) : "unknown error";
    } else {
        qpdf_set_r6_encryption_parameters2(q, userPassword.c_str(), owner.c_str(), QPDF_TRUE, QPDF_TRUE,
                                           QPDF_TRUE, QPDF_TRUE, QPDF_TRUE, QPDF_TRUE, qpdf_r3p_full,
                                           QPDF_TRUE);
        if (qpdf_write(q) & QPDF_ERRORS)
            error = qpdf_has_error(q) ? qpdf_get_error_full_text(q, qpdf_get_error(q)) : "unknown error";
    }
    qpdf_cleanup(&q);
    if (!error.empty()) {
        std::remove(temp.c_str());
        throw Exception("PDF encryption failed: " + error);
    }
    if (std::rename(temp.c_str(), native.c_str()) != 0) {
        std::remove(temp.c_str());
        throw Exception("PDF encryption failed: the file " + path + " cannot be replaced");
    }
}

}  // namespace platform
