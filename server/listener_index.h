#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace orvello::server {

struct Connection;
struct Listener;

// The listeners a change may concern, found without asking each of the
// server's listeners in turn (a server of a thousand connections would ask
// a thousand for every commit): by their target's path, by the collection
// id a collection-group query names, and by the group a target is in, as a
// change in a group reaches some of its targets through its private ledger.
//
// It finds more than it must, never fewer: the caller still asks each one
// found whether the change concerns it. Listeners are not taken out one by
// one: those removed or gone are dropped as they are come across, and all
// of them once the index has grown to twice what it held after the last
// such sweep.
class ListenerIndex {
public:
    using Found = std::function<void(const std::shared_ptr<Connection>&, const std::shared_ptr<Listener>&)>;

    void add(const std::shared_ptr<Connection>& c, const std::shared_ptr<Listener>& l);
    // Each listener still listening that a change of `path` may concern,
    // at most once per call.
    void candidates(const QString& path, const QString& parent, const QString& parentId, const QString& groupPrefix, const Found& found);
    void clear();

private:
    struct Entry {
        std::weak_ptr<Connection> connection;
        std::weak_ptr<Listener> listener;
    };
    using Bucket = std::vector<Entry>;

    void visit(QHash<QString, Bucket>& buckets, const QString& key, std::vector<const Listener*>& seen, const Found& found);
    void sweep();

    QHash<QString, Bucket> byTarget_;
    QHash<QString, Bucket> byCollectionGroup_;
    QHash<QString, Bucket> byGroup_;
    std::size_t entries_ = 0;
    std::size_t sweepAt_ = 1024;
};

} // namespace orvello::server
