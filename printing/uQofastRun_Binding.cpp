// The before-print binding of templates generated from a configuration row: picture views take their
// pictures from the primary query, the form's image table or image folder, or a named value; HTML views get
// img tags with Base64 pictures in place of their frximage_ placeholders.
//
// Pictures named by record or query values are read only below the image roots (the image folder, the
// image server's folder and the run's output folder); any other path is "not valid".
#include "printing/uQofastRun.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/UParse.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Base64.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Pictures.h"
#include "platform/Regex.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uDataExchQueue.h"
#include "transactions/uStoreData.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Fills picture and HTML views with image data just before they are printed. frxReport1BeforePrint
// branches on the view's class: a picture view gets its picture directly, and an HTML view goes
// through SetHTMLImgSrcForDynamicFields, which asks PrepareHTMLImgSrc for an img tag per
// placeholder. Both paths resolve a name in the same order: primary query column, form field, then
// named value from the parser or the stored data. Paths found in such values must pass
// UnderImageRoots before a file is read. Errors are traced and swallowed at the event level, so a
// failing picture does not stop the report.
std::string Absolute(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::absolute(NativePath(path), ec), ec);
    return ec ? std::string() : p.string();
}

}  // namespace

std::string FieldTypeLetter(TFieldType type) {
    return TEVAL::FieldTypeLetter(type);  // the formula engine's table of letters
}

// Only the folder part is tested, so the file itself may be missing. A bare name such as
// "logo.png" has no folder part and is looked up as ".", the current directory, which makes the
// result true whenever that directory can be resolved.
bool PathFolderExists(const std::string& Path) {
    try {
        const std::string folder = ExtractFilePath(Path);
        const std::string abs = Absolute(folder.empty() ? "." : folder);
        return !abs.empty() && DirectoryExists(abs);
    } catch (const std::exception&) {
        return false;
    }
}

// The extension has to carry its dot: ".PNG" is lowered and gives image/png, while "png" matches
// nothing and gives application/octet-stream.
std::string GetMimeTypeForExtension(const std::string& Ext) {
    const std::string e = LowerCase(Ext);
    if (e == ".jpg" || e == ".jpeg") return "image/jpeg";
    if (e == ".png") return "image/png";
    if (e == ".gif") return "image/gif";
    return "application/octet-stream";
}

// Only Height has a default here; Width is written as it comes. PrepareHTMLImgSrc, which calls
// this, has already turned an empty or "0" size into 100. With Ext ".png", Height 0 and Width 250
// the tag starts with data:image/png and its style reads height: 100px; width: 250px.
std::string BuildBase64ImgTag(const std::string& Base64, const std::string& Ext, int Height, int Width) {
    if (Height == 0) Height = 100;
    const std::string mime = Ext.empty() ? "image/jpeg" : GetMimeTypeForExtension(Ext);
    return "<img src=\"data:" + mime + ";base64," + Base64 +
           "\" alt=\"Base64 Image\" style=\"height: " + std::to_string(Height) +
           "px; width: " + std::to_string(Width) + "px;\">";
}

void TQofastRunEngine::AssignBeforePrintEvent() {
    beforePrintAssigned_ = true;
}

// The parser's variable wins over the stored data. An empty parser value counts as missing, so row
// 1 of the stored data is then asked. The caller cannot tell an unknown name from an empty value.
std::string TQofastRunEngine::GetValue(const std::string& Name) {
    if (Name.empty()) return std::string();
    std::string v = parser ? parser->GetVarValue(Name) : std::string();
    if (v.empty() && storedata) v = storedata->GetFieldValue(Name, 1);
    return v;
}

// Returns the full path of one matching file, or an empty string when there is none or the folder
// cannot be listed. Failures are traced and not passed on, so FormImageBytes treats an unreadable
// folder like a missing picture.
std::string TQofastRunEngine::GetFileUsingPattern(const std::string& Pattern) {
    try {
        const std::string folder = IncludeTrailingPathDelimiter(ExtractFilePath(Pattern));
        const std::string mask = ExtractFileName(Pattern);
        // The id is the mask up to its first dot. For "1001.*" it is "1001", which matches
        // "1001.jpg" but not "10010.jpg", because the comparison below includes the dot. A mask of
        // another shape, such as "1001.jpg", matches no file.
        const std::string dot = mask.substr(0, mask.find('.'));
        std::error_code ec;
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(NativePath(folder), ec)) {
            const std::string n = e.path().filename().string();
            if (n == "." || n == "..") continue;
            // The pattern is "<record id>.*": the name is the id with any extension.
            if (mask == dot + ".*" && StartsStr(dot + ".", n)) names.push_back(n);
        }
        // The iterator reports a folder it cannot open through ec and the loop then has no
        // entries; without this test that case would look like an empty folder and leave no trace.
        if (ec) throw Exception(ec.message());
        if (names.empty()) return std::string();
        // Directory order is unspecified, so sorting makes the choice repeatable: with "1001.jpg"
        // and "1001.png" present, the jpg is returned.
        std::sort(names.begin(), names.end());
        return folder + names.front();
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetFileUsingPattern ") + e.what());
        return std::string();
    }
}

