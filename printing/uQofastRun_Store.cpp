// Where templates, their output kinds and produced documents are stored: zantroreports, qofastlink and
// qofastdocs.
#include "printing/uQofastRun.h"

#include <cstdint>
#include <memory>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uCompress.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// The message of both failures in the first ReadFastReport: alone when no design bytes are found,
// and with the loader's own text added when the bytes can be loaded neither decompressed nor as
// they stand.
const char* const kUnreadable = "Unable to read fast report template from the database.";

// The statement that makes qofastdocs on `kind`. MySQL and MariaDB keep the document in a longblob: a blob
// holds 65,535 bytes, less than most documents.
std::string QofastdocsStatement(const std::string& kind) {
    // The kind is compared exactly, in lower case. A kind that matches none of the three tests
    // gets the last statement, the one with the longblob.
    if (kind == "oracle")
        return "create table qofastdocs(transid varchar2(5),recordid varchar2(16),frfilename varchar2(255),"
               "frreport blob,blobno number(3),createdby varchar2(30),createdon date)";
    if (kind == "ms sql")
        return "create table qofastdocs(transid varchar(5),recordid varchar(16),frfilename varchar(255),"
               "frreport varbinary(MAX),blobno numeric(3),createdby varchar(30),createdon datetime)";
    if (kind == "postgre")
        return "create table qofastdocs(transid varchar(5),recordid varchar(16),frfilename varchar(255),"
               "frreport bytea,blobno numeric(3),createdby varchar(30),createdon timestamp)";
    return "create table qofastdocs(transid varchar(5),recordid varchar(16),frfilename varchar(255),"
           "frreport longblob,blobno numeric(3),createdby varchar(30),createdon datetime)";
}

}  // namespace

// Loads the named template into frxReport and hands its text over in ResultStm. The stored bytes
// are first taken as compressed; if they do not decompress, or the result loads with errors, the
// same bytes are loaded as plain text. A failure of both is traced and thrown on to the caller.
void TQofastRunEngine::ReadFastReport(const std::string& frTemplateName, TStringStream& ResultStm) {
    try {
        Trace("Reading Blob design from zantroreports");
        std::string raw;
        {
            std::unique_ptr<TXDS> d(Qopro1->dbm->GetXDS(nullptr));
            d->setbinaryresult(true);  // the pieces are bytes: they need not cross as text
            d->SetSqlText("select design from zantroreports where " + G().SQLLower +
                          "(caption) = :frtemplatename order by blobno");
            // The name is lowered here because the statement lowers the caption column; the two
            // must be folded alike for a match.
            d->parambyname("frtemplatename").SetAsString(LowerCase(frTemplateName));
            d->open();
            // The pieces are joined in blobno order before anything is decompressed, since one
            // piece alone is not a complete template.
            for (; !d->eof(); d->next()) raw += d->fieldbyname("design").AsString();
            d->close();
        }
        // Covers a caption without a row as well as rows whose design is empty.
        if (raw.empty()) throw Exception(kUnreadable);

        std::string message, templ;
        try {
            // A failure here is not final: its text goes into message, which skips the first load
            // and leads to the plain-text attempt.
            templ = TCompress::DecompressBytes(raw);
        } catch (const std::exception& e) {
            message = e.what();
        }
        if (message.empty()) {
            frxReport->SilentMode = true;
            // Cleared first, so that the text read after the load belongs to this load only.
            frxReport->Errors.Clear();
            frxReport->LoadFromString(templ);
            message = Trim(frxReport->Errors.Text());
        }
        if (!message.empty()) {
            // A template stored as plain text.
            frxReport->Errors.Clear();
            Trace("Error while Loading the report from DB.\n" + message + "\n");
            // From here on templ is the stored bytes, so the stream receives the same text that
            // the report accepted.
            templ = raw;
            if (!frxReport->LoadFromString(templ)) {
                const std::string loader = Trim(frxReport->Errors.Text());
                frxReport->Errors.Clear();
                throw Exception(std::string(kUnreadable) + " " + loader);
            }
        }
        // The template's bytes as they are: the stream holds UTF-8 text.
        ResultStm.Clear();
        ResultStm.Write(templ.data(), static_cast<std::int64_t>(templ.size()));
        // Back to the start, so that the caller reads from the first byte and not from behind the
        // last one written.
        ResultStm.SetPosition(0);
    } catch (const std::exception& e) {
        Trace(std::string("Error in ReadFastReport : ") + e.what());
        throw;
    }
}

