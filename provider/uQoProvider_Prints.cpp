// The printable forms of a transaction type: Word templates (prints, settings in printprops), PDF forms
// (pdfprops) and report-designer forms (qofastlink, zantroreports), and the store of a Word template.
#include "provider/uQoProvider.h"

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider_Internal.h"

using namespace platform;

std::string qosql::FastLinkStatement(bool ado, const std::string& LOWER, const std::string& transid,
                                     const std::string& outputs) {
    std::string cond = LOWER + "(output) in (" + LowerCase(outputs) + ")";
    // A form without an output prints as PDF.
    if (outputs == "'pdf'") cond = "(" + cond + (ado ? " or output = ''" : " or output is null") + ")";
    return "select distinct caption,output from qofastlink where " + LOWER +
           "(transid) = " + QuotedStr(LowerCase(transid)) + " and " + cond + " order by caption";
}

std::string qosql::ReportTemplateStatement(const std::string& LOWER, const std::string& formnames) {
    std::vector<std::string> items;
    for (const std::string& item : SplitString(formnames, ",")) {
        // A name with an extension loses everything from the first dot of its file name on.
        const size_t sep = item.find_last_of("\\/");
        const size_t dot = item.find('.', sep == std::string::npos ? 0 : sep + 1);
        items.push_back(QuotedStr(LowerCase(dot == std::string::npos ? item : item.substr(0, dot))));
    }
    return "select distinct caption from zantroreports where " + LOWER + "(caption) in (" +
           JoinStrings(items, ",") + ") order by caption";
}

namespace {

// The extension of a report-designer form by its output format.
std::string FastReportExt(const std::string& output) {
    const std::string ext = LowerCase(Trim(output));
    if (ext == "msword") return "doc";
    return ext.empty() ? std::string("pdf") : ext;
}

}  // namespace

platform::TXMLDocument TQoProvider::FormList(const std::string& stransid, const std::string& sql,
                                             const std::string& source, const std::string& outputs) {
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");
    TXMLNode root = doc.DocumentElement();
    root.AddChild("transid").SetText(LowerCase(stransid));
    x->close();
    SetStatement(*x, sql);
    x->open();
    for (const auto& [caption, name] : qoprov::Pairs(*x, "caption", "name")) {
        if (root.FindNode(name)) continue;
        TXMLNode e = root.AddChild(name);
        e.SetText(caption);
        e.SetAttribute("source", source);
    }
    x->close();
    if (G().IsService) {
        const bool ado = dbm->Connection && LowerCase(dbm->Connection->Driver) == "ado";
        auto d = qoprov::Snapshot(*dbm, qosql::FastLinkStatement(ado, Lower(), stransid, outputs));
        for (const auto& [caption, output] : qoprov::Pairs(*d, "caption", "output")) {
            const std::string name = caption + "." + FastReportExt(output);
            TXMLNode e = root.AddChild(name);
            e.SetText(name);
            e.SetAttribute("source", "fastreport");
        }
    }
    return doc;
}

std::string TQoProvider::PdfFormStatement(const std::string& stransid) {
    return "select distinct caption,name from pdfprops where " + Lower() +
           "(transid) = " + QuotedStr(LowerCase(stransid)) + " order by caption";
}

platform::TXMLDocument TQoProvider::GetPDFs(const std::string& stransid) {
    return FormList(stransid, PdfFormStatement(stransid), "pdf", "'pdf'");
}

platform::TXMLDocument TQoProvider::GetPrintDocs(const std::string& stransid) {
    return FormList(stransid,
                    "select distinct caption,name,printdoctype from prints where " + Lower() + "(sname) = " +
                        QuotedStr("t" + LowerCase(stransid)) + " and blobno = 1 order by caption",
                    "doc", "'msword','html','docx','xls','xlsx'");
}

bool TQoProvider::CheckForPDF(const std::string& stransid) {
    x->close();
    SetStatement(*x, PdfFormStatement(stransid));
    x->open();
    const bool found = !x->isempty();
    x->close();
    return found;
}

platform::TXMLDocument TQoProvider::GetPrintForms(const std::string& sname) {
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");
    x->close();
    SetStatement(*x, "select distinct caption,name,printdoctype from prints where " + Lower() +
                         "(sname) = " + QuotedStr(LowerCase(sname)) + " and blobno = 1 order by caption");
    x->open();
    for (const auto& [caption, name] : qoprov::Pairs(*x, "caption", "name"))
        doc.DocumentElement().AddChild(name).SetText(caption);
    x->close();
    return doc;
}

