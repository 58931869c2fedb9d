#pragma once
// Trace and error-log writer of one session. Callers build every line themselves; the writer only decides
// where a line goes. Msg is bound to the trace-file writer while tracing is active and to an in-memory
// handler otherwise, so callers never test whether tracing is on.
#include <functional>
#include <string>

#include "platform/StringList.h"

using TOnDebug = std::function<void(const std::string& s)>;

class TDoDebug {
public:
    TDoDebug();
    ~TDoDebug();
    TDoDebug(const TDoDebug&) = delete;
    TDoDebug& operator=(const TDoDebug&) = delete;

    bool Active() const { return fActive; }
    // Activating outside a service starts a new trace file (an existing one is deleted) whose first line is
    // exedetails.
    void SetActive(bool value);

    // Appends one line to the error-log file Qop_logfname (none when it is empty; nothing at all in a
    // service). Raises EInOutError when the file cannot be written, except while an error is being handled,
    // so that a failing log never hides the error it reports.
    void Log(const std::string& s);

    void clear() {}

    // True when a line given to Msg goes somewhere: Msg is another handler than that of an inactive trace,
    // or that handler keeps lines (writelog, or a component filter outside a service). Callers that build a
    // line only to trace it ask this first. The idle handler is told by its handler function, without
    // asking Msg for its type.
    bool Traces() const {
        if (!Msg) return false;
        if (!Msg.target<TKeep>()) return true;
        return writelog || (!isservice && !debugcomp.empty());
    }

    // The trace entry point: gf.DoDebug.Msg(text).
    TOnDebug Msg;

    std::string filename = "tracemsg.txt";  // trace file; relative paths resolve against the working folder
    std::string debugcomp;                  // component filter of a service call
    std::string exedetails;                 // first line of a freshly activated trace file
    std::string Qop_logfname;               // error-log file; empty: no file
    platform::TStringList tracefile;        // in-memory trace and error lines
    bool isservice = false;
    bool bWriteFlag = true;  // False: the trace file gets nothing
    bool writelog = false;   // True: every trace and error line also goes to tracefile

private:
    // The handler Msg has while tracing is inactive: KeepMsg of its writer.
    struct TKeep {
        TDoDebug* debug;
        void operator()(const std::string& s) const { debug->KeepMsg(s); }
    };

    void WriteMsg(const std::string& s);
    void KeepMsg(const std::string& s);

    bool fActive = false;
};
