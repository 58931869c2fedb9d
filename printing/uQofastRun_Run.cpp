// The report run: one record, or a list of records into one document, from stored templates; the output
// by the template's kind (PDF, RTF named ".doc", DOCX, HTML, XLSX, dot-matrix text), a direct print through
// CUPS, or the prepared pages saved as ".fp3".
//
// Printing never changes anything process-wide: each print opens its own connection to the CUPS server of
// the setting QO_CUPS_SERVER. A service session sends nothing to a printer (the files are written and the
// skipped job traced). The current folder never changes; batch files are written, never run.
#include "printing/uQofastRun.h"

#include <unistd.h>

#include <cstdint>
#include <random>

#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Base64.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/PdfEncrypt.h"
#include "platform/Printers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "platform/XmlText.h"
#include "printing/report/ReportExport.h"
#include "printing/uTextPrintJob.h"
#include "provider/uQoProvider.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

// An unset variable and a blank one both come back as an empty text.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? Trim(v) : std::string();
}

// Each pair of backslashes becomes one and single ones stay. A path that starts with two therefore
// starts with one afterwards, which is why ServiceFolder puts one back in front.
std::string HalveBackslashes(const std::string& s) {
    return StringReplace(s, "\\\\", "\\", rfReplaceAll);
}

// A service session's folder as the Part adjusts it: a UNC start kept, doubled backslashes halved.
std::string ServiceFolder(const std::string& fastpath) {
    if (StartsStr("\\\\", fastpath)) return "\\" + Trim(HalveBackslashes(fastpath));
    return HalveBackslashes(fastpath);
}

// For texts that stand between the quotes of an attribute. Numbers are written without it.
std::string XmlAttr(const std::string& s) {
    return EscapeXml(s, TXmlEscape::Attribute);
}

// The prepared pages in our own XML form (".fp3").
std::string PreparedXml(const report::TPreparedReport& r) {
    // Writes one Page element per prepared page and one Item per object, in their stored order.
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?><PreparedReport>";
    for (const report::TPreparedPage& p : r.Pages) {
        out += "<Page Width=\"" + FloatToStr(p.Width) + "\" Height=\"" + FloatToStr(p.Height) + "\">";
        for (const report::TPreparedItem& i : p.Items) {
            // Indexed by the numeric value of Kind, so the order here must follow the enum's, and
            // a new kind needs an entry.
            static const char* const kinds[] = {"Text", "Picture", "Shape", "Line"};
            out += std::string("<Item Kind=\"") + kinds[static_cast<int>(i.Kind)] + "\" Name=\"" +
                   XmlAttr(i.Name) + "\" X=\"" + FloatToStr(i.X) + "\" Y=\"" + FloatToStr(i.Y) + "\" W=\"" +
                   FloatToStr(i.W) + "\" H=\"" + FloatToStr(i.H) + "\" Font=\"" + XmlAttr(i.Font.Name) +
                   "\" Size=\"" + FloatToStr(i.Font.Size) + "\" Style=\"" + std::to_string(i.Font.Style) +
                   "\" Frame=\"" + std::to_string(i.Frame) + "\"";
            // The picture's file bytes go into the attribute as Base64, so the file needs no other
            // files beside it.
            if (i.Picture) {
                std::string ext;
                out += " Picture=\"" + EncodeBase64(PictureFileBytes(*i.Picture, ext)) + "\"";
            }
            out += " Text=\"" + XmlAttr(i.Text) + "\"/>";
        }
        out += "</Page>";
    }
    return out + "</PreparedReport>";
}

}  // namespace

// Looks through the whole list before any record is printed and throws at the first blank entry.
// An empty list passes, and so does any kind other than the two tested here.
void TQofastRunEngine::CheckPrintList(const TStringList& list, const std::string& kind) {
    for (int i = 0; i < list.Count(); ++i)
        if (Trim(list[i]).empty()) {
            if (kind == "recordid") throw Exception("Recordid not defined to create the print document.");
            if (kind == "report") throw Exception("Print form not defined to create the print document.");
        }
}

// Gives "0" when there is no stored record.
std::string TQofastRunEngine::RecordIdText() const {
    return FloatToStr(storedata ? storedata->LastSavedRecordId : 0);
}

// In a list run this is called once per record with the same stream, so the stream has to go on
// holding the template read last.
void TQofastRunEngine::LoadTemplate(TStringStream& stm) {
    frxReport->SilentMode = true;
    frxReport->LoadFromString(stm.RawBytes());
}