// The primary query's rows, looked up on every call (the renderer opens a detail's query again for each
// master row, so rows kept from an earlier call may be gone).
const report::TReportRows* TQofastRunEngine::PrimaryRows() {
    // Without a renderer there are no rows, and the lookups built on this method then report the
    // field as not found or its value as empty.
    if (!renderer_) return nullptr;
    const pConnection c = Qopro1->dbm->Connection;
    // The data set name depends on the connection type and has to agree with the name
    // SetFRObjectProps looks for when the template is designed.
    frxPrimaryDataSet = renderer_->Dataset(c && c->DbType == "ms sql" ? "ADOQuery1" : "DBXQuery1");
    return frxPrimaryDataSet;
}

// Tells whether the primary query has the column, even when it returned no rows; in that case
// PrimaryValue gives an empty string. IsImage is reset first, so it is false on each failing
// return.
bool TQofastRunEngine::FindQueryField(const std::string& Name, bool& IsImage) {
    IsImage = false;
    const report::TReportRows* rows = PrimaryRows();
    if (!rows) return false;
    const int c = rows->Column(Name);
    if (c < 0) return false;
    // Types runs parallel to the columns, so the column index also selects the type. The letter
    // "i" marks a column whose value holds the picture bytes themselves; other columns are taken
    // to hold a file path.
    IsImage = FieldTypeLetter(rows->Types[static_cast<size_t>(c)]) == "i";
    return true;
}

// The value of the primary query's first row.
std::string TQofastRunEngine::PrimaryValue(const std::string& name) {
    const report::TReportRows* rows = PrimaryRows();
    if (!rows || rows->Rows.empty()) return std::string();
    const int c = rows->Column(name);
    return c < 0 ? std::string() : rows->Rows[0][static_cast<size_t>(c)];
}

bool TQofastRunEngine::UnderImageRoots(const std::string& path) {
    if (!PathFolderExists(path)) return false;
    const std::string file = Absolute(path);
    if (file.empty()) return false;
    // fastpath is the folder SaveDesignedTemplate sets, so its value depends on what this engine
    // object has run before.
    std::vector<std::string> roots = {GetImagePath(), GetImageServerPath(), fastpath};
    for (const std::string& r : roots) {
        // A root that is not configured is skipped, so that an empty setting is not resolved into
        // some real directory and accepted as a root.
        if (Trim(r).empty()) continue;
        std::string root = Absolute(r);
        if (root.empty()) continue;
        // The closing slash keeps the match on whole folder names: without it the root /data/img
        // would also accept /data/img2/a.png.
        if (root.back() != '/') root += '/';
        if (StartsStr(root, file)) return true;
    }
    return false;
}

// The picture bytes of a form image field: the image table's row or the first file of the image folder.
std::string TQofastRunEngine::FormImageBytes(const std::string& Name, bool& found, bool forHtml) {
    found = false;
    TGeneralFunctions& g = G();
    const std::string path = parser ? IncludeTrailingPathDelimiter(parser->GetVarValue("QopImagePath")) : "";
    // The delimiter was appended before this test, so an unset path can arrive here as a lone
    // slash or backslash. It counts as no path, which sends the lookup to the image table.
    const std::string imagePath = Trim(path) == "\\" || Trim(path) == "/" ? std::string() : path;
    const std::string recid = RecordIdText();
    const std::string trans = storedata ? storedata->TransType() : std::string();
    Trace("SetFRObjectProps/ Values of QopImagePath : " + imagePath);
    Trace(std::string("SetFRObjectProps/ Values of ImageFromDB : ") + (g.bImageFromDB ? "-1" : "0"));
    // The table is used when the flag asks for it, and also as the fallback when no image path is
    // set. The folder is read only with the flag off and a path present.
    if (g.bImageFromDB || imagePath.empty()) {
        if (forHtml) Trace("Form field / data from DB");
        Trace("SetFRObjectProps/ Loading image from Table " + trans + Name + ". Recordid : " + recid);
        const std::string table = trans + Name;
        // A table name cannot be bound as a parameter and goes into the SQL text, so it must be a
        // plain identifier. With the transaction type "inv" and the field "photo" the table is
        // invphoto.
        if (!IsValidIdent(table)) throw Exception("'" + table + "' is not a valid table name");
        std::unique_ptr<TXDS> d(Qopro1->dbm->GetXDS(nullptr));
        d->setbinaryresult(true);
        d->SetSqlText("select img from " + table + " where recordid = :recordid");
        d->parambyname("recordid").SetAsString(recid);
        d->open();
        std::string bytes;
        if (!d->eof()) {
            found = true;
            bytes = d->fieldbyname("img").AsString();
        }
        d->close();
        return bytes;
    }
    if (forHtml) Trace(" Form field / data from path");
    const std::string folder = imagePath + trans + "\\" + Name + "\\";
    Trace("SetFRObjectProps/ Loading image from path : " + folder + ". Recordid : " + recid);
    const std::string file = GetFileUsingPattern(folder + recid + ".*");
    if (file.empty()) return std::string();
    found = true;
    return ReadFileBytes(file);
}

