#pragma once
// The two walks of the difference comparison over an incoming and an installed item list: by name (a
// lower-cased key; every name on one side only is created or deleted once, every name on both sides is
// compared once, the first item of a name standing for it) and by position (pairs compared, the rest of
// the longer list created or deleted). Used by the form and the iview comparison.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Numbers.h"
#include "platform/StringList.h"
#include "platform/Strings.h"

namespace importdiff {

// First positions of the lower-cased keys of one side.
using TKeyIndex = std::unordered_map<std::string, int>;

inline void IndexKeys(platform::TStringList& list, TKeyIndex& index, const std::vector<std::string>& keys) {
    list.Clear();
    index.clear();
    for (const std::string& k : keys) {
        const std::string lower = platform::LowerCase(k);
        index.emplace(lower, list.Count());
        list.Add(lower);
    }
}

inline int Find(const TKeyIndex& index, const std::string& key) {
    const auto it = index.find(key);
    return it == index.end() ? -1 : it->second;
}

// The name-matched walk over two item lists: every name on one side only is created or deleted once,
// every name on both sides is compared once (the incoming item with the first installed one of its name,
// and the other way round).
template <class Item>
void CompareByName(const std::vector<std::unique_ptr<Item>>& nItems,
                   const std::vector<std::unique_ptr<Item>>& oItems, platform::TStringList& nlist,
                   platform::TStringList& olist, const std::function<std::string(const Item&)>& key,
                   const std::function<void(Item& n, Item& o, const std::string& name)>& compare,
                   const std::function<void(Item& n, const std::string& name)>& created,
                   const std::function<void(Item& o, const std::string& name)>& deleted) {
    std::vector<std::string> nkeys, okeys;
    for (const auto& i : nItems) nkeys.push_back(key(*i));
    for (const auto& i : oItems) okeys.push_back(key(*i));
    TKeyIndex nindex, oindex;
    IndexKeys(nlist, nindex, nkeys);
    IndexKeys(olist, oindex, okeys);
    const int o = olist.Count(), n = nlist.Count();
    auto incoming = [&](int index, bool compareFound) {
        const std::string& name = nlist[index];
        const int j = Find(oindex, name);
        if (j < 0)
            created(*nItems[index], name);
        else if (compareFound)
            compare(*nItems[index], *oItems[j], name);
    };
    auto installed = [&](int index, bool compareFound) {
        const std::string& name = olist[index];
        const int j = Find(nindex, name);
        if (j < 0)
            deleted(*oItems[index], name);
        else if (compareFound)
            compare(*nItems[j], *oItems[index], name);
    };
    if (o < n) {
        for (int i = 0; i < n; ++i) {
            incoming(i, true);
            if (i < o) installed(i, false);
        }
    } else {
        for (int i = 0; i < o; ++i) {
            installed(i, true);
            if (i < n) incoming(i, false);
        }
    }
}

// The position-matched walk: pairs are compared, items beyond the shorter list are created or deleted.
template <class Item>
void CompareByPosition(const std::vector<std::unique_ptr<Item>>& nItems,
                       const std::vector<std::unique_ptr<Item>>& oItems, const std::string& prefix,
                       const std::function<void(Item& n, Item& o, const std::string& name)>& compare,
                       const std::function<void(Item& n, const std::string& name)>& created,
                       const std::function<void(const std::string& name)>& deleted) {
    const size_t o = oItems.size(), n = nItems.size();
    const size_t pairs = std::min(o, n);
    for (size_t p = 0; p < pairs; ++p)
        compare(*nItems[p], *oItems[p], prefix + platform::IntToStr(static_cast<int>(p + 1)));
    for (size_t p = pairs; p < n; ++p)
        created(*nItems[p], prefix + platform::IntToStr(static_cast<int>(p + 1)));
    for (size_t p = pairs; p < o; ++p) deleted(prefix + platform::IntToStr(static_cast<int>(p + 1)));
}

}  // namespace importdiff
