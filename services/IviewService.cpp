#include "services/IviewService.h"

#include <filesystem>

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "iviews/uSorvoQuery.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "services/InvokableRegistry.h"
#include "services/uKMVTStructObj.h"

using namespace platform;

namespace {

constexpr int kMaxPaging = 1000000;

// A whole number of at most seven digits in [least, kMaxPaging]; `fallback` when the attribute is absent or
// empty.
int PagingNumber(const TXMLNode& root, const char* name, int least, int fallback) {
    const std::string text = Trim(root.Attribute(name));
    if (text.empty()) return fallback;
    const bool digits = text.size() <= 7 && text.find_first_not_of("0123456789") == std::string::npos;
    const int value = digits ? std::stoi(text) : -1;
    if (value < least || value > kMaxPaging)
        throw Exception(std::string("The ") + name + " " + text + " is not a whole number from " +
                        std::to_string(least) + " to " + std::to_string(kMaxPaging));
    return value;
}

const TOperationSpec& RunIviewSpec() {
    static const TOperationSpec op{
        .name = "RunIview",
        .label = "RunIview",
        .carriesKey = false,  // no new session key: the answer is the document alone
        .required = {{"sessionid", "Sessionid not specified in RunIview"},
                     {"qopapp", "qopapp tag not specified in call to webservice RunIview"},
                     {"iview", "iview tag not specified in call to webservice RunIview"}}};
    return op;
}

// The HTML report file of one run, removed with the run, also when it fails. The path is in the
// platform's form (its folder joined with a backslash), so it is removed through the platform too. A type of
// its own, not a ScopeExit: it makes the file it removes and is made only for an HTML run.
struct ReportFile {
    std::string path = CreateUniqueFile(std::filesystem::temp_directory_path().string(), "iview", ".htm");
    ~ReportFile() { DeleteFile(path); }
};

}  // namespace

TIviewRequest ReadIviewRequest(const TXMLNode& root) {
    TIviewRequest r;
    r.iview = Trim(root.Attribute("iview"));
    if (r.iview.empty()) throw Exception("iview tag not specified in call to webservice RunIview");
    const std::string output = LowerCase(Trim(root.Attribute("output")));
    if (output == "json")
        r.json = true;
    else if (!output.empty() && output != "html")
        throw Exception("Output " + root.Attribute("output") + " is not html or json");
    r.pagesize = PagingNumber(root, "pagesize", 0, 0);
    r.pageno = PagingNumber(root, "pageno", 1, 1);
    return r;
}

std::string TIviewService::RunIview(const std::string& xml) const {
    TKMVTStructObj o;
    o.ProgramFolder = programFolder_;
    o.Pool = pool_;
    return o.RunFrame(RunIviewSpec(), xml, [&o]() -> std::string {
        o.GenerateSessionAppKey = false;
        const TXMLNode root = o.XMLDoc.DocumentElement();
        const TIviewRequest request = ReadIviewRequest(root);
        TGeneralFunctions& g = *o.dbm->gf;
        // A role named "default" opens every iview; any other role list needs a grant of this one.
        bool granted = false;
        for (const std::string& role : SplitString(g.userroles, ","))
            granted = granted || SameText(Trim(role), "default");
        if (!granted) {
            g.inuserroles.clear();
            if (!o.QoProvider->CheckStructureAccess("iviews", request.iview))
                throw Exception("User does not have access to iview " + request.iview);
        }
        TXMLDocument definition = o.QoProvider->GetStructure("iviews", request.iview, "", "");
        if (!definition.DocumentElement() || !definition.DocumentElement().HasChildNodes())
            throw Exception("Iview " + request.iview + " not found");

        TSorvoQuery q(o.QoProvider);
        q.dbm = o.dbm;
        q.xml = definition;
        g.MobileWSFlag = false;
        q.ShowAsHtml = !request.json;
        q.Open(request.iview, "");
        std::unique_ptr<ReportFile> file;
        if (request.json) {
            q.SmartView = true;
            q.ShowAsJsonForWeb = true;
            q.structxml.clear();
        } else {
            file = std::make_unique<ReportFile>();
            q.htmlFilePath = file->path;
        }
        // The request's page size replaces the definition's; either, when above 0, pages the report SQL.
        if (request.pagesize > 0) q.pagesize = request.pagesize;
        const bool paged = q.pagesize > 0;
        g.IViewSQLPagination = paged;
        g.pagination_pagesize = paged ? q.pagesize : 0;
        g.pagination_pageno = paged ? request.pageno : 0;
        // This session has not seen the report's first page: the engine counts its rows again.
        if (paged && request.pageno > 1) g.pagination_totalrows = -1;
        q.firsttime = !paged || request.pageno == 1 ? "yes" : "no";
        q.SetStringGrid(nullptr);
        if (request.json) q.InitJsonVars();
        // The handed-in values become the iview's variables, which its SQL reads as bound parameters.
        q.ParamsAccepted = true;
        q.paramvalues = root.FindNode("params");
        if (!q.ExecuteQuery()) throw Exception("Iview " + request.iview + " was not run");
        if (request.json) return q.SetTotalRowsJSONforWeb();
        return AnsiToUtf8(ReadFileBytes(file->path));
    });
}

void RegisterIviewService(TInvokableRegistry& registry, const std::string& programFolder,
                          TConnectionPool* pool) {
    TInvokableInterface iface;
    iface.name = "Iview";
    iface.operations = {{"RunIview", {"xml"}, false}};
    registry.RegisterInterface(std::move(iface));
    registry.RegisterInvokableClass("Iview", [programFolder, pool](const TInvokableOperation& operation,
                                                                   const std::vector<std::string>& args) {
        if (operation.name != "RunIview")
            throw EInvokableNotFound("Operation " + operation.name + " is not part of Iview");
        return TIviewService(programFolder, pool).RunIview(args.at(0));
    });
}