void TQofastRunEngine::frxReport1BeforePrint(report::TReportObject& Sender, report::TViewState& state) {
    Trace("frxReport1BeforePrint starts... ");
    try {
        // Called for its side effect of refreshing frxPrimaryDataSet; the lookups below fetch the
        // rows again themselves.
        PrimaryRows();
        if (Sender.Is(report::kPictureViewClass)) {
            const std::string Name = Sender.Property("DataField");
            auto hide = [&] { Sender.SetProperty("Visible", "False"); };
            if (Name.empty()) {
                hide();
            } else {
                bool isImage = false;
                TStructDef* def = storedata ? storedata->structdef : nullptr;
                // The first source that knows the name decides. A query column with an empty value
                // does not fall through to the form field or the named value of the same name.
                if (FindQueryField(Name, isImage)) {
                    const std::string value = PrimaryValue(Name);
                    if (isImage) {
                        Trace("frxReport1BeforePrint/Assigning the Blob field value to the PictureObject.");
                        // An empty blob leaves the view visible without a new picture, unlike an
                        // empty DataField or a missing form image, which hide the view.
                        if (!value.empty()) state.Picture = TPicture::LoadFromBytes(value);
                    } else if (UnderImageRoots(value)) {
                        state.Picture = TPicture::LoadFromFile(value);
                    } else {
                        Trace("frxReport1BeforePrint/" + value + " is not valid path.");
                    }
                } else if (def && def->GetField(Name)) {
                    // Caught here and not by the outer handler, so a failed form image still
                    // reaches the line below that clears DataField.
                    try {
                        bool found = false;
                        const std::string bytes = FormImageBytes(Name, found, false);
                        if (!found)
                            hide();
                        else if (!bytes.empty())
                            state.Picture = TPicture::LoadFromBytes(bytes);
                    } catch (const std::exception& e) {
                        Trace("SetFRObjectProps/ Error while loading image/ " + Name + " : " + e.what());
                    }
                } else {
                    const std::string value = GetValue(Name);
                    Trace("SetFRObjectProps/ Loading image from : " + value);
                    if (value.empty())
                        hide();
                    else if (UnderImageRoots(value))
                        state.Picture = TPicture::LoadFromFile(value);
                    else
                        Trace("frxReport1BeforePrint/" + value + " is not valid path.");
                }
            }
            Sender.SetProperty("DataField", "");
        } else if (Sender.Is(report::kHtmlViewClass)) {
            Trace("frxReport1BeforePrint/Processing frxHtmlView...");
            SetHTMLImgSrcForDynamicFields(Sender);
        }
    } catch (const std::exception& e) {
        Trace(std::string("frxReport1BeforePrint/Error : ") + e.what());
    }
    Trace("frxReport1BeforePrint ends. ");
}

