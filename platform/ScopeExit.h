#pragma once
// Clean-up written once, where the thing is taken: a guard that runs its clean-up when the scope ends,
// however it ends, and a guard that sets a value for the scope and puts the old one back. Their constructors
// are [[nodiscard]]: a guard left unnamed would end at once, so the compiler reports it.
#include <exception>
#include <type_traits>
#include <utility>

namespace platform {

// Runs `cleanUp` when the scope ends, on a return and on a failure alike, unless Release() was called
// first (a clean-up of the failure path only is released once the work has succeeded). A clean-up that
// fails while a failure is on its way is passed over, so that the caller sees the first failure; on the
// success path its failure reaches the caller.
//     platform::ScopeExit done([&] { ReleaseRunLock(); });
template <typename F>
class ScopeExit {
public:
    [[nodiscard]] explicit ScopeExit(F cleanUp)
        : cleanUp_(std::move(cleanUp)), failures_(std::uncaught_exceptions()) {}
    ~ScopeExit() noexcept(false) {
        if (released_) return;
        if (std::uncaught_exceptions() <= failures_) {
            cleanUp_();
            return;
        }
        try {
            cleanUp_();
        } catch (...) {
            // The failure in flight is the one reported.
        }
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    // The clean-up is not run.
    void Release() { released_ = true; }

private:
    F cleanUp_;
    int failures_;  // failures in flight when the guard was made: more at its end means a failure ends it
    bool released_ = false;
};

// Gives `target` the value `value` for the scope and puts the value it had back when the scope ends, on a
// return and on a failure alike; without a value it only keeps the old one to put back.
//     platform::Restore<bool> noLock(g.Qop_LockOnRead, false);
template <typename T>
class Restore {
public:
    [[nodiscard]] Restore(T& target, std::type_identity_t<T> value)
        : target_(target), old_(std::exchange(target, std::move(value))) {}
    [[nodiscard]] explicit Restore(T& target) : target_(target), old_(target) {}
    ~Restore() { target_ = std::move(old_); }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& target_;
    T old_;
};

}  // namespace platform