// Lays out the loaded and bound template and puts the pages into Prepared, from which the exports
// read. PrintQoreport passes false for each record of a list so that pages add up, and true for a
// single report so that it starts empty.
void TQofastRunEngine::PrepareReport(bool ClearLast) {
    PrepareFrxReport(ClearLast, [&](bool clear) {
        if (clear) Prepared.Pages.clear();
        std::unique_ptr<TCanvas> measure = NewPdfCanvas(G().StartPath + "measure.pdf");  // draws nothing
        report::TReportRenderer r(*frxReport, *measure);
        r.Trace = [&](const std::string& message) { Trace(message); };
        // The renderer's way to the database: it hands over a query object with its parameters and
        // gets back column names, types and all rows. The rows are copied, so the dataset can end
        // with this call.
        r.OpenQuery = [&](const report::TReportObject& query,
                          const std::vector<std::pair<std::string, std::string>>& params) {
            report::TReportRows rows;
            std::unique_ptr<TXDS> d(Qopro1->dbm->GetXDS(nullptr));
            d->setbinaryresult(true);
            d->SetSqlText(query.SQL());
            // Parameters that the statement does not contain are passed over.
            for (const auto& [name, value] : params)
                if (d->Query()->FindParam(name)) d->parambyname(name).SetAsString(value);
            d->open();
            TXQuery& q = *d->Query();
            // Columns and Types are filled side by side, and each row below follows the same
            // column order.
            for (int c = 0; c < q.FieldCount(); ++c) {
                rows.Columns.push_back(q.FieldColumn(c).name);
                rows.Types.push_back(q.FieldType(c));
            }
            for (; !d->eof(); d->next()) {
                std::vector<std::string>& row = rows.Rows.emplace_back();
                for (int c = 0; c < q.FieldCount(); ++c) row.push_back(q.FieldRaw(c));
            }
            d->close();
            return rows;
        };
        // The handler is attached on request only. PrintQoreport clears the flag at the start of a
        // run, so a setting from an earlier report does not carry over.
        if (beforePrintAssigned_)
            r.OnBeforePrint = [&](report::TReportObject& view, report::TViewState& state) {
                frxReport1BeforePrint(view, state);
            };
        // r is a local object, so the pointer must not outlive this call. The ScopeExit resets it
        // even when Prepare throws.
        renderer_ = &r;
        ScopeExit done([this] { renderer_ = nullptr; });
        frxPrimaryDataSet = nullptr;
        r.Prepare(Prepared);
        frxPrimaryDataSet = nullptr;
    });
}