void TQofastRunEngine::SetHTMLImgSrcForDynamicFields(report::TReportObject& view) {
    try {
        const std::string Text = view.ViewText();
        // Text that is blank or has neither brace cannot contain a placeholder and is left
        // untouched.
        if (Trim(Text).empty() ||
            (Text.find('{') == std::string::npos && Text.find('}') == std::string::npos))
            return;
        Trace(Text);
        std::string Result = Text;
        // The lazy group ends at the nearest closing brace, so "{a [x]} and {b [y]}" gives two
        // matches instead of one long one.
        static const TRegEx braces("{(.*?)}");
        for (const TMatch& m : braces.Matches(Text)) {
            const std::string Inner = m.Groups[1].Value;
            Trace("Field with caption : " + Inner);
            const size_t open = Inner.find('[');
            if (open == std::string::npos) continue;  // a match without "[" stays
            const size_t close = Inner.find(']', open + 1);
            // For "{Photo [frximage_photo]}" the name is frximage_photo. If the closing bracket is
            // missing, the rest of the inner text is the name.
            const std::string Name =
                Inner.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
            std::string Value;
            Trace("Field name : " + Name);
            // Value stays empty for names without this prefix, so a bracketed placeholder of that
            // kind is taken out of the text.
            if (StartsText("frximage_", Name)) {
                Value = PrepareHTMLImgSrc(Name);
                Trace("Field value : " + Value);
            }
            // Matches come from the unchanged Text while Result grows and shrinks, so match
            // positions would not fit and the placeholder is searched by its text. Of two
            // identical placeholders, the first match replaces the first one and the second match
            // finds the one left.
            const size_t at = Result.find(m.Value);
            if (at != std::string::npos) Result.replace(at, m.Value.size(), Value);
        }
        Trace("SetHTMLImgSrcForDynamicFields/ Result " + Result);
        if (!Result.empty()) view.SetViewText(Result);
    } catch (const std::exception& e) {
        Trace(std::string("SetHTMLImgSrcForDynamicFields/Error : ") + e.what());
    }
}

// Returns a complete img tag, or an empty string when no picture was found, in which case the
// caller removes the placeholder.
std::string TQofastRunEngine::PrepareHTMLImgSrc(const std::string& FieldName) {
    Trace("PrepareHTMLImgSrc starts...");
    Trace("PrepareHTMLImgSrc/ FieldName " + FieldName);
    if (FieldName.empty()) return std::string();
    Trace("PrepareHTMLImgSrc/ RecordId " + RecordIdText());
    Trace("Checking query field.");
    std::string base64, ext, height, width;
    bool isImage = false;
    TStructDef* def = storedata ? storedata->structdef : nullptr;
    if (FindQueryField(FieldName, isImage)) {
        const std::string value = PrimaryValue(FieldName);
        if (isImage) {
            Trace("frxReport1BeforePrint/Assigning the Blob field value to the PictureObject.");
            if (!value.empty())
                base64 = EncodeBase64(value);
            else
                Trace("MemoryStream not assigned.");
        } else {
            Trace("Field value (string) : " + value);
            if (UnderImageRoots(value))
                base64 = FileToBase64(value);
            else
                Trace("frxReport1BeforePrint/" + value + " is not valid path.");
        }
        bool dummy = false;
        // The picture's type and size come from companion columns, here frximage_photo_extension,
        // _height and _width for frximage_photo. They are optional; dummy only receives the image
        // flag, which does not matter for them.
        if (FindQueryField(FieldName + "_extension", dummy)) ext = PrimaryValue(FieldName + "_extension");
        if (FindQueryField(FieldName + "_height", dummy)) height = PrimaryValue(FieldName + "_height");
        if (FindQueryField(FieldName + "_width", dummy)) width = PrimaryValue(FieldName + "_width");
    } else {
        Trace("Checking Form field ...");
        if (def && def->GetField(FieldName)) {
            Trace("Form field found");
            try {
                bool found = false;
                const std::string bytes = FormImageBytes(FieldName, found, true);
                if (!bytes.empty()) base64 = EncodeBase64(bytes);
            } catch (const std::exception& e) {
                Trace("SetFRObjectProps/ Error while loading image/ " + FieldName + " : " + e.what());
            }
        } else {
            const std::string value = GetValue(FieldName);
            if (!value.empty()) {
                Trace("SetFRObjectProps/ Loading image from : " + value);
                if (UnderImageRoots(value))
                    base64 = FileToBase64(value);
                else
                    Trace("frxReport1BeforePrint/" + value + " is not valid path.");
            }
        }
        // For form fields and named values the companions are read through GetValue, under the
        // same suffixes as the query columns.
        ext = GetValue(FieldName + "_extension");
        height = GetValue(FieldName + "_height");
        width = GetValue(FieldName + "_width");
    }
    if (base64.empty()) return std::string();
    // The defaults are set before the conversion because an empty text is no number for StrToInt.
    // The extension default keeps its dot, which GetMimeTypeForExtension needs.
    if (ext.empty()) ext = ".jpg";
    if (height.empty() || height == "0") height = "100";
    if (width.empty() || width == "0") width = "100";
    return BuildBase64ImgTag(base64, ext, StrToInt(height), StrToInt(width));
}
