#pragma once
// A driver connection whose server session is ended from an administrator's session just before a chosen
// statement is sent (pg_terminate_backend, KILL CONNECTION): the statement then meets a really dropped
// connection, as after a network failure or an operator's kill, wherever it falls (a probe, a statement
// inside a transaction, a commit). Counted, as the places to drop at, are every statement and every commit.
// A reconnect made through it is counted and connects for real (no statement of the run should need one).
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/drivers/DbDriver.h"

namespace updtest {

class DroppingConnection : public db::IDbConnection {
public:
    // `dropAt`: the counted statement before which the session is ended (0: never); `admin`: a session of
    // the same server allowed to end it.
    DroppingConnection(std::unique_ptr<db::IDbConnection> inner, int64_t dropAt, db::IDbConnection& admin)
        : inner_(std::move(inner)), dropAt_(dropAt), admin_(admin) {
        ReadSessionId();
    }
    int64_t Counted() const { return counted_; }
    // Whether the session was ended.
    bool Stopped() const { return dropped_; }
    int Reconnects() const { return reconnects_; }
    // The counted statements' texts in order ("commit" for a commit).
    const std::vector<std::string>& Sent() const { return sent_; }

    void Connect(const db::ConnectParams& params) override {
        inner_->Connect(params);
        Reconnected();
    }
    void Disconnect() override { inner_->Disconnect(); }
    bool Connected() const override { return inner_->Connected(); }
    void Reconnect() override {
        inner_->Reconnect();
        Reconnected();
    }
    const std::string& Kind() const override { return inner_->Kind(); }
    std::unique_ptr<db::IDbResult> Query(const std::string& sql, const db::Params& params) override {
        Sending(sql);
        return inner_->Query(sql, params);
    }
    std::unique_ptr<db::IDbResult> QueryDirect(const std::string& sql) override {
        Sending(sql);
        return inner_->QueryDirect(sql);
    }
    std::unique_ptr<db::IDbResult> QueryBinary(const std::string& sql) override {
        Sending(sql);
        return inner_->QueryBinary(sql);
    }
    std::unique_ptr<db::IDbResult> QueryBinary(const std::string& sql, const db::Params& params) override {
        Sending(sql);
        return inner_->QueryBinary(sql, params);
    }
    std::unique_ptr<db::IDbResult> Describe(const std::string& sql, const db::Params& params) override {
        return inner_->Describe(sql, params);
    }
    void StartTransaction() override { inner_->StartTransaction(); }
    void Commit() override {
        Sending("commit");
        inner_->Commit();
    }
    void Rollback() override { inner_->Rollback(); }
    bool InTransaction() const override { return inner_->InTransaction(); }
    void Savepoint(const std::string& name) override { inner_->Savepoint(name); }
    void RollbackToSavepoint(const std::string& name) override { inner_->RollbackToSavepoint(name); }
    void ReleaseSavepoint(const std::string& name) override { inner_->ReleaseSavepoint(name); }
    std::vector<std::string> CallProcedure(const std::string& name, const std::vector<std::string>& inputs,
                                           int outputCount) override {
        Sending(name);
        return inner_->CallProcedure(name, inputs, outputCount);
    }

private:
    void ReadSessionId() {
        auto r =
            inner_->QueryDirect(Kind() == "postgre" ? "select pg_backend_pid()" : "select connection_id()");
        session_ = std::string(r->Value(0, 0));
    }
    void Reconnected() {
        ++reconnects_;
        ReadSessionId();
    }
    // Ends the session before the chosen statement; the statement itself then goes to the dropped session.
    void Sending(const std::string& sql) {
        sent_.push_back(sql);
        if (++counted_ != dropAt_) return;
        dropped_ = true;
        // PostgreSQL: waits until the session has ended. MariaDB: the kill closes an idle session's socket
        // and the session ends on its own thread (its locks with it), so the wait is done here, as on
        // PostgreSQL: the next run must not meet the ended session's run lock.
        if (Kind() == "postgre") {
            admin_.QueryDirect("select pg_terminate_backend(" + session_ + ", 10000)");
            return;
        }
        admin_.QueryDirect("kill connection " + session_);
        std::string gone = "select count(*) from information_schema.processlist where id = ";
        gone += session_;
        for (int i = 0; i < 200 && std::string(admin_.QueryDirect(gone)->Value(0, 0)) != "0"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::unique_ptr<db::IDbConnection> inner_;
    int64_t dropAt_ = 0;
    db::IDbConnection& admin_;
    std::string session_;
    int64_t counted_ = 0;
    bool dropped_ = false;
    int reconnects_ = 0;
    std::vector<std::string> sent_;
};

}  // namespace updtest
