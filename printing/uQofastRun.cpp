#include "printing/uQofastRun.h"

#include <unistd.h>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "definitions/uFastReportStore.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

constexpr size_t kPreviewExportFilters = 10;

std::string WithTrailingBackslash(const std::string& path) {
    if (path.empty() || path.back() == '\\') return path;
    return path + "\\";
}

}  // namespace

void InstallReportEngine() {
    SetQofastRunFactory([](TQoProvider& provider) { return std::make_unique<TQofastRunEngine>(provider); });
    // A failure that ended the generation before the template was stored reaches the formula function,
    // which answers its text.
    SetDesignFastReportHandler([](TSorvoEVAL& parser, const std::string& FormName,
                                  const std::string& SourceTemplate, const std::string& TargetTemplate) {
        if (!parser.qop) throw Exception("The report engine is not available.");
        TQofastRunEngine engine(*parser.qop);
        engine.parser = &parser;
        engine.DesignFastReport(FormName, SourceTemplate, TargetTemplate);
        if (!engine.DesignError().empty()) throw Exception(engine.DesignError());
    });
}

TQofastRunEngine::TQofastRunEngine(TQoProvider& qopro) : Qopro1(&qopro) {
    parser = nullptr;
    DoFastPrint = false;
    ShowPrintDialogForPrint = true;
    SavefrToDB = SaveFastRepAsHtml = exportfp3 = isScheduled = false;
    connectQofast();
}

TQofastRunEngine::~TQofastRunEngine() = default;

void TQofastRunEngine::connectQofast() {
    auto make = [](const char* name) { return std::make_unique<TReportComponent>(TReportComponent{name}); };
    auto filter = [&](const char* name) {
        auto f = make(name);
        ExportFilters.push_back(f.get());
        return f;
    };
    frxReport = std::make_unique<report::TReportTemplate>();
    frxExportPDF = filter("PDF");
    frxBarcode = make("Barcode");
    frxOLEObject = make("OLE");
    frxCrossObject = make("Cross");
    frxGradientObject = make("Gradient");
    frxChartObject = make("Chart");
    frxHTMLExport = filter("HTML");
    frxRTFExport = filter("RTF");
    frxDocxExport = filter("DOCX");
    frxDotMatrixExport = filter("DotMatrix");
    frxXLSXExport = filter("XLSX");
    frxXMLExport = filter("XML");
    frxODTExport = filter("ODT");
    frxSimpleTextExport = filter("SimpleText");
    frxCSVExport = filter("CSV");
    frxMailExport = filter("Mail");
    frxXLSExport = filter("XLS");
    frxRichObject = make("Rich");
    // Both component sets run their queries on the session's current connection.
    frxDBXComponents = std::make_unique<TReportQueryComponents>();
    frxDBXComponents->DefaultDatabase = Qopro1->dbm->Connection;
    frxADOComponents = std::make_unique<TReportQueryComponents>();
    frxADOComponents->DefaultDatabase = Qopro1->dbm->Connection;
    frxReport->SilentMode = true;
}

TGeneralFunctions& TQofastRunEngine::G() const {
    return *Qopro1->dbm->gf;
}

void TQofastRunEngine::Trace(const std::string& s) const {
    TGeneralFunctions& g = G();
    if (g.DoDebug && g.DoDebug->Msg) g.DoDebug->Msg(s);
}

void TQofastRunEngine::Log(const std::string& routine, const std::string& message) const {
    TGeneralFunctions& g = G();
    if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + "\\uQoFastRun\\" + routine + " - " + message);
}

void TQofastRunEngine::WriteFastReport(const std::string& Whrstr, const std::string& sfile,
                                       const std::string& tfile) {
    ::WriteFastReport(*Qopro1, Whrstr, sfile, tfile);
}

// ---- the image server's folder around preparation and export

bool TQofastRunEngine::ImageFolderNeedsMapping(std::string& server) {
    server = GetImageServerPath();
    const TGeneralFunctions& g = G();
    return !server.empty() && !g.sMapUserName.empty() && !g.sMapPassword.empty() && HasServerImage();
}