std::string TQoProvider::FindPrintSourceFormat(const std::string& strans, const std::string& formname,
                                               bool OnlyPDF) {
    std::unique_ptr<TXDS> d = NewXDS();
    if (OnlyPDF) {
        SetStatement(*d, "select distinct caption from pdfprops where " + Lower() +
                             "(transid) = :transid and " + Lower() + "(caption) = :caption order by caption");
        d->parambyname("transid").SetAsString(LowerCase(strans));
        d->parambyname("caption").SetAsString(LowerCase(formname));
    } else {
        SetStatement(*d, qosql::ReportTemplateStatement(Lower(), formname));
    }
    d->open();
    const bool found = !d->isempty();
    d->close();
    if (!found) return {};
    return OnlyPDF ? "pdf" : "qofast";
}

std::string TQoProvider::GetFastReportFileExt(const std::string& stransid, const std::string& Rname) {
    Trace("Getting FastReport File extension");
    if (!TableFound("qofastlink")) {
        Trace("Qofastlink is not avilable.");
        return {};
    }
    std::unique_ptr<TXDS> d = NewXDS();
    std::string answer;
    try {
        SetStatement(*d, "select output from qofastlink where " + Lower() + "(transid) = :transid and " +
                             Lower() + "(caption) = :caption");
        d->parambyname("transid").SetAsString(LowerCase(stransid));
        d->parambyname("caption").SetAsString(LowerCase(ExtractFilenameWithoutExtension(Rname)));
        d->open();
        std::string value;
        if (!d->isempty()) {
            d->first();
            value = d->fieldbyname("output").AsString();
        }
        if (LowerCase(value) == "msword") value = "doc";
        if (value.empty()) value = "pdf";
        answer = "." + value;
    } catch (const std::exception& e) {
        Trace(std::string("Error while executing GetFastReportFileExt : ") + e.what());
    }
    d->close();
    return answer;
}

std::string TQoProvider::ExtractFilenameWithoutExtension(const std::string& FRfileName) {
    const size_t dot = FRfileName.rfind('.');
    const size_t sep = FRfileName.find_last_of("\\/");
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return FRfileName;
    return FRfileName.substr(0, dot);
}

void TQoProvider::SetPrintTemplate(const std::string& name, const std::string& sname,
                                   const std::string& printdoctype, platform::TXMLDocument& PropsXML) {
    TXMLNode root = PropsXML.DocumentElement();
    const std::string filename = root ? root.Attribute("filename") : std::string();
    std::string templ;
    if (!bImportPrintDoc) {
        SetStructure("printprops", name, name, PropsXML, false);
        // The reader of print definitions puts the templates into Docs of the working folder.
        const std::string file = ExtractFileName(NativePath(filename));
        if (!IsBareName(file)) throw Exception("Invalid file name '" + file + "'");
        templ = NativePath(IncludeTrailingPathDelimiter(G().StartPath) + "Docs/" + file);
    } else {
        // The companion of an imported release: "<no>$<name>.<ext>" stores as <name>.
        const std::string part = ExtractFileName(NativePath(filename));
        const size_t dollar = part.find('$');
        if (dollar == std::string::npos) return;
        const size_t from = dollar + 1;
        root.SetAttribute("filename",
                          part.size() >= from + 4 ? part.substr(from, part.size() - 4 - from) : "");
        SetStructure("printprops", name, name, PropsXML, false);
        templ = NativePath(filename);
    }
    if (G().RemoteLogin) return;
    const std::string where = Lower() + "(name) = " + QuotedStr(LowerCase(name));
    // The old row goes only when the new template is stored whole.
    qoprov::InTransaction(*dbm, [&] {
        std::unique_ptr<TXDS> d = NewXDS();
        SetStatement(*d, "delete from prints where " + where);
        d->execsql();
        d->close();
        d->ClearEdit();
        d->Submit("name", name, "c");
        d->Submit("caption", name, "c");
        d->Submit("sname", sname, "c");
        d->Submit("printdoctype", UpperCase(printdoctype), "c");
        d->Submit("blobno", "1", "n");
        d->AddOrEdit("prints", where);
        d->Post();
        d->close();
        dbm->WriteBlob("template", "prints", where, templ);
    });
}
