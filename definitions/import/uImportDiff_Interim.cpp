// The engine's construction, service clean-up, row stamps and dispatcher, and the form comparison as the
// direct imports see it, until the comparison engine is in place: the header is read and a difference
// record started; every incoming form is handled as a new one.
#include "data/uDBManager.h"
#include "definitions/import/uImportDiff.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"

using namespace platform;

TImportDiff::TImportDiff(TQoProvider* PQopro, bool PFromService) : Qopro(PQopro) {
    FromService = PFromService;
    CompareOnly = !FromService;
    x1.reset(Qopro->dbm->GetXDS(nullptr));
    x1->setbuffered(true);
    Cxds.reset(Qopro->dbm->GetXDS(nullptr));
    FCDS = std::make_unique<TClientDataSet>();
    WCDS = std::make_unique<TClientDataSet>();
}

void TImportDiff::ServiceCleanUp(const std::string& F, bool keepCompressedCopy) {
    if (!FromService) return;
    if (FileExists(F)) DeleteFile(F);
    if (keepCompressedCopy) return;
    const std::string copy = FImpDir + "c__" + ExtractFileName(F);
    if (FileExists(copy)) DeleteFile(copy);
}

std::string TImportDiff::ConvertRowStamp(const std::string& dbtype, const std::string& value) {
    TGeneralFunctions& gf = *Qopro->dbm->gf;
    const std::string kind = Qopro->dbm->Connection->DbType;
    if (value.empty()) return gf.ConvertToDBDateTime(kind, Qopro->dbm->GetServerDateTime());
    const std::string shortDate = gf.ToShortDateFormat(dbtype, Copy(value, 1, 10));
    return gf.ConvertToDBDateTime(kind, StrToDate(shortDate, gf.ShortDateFormat));
}

void TImportDiff::AdjustRowStamps(TXMLDocument& doc) {
    TXMLNode root = doc.DocumentElement();
    if (!root) return;
    const std::string dbtype = LowerCase(root.Attribute("dbtype"));
    if (dbtype.empty() || dbtype == Qopro->dbm->Connection->DbType) return;
    const std::string createdon = root.Attribute("createdon");
    const std::string importedon = root.Attribute("importedon");
    const std::string updatedon = root.Attribute("updatedon");
    root.SetAttribute("updatedon", ConvertRowStamp(dbtype, updatedon));
    root.SetAttribute("createdon", ConvertRowStamp(dbtype, createdon));
    root.SetAttribute("importedon", ConvertRowStamp(dbtype, importedon));
}

void TImportDiff::StructureDiff(const std::string& PFileName) {
    selected_struct = false;
    const std::string ext = LowerCase(ExtractFileExt(PFileName));
    if (ext == ".prt" || ext == ".pdo" || ext == ".pwd" || ext == ".pdd") {
        PrintRoad(PFileName);
    } else if (ext == ".fr3") {
        ReportRoad(PFileName);
    } else if (ext == ".pge") {
        PageRoad(PFileName);
    } else if (ext == ".app") {
        if (LowerCase(Qopro->dbm->gf->username) != "admin") return;
        if (CompareOnly) {
            selected_struct = true;
            return;
        }
        FileContent.Clear();
        FileContent.SetText(ReadDefinitionFile(PFileName));
        FXML = TXMLDocument::FromXML(FileContent.Text());
        AdjustRowStamps(FXML);
        Qopro->SetStructure("qoprops", "app", "", FXML, true);
        ServiceCleanUp(PFileName, false);
        selected_struct = true;
    } else if (ext == ".tab") {
        TableRoad(PFileName);
    }
}

void TImportDiff::ReadTStructHeader(TXMLDocument& doc) {
    Enode = doc.DocumentElement();
    const TXMLNode header = Enode ? Enode.FirstChild() : TXMLNode();
    const TXMLNode a1 = header ? header.FindNode("a1") : TXMLNode();
    const TXMLNode a2 = header ? header.FindNode("a2") : TXMLNode();
    Transid = a1 ? a1.InnerText() : std::string();
    Caption = a2 ? a2.InnerText() : std::string();
    Stype = "TStruct";
}

void TImportDiff::CreateStructDiff() {
    auto record = std::make_unique<TStructDiff>();
    record->Transid = Transid;
    record->SType = Stype;
    StructDiff = record.get();
    StructDiffList.push_back(std::move(record));
}

int TImportDiff::PrepareTStructDiff(TXMLDocument&) {
    return 1;
}

void TImportDiff::CompareDCs() {}
void TImportDiff::CompareFields() {}
void TImportDiff::CompareFillGrids() {}
void TImportDiff::CompareMDMaps() {}
void TImportDiff::CompareGenMaps() {}

void TImportDiff::ClearStructs() {
    NewStruct = nullptr;
    OldStruct = nullptr;
}

void TImportDiff::StoreFormDependencies() {}
