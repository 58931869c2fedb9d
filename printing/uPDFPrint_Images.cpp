// Pictures of image controls: from an image field of the record (its form's image table), from the
// pictures stored with the format (pdfimage), or from a file or field that `imgsource` names.
//
// Pictures read from the database are written into a work folder of this render under the start folder
// (StartPath + "temp\"), removed when the renderer ends, so renders at once keep their own files. A file
// that a record value or variable names is used only when it lies below an image folder (QopImagePath,
// the image server's folder, or this render's work folder): a record value cannot put any other file of
// the server into a PDF. JPEG and icon pictures load as they are; metafiles (EMF, WMF) are converted to
// PNG by LibreOffice headless. Every look-up logs its own errors and then finds no picture.
#include "printing/uPDFPrint.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/UParse.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Pictures.h"
#include "platform/Strings.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

bool IsWord(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

bool IsAlphaNumeric(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// The file's real path (links followed); "" when it does not exist.
std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(NativePath(path).c_str(), buf) ? std::string(buf) : std::string();
}

}  // namespace

std::string TPDFPrint::PictureFolder() {
    if (pictureFolder_.empty()) {
        static std::atomic<unsigned> renders{0};
        const std::string folder = IncludeTrailingPathDelimiter(G().StartPath) + "temp\\pdf" +
                                   IntToStr(::getpid()) + "_" + IntToStr(++renders);
        if (!ForceDirectories(folder)) throw EInOutError("Cannot create the folder " + folder);
        pictureFolder_ = NativePath(folder);
    }
    return pictureFolder_ + "/";
}

bool TPDFPrint::UnderImageRoot(const std::string& path) {
    const std::string real = RealPath(path);
    if (real.empty()) return false;
    std::vector<std::string> roots;
    if (!pictureFolder_.empty()) roots.push_back(pictureFolder_);
    TEVAL* parser = storedata ? storedata->Parser : nullptr;
    const std::string server = parser ? Trim(parser->GetVarValue("QopImageServer")) : std::string();
    std::string images = parser ? Trim(parser->GetVarValue("QopImagePath")) : std::string();
    if (images.empty() && storedata) images = Trim(storedata->QopImagePath);
    if (!server.empty()) roots.push_back(server);
    if (!images.empty()) {
        const std::string native = NativePath(images);
        roots.push_back(!native.empty() && native[0] == '/' ? images
                        : server.empty()                    ? std::string()
                                                            : IncludeTrailingPathDelimiter(server) + images);
    }
    for (const std::string& root : roots) {
        const std::string r = root.empty() ? std::string() : RealPath(root);
        if (!r.empty() && real.size() > r.size() && real.compare(0, r.size(), r) == 0 &&
            (r.back() == '/' || real[r.size()] == '/'))
            return true;
    }
    Trace("The picture file " + path + " is not in an image folder");
    return false;
}

// Writes the pieces of column img of the rows `where` selects into the work folder as `file`; the path
// when the file exists afterwards, else "".
std::string TPDFPrint::ReadPicture(const std::string& table, const std::string& where,
                                   const std::string& file) {
    const std::string path = PictureFolder() + file;
    Trace(path);
    dbm->ReadBlob("img", table, where, path);
    return FileExists(path) ? path : std::string();
}

std::string TPDFPrint::GetFieldImage(const std::string& field) {
    std::string result;
    try {
        if (!storedata || !IsWord(storedata->TransType()) || !IsWord(field)) return {};
        const std::string table = storedata->TransType() + field;
        const std::string where = "recordid = " + WholeNumberText(storedata->LastSavedRecordId);
        std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
        ds->SetSqlText("select ftype from " + table + " where " + where);
        ds->open();
        if (!ds->isempty()) {
            const std::string ftype = ds->fieldbyname("ftype").AsString();
            const std::string value = RecordValue(field);
            if (!value.empty()) {
                result = FileExists(value) && UnderImageRoot(value) ? value : std::string();
            } else if (IsAlphaNumeric(ftype)) {
                result = ReadPicture(table, where, field + "." + ftype);
                if (!result.empty() && ftype != "bmp") ConvertToBMP(result, result, ftype);
            }
        }
        ds->close();
    } catch (const std::exception& e) {
        Log("GetFieldImage", e.what());
        result.clear();
    }
    return result;
}

