#include "transactions/uDataExchQueue.h"

#include <algorithm>
#include <cmath>

#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/TraceSinks.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Base64.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/PostSaveProcessors.h"
#include "transactions/uAutoPrint.h"
#include "transactions/uPublishToRMQ.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

const char* BoolText(bool b) {
    return b ? "-1" : "0";
}

// The comma-separated items of a list up to the first empty one.
std::vector<std::string> ItemsUpToEmpty(const std::string& list) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.empty()) break;
        items.push_back(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

std::string WithBackslash(const std::string& s) {
    return s.empty() || s.back() == '\\' ? s : s + "\\";
}

std::string RecIdText(double id) {
    return Trim(FloatToStr(id));
}

}  // namespace

bool IsInList(const std::string& value, const std::string& list) {
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        if (SameText(std::string_view(list).substr(
                         start, comma == std::string::npos ? std::string::npos : comma - start),
                     value))
            return true;
        if (comma == std::string::npos) return false;
        start = comma + 1;
    }
}

std::string RemoveLineBreaks(std::string text) {
    text.erase(std::remove_if(
                   text.begin(), text.end(),
                   [](char character) { return character == '\r' || character == '\n' || character == ' '; }),
               text.end());
    return text;
}

std::string FileToBase64(const std::string& path) {
    return RemoveLineBreaks(EncodeBase64(ReadFileBytes(path)));
}

std::string BareFileName(const std::string& name) {
    const size_t slash = name.find_last_of("\\/");
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    return IsBareName(base) ? base : std::string();
}

std::vector<std::string> BuildAttachmentList(const TStringList* list) {
    std::vector<std::string> lines;
    if (!list) return lines;
    for (int i = 0; i < list->Count(); ++i) {
        const std::string& path = (*list)[i];
        const size_t slash = path.find_last_of("\\/");
        lines.push_back((slash == std::string::npos ? path : path.substr(slash + 1)) + " = " +
                        FileToBase64(path));
    }
    return lines;
}

std::string AttachmentsToJSON(std::vector<std::string> lines) {
    TJSONValue files = TJSONValue::object();
    int n = 0;
    for (std::string& line : lines) {
        const size_t sep = line.find(" = ");
        std::string name = line.substr(0, sep);
        TJSONValue file = TJSONValue::object();
        file["filename"] = name;
        file["extension"] = ExtractFileExt(name);
        // the file's text moves into the member, without a copy
        if (sep == std::string::npos)
            line.clear();
        else
            line.erase(0, sep + 3);
        file["fileasbase64"] = std::move(line);
        files["file" + IntToStr(++n)] = std::move(file);
    }
    TJSONValue array = TJSONValue::array();
    array.push_back(std::move(files));
    return JSONToSizedString(array);
}

void AddFastPrint(TJSONValue& data, const std::string& filename, std::string base64) {
    TJSONValue* prints = FindPair(data, "fastprints");
    if (!prints) {
        data["fastprints"] = TJSONValue::array();
        prints = FindPair(data, "fastprints");
    }
    TJSONValue entry = TJSONValue::object();
    entry["filename"] = filename;
    entry["base64filedata"] = std::move(base64);
    prints->push_back(std::move(entry));
}

TDataExchQueue::TDataExchQueue(TStructDef* pStructDef) : structdef(pStructDef) {}

TDataExchQueue::~TDataExchQueue() = default;

void TDataExchQueue::Trace(const std::string& s) const {
    TGeneralFunctions& g = *structdef->qoprovider->dbm->gf;
    if (g.DoDebug && g.DoDebug->Msg) g.DoDebug->Msg(s);
}

void TDataExchQueue::Log(const std::string& unit, const std::string& routine,
                         const std::string& message) const {
    TGeneralFunctions& g = *structdef->qoprovider->dbm->gf;
    if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + "\\" + unit + "\\" + routine + " - " + message);
}

std::string TDataExchQueue::RulesSql(const std::string& transType) {
    return "select * from qooutqueues  Where lower(active) = 't' and stransid = " + QuotedStr(transType) +
           " and lower(qoqueuesource) = 'form'  order by createdon asc";
}

void TDataExchQueue::ProcessDataOut(std::unique_ptr<TXDS> rules, const std::string& readFailure) {
    Trace("ProcessDataOut starts...");
    try {
        PrepareSettings();
        const std::string sql = RulesSql(StoreData->TransType());
        Trace("ProcessDataOut SQL Query : " + sql);
        std::unique_ptr<TXDS> q =
            PostSaveRulesOrRead(std::move(rules), readFailure, *structdef->qoprovider->dbm, sql);
        if (!q->isempty()) PushFormDataToQueue(*q);
    } catch (const std::exception& e) {
        Trace(std::string("Error in ProcessDataOut ") + e.what());
        Log("uDataExchQueue", "ProcessDataOut", e.what());
    }
    Trace("ProcessDataOut ends.");
}