void TQofastRunEngine::PrepareFrxReport(bool ClearLast, const std::function<void(bool ClearLast)>& prepare) {
    Trace("frx PrepareReoprt executing.");
    if (IsTemplateCreatedThroughFastPrintForm()) AssignBeforePrintEvent();
    std::string server;
    // The folder is a mounted path here: "mapping" checks it can be read, and there is nothing to drop.
    if (ImageFolderNeedsMapping(server)) MapNetWorkDrive(server);
    if (prepare) prepare(ClearLast);
    Trace("frx PrepareReoprt ends.");
}

void TQofastRunEngine::ExportFrxReport(TReportComponent& filter,
                                       const std::function<void(TReportComponent&)>& exportTo) {
    Trace("frx ExportReoprt executing.");
    std::string server;
    if (ImageFolderNeedsMapping(server)) MapNetWorkDrive(server);
    if (exportTo) exportTo(filter);
    Trace("frx ExportReoprt ends.");
}

std::string TQofastRunEngine::GetImageServerPath() {
    if (!parser) return std::string();
    return WithTrailingBackslash(Trim(parser->GetVarValue("QopImageServer")));
}

std::string TQofastRunEngine::GetImagePath() {
    if (!parser) return std::string();
    if (storedata && storedata->structdef && storedata->structdef->HasImgPath) return std::string();
    return WithTrailingBackslash(parser->GetVarValue("QopImagePath"));
}

std::string TQofastRunEngine::MapNetWorkDrive(const std::string& path) {
    Trace("MapNetWorkDrive executing.");
    const bool own = storedata && storedata->structdef && storedata->structdef->HasImgPath;
    const std::string full = own ? path : path + GetImagePath();
    if (::access(NativePath(full).c_str(), R_OK) != 0)
        throw Exception("You do not have the access for the path which is used in the report.");
    Trace("MapNetWorkDrive execution ends.");
    return full;
}

bool TQofastRunEngine::HasServerImage() {
    try {
        if (!Qopro1->FieldFound("hasserverimage", "qofastlink")) {
            Qopro1->CreateField("qofastlink", "hasserverimage", "C", 5, 0);
            Trace("HasServerImage field created in Qofastlink");
            return false;
        }
        std::unique_ptr<TXDS> d(Qopro1->dbm->GetXDS(nullptr));
        d->SetSqlText("Select hasserverimage from Qofastlink where Caption=:caption and transid =:transid");
        d->parambyname("caption").SetAsString(LowerCase(Reportname));
        d->parambyname("transid").SetAsString(LowerCase(Structname));
        d->open();
        bool result = false;
        if (!d->eof()) {
            const std::string v = LowerCase(d->fieldbyname("hasserverimage").AsString());
            result = v == "t" || v == "true";
        }
        d->close();
        return result;
    } catch (const std::exception& e) {
        Trace(e.what());
        return false;
    }
}

bool TQofastRunEngine::IsTemplateCreatedThroughFastPrintForm() {
    Trace("IsTemplateCreatedThroughFastPrintForm starts... ");
    try {
        std::unique_ptr<TXDS> d(Qopro1->dbm->GetXDS(nullptr));
        d->SetSqlText("select * from qo_configure_fast_prints where lower(form_name)=" +
                      QuotedStr(LowerCase(Structname)) + " and " +
                      " lower(template_name)=" + QuotedStr(LowerCase(Reportname)));
        d->open();
        const bool found = !d->eof();
        d->close();
        Trace("IsTemplateCreatedThroughFastPrintForm ends. ");
        return found;
    } catch (const std::exception& e) {
        Trace(std::string("Error in IsTemplateCreatedThroughFastPrintForm ") + e.what());
        return false;
    }
}

void TQofastRunEngine::LimitPreviewExportFilters() {
    while (ExportFilters.size() > kPreviewExportFilters) ExportFilters.pop_back();
}