// Runs in three stages: read and bind the template, prepare the pages, then write or print them.
// Output starts after all records are prepared, so an error in a late record leaves no partial
// document. Errors are logged and thrown on to the caller.
void TQofastRunEngine::PrintQoreport() {
    TStringStream stm;
    frxReport->Errors.Clear();
    TGeneralFunctions& g = G();
    try {
        // The folder is created up front because the exports join fastpath and the file name
        // directly.
        fastpath = Trim(HalveBackslashes(fastpath));
        if (!fastpath.empty() && !DirectoryExists(fastpath)) ForceDirectories(fastpath);
        beforePrintAssigned_ = false;
        if (Reclist && Reclist->Count() > 0) {
            CheckPrintList(*Reclist, "recordid");
            std::string previousName, previousKind;
            double previousId = 0;
            // Cleared once for the whole list, since PrepareReport(false) adds to what is there.
            Prepared.Pages.clear();
            for (int i = 0; i < Reclist->Count(); ++i) {
                const double id = StrToFloat((*Reclist)[i]);
                // SetRecid is called when the id differs from the one before: for 5, 5, 7 it runs
                // twice. previousId starts at 0, so a leading id of 0 does not trigger it.
                if (id != previousId && SetRecid) SetRecid(id);
                previousId = id;
                // The form list runs parallel to the record list: entry i is the form for record
                // i, so it needs at least as many entries as there are records.
                if (F_PrintFormList && F_PrintFormList->Count() > 0) {
                    CheckPrintList(*F_PrintFormList, "report");
                    Reportname = LowerCase(Trim((*F_PrintFormList)[i]));
                    Trace("Multiple printdocument - " + Reportname);
                    // The template is read again only when the form changes. Forms A, A, B cause
                    // two reads, and A, B, A three, because just the previous name is remembered.
                    if (Reportname != previousName) {
                        GetOutputFormat();
                        // All records end up in one document, which can have one format. The first
                        // form sets it, and a later form with another format stops the run.
                        if (!previousKind.empty() && previousKind != Output_Format)
                            throw Exception(
                                " The Selected Print Documents should have similar output format. ");
                        previousKind = Output_Format;
                        previousName = Reportname;
                        ReadFastReport(Reportname, stm);
                    }
                } else if (Reportname != previousName) {
                    // Without a form list all records share Reportname, so this read happens for
                    // the first record and is then skipped.
                    previousName = Reportname;
                    ReadFastReport(Reportname, stm);
                }
                // Each record binds into the template as stored: the binding of the one before is not kept.
                LoadTemplate(stm);
                // Binding works on the objects that are loaded at this moment, so it has to stand
                // between LoadTemplate and PrepareReport.
                SetParamValues();
                PrepareReport(false);
            }
        } else {
            ReadFastReport(Reportname, stm);
            Trace(Reportname + " is loaded from zantroreports");
            SetParamValues();
            PrepareReport(true);
        }
        // Problems the report collected without throwing are turned into an exception here, before
        // any output is written.
        if (frxReport->Errors.Count() > 0) throw Exception(Trim(frxReport->Errors.Text()));

        // For user "u1", record 12 and outfile "bill.pdf" the name is "u1_12_bill.fp3", and with
        // record id 0 it is "u1_bill.fp3". A known ClientIP goes in front, followed by "-".
        if (exportfp3) {
            fastpath = g.FrPrintPath;
            std::string name = ChangeFileExt(ExtractFileName(outfile), "");
            if (storedata && storedata->LastSavedRecordId != 0)
                name = g.username + "_" + RecordIdText() + "_" + name + ".fp3";
            else
                name = g.username + "_" + name + ".fp3";
            if (!g.ClientIP.empty()) name = g.ClientIP + "-" + name;
            outfile = name;
            if (!fastpath.empty() && !DirectoryExists(fastpath)) ForceDirectories(fastpath);
            WriteFileBytes(fastpath + name, PreparedXml(Prepared));
            // Leaves before the export stage, so SavefrToDB has no effect on a prepared-pages run.
            return;
        }

        // HTML on request wins over everything. Otherwise a format that is already set is kept,
        // except for scheduled runs, which determine it again.
        if (SaveFastRepAsHtml)
            Output_Format = "html";
        else if (Output_Format.empty() || isScheduled)
            GetOutputFormat();
        const std::string kind = LowerCase(Trim(Output_Format));

        // The "dos" kind takes the other branch even for a direct print, because DosRun does its
        // own printing.
        if (DoFastPrint && kind != "dos") {
            Trace("ShowPrintDialogForPrint " + std::string(ShowPrintDialogForPrint ? "True" : "False") +
                  ": no print dialog is shown");
            const std::string printer = Env("QO_REPORT_PRINTER");
            if (g.IsService) {
                Trace("Service session: the report is not sent to printer " + printer);
            } else {
                // Process id and object address keep two sessions, or two engines in one process,
                // from using the same temporary file.
                const std::string temp = g.StartPath + "print-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(reinterpret_cast<uintptr_t>(this)) + ".pdf";
                std::string bytes;
                {
                    // The file is read into memory before this block ends, so it can be deleted at
                    // once. It is also deleted when the export or the read throws.
                    ScopeExit removeTemp([&] { DeleteFile(temp); });
                    report::ExportPdf(Prepared, temp);
                    bytes = ReadFileBytes(temp);
                }
                PrintBytes(TPrintJob{CupsServerSetting(), printer, Reportname, false}, bytes);
            }
        } else {
            // Reduces the extension to bare lower case: "Bill.PDF" gives "pdf". If it does not fit
            // the output format it is cleared, and ExportKind then treats the name as having none.
            // "doc" is kept for any format, and the msword format keeps any extension.
            std::string ext = LowerCase(Trim(ExtractFileExt(Trim(outfile))));
            if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
            if (!(ext == Output_Format || ext == "doc" || Output_Format == "msword")) ext.clear();
            Trace("Output Format :" + Output_Format);
            Trace("Embeddedfont :" + Embeddedfont);
            std::string base = Trim(ExtractFileName(outfile));
            // With the variable set to "t" or "true" the record id goes in front of the name.
            // Record 12 turns "bill.pdf" into "12-bill.pdf"; without an outfile the id goes to
            // Reportname, from which the file name is then built.
            if (parser && storedata && storedata->LastSavedRecordId != 0) {
                const std::string withId = LowerCase(parser->GetVarValue("qop_fastreportwithrecid"));
                if (withId == "t" || withId == "true") {
                    if (Trim(base).empty())
                        Reportname = RecordIdText() + "-" + Reportname;
                    else
                        base = RecordIdText() + "-" + base;
                }
            }
            ExportKind(kind, base, ext);
        }
        Trace("Outfile: " + outfile);
        // Must come after the export, which may have changed both fastpath and outfile.
        if (SavefrToDB) SaveFastReportInToDB(Structname, storedata ? RecordIdText() : "0", fastpath, outfile);
    } catch (const std::exception& e) {
        const std::string message = e.what();
        if (g.DoDebug)
            g.DoDebug->Log(DateTimeToStr(Now()) + ": " + g.Qop_logstr + "\\uQoFastRun\\PrintQoreport - " +
                           message);
        Trace("Exeception on  : " + message);
        // Rethrown unchanged, so the caller gets the original exception type.
        throw;
    }
}

