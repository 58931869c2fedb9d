#pragma once
// The iview service beside the form service: RunIview runs a stored iview in a checked session, with the
// request's parameters bound and one page of its rows, and answers the engine's HTML report or its web
// JSON result as they are. A failure answers the error result ({"error":[{"msg":...}]}). The call makes
// no new session key: the key it was given stays the session's key.
//
// Request (argument xml):
//   <root qopapp="app1" sessionid="<id>" username="<user>" appsessionkey="<key>" iview="<name>"
//         output="html|json" pagesize="<rows>" pageno="<page>">
//     <params><p param="<name>" value="<value>" datatype="c|n|d"/>...</params>
//   </root>
// output is "html" when absent; pagesize 0 or absent takes the definition's page size (none: every row);
// pageno counts from 1 (absent: 1). Pages of a report are asked for in order in one session: each page
// continues the subtotals the one before it stored.
#include <string>

#include "platform/Xml.h"

class TConnectionPool;
class TInvokableRegistry;

// What a RunIview request asks for, read from its root element.
struct TIviewRequest {
    std::string iview;
    bool json = false;
    int pagesize = 0;  // 0: the definition's
    int pageno = 1;
};

// Raises for an empty iview name, an output other than html or json, and a page size or page number that
// is not a whole number in range (page size 0 to 1,000,000, page number 1 to 1,000,000).
TIviewRequest ReadIviewRequest(const platform::TXMLNode& root);

class TIviewService {
public:
    // `pool`: the host's connection pool the call connects through (not owned; none: a connection of its
    // own).
    explicit TIviewService(std::string programFolder = std::string(), TConnectionPool* pool = nullptr)
        : programFolder_(std::move(programFolder)), pool_(pool) {}
    std::string RunIview(const std::string& xml) const;

private:
    std::string programFolder_;
    TConnectionPool* pool_;
};

// Registers the interface "Iview" (operation RunIview, argument xml) and its class; its calls connect
// through `pool` when given.
void RegisterIviewService(TInvokableRegistry& registry, const std::string& programFolder,
                          TConnectionPool* pool = nullptr);
