// A driver connection that stops after a chosen statement, as that of a killed program.
#include "tests/schemaupdate/StoppingConnection.h"

#include "platform/Strings.h"

namespace updtest {

bool StoppingConnection::Counts(const std::string& sql) {
    const std::string text = platform::LowerCase(platform::Trim(sql));
    // The text is trimmed and lowercased first, so " SELECT a INTO b FROM c" counts through " into
    // ", while "select a from c" does not.
    return text.rfind("select", 0) != 0 || text.find(" into ") != std::string::npos;
}

bool StoppingConnection::StopPoint(const std::string& sql) const {
    return Counts(sql) && !inner_->InTransaction();
}

void StoppingConnection::Alive() const {
    if (stopped_)
        throw db::DbError("Lost connection to server (the program was stopped)", 2013, "08S01", true);
}

void StoppingConnection::Ahead(const std::string& sql, const db::Params& params) {
    // A connection made with a count has an empty stopBefore_, and calling that would throw. After
    // Stop here, the Alive check in Sent throws before the picked statement is run.
    if (!stopped_ && stopBefore_ && stopBefore_(sql, params)) Stop();
}

void StoppingConnection::Stop() {
    // Set before the disconnect, so the connection counts as stopped even when Disconnect fails.
    // That failure is swallowed because Sent also calls Stop while passing on a statement's own
    // error.
    stopped_ = true;
    try {
        inner_->Disconnect();
    } catch (const std::exception&) {
        // Gone in any case.
    }
}

template <class Work>
auto StoppingConnection::Sent(bool counted, const Work& work) -> decltype(work()) {
    Alive();
    // Uncounted work leaves counted_ alone. With stopAfter_ 2, an insert makes it 1, a plain
    // select keeps 1 and a commit makes it 2 and is the last. As the count is at least 1 when
    // compared, 0 never matches.
    const bool last = counted && ++counted_ == stopAfter_;
    if (!last) return work();
    try {
        auto result = work();
        Stop();
        return result;
    } catch (...) {
        // The chosen statement ends the connection even when it fails.
        Stop();
        throw;
    }
}

void StoppingConnection::Connect(const db::ConnectParams& params) {
    Alive();
    inner_->Connect(params);
}

void StoppingConnection::Disconnect() {
    // Does nothing after a stop instead of throwing, unlike the other calls, since Stop has
    // already disconnected inner_.
    if (!stopped_) inner_->Disconnect();
}

void StoppingConnection::Reconnect() {
    Alive();
    inner_->Reconnect();
}

std::unique_ptr<db::IDbResult> StoppingConnection::Query(const std::string& sql, const db::Params& params) {
    Ahead(sql, params);
    return Sent(StopPoint(sql), [&] { return inner_->Query(sql, params); });
}

std::unique_ptr<db::IDbResult> StoppingConnection::QueryDirect(const std::string& sql) {
    Ahead(sql, {});
    return Sent(StopPoint(sql), [&] { return inner_->QueryDirect(sql); });
}

std::unique_ptr<db::IDbResult> StoppingConnection::QueryBinary(const std::string& sql) {
    Ahead(sql, {});
    return Sent(StopPoint(sql), [&] { return inner_->QueryBinary(sql); });
}

std::unique_ptr<db::IDbResult> StoppingConnection::QueryBinary(const std::string& sql,
                                                               const db::Params& params) {
    Ahead(sql, params);
    return Sent(StopPoint(sql), [&] { return inner_->QueryBinary(sql, params); });
}

std::unique_ptr<db::IDbResult> StoppingConnection::Describe(const std::string& sql,
                                                            const db::Params& params) {
    Alive();
    return inner_->Describe(sql, params);
}

void StoppingConnection::StartTransaction() {
    Alive();
    inner_->StartTransaction();
}

void StoppingConnection::Commit() {
    // Counted unconditionally, as StopPoint would refuse it while the transaction is open. The
    // stop follows the inner commit.
    Sent(true, [&] {
        inner_->Commit();
        // Sent keeps the result of the work in a variable, which a void call could not fill.
        return 0;
    });
}

void StoppingConnection::Rollback() {
    Alive();
    inner_->Rollback();
}

void StoppingConnection::Savepoint(const std::string& name) {
    Alive();
    inner_->Savepoint(name);
}

void StoppingConnection::RollbackToSavepoint(const std::string& name) {
    Alive();
    inner_->RollbackToSavepoint(name);
}

void StoppingConnection::ReleaseSavepoint(const std::string& name) {
    Alive();
    inner_->ReleaseSavepoint(name);
}

std::vector<std::string> StoppingConnection::CallProcedure(const std::string& name,
                                                           const std::vector<std::string>& inputs,
                                                           int outputCount) {
    // There is no statement text to test, so a call outside a transaction counts whatever the
    // procedure does, and stopBefore_ is not asked.
    return Sent(!inner_->InTransaction(), [&] { return inner_->CallProcedure(name, inputs, outputCount); });
}

}  // namespace updtest
