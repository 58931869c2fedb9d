// The form comparison as the direct imports see it until the comparison engine is in place: the header
// is read and a difference record started; every incoming form is handled as a new one.
#include "definitions/import/uImportDiff.h"
#include "platform/Xml.h"

using namespace platform;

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