// Picks the exporter for the kind, an empty kind meaning PDF. It works out the file name, sets
// outfile and in some cases moves fastpath; PrintQoreport relies on both afterwards. A kind that
// matches no branch writes nothing.
void TQofastRunEngine::ExportKind(const std::string& kind, std::string& base, const std::string& ext) {
    TGeneralFunctions& g = G();
    // Without a base the report name is used. With no accepted extension the new one is appended,
    // so "a.txt" becomes "a.txt.xlsx". With an accepted one, firstDot cuts at the first dot, so
    // "a.b.doc" becomes "a.docx" for ".docx"; otherwise the name stays as given.
    auto name = [&](const char* extension, bool firstDot) {
        if (base.empty()) return Reportname + extension;
        if (!ext.empty()) {
            if (!firstDot) return base;
            const size_t dot = base.find('.');
            return base.substr(0, dot) + extension;
        }
        return base + extension;
    };
    // Sets outfile before ExportFrxReport runs. The path is fastpath and file joined as they are,
    // so fastpath needs its separator at the end.
    auto finish = [&](TReportComponent& filter, const std::string& file,
                      const std::function<void(const std::string&)>& write) {
        outfile = file;
        ExportFrxReport(filter, [&](TReportComponent&) { write(fastpath + file); });
    };
    if (kind == "pdf" || kind.empty()) {
        // Unlike name(), this replaces an extension that was not accepted: "bill.txt" becomes
        // "bill.pdf". added records that case, since it alone leads to the pdf folder below.
        std::string file;
        bool added = false;
        if (base.empty())
            file = Reportname + ".pdf";
        else if (!ext.empty())
            file = base;
        else
            file = ChangeFileExt(base, ".pdf"), added = true;
        // Service files whose extension was supplied here go to a "pdf" subfolder. A folder "out"
        // becomes "out\pdf\", while one that already ends in "pdf" just gets its closing
        // backslash. The comparison looks at the last three characters, not at a whole folder
        // name.
        if (g.IsService && added) {
            std::string folder = ServiceFolder(fastpath);
            if (EndsStr("\\", folder)) folder.pop_back();
            if (LowerCase(folder.size() >= 3 ? folder.substr(folder.size() - 3) : folder) == "pdf")
                folder += "\\";
            else
                folder += "\\pdf\\";
            if (!DirectoryExists(folder)) ForceDirectories(folder);
            fastpath = folder;
        }
        Trace(std::string("EmbeddedFonts ") + (LowerCase(Trim(Embeddedfont)) == "t" ? "True" : "False") +
              ": fonts are always embedded as subsets");
        Trace("Quality 30, PrintOptimized True, Background True");
        const std::string password =
            storedata ? Trim(storedata->GetFieldValue("pdf_password", 1)) : std::string();
        // Set before writePdf is used, because both calls below build their path from outfile.
        outfile = file;
        // Shared by the printer path and the normal export, so both give the same file. Encryption
        // works on the finished file and is left out when the record has no password.
        auto writePdf = [&, password](const std::string& path) {
            report::ExportPdf(Prepared, path);
            if (!password.empty()) EncryptPdfFile(path, password);
        };
        Trace("Checking for Qop_VirtualPDFPrinter ...");
        Qop_VirtualPDFPrinter = parser ? parser->GetVarValue("Qop_VirtualPDFPrinter") : std::string();
        // A value equal to the variable's own name counts as no printer being set.
        if (LowerCase(Qop_VirtualPDFPrinter) == "qop_virtualpdfprinter") Qop_VirtualPDFPrinter.clear();
        Trace("Qop_VirtualPDFPrinter " + Qop_VirtualPDFPrinter);
        bool exported = false;
        if (!Qop_VirtualPDFPrinter.empty()) {
            Trace("Calling PrintReportToPDFPrinter...");
            // The PDF is written first because the printer is fed from that file. On any failure
            // exported stays false, and the normal export below writes the same path again, so a
            // missing printer does not cost the user the document.
            try {
                writePdf(fastpath + outfile);
                PrintReportToPDFPrinter(fastpath + outfile);
                exported = true;
            } catch (const std::exception& e) {
                Trace(std::string("Error in PrintReportToPDFPrinter ") + e.what());
                Trace("Calling frxReportExport due to virtual printer error...");
            }
        } else {
            Trace("Calling frxReportExport...");
        }
        if (!exported)
            ExportFrxReport(*frxExportPDF, [&](TReportComponent&) { writePdf(fastpath + outfile); });
        Trace("PDF Exported");
    } else if (kind == "msword") {
        finish(*frxRTFExport, name(".doc", true),
               [&](const std::string& path) { WriteFileBytes(path, report::ExportRtf(Prepared)); });
        Trace("Ms-word Exported");
    } else if (kind == "docx") {
        finish(*frxDocxExport, name(".docx", true),
               [&](const std::string& path) { report::ExportDocx(Prepared, path); });
        Trace("Docx Exported");
    } else if (kind == "html") {
        // The service folder is adjusted as for PDF, but no subfolder is added.
        if (g.IsService) fastpath = ServiceFolder(fastpath);
        finish(*frxHTMLExport, name(".html", false), [&](const std::string& path) {
            WriteFileBytes(path, report::ExportHtml(Prepared, Reportname));
        });
        Trace("HTML Exported");
    } else if (kind == "xlsx") {
        // The record's field has priority and the parser variable fills in when it is blank. Just
        // "t" turns on one sheet per page; "true" does not.
        std::string split =
            storedata ? Trim(storedata->GetFieldValue("qop_XLsplittosheet", 1)) : std::string();
        if (split.empty() && parser) split = Trim(parser->GetVarValue("qop_XLsplittosheet"));
        const bool perPage = LowerCase(split) == "t";
        finish(*frxXLSXExport, name(".xlsx", false),
               [&](const std::string& path) { report::ExportXlsx(Prepared, path, perPage); });
        Trace("XLSX Exported");
    } else if (kind == "dos") {
        // base and ext play no part here, since DosRun chooses its own file name.
        DosRun();
    }
}

