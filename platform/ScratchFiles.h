#pragma once
// Files a process writes again and again for itself, such as the state a paged report keeps between its
// pages: replaced as a whole, but not worth the disk's time on every write.
#include <string>

#include "platform/Files.h"

namespace platform {

// Replaces `to` by `from` as MoveFileReplace does (a reader of `to` finds the old file or the new one, never
// neither), by exchanging the two names and deleting the old file under `from`'s name. Moving a file over
// an existing one makes ext4 write the new file's data out at once (its guard for files replaced without a
// sync, about half a millisecond for a small file); the exchange does not, so after a system crash the
// file may hold the old state or nothing. Where the file system cannot exchange names, or `to` does not
// exist yet, it is MoveFileReplace.
TMoveResult ReplaceScratchFile(const std::string& from, const std::string& to);

}  // namespace platform