// Leaves the template as a file in tfile. Whrstr is an SQL condition placed into the statement as
// it stands. A template in several pieces is read straight to tfile; a single one goes to sfile,
// is decompressed to tfile and is loaded into frxReport as a check.
void TQofastRunEngine::ReadFastReport(const std::string& Whrstr, const std::string& sfile,
                                      const std::string& tfile) {
    try {
        std::unique_ptr<TXDS> d(Qopro1->dbm->GetXDS(nullptr));
        d->SetSqlText("Select caption from ZantroReports where " + Whrstr + " and blobno>1 ");
        d->open();
        // Counts the pieces after the first: rows numbered 1, 2 and 3 give 2, while a lone row
        // numbered 1 gives 0 and takes the path through sfile.
        int count = 0;
        for (; !d->eof(); d->next()) ++count;
        d->close();
        Trace("Blob count for the report :" + std::to_string(count) + "\n");
        if (count > 0) {
            Trace("Reading Blob by spliting\n");
            Qopro1->dbm->ReadBlob("design", "zantroreports", Whrstr, tfile);
            return;
        }
        Qopro1->dbm->ReadBlob("design", "zantroreports", Whrstr, sfile, true);
        Trace("Reading Blob without split\n");
        TCompress().DecompressFile(sfile, tfile);
        frxReport->SilentMode = true;
        frxReport->Errors.Clear();
        frxReport->LoadFromString(FileExists(tfile) ? ReadFileBytes(tfile) : std::string());
        if (frxReport->Errors.Count() > 0) {
            const std::string errors = frxReport->Errors.Text();
            frxReport->Errors.Clear();
            Trace("Error while Loading the report from DB.\n" + errors + "\n");
            // The decompressed file did not load, so it is removed and the stored design is read
            // into tfile in its place.
            DeleteFile(tfile);
            Qopro1->dbm->ReadBlob("design", "zantroreports", Whrstr, tfile);
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error : ") + e.what());
        throw;
    }
}

// Fills Output_Format and Embeddedfont from the qofastlink row of this structure and report. Both
// are emptied first, so no earlier report's values remain when Structname is empty or no row
// matches.
void TQofastRunEngine::GetOutputFormat() {
    Output_Format.clear();
    Embeddedfont.clear();
    if (Structname.empty()) return;
    Errorstr.clear();
    const TGeneralFunctions& g = G();
    std::unique_ptr<TXDS> d(Qopro1->dbm->GetXDS(nullptr));
    // Closes before it opens, because the same query object is used again for the second attempt.
    auto open = [&] {
        d->close();
        d->SetSqlText("Select TRANSID,CAPTION,OUTPUT,EFONT From Qofastlink where " + g.SQLLower +
                      "(transid) =:transid and " + g.SQLLower + "(caption) =:caption");
        d->parambyname("transid").SetAsString(LowerCase(Trim(Structname)));
        d->parambyname("caption").SetAsString(LowerCase(Trim(Reportname)));
        d->open();
    };
    try {
        open();
    } catch (const std::exception& e) {
        Errorstr = e.what();
    }
    // The first attempt failed, perhaps because the table lacks a column the statement names. Each
    // column is looked for before it is created, so one that exists is left alone.
    if (!Errorstr.empty()) {
        Trace("Error in GetOutputFormat :" + Errorstr);
        if (!Qopro1->FieldFound("OUTPUT", "qofastlink")) {
            Qopro1->CreateField("qofastlink", "OUTPUT", "C", 50, 0);
            Trace("Output field created in Qofastlink");
        }
        if (!Qopro1->FieldFound("EFONT", "qofastlink")) {
            Qopro1->CreateField("qofastlink", "EFONT", "C", 1, 0);
            Trace("EFONT field created in Qofastlink");
        }
        // The second attempt has no handler here: if it fails too, the exception reaches the
        // caller.
        open();
    }
    // With several matching rows the last one read wins.
    for (; !d->eof(); d->next()) {
        Output_Format = d->fieldbyname("output").AsString();
        Embeddedfont = d->fieldbyname("efont").AsString();
    }
    d->close();
}

// Stores a produced document in qofastdocs. A missing file throws before the database is touched,
// but a failure while storing is only logged and traced, so a normal return does not prove that
// the document was saved.
void TQofastRunEngine::SaveFastReportInToDB(const std::string& transid, const std::string& recordid,
                                            const std::string& folder, const std::string& filename) {
    // The parts are joined without a separator, so folder must bring its own at the end.
    const std::string file = folder + filename;
    if (!FileExists(file)) throw Exception("Fastreport (" + filename + ") file does not exist.");
    if (!Qopro1->TableFound("qofastdocs")) {
        const std::string sql = QofastdocsStatement(Qopro1->dbm->Connection->DbType);
        try {
            // A failure to create the table does not stop the method; the attempt to store below
            // then reports its own error.
            Qopro1->ExecSQL(sql, "", "", false);
        } catch (const std::exception& e) {
            Log("SaveFastReportInToDB", e.what());
            Trace("Firing SQL " + sql + ". Error : " + e.what());
        }
    }
    try {
        // One condition serves both writes, so the fields and the blob go to the same row,
        // identified by transid, recordid and file name.
        const std::string where = "transid = " + QuotedStr(transid) +
                                  " and recordid= " + QuotedStr(recordid) +
                                  " and frfilename= " + QuotedStr(filename);
        std::unique_ptr<TXDS> d(Qopro1->dbm->GetXDS(nullptr));
        d->Submit("transid", transid, "c");
        d->Submit("recordid", recordid, "c");
        d->Submit("frfilename", filename, "c");
        d->Submit("createdon", DateTimeToStr(Qopro1->dbm->GetServerDateTime()), "d");
        d->Submit("createdby", G().username, "c");
        d->AddOrEdit("qofastdocs", where);
        // Comes after AddOrEdit, because the condition needs an existing row to put the document
        // in.
        Qopro1->dbm->WriteBlob("frreport", "qofastdocs", where, file, true);
    } catch (const std::exception& e) {
        Log("SaveFastReportInToDB", e.what());
        Trace(std::string("Updating SaveFastReportInToDB. Error : ") + e.what());
    }
}
