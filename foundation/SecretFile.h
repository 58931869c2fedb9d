#pragma once
// A deployment secret kept in a file of its own: at least a given number of random bytes, readable by its
// owner only. Missing, the file is made with fresh random bytes (O_EXCL, mode 0600), so two processes that
// start together end with the same secret. A file that group or others may read, or one that is too
// short, is refused: the secret is then unusable. A secret read and found sound is kept in memory while the
// file keeps its stamp (platform/KeptFile.h), so a changed file is read again by the next call.
#include <cstddef>
#include <string>

// The secret bytes of `path`, made when the file is missing. Empty when the file is refused or cannot be
// read or made; `error` then tells why (it never holds secret bytes).
std::string LoadOrCreateSecretFile(const std::string& path, std::size_t minBytes, std::string& error);