// Writes the text file in every case. Without DoFastPrint that is all, as a preview. Otherwise the
// batch file is written too, and the text goes to the network or local printer. outfile is left
// empty.
void TQofastRunEngine::DosRun() {
    TGeneralFunctions& g = G();
    outfile.clear();
    int n = 0;
    if (DosFileNumber) {
        // The remainder keeps the number below 99, so file names repeat over time and a later run
        // can overwrite an earlier file.
        n = DosFileNumber() % 99;
    } else {
        std::random_device rd;
        // The remainder is taken on the unsigned value, before the cast, so it lies between 0 and
        // 98.
        n = static_cast<int>(rd() % 99);
    }
    const std::string text = report::ExportDotMatrix(Prepared);
    const std::string file = g.StartPath + "DPfile" + std::to_string(n) + ".txt";
    if (!DoFastPrint) {
        LimitPreviewExportFilters();
        WriteFileBytes(file, text);
        Trace("DOS Preview created.");
        return;
    }
    WriteFileBytes(file, text);
    Trace("DOS Exported");
    // The returned name tells which printer applies. The batch file itself is not started; the
    // text is sent by the calls below.
    const std::string batch = WriteDosPrintBatch(n);
    if (batch.empty()) throw Exception("Unable to find 'Handle.bat' file.");
    const std::string title = "DPfile" + std::to_string(n) + ".txt";
    // By now the text and batch files are both on disk; the service session just leaves out the
    // sending.
    if (g.IsService) {
        Trace("Service session: " + title + " is not sent to a printer");
        return;
    }
    if (batch == "HandleNetworkPrint.bat") {
        TStringList details;
        details.LoadFromFile(g.StartPath + "PrinterDetails.txt");
        const std::string host = Trim(details[0]), share = Trim(details[1]);
        if (!textprint::IsNetworkName(host))
            throw Exception(
                "Please provide the computer name or the IP address where the printer is located in "
                "the file 'PrinterDetails.txt'");
        if (!textprint::IsNetworkName(share))
            throw Exception("Please provide the share name of the printer in the file ''PrinterDetails.txt'");
        textprint::SendNetwork(host, share, title, text);
    } else {
        textprint::SendLocal(title, text);
    }
}

