// The export and import operations of the form service: the rows of a form's list written to a delimited
// text file or a workbook, and such a file read into new records of the form, through the session's
// exchange folder ("zantro" and the session id under the key folder). File names are bare names in that
// folder. Both answer a small result document that also carries their failures.
#include "services/uKMVTStructObj.h"

#include <memory>
#include <string>

#include "data/uDBManager.h"
#include "dataexchange/uDataExport.h"
#include "dataexchange/uDataImport.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Concat.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "services/MaskSecrets.h"
#include "services/SessionFolder.h"
#include "services/uKMVCommonObj.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"

using namespace platform;

namespace {

// The frame of the exchange operations: an XML result, a connected session, and a close failure that
// leaves the result as it is.
TOperationSpec ExchangeSpec(TKMVTStructOp operation) {
    TOperationSpec op = TKMVTStructObj::Operation(operation);
    op.xmlAnswer = true;
    op.openConnect = true;
    op.searchRules = true;
    return op;
}

// The texts of the conditions of an export request: the l1, l2, ... children of every root child that is
// not marked cat="cond", entities of the client's escaping turned back.
TStringList ExportConditions(const TXMLNode& root) {
    TStringList conditions;
    for (const TXMLNode& node : root.ChildElements()) {
        if (node.Attribute("cat") == "cond") continue;
        const int count = node.ChildCount();
        for (int i = 1; i <= count; ++i) {
            const TXMLNode line = node.FindNode(Concat("l", std::to_string(i)));
            std::string text = line ? line.Text() : std::string();
            if (text.empty()) continue;
            for (const auto& [from, to] : {std::pair<const char*, const char*>{"&gt;", ">"},
                                           {"&lt;", "<"},
                                           {"&amp;", "&"},
                                           {"&apos;", "'"},
                                           {"&quot;", "\""}})
                text = StringReplace(text, from, to, rfReplaceAll);
            conditions.Add(text);
        }
    }
    return conditions;
}

std::string MapText(const TXMLNode& root) {
    const TXMLNode map = root.FindNode("map");
    return map ? map.Text() : std::string();
}

// Makes a session's exchange folder (and "zantro" above it when missing) readable by the host's user only,
// as its session folder is.
void MakeExchangeFolder(const std::string& folder) {
    const std::string parent = ExtractFileDir(folder);
    if (!ForceDirectories(ExtractFileDir(parent)) || !MakePrivateFolder(parent) || !MakePrivateFolder(folder))
        throw EInOutError("Cannot create folder \"" + folder + "\"");
}

}  // namespace

std::string TKMVTStructObj::ExchangeFolder() const {
    const std::string session = dbm->gf->SessionId;
    // Under the key folder, which the hosts of a deployment share: an import may read what an export of the
    // session wrote on another host.
    const std::string folder =
        ExchangeFolderPath(KMVCommonObj ? KMVCommonObj->KeyRoot() : NativePath(ScriptFolder()), session);
    if (folder.empty()) throw Exception("Session id " + session + " cannot name an exchange folder");
    return folder;
}

std::string TKMVTStructObj::ExchangeFile(const std::string& folder, const std::string& name) {
    if (!IsBareName(name) || name.find(':') != std::string::npos)
        throw Exception("File name " + name + " is not a plain file name");
    return folder + "/" + name;
}

