// Record locks per session, the marker rows of the save check, process definitions and the amendment flag.
#include "provider/uQoProvider.h"

#include <cmath>

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// A record id as the digits of a number; anything else is refused before a statement is built.
std::string RecordIdNumber(const std::string& recid) {
    const std::string t = Trim(recid);
    bool digits = !t.empty();
    size_t start = (t.size() > 1 && t[0] == '-') ? 1 : 0;
    for (size_t i = start; i < t.size(); ++i)
        if (!(t[i] >= '0' && t[i] <= '9') && t[i] != '.') digits = false;
    double v = 0;
    if (!digits || !TryStrToFloat(t, v))
        throw EConvertError("'" + recid + "' is not a valid floating point value");
    return t;
}

std::string RecordIdNumber(double recid) {
    if (!std::isfinite(recid)) throw EConvertError("Invalid record id");
    return FloatToStrF(recid, ffFixed, 18, 0);
}

}  // namespace

std::string TQoProvider::LockTable() const {
    return G().MobileWSFlag ? "qomtranscontrol" : "qotranscontrol";
}

std::string TQoProvider::LockSessionId() const {
    if (G().IsService) return G().SessionId;
    return IntToStr(dbm->Connection ? dbm->Connection->ConnectNo : -1);
}

bool TQoProvider::LockGateOpen() const {
    return G().Qop_LockOnRead && LowerCase(Copy(G().username, 1, 6)) != "portal";
}

bool TQoProvider::CheckExistanceInTransControl(const std::string& recid, const std::string& transid) {
    if (!LockGateOpen()) return false;
    Trace(">>CheckExistanceInTransControl starts");
    const std::string id = RecordIdNumber(recid);
    auto d = NewXDS(true);
    SetStatement(*d, "select username from " + LockTable() + " where recordid = " + id +
                         " and sessionid <> " + QuotedStr(LockSessionId()) +
                         " and transid = " + QuotedStr(transid));
    d->open();
    G().RecordLockedBy.clear();
    bool result = false;
    if (!d->isempty()) {
        d->first();
        G().RecordLockedBy = d->fieldbyname("username").AsString();
        result = true;
    }
    d->close();
    Trace(">>CheckExistanceInTransControl ends");
    return result;
}

void TQoProvider::InsertIntoTransControl(const std::string& transid, double recid) {
    if (!LockGateOpen()) return;
    Trace(">>InsertIntoTransControl procedure starts");
    const std::string id = RecordIdNumber(recid);
    auto d = NewXDS(false);
    DeleteTransControl();
    const double now = dbm->GetServerDateTime();
    d->Submit("username", G().username, "c");
    d->Submit("sessionid", LockSessionId(), "c");
    d->Submit("transid", transid, "c");
    d->Submit("recordid", id, "n");
    d->Submit("loadedon", DateTimeToStr(now), "d");
    d->AddOrEdit(LockTable(), "1=2");
    d->Post();
    d->close();
    Trace(">>InsertIntoTransControl procedure end.");
}

void TQoProvider::DeleteTransControl() {
    if (!LockGateOpen()) return;
    Trace(">>DeleteTransControl procedure starts");
    std::string sql = "delete from " + LockTable() + " where ";
    if (!G().username.empty()) sql += "username = " + QuotedStr(G().username) + " and ";
    sql += "sessionid = " + QuotedStr(LockSessionId());
    ExecSQL(sql, "", "", false);
    Trace(">>DeleteTransControl procedure ends");
}

void TQoProvider::DeleteTransControl(const std::string& recid, const std::string& transid,
                                     const std::string& suser) {
    if (!LockGateOpen()) return;
    Trace(">>DeleteTransControl (Overload) procedure starts");
    const std::string id = RecordIdNumber(recid);
    std::string sql = "delete from " + LockTable() + " where ";
    if (suser.empty()) sql += "sessionid = " + QuotedStr(LockSessionId()) + " and ";
    sql += "recordid = " + id + " and transid = " + QuotedStr(transid);
    ExecSQL(sql, "", "", false);
    Trace(">>DeleteTransControl (Overload) procedure ends");
}

void TQoProvider::DeleteUserTransControl(const std::string& recid, const std::string& transid) {
    if (!LockGateOpen()) return;
    const std::string id = RecordIdNumber(recid);
    ExecSQL("delete from " + LockTable() + " where username = " + QuotedStr(G().username) +
                " and recordid = " + id + " and transid = " + QuotedStr(transid),
            "", "", false);
}