void TDataExchQueue::PushFormDataToQueue(TXDS& rules) {
    Trace("PushFormDataToQueue starts...");
    try {
        for (; !rules.eof(); rules.next()) {
            std::string fieldnames, fastprints;
            const std::string queue = rules.fieldbyname("qoqueuename").AsString();
            primaryfield = rules.fieldbyname("primaryfield").AsString();
            Trace("QueueName : " + queue);
            const bool all = LowerCase(rules.fieldbyname("allfields").AsString()) == "t";
            if (!all) fieldnames = rules.fieldbyname("fieldnames").AsString();
            Trace(std::string("AllFields : ") + BoolText(all));
            Trace("FieldNames : " + fieldnames);
            const bool prints = LowerCase(rules.fieldbyname("printforms").AsString()) == "t";
            if (prints) fastprints = rules.fieldbyname("fastprints").AsString();
            Trace("FastPrints : " + fastprints);
            const bool files = LowerCase(rules.fieldbyname("fileattachments").AsString()) == "t";
            Trace(std::string("FileAttachments : ") + BoolText(files));
            PushRapidSaveInput(queue, BuildRapidSaveInput(fieldnames, fastprints, all, prints, files));
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in PushFormDataToQueue ") + e.what());
        throw;
    }
    Trace("PushFormDataToQueue ends.");
}

std::string TDataExchQueue::ConvertSDtoRapidSaveInputJSON(const std::string& fieldnames,
                                                          const std::string& fastprints, bool AllFields,
                                                          bool PrintForms, bool FileAttachments) {
    const TJSONValue root =
        BuildRapidSaveInput(fieldnames, fastprints, AllFields, PrintForms, FileAttachments);
    return root.is_null() ? std::string() : JSONToSizedString(root);
}

TJSONValue TDataExchQueue::BuildRapidSaveInput(const std::string& fieldnames, const std::string& fastprints,
                                               bool AllFields, bool PrintForms, bool FileAttachments) {
    Trace("ConvertSDtoRapidSaveInputJSON starts.");
    try {
        TDBManager& dbm = *structdef->qoprovider->dbm;
        TGeneralFunctions& g = *dbm.gf;
        TJSONValue root = TJSONValue::object();
        TJSONValue& submit = root["submitdata"] = TJSONValue::object();
        submit["project"] = dbm.Connection ? dbm.Connection->ConnectionName : std::string();
        submit["username"] = g.username;
        submit["trace"] = "";
        submit["name"] = StoreData->TransType();
        submit["keyfield"] = primaryfield;
        submit["primaryfield"] = primaryfield;
        TJSONValue data = TJSONValue::object();

        std::vector<TFieldRec*> fields;
        fields.reserve(StoreData->FieldList.size());
        for (auto& f : StoreData->FieldList) fields.push_back(f.get());
        std::stable_sort(fields.begin(), fields.end(), [](const TFieldRec* left, const TFieldRec* right) {
            return CompareSaveOrder(*left, *right);
        });
        int dcNo = 0, rowNo = 0;
        TJSONValue* dc = nullptr;
        TJSONValue* row = nullptr;
        bool first = true;
        for (TFieldRec* f : fields) {
            if (!AllFields && !IsInList(f->FieldName, fieldnames)) continue;
            if (f->FrameNo != dcNo || !dc) {
                const std::string name = "dc" + IntToStr(f->FrameNo);
                // A DC met again after another one continues its object: a name is written once.
                if (!FindPair(data, name)) data[name] = TJSONValue::object();
                dc = FindPair(data, name);
                dcNo = f->FrameNo;
                rowNo = 0;
                row = nullptr;
            }
            if (f->RowNo != rowNo || !row) {
                const std::string name = "row" + IntToStr(f->RowNo);
                if (!FindPair(*dc, name)) (*dc)[name] = TJSONValue::object();
                row = FindPair(*dc, name);
                rowNo = f->RowNo;
            }
            std::string value;
            if (FileAttachments && f->DataType == "i")
                value = AttachmentsToJSON(GetNonGridImage(f->FieldName));
            else if (FileAttachments && LowerCase(f->FieldName) == "dc" + IntToStr(f->FrameNo) + "_image")
                value = AttachmentsToJSON(GetGridAttach(f->FieldName, f->RowNo, f->RecordId));
            else
                value = f->Value;
            AddPair(*row, f->FieldName, std::move(value));
            if (first) {
                first = false;
                data["mode"] = StoreData->NewTrans ? "new" : "edit";
                data["keyvalue"] = "";
                data["recordid"] = StoreData->NewTrans ? std::string("0") : RecIdText(f->RecordId);
                // Adding members may move the objects; find them again.
                dc = FindPair(data, "dc" + IntToStr(dcNo));
                row = FindPair(*dc, "row" + IntToStr(rowNo));
            }
        }

        if (FileAttachments && structdef->HasImage) {
            Trace("Processing imagetype field...");
            TJSONValue* dc1 = FindPair(data, "dc1");
            TJSONValue* row1 = dc1 ? FindPair(*dc1, "row1") : nullptr;
            if (!row1) {
                Trace("rowObject is not assiged.");
            } else {
                const TStringList& list = structdef->ImgFldList;
                for (int i = 0; i < list.Count(); ++i) {
                    const std::string name = list.Names(i);
                    if (list.ValueFromIndex(i) != "i" || name.empty()) continue;
                    if (!AllFields && !IsInList(name, fieldnames)) continue;
                    Trace("Processing imagetype field " + name);
                    AddPair(*row1, name, AttachmentsToJSON(GetNonGridImage(name)));
                }
            }
            Trace("Processing imagetype field ends.");
        }
        if (PrintForms && !fastprints.empty()) PrepareFastPrint(StoreData->TransType(), fastprints, data);
        TJSONValue array = TJSONValue::object();
        array["data"] = std::move(data);
        submit["dataarray"] = std::move(array);
        TGeneralFunctions& t = *structdef->qoprovider->dbm->gf;
        if (TracesSomewhere(t.DoDebug.get()))
            Trace("Storedata/ConvertSDtoRapidSaveInputJSON/ result : " + JSONToString(root));
        return root;
    } catch (const std::exception& e) {
        Trace(std::string("Storedata/ConvertSDtoRapidSaveInputJSON/ Error : ") + e.what());
        return TJSONValue();
    }
}

void TDataExchQueue::PrepareFastPrint(const std::string& pTransid, const std::string& fastprints,
                                      TJSONValue& data) {
    Trace("PrepareFastPrint starts...");
    try {
        if (!AutoPrint) {
            AutoPrint = std::make_unique<TAutoPrint>(structdef);
            AutoPrint->StoreData = StoreData;
            AutoPrint->Parser = Parser;
        }
        const std::string start = structdef->qoprovider->dbm->gf->StartPath;
        for (const std::string& name : ItemsUpToEmpty(fastprints)) {
            std::string file = StoreData->AutoFastPrints.IndexOfName(name) >= 0
                                   ? StoreData->AutoFastPrints.Values(name)
                                   : AutoPrint->PrepareFastReport(pTransid, name, false);
            if (ExtractFilePath(file).empty())
                file = start + (LowerCase(ExtractFileExt(file)) == ".pdf" ? "\\pdf\\" : "\\") + file;
            std::string content;
            if (FileExists(file))
                content = FileToBase64(file);
            else
                Trace("PrepareFastPrint/ File doesn't exists. " + file);
            AddFastPrint(data, name, std::move(content));
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in PrepareFastPrint ") + e.what());
        Log("uDataExchQueue", "PrepareFastPrint", e.what());
    }
    Trace("PrepareFastPrint ends.");
}

void TDataExchQueue::PushSaveDataToQueue(const std::string& queueName, std::string message) {
    PushRequest(queueName, [&message] {
        TJSONValue request = ParseJSON(message);
        message.clear();
        message.shrink_to_fit();
        return request;
    });
}

void TDataExchQueue::PushRapidSaveInput(const std::string& queueName, TJSONValue message) {
    // a message that could not be built is pushed as the empty text it was written as
    if (message.is_null())
        PushSaveDataToQueue(queueName, std::string());
    else
        PushRequest(queueName, [&message] { return std::move(message); });
}

void TDataExchQueue::PushRequest(const std::string& queueName, const std::function<TJSONValue()>& request) {
    Trace("PushSaveDataToQueue starts...");
    try {
        TPublishToRMQ publisher(structdef);
        publisher.Parser = Parser;
        if (Parser) {
            publisher.sRMQ_APIURL = Parser->GetVarValue("QoRMQAPIURL");
            publisher.sScripts_APIURL = Parser->GetVarValue("QoRapidSaveURL");
            publisher.sNotifyQueueName = queueName;
        }
        publisher.jsonPayloadRequest = request();
        if (!publisher.jsonPayloadRequest.is_object()) throw Exception("The message is not a JSON object");
        publisher.bIsPEGV2 = true;
        publisher.bScriptJobs = false;
        publisher.PushMessageToRMQ(std::string(), "0");  // the publisher sends the request it holds
    } catch (const std::exception& e) {
        Trace(std::string("Error in PushSaveDataToQueue : ") + e.what());
        Log("uDataExchQueue", "PushSaveDataToQueue", e.what());
    }
    Trace("PushSaveDataToQueue ends.");
}

// ---- images and attachment files

void TDataExchQueue::PrepareSettings() {
    if (ParserObject) Parser = ParserObject;
    const std::string server = Parser ? Trim(Parser->GetVarValue("QopImageServer")) : std::string();
    QopImgServer = WithBackslash(server);
    QopImgPath =
        structdef->HasImgPath || !Parser ? std::string() : WithBackslash(Parser->GetVarValue("QopImagePath"));
}

void TDataExchQueue::NetworkCheck(const std::string& path) {
    TGeneralFunctions& g = *structdef->qoprovider->dbm->gf;
    if (g.sMapUserName.empty() || g.sMapPassword.empty()) return;
    if (!g.IsAccessiblePath(path)) {
        if (g.DoDebug)
            g.DoDebug->Log(g.Qop_logstr +
                           "\\uViewImage\\loadimages - You do not have the access for specified path.");
        throw Exception("There is a problem in network mapping connection.\rPlease try again.");
    }
}

std::string TDataExchQueue::LocalCopy(const std::string& name) const {
    const std::string bare = BareFileName(name);
    return bare.empty() ? std::string() : sAttachFolder + "\\" + bare;
}

void TDataExchQueue::StartAttachments(const std::string& folder) {
    if (!slAttachments) slAttachments = std::make_unique<TStringList>();
    slAttachments->Clear();
    sAttachFolder = folder;
    ForceDirectories(sAttachFolder);
}

std::vector<std::string> TDataExchQueue::GetGridAttach(const std::string& FieldName, int RowNo,
                                                       double RecordId) {
    Trace("GetGridAttach starts...");
    try {
        StartAttachments(structdef->qoprovider->dbm->gf->StartPath + "viewimg");
        loadimages(FieldName, RowNo, RecordId);
        std::vector<std::string> lines = BuildAttachmentList(slAttachments.get());
        Trace("GetGridAttach ends.");
        return lines;
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetGridAttach : ") + e.what());
        throw;
    }
}

void TDataExchQueue::loadimages(const std::string& FieldName, int RowNo, double RecordId) {
    Trace("loadimages main starts...");
    if (!QopImgPath.empty()) {
        LoadImagesFromServer(FieldName, RowNo, RecordId);
    } else if (structdef->HasImgPath) {
        LoadImagesFromFieldPath(FieldName, RowNo);
    } else {
        const std::string names = Trim(StoreData->GetFieldValue(FieldName, RowNo));
        if (!names.empty()) {
            const std::string table = structdef->Transid + FieldName;
            qosql::CheckIdentifier(table);
            for (const std::string& name : ItemsUpToEmpty(names)) {
                const std::string local = LocalCopy(name);
                if (local.empty()) continue;
                if (!FileExists(local))
                    structdef->qoprovider->dbm->ReadBlob(
                        "img", table,
                        "filename=" + QuotedStr(name) + " and recordid = " + RecIdText(RecordId), local);
                slAttachments->Add(local);
            }
        }
    }
    // Shares are mounted folders here: there is no mapping to drop after a server load.
    Trace("loadimages main ends.");
}

void TDataExchQueue::LoadImagesFromServer(const std::string& FieldName, int RowNo, double RecordId) {
    Trace("loadimages 1 starts...");
    NetworkCheck(QopImgServer + QopImgPath);
    IsAccessibleDir = true;
    const std::string names = StoreData->GetFieldValue(FieldName, RowNo);
    for (const std::string& name : ItemsUpToEmpty(names)) {
        const std::string local = LocalCopy(name);
        if (local.empty()) continue;
        const std::string source = QopImgServer + QopImgPath + structdef->Transid + "\\" + FieldName + "\\" +
                                   RecIdText(RecordId) + "-" + BareFileName(name);
        if (!FileExists(local)) CopyFile(source, local, false);
        slAttachments->Add(local);
    }
    Trace("loadimages 1 ends.");
}

void TDataExchQueue::LoadImagesFromFieldPath(const std::string& FieldName, int RowNo) {
    Trace("loadimages 2 starts...");
    pFld fld = structdef->GetField(FieldName);
    if (!fld) return;
    const std::string names = Trim(StoreData->GetFieldValue(FieldName, RowNo));
    const std::string pathField = "dc" + IntToStr(fld->FrameNo) + "_imagepath";
    std::string folder = Trim(StoreData->GetFieldValue(pathField, RowNo));
    if (folder.empty()) {
        Trace(pathField + " value should not be left as empty.");
        return;
    }
    folder = QopImgServer + WithBackslash(folder);
    NetworkCheck(QopImgServer);
    IsAccessibleDir = true;
    for (const std::string& name : ItemsUpToEmpty(names)) {
        const std::string local = LocalCopy(name);
        if (local.empty()) continue;
        if (!FileExists(local)) CopyFile(folder + BareFileName(name), local, false);
        slAttachments->Add(local);
    }
    Trace("loadimages 2 ends.");
}

std::vector<std::string> TDataExchQueue::GetNonGridImage(const std::string& FieldName) {
    try {
        TDBManager& dbm = *structdef->qoprovider->dbm;
        TGeneralFunctions& g = *dbm.gf;
        StartAttachments(g.StartPath + "viewimg/");
        std::string imgpath = Parser ? Parser->GetVarValue("QopImagePath") : std::string();
        if (!imgpath.empty()) imgpath = IncludeTrailingPathDelimiter(imgpath);
        Trace("GetNonGridImage/ Values of QopImagePath : " + imgpath);
        Trace(std::string("GetNonGridImage/ Values of ImageFromDB : ") + BoolText(g.bImageFromDB));
        const std::string recid = RecIdText(StoreData->LastSavedRecordId);
        const std::string& transid = structdef->Transid;
        if (g.bImageFromDB || imgpath.empty()) {
            Trace("GetNonGridImage/ Loading image from Table " + transid + FieldName +
                  ". Recordid : " + recid);
            const std::string table = transid + FieldName;
            qosql::CheckIdentifier(table);
            std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
            q->SetSqlText("select recordid,ftype from " + table + " where recordid = " + recid);
            q->open();
            if (!q->isempty()) {
                const std::string ftype = BareFileName(Trim(q->fieldbyname("ftype").AsString()));
                const std::string file =
                    sAttachFolder + RecIdText(q->fieldbyname("recordid").AsFloat()) + "." + ftype;
                q->close();
                dbm.ReadBlob("img", table, "recordid = " + recid, file);
                if (FileSize(file) > 0)
                    slAttachments->Add(file);
                else
                    DeleteFile(file);
            }
        } else {
            const std::string folder = StoreData->NewTrans
                                           ? g.StartPath + "zantro\\" + g.SessionId + "\\" + FieldName + "\\"
                                           : imgpath + transid + "\\" + FieldName + "\\";
            Trace("GetNonGridImage/ Loading image from path : " + folder + ". Recordid : " + recid);
            NetworkCheck(imgpath);
            std::string file;
            if (StoreData->NewTrans) {
                pFld fld = structdef->GetField(FieldName);
                const std::string key = FieldName + (fld ? IntToStr(fld->FrameNo) : std::string());
                if (StoreData->sdImageList.IndexOfName(key) >= 0) {
                    const std::string bare = BareFileName(StoreData->sdImageList.Values(key));
                    if (!bare.empty()) file = folder + bare;
                }
            } else {
                file = GetFileUsingPattern(folder + recid + ".*");
            }
            if (!file.empty() && FileExists(file))
                slAttachments->Add(file);
            else
                Trace("File is not exists at " + file + " location");
        }
        return BuildAttachmentList(slAttachments.get());
    } catch (const std::exception& e) {
        Trace("GetNonGridImage/ Error while loading image/ " + FieldName + " : " + e.what());
        return {};
    }
}

std::string TDataExchQueue::GetFileUsingPattern(const std::string& pattern) {
    Trace("GetFileUsingPattern starts... ");
    std::string result;
    try {
        const std::string folder = IncludeTrailingPathDelimiter(ExtractFilePath(pattern));
        Trace("GetFileUsingPattern/ Search pattern : " + pattern);
        Trace("GetFileUsingPattern/ Search FilePath : " + folder);
        const std::vector<std::string> found = ListEntries(folder, ExtractFileName(pattern));
        if (!found.empty()) {
            result = folder + found.front();
            Trace("GetFileUsingPattern/result " + result);
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetFileUsingPattern ") + e.what());
    }
    Trace("GetFileUsingPattern ends. ");
    return result;
}
