#pragma once
// The folder of one service session, "<key folder>/Zantro/<session id>": the key files of its keys and
// its working files (the session's start path, which holds the iview page states) live there, so every
// host whose key folder (QO_SESSION_KEY_FOLDER) is the same shared folder finds what an earlier call of
// the session left, whichever host served it; so does its exchange folder beside it. Both go at logout,
// and once the session has been idle longer than the idle limit: then no host accepts the session any more.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// The session's folder under `keyRoot`; empty for an id that is no valid session id.
std::string SessionFolderPath(const std::string& keyRoot, const std::string& sessionId);
// The session's exchange folder, the files its exports write and its imports read: "zantro/<session id>"
// beside the session folder.
std::string ExchangeFolderPath(const std::string& keyRoot, const std::string& sessionId);

// Makes folder `path` readable by its owner only (mode 0700) when it is missing; false when it is not a
// folder afterwards. The session folders, their exchange folders and the users' trace folders are made so.
bool MakePrivateFolder(const std::string& path);
// Leaves file `path` readable by its owner only (mode 0600), as the files of a session folder are; false
// when it is not there.
bool MakePrivateFile(const std::string& path);

// Seconds since the last call of the session: since the newest write of a key file in its folder (a key
// file is written when its key is issued and stamped again when a call passes with it), or of the folder
// itself when it holds none; -1 when the folder does not exist.
int64_t SessionIdleSeconds(const std::string& folder);

// Stamps a key file with the present time of this host's clock: hosts compare the stamps with their own
// clocks, as they compare the times keys carry, so the time is not left to a file server's clock. False
// when the file could not be stamped (it is not there).
bool StampKeyFile(const std::string& path);
// StampKeyFile for a file that a call of the present second may have stamped already (the file of a key
// issued in this second): one whose stamp lies in the present second of the clock is left as it is, since
// stamps are read in whole seconds, and a look at a file costs less than a write of its times.
bool StampKeyFileInSecond(const std::string& path);

// Removes a session's folder and its exchange folder with all they hold; true when they are gone (also
// when there were none).
bool RemoveSessionFolders(const std::string& keyRoot, const std::string& sessionId);

// Removes the folders of sessions idle longer than `idleSeconds` under `keyRoot` (only folders named by a
// session id as logins draw them); answers how many went.
int SweepIdleSessions(const std::string& keyRoot, int64_t idleSeconds);

// Sweeps the session folders under a key folder at its start and then every minute, on a thread of its
// own, until it is destroyed: a host's housekeeping for sessions that no call asks for again.
class TSessionSweeper {
public:
    TSessionSweeper(std::string keyRoot, int64_t idleSeconds);
    ~TSessionSweeper();
    TSessionSweeper(const TSessionSweeper&) = delete;
    TSessionSweeper& operator=(const TSessionSweeper&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};
