#pragma once
// The outbound data queue: after a save, each active qooutqueues rule of the form (source "form") sends
// the saved record as a rapid-save message through the queue publisher, optionally with the record's
// images and attachment files and with rendered reports, all as base64 text.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Json.h"
#include "platform/StringList.h"

class TStructDef;
class TStoreData;
class TSorvoEVAL;
class TXDS;
class TAutoPrint;

class TDataExchQueue {
public:
    explicit TDataExchQueue(TStructDef* pStructDef);
    ~TDataExchQueue();
    TDataExchQueue(const TDataExchQueue&) = delete;
    TDataExchQueue& operator=(const TDataExchQueue&) = delete;

    TStructDef* structdef = nullptr;     // not owned
    TStoreData* StoreData = nullptr;     // not owned
    TSorvoEVAL* ParserObject = nullptr;  // not owned
    TSorvoEVAL* Parser = nullptr;        // not owned
    std::string primaryfield;
    std::unique_ptr<TAutoPrint> AutoPrint;

    // ---- images and attachment files
    std::string QopImgServer, QopImgPath;
    bool IsAccessibleDir = false;
    std::unique_ptr<platform::TStringList> slAttachments;
    std::string sAttachFolder;

    // The rule rows of the form's outbound queues.
    static std::string RulesSql(const std::string& transType);
    // Processes the rules: `rules` when given (read before, for this form; `readFailure`: that read failed
    // with this message, reported as a failure of the read here), else read now.
    void ProcessDataOut(std::unique_ptr<TXDS> rules = nullptr, const std::string& readFailure = "");
    // Attachment lines ("name = base64") of a DC attachment field's files; raises on failure.
    std::vector<std::string> GetGridAttach(const std::string& FieldName, int RowNo, double RecordId);
    // Attachment lines of an image field; none after a failure.
    std::vector<std::string> GetNonGridImage(const std::string& FieldName);
    std::string GetFileUsingPattern(const std::string& pattern);

    // Internal steps, public for their tests.
    void PushFormDataToQueue(TXDS& rules);
    std::string ConvertSDtoRapidSaveInputJSON(const std::string& fieldnames, const std::string& fastprints,
                                              bool AllFields, bool PrintForms, bool FileAttachments);
    // The message of ConvertSDtoRapidSaveInputJSON before it is written as text; null when it could not
    // be built (the text is then empty).
    platform::TJSONValue BuildRapidSaveInput(const std::string& fieldnames, const std::string& fastprints,
                                             bool AllFields, bool PrintForms, bool FileAttachments);
    void PrepareFastPrint(const std::string& pTransid, const std::string& fastprints,
                          platform::TJSONValue& data);
    void PushSaveDataToQueue(const std::string& queueName, std::string message);
    // PushSaveDataToQueue of the message's text, without writing the text and reading it back: a message
    // with large files is not held as text beside its value.
    void PushRapidSaveInput(const std::string& queueName, platform::TJSONValue message);
    void PrepareSettings();
    void loadimages(const std::string& FieldName, int RowNo, double RecordId);
    void LoadImagesFromServer(const std::string& FieldName, int RowNo, double RecordId);
    void LoadImagesFromFieldPath(const std::string& FieldName, int RowNo);

private:
    // Pushes the request that `request` gives through a publisher made for the queue.
    void PushRequest(const std::string& queueName, const std::function<platform::TJSONValue()>& request);
    void Trace(const std::string& s) const;
    void Log(const std::string& unit, const std::string& routine, const std::string& message) const;
    void NetworkCheck(const std::string& path);
    // The working folder's copy of name; empty when the name is not a plain file name.
    std::string LocalCopy(const std::string& name) const;
    void StartAttachments(const std::string& folder);
};

// True when one comma-separated item of list equals value, ignoring case; items are not trimmed.
bool IsInList(const std::string& value, const std::string& list);
// The attachment value: the JSON text of [{"file1":{"filename","extension","fileasbase64"},...}].
std::string AttachmentsToJSON(std::vector<std::string> lines);
// Appends {"filename","base64filedata"} to the array "fastprints" of data, made on the first call.
void AddFastPrint(platform::TJSONValue& data, const std::string& filename, std::string base64);
// One line per file: its name without folder, " = ", its content as base64 text.
std::vector<std::string> BuildAttachmentList(const platform::TStringList* list);
std::string FileToBase64(const std::string& path);
std::string RemoveLineBreaks(std::string text);
// The last part of a name from a record value or list: the text after the last "\" or "/"; empty when
// that is not a plain file name ("", ".", "..").
std::string BareFileName(const std::string& name);
