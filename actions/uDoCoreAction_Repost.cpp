// The gen-map repost job: the queued records of repostgenmap have their gen-map postings written again
// through the transaction controller of their form.
#include "actions/uDoCoreAction.h"

#include <memory>

#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

// Inside a transaction the job did not open, a failed row is undone to here, so that its partial
// postings do not stay in the caller's transaction and its status can still be written.
const char* const kRowSavepoint = "repostgenmap_row";

}  // namespace

void TDoCoreAction::RepostGenmap() {
    TDBManager& dbm = *qop->dbm;
    TGeneralFunctions& g = *dbm.gf;
    Error_msg.clear();
    Trace("RepostGenmap begins");
    std::unique_ptr<TXDS> queue(dbm.GetXDS(nullptr));
    queue->setbuffered(true);
    SetStatement(*queue, "select * from repostgenmap where status = 0  order by transid,recordid");
    queue->open();
    std::unique_ptr<TXDS> status(dbm.GetXDS(nullptr));
    const auto setStatus = [&](const std::string& sql, const std::string& transid, double recordid,
                               const std::string* remarks) {
        status->close();
        status->SetSqlText(sql);
        int n = 0;
        if (remarks) status->AssignParam(n++, *remarks, "c");
        status->AssignParam(n++, transid, "c");
        status->AssignParam(n, RecordIdText(recordid), "n");
        status->execsql();
    };
    std::string current;
    std::unique_ptr<TDbCall> dbcall;
    for (; !queue->eof(); queue->next()) {
        bool wasOpen = false, rowSavepoint = false;
        const std::string transid = queue->fieldbyname("transid").AsString();
        const double recordid = queue->fieldbyname("recordid").AsFloat();
        try {
            // A form that cannot be bound fails its rows; the next row tries again.
            if (transid != current || !dbcall) {
                dbcall.reset();
                current.clear();
                Trace("Creating dbcall.");
                auto call = std::make_unique<TDbCall>();
                call->qoprovider = qop;
                call->Dbm = qop->dbm;
                call->Settransid(transid);
                call->CreateMapObjects();
                dbcall = std::move(call);
                current = transid;
            }
            wasOpen = dbm.InTransaction();
            if (wasOpen) {
                dbm.Connection->DriverConnection()->Savepoint(kRowSavepoint);
                rowSavepoint = true;
            }
            dbcall->ErrorStr.clear();  // a row's failure is not the next row's
            Trace("Loading data. Recordid : " + RecordIdText(recordid));
            dbcall->LoadData(recordid);
            if (!wasOpen) dbm.StartTransaction(g.connectionname);
            dbcall->Validate->FromMap = true;
            dbcall->Validate->Validation = true;
            dbcall->Validate->Loading = false;
            TProvideLink& link = *dbcall->ProvideLink;
            link.GenMapsForRepost.SetCommaText(queue->fieldbyname("genmapname").AsString());
            link.Modify = true;
            link.SaveLinkTransForRepost(recordid);
            if (!dbcall->ErrorStr.empty()) throw Exception(dbcall->ErrorStr);
            setStatus("update repostgenmap set status=1 where transid = :tid and recordid=:recid", transid,
                      recordid, nullptr);
            if (!wasOpen) dbm.Commit(g.connectionname);
            if (rowSavepoint) dbm.Connection->DriverConnection()->ReleaseSavepoint(kRowSavepoint);
            Trace("Completed RepostGenmap for transid =" + transid + " recordid =" + RecordIdText(recordid));
        } catch (const std::exception& e) {
            Error_msg = e.what();
        }
        if (!Error_msg.empty()) {
            Log("\\uDoCoreAction\\RepostGenmap - " + Error_msg);
            if (rowSavepoint) {
                db::IDbConnection& c = *dbm.Connection->DriverConnection();
                c.RollbackToSavepoint(kRowSavepoint);
                c.ReleaseSavepoint(kRowSavepoint);
            } else if (!wasOpen && dbm.InTransaction()) {
                dbm.RollBack(g.connectionname);
            }
            Trace("Error in RepostGenmap. " + Error_msg);
            setStatus(
                "update repostgenmap set status=2, errormsg = :rem  where transid = :tid and recordid=:recid",
                transid, recordid, &Error_msg);
            Error_msg.clear();
        }
    }
    dbcall.reset();
    queue->close();
}
