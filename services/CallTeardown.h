#pragma once
// What a service call leaves to do once its answer is final: the destruction of the objects it made and,
// with the database session, the release of its pooled connection (the session reset). The host hands
// the answer to its client first and then runs these steps on the same worker, before that worker takes
// its next request and before a stop or drain counts the call as finished. Everything a client or an
// operator can observe (commit, log rows, key files, session rows) happens before the answer, never here.
// One per call, owned by whoever runs the call; never shared between calls.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TCallTeardown {
public:
    TCallTeardown() = default;
    TCallTeardown(const TCallTeardown&) = delete;
    TCallTeardown& operator=(const TCallTeardown&) = delete;
    // A teardown nobody ran (a call made in-process) runs as its owner goes.
    ~TCallTeardown() { Run(); }

    // `owner` goes at the teardown. Steps run in the order they were handed over, so an object handed
    // over before the objects it uses goes before them, as it would have gone in place.
    template <class T>
    void Destroy(std::unique_ptr<T> owner) {
        if (!owner) return;
        Add([kept = std::shared_ptr<T>(std::move(owner))]() mutable { kept.reset(); });
    }
    void Add(std::function<void()> step) { steps_.push_back(std::move(step)); }
    bool Empty() const { return steps_.empty(); }

    // Runs every step in order; one that raises does not keep the later ones from running. Answers what
    // each failed step raised, in order.
    std::vector<std::string> Run() {
        std::vector<std::string> failures;
        std::vector<std::function<void()>> steps;
        steps.swap(steps_);
        for (std::function<void()>& step : steps) {
            try {
                step();
            } catch (const std::exception& e) {
                failures.emplace_back(e.what());
            } catch (...) {
                failures.emplace_back("unknown exception");
            }
            step = nullptr;  // what the step holds goes with it, in order
        }
        return failures;
    }

private:
    std::vector<std::function<void()>> steps_;
};
