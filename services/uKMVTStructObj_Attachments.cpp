// The attachment operations of the form service: files of the caller's session folder stored with a saved
// record of a form, one stored file written back into the session folder for the client to open, and
// stored files removed. The files live in the form's attachment table in pieces; the definition provider
// stores and reads them. File names are bare names inside the session folder; the table is named from the
// stored definition's schema; the user's access letter on the stored record decides what may be done.
#include "services/uKMVTStructObj.h"

#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "services/uKMVCommonObj.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"

using namespace platform;

std::vector<std::string> TKMVTStructObj::AttachmentFileNames(const std::string& filename, bool list) {
    std::vector<std::string> names;
    if (!list) {
        names.push_back(filename);
    } else {
        // The provider's reading of the list: items up to the first empty one.
        for (const std::string& item : SplitString(filename, ",")) {
            if (item.empty()) break;
            names.push_back(item);
        }
    }
    for (const std::string& name : names)
        if (!IsBareName(Trim(name)) || name.find(':') != std::string::npos)
            throw Exception("File name " + name + " is not a plain file name");
    return names;
}

std::string TKMVTStructObj::AttachmentCall(TKMVTStructOp operation, const std::string& S,
                                           const std::function<std::string(const std::string&)>& work) {
    return RunFrame(
        Operation(operation), S,
        [&]() -> std::string {
            const TXMLNode root = XMLDoc.DocumentElement();
            const std::string form = root.Attribute("transid");
            if (!qosql::IsIdentifier(form)) throw Exception("Form name " + form + " is not a plain name");
            AttachmentFileNames(root.Attribute("filename"), operation != TKMVTStructOp::ViewAtachments);
            KMVDataObj->CreateActionObj(form, "tstruct");
            act = KMVDataObj->act.get();
            // The stored record's letter decides; the table's schema is the stored definition's.
            TKMVDataObj check;
            tcstr = StoredRecordLetter(check, form, root.Attribute("recordid"));
            const std::string schema = Trim(check.DbCall->Struct->SchemaName);
            if (!schema.empty() && !qosql::IsIdentifier(schema))
                throw Exception("Schema name " + schema + " is not a plain name");
            return work(schema.empty() ? form : schema + "." + form);
        },
        [this](const std::string& message) {
            Trace("Error : " + message);
            try {
                if (dbm && dbm->Connection && dbm->InTransaction()) dbm->RollBack(dbm->gf->connectionname);
            } catch (const std::exception& e) {
                Trace(std::string("Error : ") + e.what());
            }
            return ErrorResult(message, false);
        });
}

std::string TKMVTStructObj::StoredFilesCall(TKMVTStructOp operation, const std::string& S,
                                            const std::string& letters, const char* refusal,
                                            const TStoredFilesCall& call) {
    return AttachmentCall(operation, S, [&](const std::string& name) {
        if (!tcstr.empty() && letters.find(tcstr) == std::string::npos) throw Exception(refusal);
        const TXMLNode root = XMLDoc.DocumentElement();
        act->createmsgnode((QoProvider->*call)(name, root.Attribute("recordid"), root.Attribute("filename")));
        KMVDataObj->CreateMessageNode();
        return KMVDataObj->jsonstr;
    });
}

std::string TKMVTStructObj::SetAtachments(const std::string& S, const std::string&) {
    return StoredFilesCall(TKMVTStructOp::SetAtachments, S, "ed",
                           "Access denied for attaching files to this transaction",
                           &TQoProvider::SetAttachments);
}

std::string TKMVTStructObj::RemoveAtachments(const std::string& S, const std::string&) {
    return StoredFilesCall(TKMVTStructOp::RemoveAtachments, S, "d",
                           "Access denied for removing attachments of this transaction",
                           &TQoProvider::RemoveAttachments);
}

std::string TKMVTStructObj::ViewAtachments(const std::string& S, const std::string&) {
    return AttachmentCall(TKMVTStructOp::ViewAtachments, S, [&](const std::string& name) {
        Trace("Executing ViewAttachment webservice");
        if (tcstr == "n") throw Exception("User does not have access to this structure...");
        const TXMLNode root = XMLDoc.DocumentElement();
        const std::string filename = root.Attribute("filename");
        // An earlier copy in the session folder is not what the record holds now.
        const std::string target = NativePath(IncludeTrailingPathDelimiter(dbm->gf->StartPath) + filename);
        if (FileExists(target)) DeleteFile(target);
        std::string text =
            QoProvider->ViewAttachments(dbm->gf->SessionId, name, root.Attribute("recordid"), filename);
        if (text == filename && !FileExists(target))
            text = "File " + filename + " is not attached to this record";
        act->createcmdnode("openfile", text);
        act->cmdnode += "},";
        KMVDataObj->CreateCommandNode();
        return KMVDataObj->jsonstr;
    });
}
