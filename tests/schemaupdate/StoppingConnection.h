#pragma once
// A driver connection that stops as the connection of a killed program does: every statement up to and
// including the chosen one reaches the server, then the connection to the server is closed (the server
// rolls back the transaction it has open and releases the session's locks) and every later call fails as
// on a lost connection, reconnects included. Counted, as the places to stop at, are the statements that
// may change something (every statement but a plain read) sent outside a transaction, and the commits: a
// stop after a statement inside a transaction leaves what a stop before the transaction leaves. Statements
// the caller would send ahead are each sent when asked, so that the stop falls between any two of them.
// Made with a statement test instead, it stops just before the first statement the test picks, which is
// then never sent.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"

namespace updtest {

class StoppingConnection : public db::IDbConnection {
public:
    // `stopAfter`: the counted statement after which the connection stops (0: never).
    StoppingConnection(std::unique_ptr<db::IDbConnection> inner, int64_t stopAfter)
        : inner_(std::move(inner)), stopAfter_(stopAfter) {}
    // Whether the statement `sql` with `params` is the one before which the connection stops.
    using StopBefore = std::function<bool(const std::string& sql, const db::Params& params)>;
    StoppingConnection(std::unique_ptr<db::IDbConnection> inner, StopBefore stopBefore)
        : inner_(std::move(inner)), stopBefore_(std::move(stopBefore)) {}
    // The statements and commits counted so far.
    int64_t Counted() const { return counted_; }
    bool Stopped() const { return stopped_; }
    // False for a statement that only reads (a select without "into").
    static bool Counts(const std::string& sql);

    void Connect(const db::ConnectParams& params) override;
    void Disconnect() override;
    bool Connected() const override { return !stopped_ && inner_->Connected(); }
    void Reconnect() override;
    const std::string& Kind() const override { return inner_->Kind(); }
    std::unique_ptr<db::IDbResult> Query(const std::string& sql, const db::Params& params) override;
    std::unique_ptr<db::IDbResult> QueryDirect(const std::string& sql) override;
    std::unique_ptr<db::IDbResult> QueryBinary(const std::string& sql) override;
    std::unique_ptr<db::IDbResult> QueryBinary(const std::string& sql, const db::Params& params) override;
    std::unique_ptr<db::IDbResult> Describe(const std::string& sql, const db::Params& params) override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return !stopped_ && inner_->InTransaction(); }
    void Savepoint(const std::string& name) override;
    void RollbackToSavepoint(const std::string& name) override;
    void ReleaseSavepoint(const std::string& name) override;
    std::vector<std::string> CallProcedure(const std::string& name, const std::vector<std::string>& inputs,
                                           int outputCount) override;

private:
    // Whether the connection may stop after `sql`: a statement that counts, outside a transaction.
    bool StopPoint(const std::string& sql) const;
    // Fails once the connection has stopped.
    void Alive() const;
    // Stops the connection when `sql` is the statement to stop before.
    void Ahead(const std::string& sql, const db::Params& params);
    // Runs `work`; when `counted`, counts it and stops the connection after it when it is the chosen one
    // (its failure, if any, goes to the caller).
    template <class Work>
    auto Sent(bool counted, const Work& work) -> decltype(work());
    void Stop();
    std::unique_ptr<db::IDbConnection> inner_;
    int64_t stopAfter_ = 0;
    StopBefore stopBefore_;
    int64_t counted_ = 0;
    bool stopped_ = false;
};

}  // namespace updtest