void TQoProvider::InsertIntoTransCheck() {
    G().GenMapTrans = true;
    if (G().SessionId.empty()) return;
    xTransCheck->close();
    SetStatement(*xTransCheck,
                 "insert into Qop_TransCheck (sessionid) values (" + QuotedStr(G().SessionId) + ")");
    xTransCheck->execsql();
}

void TQoProvider::DeleteFromTransCheck() {
    G().TransCheckCount = 0;
    G().GenMapTrans = false;
    if (G().SessionId.empty()) return;
    xTransCheck->close();
    SetStatement(*xTransCheck, "delete from Qop_TransCheck where sessionid = " + QuotedStr(G().SessionId));
    xTransCheck->execsql();
}

bool TQoProvider::ValidateTransCheck() {
    Trace("uQoProvider\\ValidateTransCheck starts.");
    Trace("uQoProvider\\SessioID " + G().SessionId);
    bool result = true;
    if (!G().SessionId.empty()) {
        result = false;
        forcds->close();
        forcds->setbuffered(true);
        SetStatement(*forcds,
                     "select sessionid from Qop_TransCheck where sessionid = " + QuotedStr(G().SessionId));
        forcds->open();
        int n = 0;
        for (forcds->first(); !forcds->eof(); forcds->next()) ++n;
        if (n + 1 == G().TransCheckCount) {
            Trace("uQoProvider\\TransCheckCounts are same.");
            result = true;
        } else {
            Trace("uQoProvider\\TransCheckCounts : " + IntToStr(n + 1));
            Trace("uQoProvider\\TransCheckCount mismatching.");
        }
        forcds->close();
    }
    Trace("uQoProvider\\ValidateTransCheck ends.");
    return result;
}

namespace {
const char* const kV2Head =
    "SELECT ppm.powner as processowner , ppm.pownerflg as processownerflg, ppm.amendment, pdv.*  FROM "
    "QoprocessDefV2 pdv  JOIN qopdef_peg_processmaster ppm ON pdv.processname = ppm.caption  WHERE ";
}

std::unique_ptr<TXDS> TQoProvider::CheckQoProcessDef(const std::string& transtype,
                                                     const std::string& PEGVersion) {
    Trace("CheckQoProcessDef starts...");
    std::unique_ptr<TXDS> d;
    try {
        d = NewXDS(true);
        const std::string v = LowerCase(PEGVersion);
        const std::string L = Lower();
        const std::string tt = QuotedStr(LowerCase(transtype));
        bool v1Empty = false;
        if (v.empty() || v == "v1") {
            SetStatement(*d, "select * from QoProcessDef where " + L + "(transid) = " + tt + " and " + L +
                                 "(active) = 't' and " + L + "(tasktype) = 'make'");
            d->open();
            if (!d->isempty()) {
                Trace("CheckQoProcessDef ends.");
                return d;
            }
            v1Empty = true;
        }
        if ((v1Empty && v.empty()) || v == "v2") {
            d->close();
            d->setbuffered(true);
            SetStatement(*d, std::string(kV2Head) + L + "(pdv.transid) = " + tt + " and " + L +
                                 "(pdv.active) = 't' and " + L +
                                 "(pdv.tasktype) = 'make' and (ppm.amendment is null or " +
                                 "ppm.amendment = '' or " + L + "(ppm.amendment) <> 't')");
            d->open();
            Trace("CheckQoProcessDef ends.");
            return d;
        }
        d.reset();
    } catch (const std::exception& e) {
        Log("CheckQoProcessDef", e.what());
        d.reset();
        Trace(std::string("CheckQoProcessDef Error : ") + e.what());
    }
    Trace("CheckQoProcessDef ends.");
    return nullptr;
}

std::unique_ptr<TXDS> TQoProvider::IsAmendmentEnabled(const std::string& transtype) {
    Trace("IsAmendmentEnabled starts...");
    try {
        auto d = NewXDS(true);
        const std::string L = Lower();
        SetStatement(*d, std::string(kV2Head) + L + "(pdv.transid) = " + QuotedStr(LowerCase(transtype)) +
                             " and " + L + "(pdv.active) = 't' and " + L +
                             "(ppm.amendment) = 't' order by indexno");
        d->open();
        Trace("IsAmendmentEnabled ends.");
        if (!d->isempty()) return d;
        return nullptr;
    } catch (const std::exception& e) {
        Log("IsAmendmentEnabled", e.what());
        Trace(std::string("IsAmendmentEnabled Error : ") + e.what());
    }
    Trace("IsAmendmentEnabled ends.");
    return nullptr;
}
