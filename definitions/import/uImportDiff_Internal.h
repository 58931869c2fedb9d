#pragma once
// Helpers shared by the sources of the import engine.
#include <functional>

class TDBManager;

namespace importdiff {

// Runs `work` as one unit on the session: inside a savepoint of the caller's open transaction, else in a
// transaction of its own. A failure undoes the unit's statements and is raised again.
void RunAtomically(TDBManager& dbm, const std::function<void()>& work);

}  // namespace importdiff
