#pragma once
// What a client is told of a failed call, and what the host's log is told. A database server's own text
// may name its address and port, the database and its user: it goes to the host log, and the client gets
// a plain message in its place.
#include <exception>
#include <functional>
#include <string>

// The client's message when the database could not be reached, or the connection to it was lost.
inline constexpr const char* kDatabaseNotReachable = "The database is not reachable";
// The client's message for any other failure the database server reported.
inline constexpr const char* kDatabaseRefused = "The database could not carry out the request";

// Where the calls' log lines go: installed once by the host before it serves calls and only read after.
// Without one, the lines are dropped. Control characters in a line (a server's line feeds and tabs) are
// written as blanks, so that each line stays one line of the log.
void InstallHostLog(std::function<void(const std::string&)> log);
void HostLog(const std::string& line);

// The text a client is told of failure `e` in operation `operation`: its own message, unless the database
// server raised it (then the server's text goes to the host log). `connectionLost`: the call's connection
// to the database broke on the way; the call failed for that, whatever text it raised on the way out (a
// message that may quote the server goes to the host log).
std::string ClientFailureText(const std::exception& e, const std::string& operation,
                              bool connectionLost = false);
