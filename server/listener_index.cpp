/*
 * Keeps weak references to listeners in three hashes, keyed by target path, by collection group id
 * and by group prefix, so that a changed path costs a few lookups. Adding files a listener under
 * one or two keys; a lookup visits up to four buckets and hands each live listener to a callback.
 * Nothing is taken out when a listener ends: lookups and a periodic sweep drop dead entries, and
 * both must keep the shared entry count right, as it decides when to sweep.
 */
#include "server/listener_index.h"

#include "server/listener_fanout.h"
#include "server/store_paths.h"

#include <algorithm>

namespace orvello::server {

namespace {

// "groups/ID/" of a target in a group, else nothing.
QString listenerIndexGroupOf(const QString& target)
{
    const QString groups = paths::groups() + u'/';
    if (!target.startsWith(groups))
        return {};
    // The search starts behind the prefix, so the slash found is the one that ends the id:
    // "groups/ID/expenses" gives "groups/ID/", while "groups/ID" has no such slash and gives
    // nothing.
    const qsizetype end = target.indexOf(u'/', groups.size());
    return end < 0 ? QString() : target.left(end + 1);
}

} // namespace

void ListenerIndex::add(const std::shared_ptr<Connection>& c, const std::shared_ptr<Listener>& l)
{
    const Entry e {c, l};
    const auto put = [&](QHash<QString, Bucket>& buckets, const QString& key) {
        buckets[key].push_back(e);
        ++entries_;
    };
    // A collection-group query has no single path, so its target stays empty and it gets no group
    // entry below.
    const QString target = !l->query ? l->path : l->query->isCollectionGroup() ? QString() : l->query->collectionPath;
    if (l->query && l->query->isCollectionGroup())
        put(byCollectionGroup_, l->query->collectionGroup);
    else
        put(byTarget_, target);
    if (const QString group = listenerIndexGroupOf(target); !group.isEmpty())
        put(byGroup_, group);
    if (entries_ >= sweepAt_)
        sweep();
}

void ListenerIndex::visit(QHash<QString, Bucket>& buckets, const QString& key, std::vector<const Listener*>& seen, const Found& found)
{
    const auto it = buckets.find(key);
    if (it == buckets.end())
        return;
    // Collected before any is told: telling may add listeners, or close a
    // connection and so remove some.
    std::vector<std::pair<std::shared_ptr<Connection>, std::shared_ptr<Listener>>> live;
    Bucket& bucket = *it;
    for (std::size_t i = 0; i < bucket.size();) {
        auto c = bucket[i].connection.lock();
        auto l = bucket[i].listener.lock();
        if (!c || !l || l->removed) {
            // The last entry fills the gap, so the order in a bucket is not kept; `i` stays put
            // because the entry moved here is still unchecked.
            bucket[i] = std::move(bucket.back());
            bucket.pop_back();
            --entries_;
            continue;
        }
        ++i;
        if (std::find(seen.begin(), seen.end(), l.get()) != seen.end())
            continue;
        seen.push_back(l.get());
        live.emplace_back(std::move(c), std::move(l));
    }
    if (bucket.empty())
        buckets.erase(it);
    // `it` and `bucket` must not be used from here on: a callback that adds a listener may rehash
    // the map or sweep it.
    for (const auto& [c, l] : live)
        found(c, l);
}

void ListenerIndex::candidates(const QString& path, const QString& parent, const QString& parentId, const QString& groupPrefix, const Found& found)
{
    // Shared by all four visits: a query on a collection inside a group sits in both byTarget_ and
    // byGroup_, yet is told once.
    std::vector<const Listener*> seen;
    visit(byTarget_, path, seen, found);
    visit(byTarget_, parent, seen, found);
    visit(byCollectionGroup_, parentId, seen, found);
    if (!groupPrefix.isEmpty())
        visit(byGroup_, groupPrefix, seen, found);
}

void ListenerIndex::sweep()
{
    entries_ = 0;
    for (auto* buckets : {&byTarget_, &byCollectionGroup_, &byGroup_}) {
        for (auto it = buckets->begin(); it != buckets->end();) {
            std::erase_if(*it, [](const Entry& e) {
                const auto l = e.listener.lock();
                return !l || l->removed || e.connection.expired();
            });
            if (it->empty()) {
                it = buckets->erase(it);
            } else {
                entries_ += it->size();
                ++it;
            }
        }
    }
    // Doubling keeps sweeps rare as the index grows: 3000 entries left put the next one at 6000,
    // 300 left at 1024.
    sweepAt_ = std::max<std::size_t>(1024, 2 * entries_);
}

void ListenerIndex::clear()
{
    byTarget_.clear();
    byCollectionGroup_.clear();
    byGroup_.clear();
    entries_ = 0;
    sweepAt_ = 1024;
}

} // namespace orvello::server