// Returns the name of the batch file it wrote and throws when the printer details are incomplete.
// n must be the number DosRun used for the text file, because the batch refers to that file by
// name.
std::string TQofastRunEngine::WriteDosPrintBatch(int n) {
    const TGeneralFunctions& g = G();
    const std::string text = "DPfile" + std::to_string(n) + ".txt";
    try {
        Trace("Dos-filename :" + g.StartPath + text);
        const std::string details = g.StartPath + "PrinterDetails.txt";
        // The presence of this file alone decides for the network printer; Handle.bat is then
        // neither read nor written.
        if (FileExists(details)) {
            Trace("Connecting Network printer... ");
            TStringList lines;
            lines.LoadFromFile(details);
            if (lines.Count() < 2)
                throw Exception("Printer information not found in the file ''PrinterDetails.txt'");
            if (Trim(lines[0]).empty())
                throw Exception(
                    "Please provide the computer name or the IP address where the printer is located "
                    "in the file 'PrinterDetails.txt'");
            if (Trim(lines[1]).empty())
                throw Exception(
                    "Please provide the share name of the printer in the file ''PrinterDetails.txt'");
            TStringList batch;
            // For lines "host" and "share" and n = 7 this gives: print /d:\\host\share, a blank,
            // then StartPath and DPfile7.txt.
            batch.Add("print /d:\\\\" + lines[0] + "\\" + lines[1] + " " + g.StartPath + text);
            batch.SaveToFile(g.StartPath + "HandleNetworkPrint.bat");
            return "HandleNetworkPrint.bat";
        }
        Trace("Connecting Local printer... ");
        const std::string handle = g.StartPath + "Handle.bat";
        TStringList batch;
        if (FileExists(handle)) batch.LoadFromFile(handle);
        // A missing or too short file is replaced by the two default lines, for example "type
        // DPfile7.txt >prn". In a longer file just the second line is rewritten, so the others
        // keep their content.
        if (batch.Count() < 2) {
            batch.Clear();
            batch.Add("cd %1");
            batch.Add("type " + text + " >prn");
        } else {
            // The second line keeps what follows the print file's name (a printer port), in lower case.
            batch.SetStrings(1, textprint::HandleLine(batch[1], text));
        }
        batch.SaveToFile(handle);
        return "Handle.bat";
    } catch (const std::exception& e) {
        Trace(e.what());
        throw;
    }
}

// Prints the PDF that ExportKind has just written, so the file must exist. A throw from here is
// caught there and leads to the normal export.
void TQofastRunEngine::PrintReportToPDFPrinter(const std::string& filename) {
    Trace("PrintReportToPDFPrinter starts...");
    const std::string server = CupsServerSetting();
    {
        // Writes the trace line on leaving the block, also after a throw. No printer setting is
        // changed in this method.
        ScopeExit restoring([this] { Trace("Restoring default printer"); });
        // Checked before printing so that an unknown printer name ends in a clear message.
        if (!PrinterExists(server, Qop_VirtualPDFPrinter))
            throw Exception("PrintReportToPDFPrinter/ PDF printer " + Qop_VirtualPDFPrinter + " not found.");
        Trace("Output filename " + filename);
        Trace("Virtual Printer " + Qop_VirtualPDFPrinter);
        Trace("Executing Report.print.");
        // The service case returns normally, so ExportKind counts the document as exported and
        // keeps the file already written.
        if (G().IsService)
            Trace("Service session: the report is not sent to printer " + Qop_VirtualPDFPrinter);
        else
            PrintFile(TPrintJob{server, Qop_VirtualPDFPrinter, ExtractFileName(filename), false}, filename);
    }
    Trace("PrintReportToPDFPrinter ends.");
}