std::string TKMVTStructObj::ExportData(const std::string& S) {
    TXMLDocument result = TXMLDocument::FromXML("<result></result>");
    TXMLNode out = result.DocumentElement();
    return RunFrame(
        ExchangeSpec(TKMVTStructOp::ExportData), S,
        [&]() -> std::string {
            const TXMLNode root = XMLDoc.DocumentElement();
            Trace("-------------------------------");
            Trace("Received XML : " + MaskSecrets(S));
            const std::string form = root.Attribute("transid");
            const std::string map = MapText(root);
            const TStringList conditions = ExportConditions(root);
            // Exporting reads the form's records: a user barred from the form reads none.
            KMVDataObj->CreateAndSetDbCall(form, "", nullptr);
            dbCall = KMVDataObj->DbCall.get();
            if (KMVDataObj->CheckForAccess(form) == "n")
                throw Exception("User does not have access to this structure...");
            TStructDef& def = *dbCall->Struct;
            // The rows come in the order of the form's list view: the configured column, else the newest
            // first.
            TGeneralFunctions& g = *dbm->gf;
            if (Trim(g.listvieworderby).empty()) {
                const TXMLNode orderby = g.LocalProps ? g.LocalProps.FindNode("orderby") : TXMLNode();
                g.listvieworderby =
                    orderby && !orderby.InnerText().empty() ? orderby.InnerText() : "modifiedon";
            }
            TExportData e;
            e.Qop = QoProvider;
            e.sdef = &def;
            e.Qcsv = root.Attribute("qcsv");
            const std::string sep = root.Attribute("sep");
            e.Separator = sep.empty() ? "," : sep;
            e.withheader = LowerCase(root.Attribute("withheader"));
            if (e.withheader == "true") {
                e.forExpHead = true;
                e.Exp_Header = e.ListDcFields(map);
                e.forExpHead = false;
            }
            const std::string fields = e.ListDcFields(map);
            TStringList view;
            for (const std::string& f : SplitString(fields, ","))
                if (!f.empty()) view.Add(f);
            const std::string folder = ExchangeFolder();
            e.Expfile = ExchangeFile(folder, root.Attribute("filename"));
            e.transid = form;
            MakeExchangeFolder(folder);
            const std::string sql = e.CreateFrameSQl(def, view, conditions);
            out.AddChild("filename").SetText(root.Attribute("filename"));
            out.AddChild("filepath").SetText(folder + "/");
            TXMLNode count = out.AddChild("expcount");
            // Written by the exporter with the process's default mode; the session's files are its own.
            const ScopeExit keep([&e] { MakePrivateFile(e.Expfile); });
            count.SetText(e.ExecuteQuery(sql, fields, root.Attribute("type")));
            return out.Xml();
        },
        [&](const std::string& message) {
            Trace("Error : " + message);
            out.AddChild("experr").SetText(message);
            return out.Xml();
        });
}

std::string TKMVTStructObj::ImportData(const std::string& S) {
    TXMLDocument result = TXMLDocument::FromXML("<result></result>");
    TXMLNode out = result.DocumentElement();
    const TOperationSpec op = ExchangeSpec(TKMVTStructOp::ImportData);
    // Quoted values need the comma separator; refused before any session is opened.
    try {
        const TXMLDocument request = LoadXMLDoc(S);
        CheckRequired(op, request);
        const TXMLNode root = request.DocumentElement();
        if (LowerCase(root.Attribute("qcsv")) == "yes" &&
            (!root.HasAttribute("sep") || root.Attribute("sep") != ",")) {
            out.AddChild("imperr").SetText(
                "If the file contains data within quotes means it should have comma(,) as separator.");
            return out.Xml();
        }
    } catch (const Exception&) {
        // The frame below reports it.
    }
    return RunFrame(
        op, S,
        [&]() -> std::string {
            const TXMLNode root = XMLDoc.DocumentElement();
            Trace("-------------------------------");
            Trace("Received XML : " + MaskSecrets(S));
            const std::string form = root.Attribute("transid");
            // Importing saves new records: it needs the letter a save needs.
            KMVDataObj->CreateAndSetDbCall(form, "", nullptr);
            dbCall = KMVDataObj->DbCall.get();
            const std::string letter = KMVDataObj->CheckForAccess(form);
            if (!letter.empty() && letter != "e" && letter != "d")
                throw Exception("Access denied for saving this transaction");
            TImportData imp;
            imp.Qop = QoProvider;
            imp.transID = form;
            imp.sdef = dbCall->Struct.get();
            imp.Delimit = root.Attribute("sep");
            // Only "yes" marks quoted values; the reader takes anything but "no" for quoted.
            imp.Qcsv = SameText(root.Attribute("qcsv"), "yes") ? "yes" : "no";
            imp.MapIn_File = root.Attribute("mapinfile");
            imp.Map_Flds = imp.ListDcFields(MapText(root));
            const std::string folder = ExchangeFolder();
            imp.ImpFile = ExchangeFile(folder, root.Attribute("filename"));
            imp.ReportFile = folder + "/" + form + "_result.txt";
            MakeExchangeFolder(folder);
            out.AddChild("filename").SetText(form + "_result.txt");
            out.AddChild("filepath").SetText(folder + "/");
            const ScopeExit keep([&imp] { MakePrivateFile(imp.ReportFile); });
            imp.ImportFile();
            return out.Xml();
        },
        [&](const std::string& message) {
            Trace("Error : " + message);
            out.AddChild("imperr").SetText(message);
            return out.Xml();
        });
}
