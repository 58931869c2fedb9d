#pragma once
// Password protection of PDF files through libqpdf: AES-256 encryption (revision 6), every permission
// granted to a reader who knows the user password. The owner password is random and kept nowhere, so the
// user password is the only way in.
#include <string>

namespace platform {

// Encrypts the PDF file at `path` in place. Raises an Exception with libqpdf's message when the file is no
// PDF or cannot be written; the password appears in no message.
void EncryptPdfFile(const std::string& path, const std::string& userPassword);

}  // namespace platform
