#pragma once
// The whole form definition models of a service host, loaded once per form and definition text and
// copied for each call that binds the form.
//
// A call reads the form's stored text as it would to load the model (through the provider, whose reads
// the definition stamp keeps current); when the prototype kept for the form was loaded from the same text
// with the same session settings that loading depends on, the call gets a copy of it
// (TStructDef::CopyFor), else the model is loaded from the text and its prototype kept in place of the
// old one. A changed definition thus gives a newly loaded model at the next call of every host. The
// prototypes are never changed once kept and the copies share nothing with them, so that calls on any
// thread may copy at once.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class TQoProvider;
class TStructDef;

class TStructDefCache {
public:
    // At most this many forms are kept; one more forgets the others first.
    static constexpr size_t kMaxForms = 512;

    // The cache of this process.
    static TStructDefCache& Host();

    // Whether the session of qoprovide takes its models from the cache: a service session without rules
    // of its own (TGeneralFunctions::QoRuleNode).
    static bool Serves(const TQoProvider& qoprovide);
    // The model TStructDef(qoprovide, name, "", "") loads, for a session the cache serves.
    std::unique_ptr<TStructDef> Definition(TQoProvider& qoprovide, const std::string& name);

    // How many models were loaded, and how many copied, since the process began (for tests).
    uint64_t Loads() const;
    uint64_t Copies() const;

private:
    struct Entry;
    mutable std::mutex mutex_;  // guards everything below
    std::unordered_map<std::string, std::shared_ptr<const Entry>> entries_;
    uint64_t loads_ = 0, copies_ = 0;
};
