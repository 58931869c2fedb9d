// Save-as of the action engine: a stored form or iview definition, with its designer rows, copied under a
// new name and caption once the name is known to be free, then read back for the designer client.
#include "actions/uDoCoreAction.h"

#include <exception>
#include <memory>

#include "data/uDBManager.h"
#include "definitions/DesignerRowCopy.h"
#include "definitions/uAutoPageCreate.h"
#include "definitions/uCreateIview.h"
#include "definitions/uCreateIviewStructure.h"
#include "definitions/uCreateStructure.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// The header columns of an iview copied from its source row as they stand.
const char* const kCopiedIviewColumns =
    "fcharcheck validchk stype type task cat sname ddldatatype paramscal paramscount def_table_params "
    "iviewparamscal pagecreate isacoretrans";

void CloseQuietly(TXDS* d) {
    try {
        if (d) d->close();
    } catch (const std::exception&) {
        // a dataset that cannot close is released all the same
    }
}

}  // namespace

std::string TDoCoreAction::DoSaveAsStructure(const std::string& sType, const std::string& OldTransId,
                                             const std::string& NewTransId,
                                             const std::string& NewTransCaption) {
    const std::string kind = LowerCase(Trim(sType));
    if (kind == "tstruct") {
        if (!IsNew("qopdef_tstruct", "ntransid", NewTransId))
            throw Exception("Transid can not be duplicate..!");
        std::string answer;
        {
            TCreateStructure b(qop);
            answer = b.SaveAsTstruct(OldTransId, NewTransId, NewTransCaption);
        }
        // A copy that failed (and was rolled back) is raised, not passed over as a save without a read-back.
        if (!Trim(answer).empty()) throw Exception(answer);
        CoreParser->RegisterVar("saveastransid", 'c', NewTransId);
        ReadTStructDef("saveastransid");
    } else if (kind == "iview") {
        if (!IsNew("dez_iviews", "name", NewTransId)) throw Exception("Iview name can not be duplicate..!");
        std::string paramtext;
        const std::string sqltext =
            SubmitAndGetDataForIview(OldTransId, NewTransId, NewTransCaption, paramtext);
        {
            TCreateIview v(qop);
            v.CreateIview(NewTransId, NewTransCaption, sqltext, paramtext);
        }
        std::string answer;
        {
            TCreateIviewStructure b(qop);
            answer = b.SaveAsIview(OldTransId, NewTransId, NewTransCaption);
        }
        if (!Trim(answer).empty()) throw Exception(answer);
        ReadIviewDef(NewTransId);
    }
    return {};
}

bool TDoCoreAction::IsNew(const std::string& table, const std::string& column, const std::string& value) {
    std::unique_ptr<TXDS> d(qop->dbm->GetXDS(nullptr));
    bool result = false;
    try {
        d->setbuffered(true);
        d->CDS->SetCommandText("select " + column + " from " + table + " where " + qop->dbm->gf->SQLLower +
                               "(" + column + ")= " + QuotedStr(LowerCase(value)));
        d->open();
        result = d->isempty();
    } catch (const std::exception& e) {
        // A name that cannot be checked counts as taken.
        Trace(std::string("Error in IsNew - ") + e.what());
        result = false;
    }
    CloseQuietly(d.get());
    return result;
}

std::string TDoCoreAction::SubmitAndGetDataForIview(const std::string& OldName, const std::string& NewName,
                                                    const std::string& Caption, std::string& ParamText) {
    TDBManager& dbm = *qop->dbm;
    std::unique_ptr<TXDS> source(dbm.GetXDS(nullptr));
    std::unique_ptr<TXDS> header(dbm.GetXDS(nullptr));
    const ScopeExit closeBoth([&] {
        CloseQuietly(header.get());
        CloseQuietly(source.get());
    });
    std::string result;
    try {
        source->setbuffered(true);
        source->CDS->SetCommandText(rowcopy::SourceRows(*qop, "dez_iviews", "name", OldName));
        source->open();
        if (!source->isempty()) {
            header->Submit("name", NewName, "c");
            header->Submit("replacechar", NewName, "c");
            header->Submit("caption", Caption, "c");
            header->Submit("menuposition", "Default", "c");
            header->Submit("captitle", Caption + "(" + NewName + ")", "c");
            ParamText = source->fieldbyname("iviewparams").AsString();
            header->Submit("iviewparams", ParamText, "c");
            result = source->fieldbyname("sql_editor_iviewsql").AsString();
            header->Submit("sql_editor_iviewsql", result, "c");
            rowcopy::SubmitCopied(*source, *header, kCopiedIviewColumns);
            const TXField& generated = source->fieldbyname("xmlgeneratedon");
            header->Submit(
                "xmlgeneratedon",
                generated.AsString().empty() ? std::string() : DateTimeToStr(generated.AsDateTime()), "d");
            header->Submit("dez_iviewsid", rowcopy::FreshId(dbm), "n");
            rowcopy::SubmitStamp(dbm, *header, true);
            header->Submit("app_slevel", "0", "n");
            header->Submit("recid", "0", "n");
            header->AddOrEdit("dez_iviews", "name =" + QuotedStr(NewName));
        }
    } catch (const std::exception& e) {
        const std::string message = std::string("Error in SubmitAndGetDataForIview - ") + e.what();
        Trace(message);
        throw;
    }
    return result;
}
