// Image fields in the form-data JSON: the picture of an image field is made available in the start folder
// (written from the database, or copied from the image folder by source transaction, source field and
// record id, or for the rows of an image fill grid) and the field's node names the file.
#include "services/uKMVDataObj.h"

#include <vector>

#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "services/FormJsonText.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

// The three arguments of getsourceimage( first, second, third ) in a client expression, as written.
struct TSourceImageArgs {
    std::string first, second, third;
};

// For getsourceimage({ord},{photo},srcid) the pieces are "getsourceimage({ord}", "{photo}" and
// "srcid)": the function name and the closing bracket are still on them and are removed where they
// are used. A comma inside an argument would split it; arguments not given stay empty.
TSourceImageArgs SourceImageArgs(const std::string& cexp) {
    TSourceImageArgs a;
    const size_t at = LowerCase(cexp).find("getsourceimage");
    if (at == std::string::npos) return a;
    const std::vector<std::string> items = SplitString(cexp.substr(at), ",");
    if (!items.empty()) a.first = items[0];
    if (items.size() > 1) a.second = items[1];
    if (items.size() > 2) a.third = items[2];
    return a;
}

// The text between "{" and "}", empty without braces.
std::string Braced(const std::string& s) {
    const size_t open = s.find('{');
    // Searched from the opening brace on, so a "}" ahead of it is not paired: "x{ab}y" gives "ab".
    const size_t close = s.find('}', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) return {};
    return s.substr(open + 1, close - open - 1);
}

// Removes the braces but keeps the text around them, unlike Braced: "x{ab}y" gives "xaby".
std::string WithoutBraces(const std::string& s) {
    return Trim(StringReplace(StringReplace(s, "{", "", rfReplaceAll), "}", "", rfReplaceAll));
}

// The first argument read as a variable name: the function name with its "(" and the braces removed.
std::string FirstArgumentName(const std::string& first) {
    std::string s = first;
    const size_t open = s.find('(');
    if (open != std::string::npos) s.erase(0, open + 1);
    return WithoutBraces(s);
}

std::string Joined(const std::string& folder, const std::string& name) {
    return ExcludeTrailingPathDelimiter(folder) + "\\" + name;
}

}  // namespace

// Names read from stored values, variables or a folder listing become parts of a path, so
// ImageFieldToJSON passes them through here first. On false the caller leaves the file out; the
// refusal is traced and, with debugging on, logged.
bool TKMVDataObj::PlainImageName(const std::string& name) const {
    if (IsBareName(name)) return true;
    Trace("Refused file name " + name);
    if (G().DoDebug) G().DoDebug->Log(G().Qop_logstr + "\\uKMVDataObj\\Refused file name " + name);
    return false;
}

