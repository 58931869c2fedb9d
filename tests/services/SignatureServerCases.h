#pragma once
// Cases of the digital signature flow of the form data object on a real server, written once and run on
// each kind: a printed document of the invoice sent to its two configured signers, reported when it was
// sent before, replaced ("overwrite") and withdrawn ("withdraw"), and a print document nobody signs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "formula/USorvoEVAL.h"
#include "platform/Files.h"
#include "services/uKMVCommonObj.h"
#include "tests/services/FormDataServerCases.h"
#include "tests/support/ServerCase.h"
#include "transactions/uDbCall.h"

namespace signatureservertest {

inline void SendReportReplaceWithdraw(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    formdataservertest::MakeInvoice(db, kind, s.password);
    for (const char* row : {"1, 'lev1'", "2, 'lev2'"})
        db.admin().ExecuteDirect(
            std::string("insert into qodsignconfig (stransid, printdocname, docnamefield, ordno, username, "
                        "sendmail, sendsms) values ('sinv', 'Slip', 'docno', ") +
            row + ", 'n', 'n')");
    formdataservertest::FormCall c(db, kind, s.password);
    TKMVCommonObj common;
    common.ProgramFolder = c.session.dir / "program";
    c.obj->KMVCommonObj = &common;
    c.obj->CreateAndSetDbCall("sinv", "", nullptr);
    c.obj->CreateActionObj("sinv", "tstructs");
    TDoCoreAction& act = *c.obj->act;
    act.CoreParser = c.obj->DbCall->Parser.get();
    act.CoreParser->RegisterVar("docno", 'c', "INV/00001");
    const std::string printed = c.session.dir / "slip.pdf";
    platform::WriteFileBytes(printed, "%PDF-1.4 first");
    const std::string target = common.ProgramFolder + "/DigiSign/sinv/lev1/INV_00001.pdf";
    const auto rows = [&] {
        return storeservertest::Column(
            db.admin(),
            "select concat(username, ' ', ordno, ' ', status, ' ', documentname) from qodsigntrans "
            "order by ordno");
    };
    const std::vector<std::string> sent{"lev1 1 1 INV_00001.pdf", "lev2 2 0 INV_00001.pdf"};

    EXPECT_EQ(c.obj->UpdateDigiSign("sinv", "SLIP", printed), "");
    EXPECT_EQ(platform::ReadFileBytes(target), "%PDF-1.4 first");
    EXPECT_EQ(rows(), sent);
    EXPECT_EQ(act.DSignMsg, "Document has been sent for digital signature.");

    // Sent before: reported, nothing written.
    platform::WriteFileBytes(printed, "%PDF-1.4 second");
    act.DSignMsg.clear();
    EXPECT_EQ(c.obj->UpdateDigiSign("sinv", "slip", printed), "");
    EXPECT_EQ(act.DSignResult, "{\"docname\":\"inv_00001.pdf\",\"docuser\":\"lev1\"}");
    EXPECT_EQ(act.DSignMsg, "");
    EXPECT_EQ(platform::ReadFileBytes(target), "%PDF-1.4 first");
    EXPECT_EQ(rows(), sent);

    // Replaced: the old file and rows go, the new document is sent.
    act.DSignStatus = "overwrite";
    EXPECT_EQ(c.obj->UpdateDigiSign("sinv", "slip", printed), "");
    EXPECT_EQ(platform::ReadFileBytes(target), "%PDF-1.4 second");
    EXPECT_EQ(rows(), sent);
    EXPECT_EQ(act.DSignMsg, "Document has been overwritten successfully.");

    // Withdrawn: file and rows gone.
    act.DSignStatus = "withdraw";
    EXPECT_EQ(c.obj->UpdateDigiSign("sinv", "slip", printed), "");
    EXPECT_FALSE(platform::FileExists(target));
    EXPECT_EQ(rows(), std::vector<std::string>{});
    EXPECT_EQ(act.DSignMsg, "Document has been withdrawn successfully.");

    // A print document nobody signs: nothing done.
    act.DSignStatus.clear();
    EXPECT_EQ(c.obj->UpdateDigiSign("sinv", "other", printed), "");
    EXPECT_EQ(rows(), std::vector<std::string>{});
}

}  // namespace signatureservertest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_SIGNATURE_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, signatureservertest, SendReportReplaceWithdraw)
