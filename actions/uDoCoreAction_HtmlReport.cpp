// The scheduled report job: the pending form rows of a report job table have their report template
// rendered as HTML by the print dispatcher, the HTML stored in a table of the row's choosing, and their
// status written back.
#include "actions/uDoCoreAction.h"

#include <memory>

#include "actions/JobsSql.h"
#include "actions/PrintDocs.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/DbKinds.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

void TDoCoreAction::LoadHtmlReport() {
    Error_msg.clear();
    TSorvoEVAL* kept = CoreParser;
    CoreParser = nullptr;
    FreeDbObjs();
    // The run ends with the job dataset released, the cache freed and the parser back, also when a status
    // cannot be written.
    const platform::ScopeExit end([this, kept] {
        try {
            if (cxds) cxds->close();
        } catch (const std::exception&) {
            // released all the same
        }
        cxds.reset();
        FreeDbObjs();
        CoreParser = kept;
    });
    qosql::CheckTableName(Qop_ReportJob_Table);
    if (!cxds) {
        cxds = qop->dbm->GetXDS(nullptr);
        cxds->setbuffered(true);
    }
    cxds->close();
    SetStatement(*cxds, "select * from " + Qop_ReportJob_Table + " where status = 0 order by jobid");
    cxds->open();
    for (cxds->first(); !cxds->eof(); cxds->next()) {
        try {
            jobid = cxds->fieldbyname("jobid").AsString();
            if (const std::string iview = Trim(cxds->fieldbyname("iviewname").AsString()); !iview.empty()) {
                stype = "iviews";
                sName = iview;
                if (!LoadIview) throw Exception("No iview loader is assigned for iview reports.");
                if (!CoreParser) CoreParser = ownParser_.get();
                LoadIview(iview, *CoreParser, *cxds);
            } else if (const std::string form = Trim(cxds->fieldbyname("transid").AsString());
                       !form.empty()) {
                sName = form;
                LoadFormRecord();
                PrintFastReportAsHTML(sName);
            } else {
                stype.clear();
                sName.clear();
                CoreParser = kept;
            }
        } catch (const std::exception& e) {
            Error_msg = e.what();
            mstatus = 2;
            errmsg = Error_msg;
            UpdateReportJobStatus();
            Error_msg.clear();
            continue;
        }
        mstatus = 1;
        errmsg.clear();
        UpdateReportJobStatus();
    }
}

void TDoCoreAction::UpdateReportJobStatus() {
    qop->ExecSQL(jobsql::JobStatus(DbKind(), Qop_ReportJob_Table, mstatus, errmsg, jobid), "", "", false);
}

void TDoCoreAction::PrintFastReportAsHTML(const std::string& name) {
    if (stype != "tstructs") return;
    std::unique_ptr<TPrintDocs> pd = NewPrintDocs(*qop);
    pd->Qop = qop;
    pd->storedata = StoreData;
    pd->parser = CoreParser;
    pd->Transid = name;
    pd->SaveFastRepAsHtml = true;
    const std::string printForm = cxds->fieldbyname("PrintForm").AsString();
    std::string filePath = Trim(cxds->fieldbyname("FilePath").AsString());
    std::string printFileName = Trim(cxds->fieldbyname("PrintFileName").AsString());
    const std::string table = Trim(cxds->fieldbyname("TableName").AsString());
    jobid = Trim(cxds->fieldbyname("Jobid").AsString());
    RecId = cxds->fieldbyname("Recordid").AsString();
    if (!table.empty()) qosql::CheckIdentifier(table);
    if (!filePath.empty() && filePath.back() != '\\') filePath += "\\";
    if (printFileName.empty()) printFileName = printForm;
    try {
        const std::string fname =
            pd->FastReportPrint(StrToFloat(Trim(RecId)), printForm, filePath + printFileName);
        if (!table.empty()) {
            if (filePath.empty())
                filePath = IncludeTrailingPathDelimiter(qop->dbm->gf->StartPath) + "Printdocs\\";
            SaveFastReportHtmlInToDB(table, filePath + fname);
        }
    } catch (const std::exception& e) {
        Log("\\uDoCoreAction\\PrintFastReportAsHTML - " + std::string(e.what()));
        Trace("Printing FastReport as HTML. Error : " + std::string(e.what()));
        throw;  // the row fails with the message
    }
}

void TDoCoreAction::SaveFastReportHtmlInToDB(const std::string& table, const std::string& filename) {
    if (!FileExists(filename)) throw Exception("Fastreport (" + filename + ") file does not exist.");
    std::string definition;
    try {
        if (!qop->TableFound(table)) {
            definition = qosql::HtmlCodeTableColumns(DbKind());
            if (!definition.empty()) {
                qop->CreateTable(table, definition);
                if (!qop->ErrorStr.empty()) throw Exception(qop->ErrorStr);
            }
        }
    } catch (const std::exception& e) {
        Log("\\uDoCoreAction\\SaveFastReportHtmlInToDB - " + std::string(e.what()));
        Trace("Firing SQL " + definition + ". Error : " + e.what());
        throw;  // the file stays for another try
    }
    std::string failure;
    try {
        std::unique_ptr<TXDS> d(qop->dbm->GetXDS(nullptr));
        d->Append(table);
        d->Submit("JobId", jobid, "c");
        d->Submit("IviewName", sName, "c");
        d->Submit("BlobNo", "1", "n");
        d->Post();
        d->close();
        TStringStream html(ReadFileBytes(filename));
        if (!html.RawBytes().empty())
            qop->dbm->WriteMemo("htmlcode", table, "JobId = " + FloatToStr(StrToFloat(jobid)), html, false);
    } catch (const std::exception& e) {
        failure = e.what();
        Log("\\uDoCoreAction\\SaveFastReportHtmlInToDB - " + failure);
        Trace("Updating SaveFastReportHtmlInToDB. Error : " + failure);
    }
    DeleteFile(filename);
    if (!failure.empty()) throw Exception(failure);
}
