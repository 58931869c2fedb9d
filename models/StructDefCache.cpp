// The service host's prototypes of form definition models.
#include "models/StructDefCache.h"

#include "data/uDBManager.h"
#include "models/uStructDef.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"

using namespace platform;

// A kept prototype with what it was loaded from: the stored text and the session settings the loading
// reads (the user and group of change tracking are applied to each copy).
struct TStructDefCache::Entry {
    std::string text;
    bool fastData = false;
    int qodecimal = -1;
    std::unique_ptr<const TStructDef> prototype;
};

TStructDefCache& TStructDefCache::Host() {
    static TStructDefCache cache;
    return cache;
}

bool TStructDefCache::Serves(const TQoProvider& qoprovide) {
    const TGeneralFunctions* g = qoprovide.dbm ? qoprovide.dbm->gf : nullptr;
    return g && g->IsService && !g->QoRuleNode;
}

std::unique_ptr<TStructDef> TStructDefCache::Definition(TQoProvider& qoprovide, const std::string& name) {
    const TGeneralFunctions& g = *qoprovide.dbm->gf;
    std::string text = qoprovide.GetStructureText("tstructs", name, "");
    // The forms of different databases of one host are kept apart.
    const std::string key = g.dbase + '\n' + g.connectionname + '\n' + g.schemaname + '\n' + LowerCase(name);
    std::shared_ptr<const Entry> kept;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = entries_.find(key); it != entries_.end()) kept = it->second;
    }
    if (kept && kept->text == text && kept->fastData == g.FastDataFlag && kept->qodecimal == g.qodecimal) {
        std::unique_ptr<TStructDef> copy = kept->prototype->CopyFor(qoprovide);
        std::lock_guard lock(mutex_);
        ++copies_;
        return copy;
    }
    auto entry = std::make_shared<Entry>();
    entry->fastData = g.FastDataFlag;
    entry->qodecimal = g.qodecimal;
    std::unique_ptr<TStructDef> loaded = TStructDef::LoadForPrototype(qoprovide, TXMLDocument::FromXML(text));
    entry->text = std::move(text);
    entry->prototype = loaded->TakePrototype();
    std::lock_guard lock(mutex_);
    ++loads_;
    if (entry->prototype) {
        if (entries_.size() >= kMaxForms && !entries_.count(key)) entries_.clear();
        entries_[key] = std::move(entry);
    }
    return loaded;
}

uint64_t TStructDefCache::Loads() const {
    std::lock_guard lock(mutex_);
    return loads_;
}

uint64_t TStructDefCache::Copies() const {
    std::lock_guard lock(mutex_);
    return copies_;
}