// Works out the table, image name and record id first, then takes one of three ways: load from the
// database, copy from the image folder of a source record, or copy for a fill-grid row. The node
// is appended in any case, so a picture not found still yields one.
void TKMVDataObj::ImageFieldToJSON(TFld* fd, const std::string& SrcImgDet, TFieldRec* frec,
                                   const std::string& rowstring) {
    TStructDef& def = *DbCall->Struct;
    TStoreData& sd = *DbCall->StoreData;
    TEVAL& parser = *DbCall->Parser;
    TGeneralFunctions& g = G();
    TFrm& fm = *def.frames.at(static_cast<size_t>(fd->FrameNo - 1));
    if (fm.jsonstr.empty()) DCToJSON(fd->FrameNo, -1);
    Trace("Field to JSON " + fd->FieldName);
    const std::string dcPrefix = "dc" + IntToStr(fd->FrameNo);
    const bool isDcImage = SameText(fd->FieldName, dcPrefix + "_image");
    std::string imgName = fd->FieldName;
    std::string folder = Trim(parser.GetVarValue("QopImagePath"));

    if (def.HasImgPath) {
        const std::string pathField = dcPrefix + "_imagepath";
        Trace("Image Path " + pathField);
        if (def.GetField(pathField)) {
            const std::string v = sd.GetFieldValue(pathField, 1);
            // An empty folder is what sends the field to the database further down. A filled path
            // field leaves QopImagePath in force.
            if (v.empty()) folder.clear();
            Trace("Image Path Value " + v);
        } else {
            Trace("Image Path Value " + pathField);
        }
    }

    const std::string schema = Trim(def.SchemaName);
    const auto qualified = [&](const std::string& table) {
        return schema.empty() ? table : schema + "." + table;
    };
    const bool sourceImage = ContainsStr(LowerCase(fd->cexp), "getsourceimage");
    const TSourceImageArgs args = SourceImageArgs(fd->cexp);
    // Row "0" marks a field outside a grid, whose values are read from row 1; the node below still
    // carries "0".
    const int row = rowstring == "0" ? 1 : StrToInt(rowstring);
    // Returns false without touching out when the row has no such record, so a missing field keeps
    // the default set before.
    const auto rowValue = [&](const std::string& name, std::string& out) {
        if (!sd.GetFieldRec(name, row)) return false;
        out = sd.GetFieldValue(name, row);
        return true;
    };
    std::string table, srcRecIdText;
    double recid = 0;
    // A given source has the form table,recordid: "ordphoto,42" gives table ordphoto and record
    // 42.
    if (!SrcImgDet.empty()) {
        table = g.GetNthString(SrcImgDet, 1, ',');
        srcRecIdText = g.GetNthString(SrcImgDet, 2, ',');
        recid = StrToFloat(srcRecIdText);
    } else {
        table = qualified(DbCall->transid() + Trim(fd->FieldName));
        recid = StrToFloat(parser.GetVarValue("recordid"));
        // With no record id of the form's own, the picture is looked up under the record it is
        // taken from.
        if (recid == 0) {
            if (sourceImage) {
                imgName = WithoutBraces(args.second);
                // Transaction and field name are joined: {ord} and {photo} give ordphoto, and with
                // schema app the table is app.ordphoto.
                table = qualified(Braced(args.first) + imgName);
                std::string third = args.third;
                const size_t close = third.find(')');
                if (close != std::string::npos) third.erase(close);
                // The third argument names a variable, not the id itself. An id that is no whole
                // number leaves recid at 0, while its text is kept for the file name below.
                const std::string id = Trim(DbCall->Validate->Parser->GetVarValue(Trim(third)));
                Trace("Record ID : " + id);
                int64_t whole = 0;
                if (TryStrToInt64(id, whole)) recid = static_cast<double>(whole);
                srcRecIdText = id;
            } else if (DbCall->dc_image_fillgrid && folder.empty()) {
                Trace("Getting fillgrid image details");
                std::string t, n, r;
                if (rowValue("dc2_image_source_transid", t)) table = t;
                if (rowValue("dc2_image_source_fldname", n)) imgName = n;
                table = qualified(table + imgName);
                if (rowValue("dc2_image_source_recordid", r)) recid = StrToFloat(r);
            }
        }
    }

    const std::string fieldValue = frec ? frec->Value : std::string();
    Trace("Getting Image : ");
    Trace("Table Name : " + table);
    Trace("Image Name : " + imgName);
    Trace("Record ID : " + FloatToStr(recid));
    Trace("Field Value : " + fieldValue);

    std::string value;
    bool copiedFromSource = false;
    std::string sourceField;
    // An image-type field goes to the database without a folder or when imagefromdb is set; the
    // DC's own image field goes there for want of a folder.
    if ((fd->DataType == "i" && (folder.empty() || imagefromdb)) || (folder.empty() && isDcImage)) {
        // Names of stored files listed in the value must be plain names before they become files.
        std::string names;
        if (fd->DataType != "i")
            for (int i = 1;; ++i) {
                const std::string item = g.GetNthString(fieldValue, i, ',');
                // The list ends at the first empty item: "a.jpg,,b.jpg" gives a.jpg alone.
                if (item.empty()) break;
                if (PlainImageName(item)) names += item + ",";
            }
        value = QoProvider->LoadImage(table, imgName, fd->DataType, names, recid);
    } else if (sourceImage && parser.GetVarValue("recordid") == "0") {
        const std::string base = ExcludeTrailingPathDelimiter(folder);
        const std::string srcTrans = parser.GetVarValue(FirstArgumentName(args.first));
        sourceField = WithoutBraces(args.second);
        // One refused name stops the copy altogether; value then stays empty.
        if (PlainImageName(srcTrans) && PlainImageName(sourceField) && PlainImageName(srcRecIdText)) {
            const std::string srcFolder = Joined(Joined(base, srcTrans), sourceField);
            const std::string targetFolder = Joined(g.StartPath, sourceField);
            std::string source = Joined(srcFolder, srcRecIdText);
            std::string target = Joined(targetFolder, srcRecIdText);
            Trace("Image Source : " + source);
            Trace("Image copied to : " + target);
            // The file is first looked for under the bare record id, then with any extension: for
            // id 17 that is "17", then "17.*", where the last entry listed is taken.
            if (FileExists(NativePath(source))) {
                ForceDirectories(NativePath(targetFolder));
                CopyFile(NativePath(source), NativePath(target), true);
                value = srcRecIdText;
            } else {
                const std::vector<std::string> found =
                    ListEntries(NativePath(srcFolder), srcRecIdText + ".*");
                const std::string name = found.empty() ? std::string() : found.back();
                // A name from the listing becomes a path part as well and gets the same check.
                if (!name.empty() && PlainImageName(name)) {
                    source = Joined(srcFolder, name);
                    target = Joined(targetFolder, name);
                    Trace("Image Source : " + source);
                    Trace("Image copied to : " + target);
                    if (FileExists(NativePath(source))) {
                        ForceDirectories(NativePath(targetFolder));
                        CopyFile(NativePath(source), NativePath(target), true);
                        value = name;
                    }
                }
            }
        }
        copiedFromSource = true;
    } else {
        Trace("Image handling");
        std::string from = ExcludeTrailingPathDelimiter(folder);
        std::string fileName, targetName;
        bool plain = true;
        if (DbCall->dc_image_fillgrid && !folder.empty()) {
            Trace("Getting fillgrid image details");
            std::string t, n, r;
            if (rowValue("dc2_image_source_transid", t)) {
                // A refusal is remembered rather than acted on at once: from is still built, but
                // nothing is listed or copied with it.
                plain = plain && PlainImageName(t);
                from += "\\" + t;
            }
            if (rowValue("dc2_image_source_fldname", n)) {
                plain = plain && PlainImageName(n);
                from += "\\" + n;
            }
            if (rowValue("dc2_image_source_recordid", r) && frec) {
                // The source file carries the record id in front, the copy does not: record 17 and
                // value pic.jpg read 17-pic.jpg and write pic.jpg.
                fileName = r + "-" + fieldValue;
                targetName = fieldValue;
            }
        }
        Trace("Image to move : " + from + "\\" + fileName);
        if (fileName.empty()) {
            Trace("No Attachments");
        } else if (plain && PlainImageName(fileName) && PlainImageName(targetName)) {
            const std::vector<std::string> found = ListEntries(NativePath(from), fileName);
            const std::string name = found.empty() ? std::string() : found.front();
            const std::string source = Joined(from, name);
            const std::string target = Joined(g.StartPath, targetName);
            Trace("Image Source : " + source);
            Trace("Image copied to : " + target);
            // An empty name means nothing matched; source would then be the folder itself.
            if (!name.empty() && FileExists(NativePath(source))) {
                CopyFile(NativePath(source), NativePath(target), true);
                value = targetName;
            }
        }
    }

    // Values are written through the one JSON text writer (backslashes doubled, quotes as "^^dq").
    std::string v = formjson::Text(value);
    std::string type = "i";
    if (!isDcImage) {
        type = "s";
        // When no picture was made available the stored value is sent, except for the DC's own
        // image field, which stays empty.
        if (v.empty() && frec) v = formjson::Text(frec->Value);
    }
    // The copy lies in a subfolder named after the source field, so the node names both:
    // photo\\17.jpg in the JSON text, which reads as photo\17.jpg. The test is on value, not v,
    // because the fallback above may have filled v with the stored value.
    if (copiedFromSource && !value.empty()) v = formjson::Text(sourceField) + "\\\\" + v;
    fm.jsonstr += "{\"n\":\"" + fd->FieldName + "\",\"v\":\"" + v + "\",\"r\":\"" + rowstring +
                  "\",\"t\":\"" + type + "\"},";
}
