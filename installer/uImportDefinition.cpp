#include "installer/uImportDefinition.h"

#include <exception>
#include <vector>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uQoLog.h"
#include "installer/InstallContext.h"
#include "platform/ClientDataSet.h"
#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

using namespace platform;

std::string CdsTypeLetter(TFieldType type) {
    switch (type) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftWideString:
        case TFieldType::ftFixedWideChar:
            return "c";
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftWord:
        case TFieldType::ftLargeint:
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
        case TFieldType::ftBCD:
        case TFieldType::ftFMTBcd:
        case TFieldType::ftBytes:
        case TFieldType::ftVarBytes:
        case TFieldType::ftAutoInc:
            return "n";
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime:
        case TFieldType::ftTimeStamp:
            return "d";
        case TFieldType::ftMemo:
        case TFieldType::ftFmtMemo:
        case TFieldType::ftOraClob:
            return "t";
        case TFieldType::ftBlob:
        case TFieldType::ftGraphic:
        case TFieldType::ftOraBlob:
            return "i";
        case TFieldType::ftBoolean:
            return "b";
        case TFieldType::ftUnknown:
        case TFieldType::ftParadoxOle:
        case TFieldType::ftDBaseOle:
        case TFieldType::ftTypedBinary:
        case TFieldType::ftCursor:
        case TFieldType::ftADT:
        case TFieldType::ftArray:
        case TFieldType::ftReference:
        case TFieldType::ftDataSet:
        case TFieldType::ftVariant:
        case TFieldType::ftInterface:
        case TFieldType::ftIDispatch:
        case TFieldType::ftGuid:
            return "u";
        default:
            return "";
    }
}

namespace {

// A plain decimal number: optional sign, digits, at most one point with digits on at least one side.
bool IsPlainNumber(const std::string& value) {
    size_t i = 0;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) ++i;
    bool digits = false, point = false;
    for (; i < value.size(); ++i) {
        const char c = value[i];
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

}  // namespace

std::string CdsKeyCondition(const std::string& keyColumn, const std::string& value) {
    return keyColumn + "=" + (IsPlainNumber(value) ? value : QuotedStr(value));
}

TImportDefinition::~TImportDefinition() = default;

void TImportDefinition::ImportCDS(const std::string& FileName) {
    WriteInstallerLog("importCDS function started..");
    Imported = false;
    const std::string table = ChangeFileExt(ExtractFileName(FileName), "");
    try {
        // names from the file go into SQL text: they must be plain names
        if (!IsValidIdent(table)) throw EDatabaseError("'" + table + "' is not a valid table name");
        TClientDataSet cds;
        cds.LoadFromFile(FileName);
        const std::vector<std::string> names = cds.FieldNames();
        for (const std::string& name : names)
            if (!IsValidIdent(name)) throw EDatabaseError("'" + name + "' is not a valid column name");
        TDBManager* session = session_ ? session_ : Context.DBManager.get();
        if (!session || !session->gf)
            throw EDatabaseError(
                "Database connection not established. Please varify connection parameters and DB "
                "connectivity");
        x = std::make_unique<TXDS>(
            "xds" + std::to_string(static_cast<long long>(session->gf->GenerateNumber())),
            session->Connection, session->gf);
        x->Append(table);
        const std::string keyColumn = table + "id";
        cds.First();
        while (!cds.Eof()) {
            for (int i = 0; i < cds.FieldCount(); ++i) {
                TField& field = cds.Fields(i);
                const std::string letter = CdsTypeLetter(field.DataType());
                std::string value = field.AsString();
                if (value == "''" && letter == "n") value = "0";
                x->Submit(names[static_cast<size_t>(i)], value, letter);
            }
            x->AddOrEdit(table, CdsKeyCondition(keyColumn, cds.FieldByName(keyColumn).AsString()));
            cds.Next();
        }
        x->close();
        WriteText("   - ");
        ::WriteColored(table + ".cds ", clValue);
        WriteText("Defination table imported Successfully...!");
        WriteInstallerLog("Defination table for " + table + " imported Successfully...!");
        WriteTextLine();
        ImportedStructures.Add(table + ".cds");
        WriteInstallerLog("importCDS function ends..");
        Imported = true;
    } catch (const std::exception& e) {
        const std::string text = "while inserting into " + table + " table " + e.what();
        WriteText("   - ");
        ::WriteColored("Error", clError);
        WriteTextLine(text);
        WriteInstallerLog(text);
    }
    x.reset();
}