std::string TPDFPrint::GetImage(const std::string& name) {
    try {
        const std::string lower = G().SQLLower.empty() ? "lower" : G().SQLLower;
        const std::string format = PDFXML.DocumentElement() ? PDFXML.DocumentElement().Attribute("name") : "";
        const std::string where = lower + "(pdfname) = " + lower + "(" + QuotedStr(format) + ") and " +
                                  lower + "(name) = " + lower + "(" + QuotedStr(name + ".bmp") + ")";
        // The work folder is this render's own: the stored name only needs to be a bare file name there.
        if (!IsBareName(name + ".bmp")) return {};
        return ReadPicture("pdfimage", where, name + ".bmp");
    } catch (const std::exception& e) {
        Log("GetImage", e.what());
    }
    return {};
}

std::string TPDFPrint::GetSourceImage(const std::string& source) {
    std::string result;
    try {
        const std::string s = Trim(source);
        if (StartsStr(":", s)) {
            const std::string value = RecordValue(Trim(s.substr(1)));
            if (value.find('~') == std::string::npos) {
                result = FileExists(value) && UnderImageRoot(value) ? value : std::string();
            } else {
                const std::string parts = StringReplace(value, "~", ",", rfReplaceAll);
                result = GetTransFieldImage(G().GetNthString(parts, 1), G().GetNthString(parts, 2),
                                            G().GetNthString(parts, 3));
            }
        } else {
            result = s;  // a file the format itself names
        }
        if (!FileExists(result)) result.clear();
    } catch (const std::exception& e) {
        Trace(std::string("Error- ") + e.what());
        Log("GetSourceImage", e.what());
        result.clear();
    }
    return result;
}

std::string TPDFPrint::GetTransFieldImage(const std::string& transid, const std::string& field,
                                          const std::string& recordid) {
    std::string result;
    try {
        double id = 0;
        if (!IsWord(transid) || !IsWord(field) || !TryStrToFloat(Trim(recordid), id)) return {};
        const std::string table = transid + field;
        const std::string where = "recordid = " + WholeNumberText(id);
        std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
        ds->SetSqlText("select ftype from " + table + " where " + where);
        ds->open();
        if (!ds->isempty()) {
            const std::string ftype = ds->fieldbyname("ftype").AsString();
            if (IsAlphaNumeric(ftype)) {
                result = ReadPicture(table, where, field + "." + ftype);
                if (ftype != "bmp") {
                    if (!result.empty())
                        ConvertToBMP(result, result, ftype);
                    else
                        result.clear();
                }
            }
        }
        ds->close();
    } catch (const std::exception& e) {
        Trace(std::string("Error - ") + e.what());
        Log("GetTransFieldImage", e.what());
        result.clear();
    }
    return result;
}

void TPDFPrint::ConvertToBMP(std::string& result, const std::string& path, const std::string& ftype) {
    try {
        if (ftype == "jpg" || ftype == "jpeg" || ftype == "ico") {
            // The canvas draws these pictures as they are (a JPEG is embedded unchanged): decoding here
            // tells a broken file apart.
            TPicture::LoadFromFile(path);
            result = path;
        } else if (ftype == "emf" || ftype == "wmf") {
            const std::string png = ChangeFileExt(path, ".png");
            ConvertDocument(MetafileConverter, path, "png", png);
            // The conversion draws the metafile on a page: the picture is the part the metafile covers.
            TPicture::LoadFromFile(png)->CroppedToContent()->SaveToPngFile(png);
            result = png;
        }
    } catch (const std::exception& e) {
        Log("ConvertToBMP", e.what());
        result.clear();
    }
}
