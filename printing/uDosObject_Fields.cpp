// Field tokens of a text template: "{field}", "{source.field}", values fitted to the token's width and
// wrapped into lower lines; the data-source SQLs opened once per composition.
#include "printing/uDosObject.h"

#include <memory>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/uStoreView.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/ClientDataSet.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "transactions/uValidate.h"

using namespace platform;

namespace {

// The frame or data-source number after the first n characters of a source name.
int SourceNumber(const std::string& source, size_t n) {
    return StrToInt(source.size() > n ? source.substr(n) : std::string());
}

// A UTF-8 value in the system code page; ASCII is the same in every code page the print can use.
std::string ToCodePage(const std::string& value) {
    for (const char c : value)
        if (static_cast<unsigned char>(c) >= 0x80) return Utf8ToAnsi(value);
    return value;
}

}  // namespace

void TDosObject::SQLtoCDSList() {
    if (!DSourceNode) return;
    for (const TXMLNode& node : DSourceNode.ChildElements()) {
        if (LowerCase(node.NodeName()).find("sql") == std::string::npos) continue;
        const std::string sql = node.InnerText();
        if (Trim(sql).empty()) continue;
        if (!dbm || !validate) throw Exception("The data source has no database session.");
        std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
        ds->setbuffered(true);
        if (ds->CDS)
            ds->CDS->SetCommandText(sql);
        else
            ds->SetSqlText(sql);
        validate->DynamicSQL = sql;
        validate->QueryOpen(*ds, 1);
        TDosDataSource src;
        src.names = ds->buffered() && ds->CDS ? ds->CDS->FieldNames() : ds->Fields();
        for (const std::string& name : src.names) {
            const std::string kind = dbm->gf ? dbm->gf->GetDataType(ds->fieldbyname(name).DataType) : "";
            src.types.push_back(kind == "Numeric" ? "n" : kind == "Date" ? "d" : "c");
        }
        while (!ds->eof()) {
            std::vector<std::string> row;
            for (const std::string& name : src.names) row.push_back(ds->fieldbyname(name).AsString());
            src.rows.push_back(std::move(row));
            ds->next();
        }
        ds->close();
        pCDSList.push_back(std::move(src));
    }
}

std::string TDosObject::FitValue(const std::string& value, int width) const {
    const int len = static_cast<int>(value.size());
    if (len < width) {
        const std::string blanks(static_cast<size_t>(width - len), ' ');
        return FType == "c" || FType == "d" ? value + blanks : blanks + value;
    }
    if (len == width) return value;
    const std::string wrapped = WrapText(value, width);
    std::vector<std::string> lines;
    AddNewLines(wrapped, lines);
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string l = lines[i];
        if (static_cast<int>(l.size()) < width) l.append(static_cast<size_t>(width) - l.size(), ' ');
        out += (i ? "\r\n" : "") + l;
    }
    if (EndsStr("\r\n", wrapped) || EndsStr("\n", wrapped)) out += "\r\n";
    return out;
}

std::string TDosObject::StoreValue(const std::string& name, int row) {
    pFld fld = StoreData && StoreData->structdef ? StoreData->structdef->GetField(name) : nullptr;
    if (!fld) {
        Message("Fieldname '" + name + "' is not found.");
        return "";
    }
    FType = fld->DataType;
    const std::string value = StoreData->GetFieldValue(name, row);
    // Record values are UTF-8; the print is in the system code page ("?" for what it cannot write).
    std::string bytes = ToCodePage(value);
    if (bytes.find('?') != std::string::npos && value.find('?') == std::string::npos && Trace)
        Trace("A character of field " + name + " has no place in the code page " + AnsiCodePage());
    return bytes;
}

std::string TDosObject::ReplaceValue(const std::string& FName) {
    const int width = static_cast<int>(FName.size());
    return FitValue(StoreValue(Trim(FName), 1), width);
}

const TDosDataSource& TDosObject::DataSource(const std::string& source) const {
    const int n = SourceNumber(source, 3);
    if (n < 1 || n > static_cast<int>(pCDSList.size()))
        throw Exception("List index out of bounds (" + std::to_string(n - 1) + ")");
    return pCDSList[static_cast<size_t>(n - 1)];
}

std::string TDosObject::ReplaceValue(const std::string& FName, const std::string& Source) {
    const int width = static_cast<int>(FName.size());
    const std::string name = Trim(FName);
    const std::string src = LowerCase(Source);
    std::string value;
    if (src.find("dc") != std::string::npos) {
        value = StoreValue(name, rowNumber + 1);
    } else if (src.find("sql") != std::string::npos) {
        const int n = SourceNumber(src, 3);
        if (n < 1 || n > static_cast<int>(pCDSList.size())) {
            if (dbm && dbm->gf && Log)
                Log(dbm->gf->Qop_logstr + "\\uDosObject\\ReplaceValue - List index out of bounds (" +
                    std::to_string(n - 1) + ")");
            Message("'" + Source + "' not found.");
            return std::string(static_cast<size_t>(width), ' ');
        }
        const TDosDataSource& ds = pCDSList[static_cast<size_t>(n - 1)];
        size_t col = ds.names.size();
        for (size_t i = 0; i < ds.names.size() && col == ds.names.size(); ++i)
            if (SameText(ds.names[i], name)) col = i;
        if (col == ds.names.size()) throw Exception(Source + ": Field '" + name + "' not found");
        FType = ds.types[col];
        if (rowNumber >= 0 && rowNumber < static_cast<int>(ds.rows.size()))
            value = ToCodePage(ds.rows[static_cast<size_t>(rowNumber)][col]);
    }
    return FitValue(value, width);
}

std::string TDosObject::ReplaceLine(const std::string& LineStr, const std::string& Source) {
    std::string first, R = LineStr;
    std::vector<std::string> lower;
    while (R.find('{') != std::string::npos) {
        const size_t p1 = R.find('{');
        const size_t p2 = R.find('}', p1);
        if (p2 == std::string::npos) break;
        const std::string token = R.substr(p1 + 1, p2 - p1 - 1);
        const int width = static_cast<int>(token.size()) + 2;
        first += R.substr(0, p1);
        R = R.substr(p2 + 1);
        std::string value;
        const size_t dot = token.find('.');
        const std::string padded = std::string(static_cast<size_t>(width), ' ');
        if (dot != std::string::npos) {
            const std::string name = token.substr(dot + 1);
            value = ReplaceValue(name + padded.substr(0, static_cast<size_t>(width) - name.size()),
                                 Trim(token.substr(0, dot)));
        } else {
            const std::string name = token + "  ";
            value = Source.empty() ? ReplaceValue(name) : ReplaceValue(name, Source);
        }
        std::vector<std::string> lines;
        AddNewLines(value, lines);
        if (lines.empty()) lines.emplace_back();
        const size_t column = first.size();
        first += lines[0];
        for (size_t i = 1; i < lines.size(); ++i) {
            const std::string line = std::string(column, ' ') + lines[i];
            if (i - 1 < lower.size()) {
                std::string& have = lower[i - 1];
                if (line.size() > have.size()) have += line.substr(have.size());
            } else {
                lower.push_back(line);
            }
        }
    }
    first += R;
    for (const std::string& l : lower) first += "\r\n" + l;
    return first;
}
