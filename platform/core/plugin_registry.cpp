/*
 * Keeps services in a vector whose order is the order of first registration. Adding a service and
 * adding a placeholder both go through put(), lookups go through find(), and clear() empties the
 * vector from the back.
 */
#include "platform/core/plugin_registry.h"


namespace platform {

void PluginRegistry::put(const QString& name, std::shared_ptr<void> service, const char* typeName,
                         const QString& reason)
{
    for (Entry& e : entries_) {
        if (e.name == name) {
            // A repeated name keeps its original slot, so the replacement is also released at that
            // slot's turn.
            e.service = std::move(service);
            e.typeName = typeName;
            e.reason = reason;
            return;
        }
    }
    entries_.push_back(Entry{name, std::move(service), typeName, reason});
}

void PluginRegistry::addPlaceholder(const QString& name, const QString& reason)
{
    // The null service is what marks a placeholder.
    put(name, nullptr, "", reason.isEmpty() ? QStringLiteral("unavailable") : reason);
}

// The pointer is into the vector, so a later put() or clear() can invalidate it.
const PluginRegistry::Entry* PluginRegistry::find(const QString& name) const
{
    for (const Entry& e : entries_)
        if (e.name == name)
            return &e;
    return nullptr;
}

bool PluginRegistry::isAvailable(const QString& name) const
{
    const Entry* e = find(name);
    return e && e->service;
}

QString PluginRegistry::status(const QString& name) const
{
    const Entry* e = find(name);
    if (!e)
        return QStringLiteral("not registered");
    return e->service ? QStringLiteral("available") : e->reason;
}

QStringList PluginRegistry::names() const
{
    QStringList out;
    out.reserve(int(entries_.size()));
    for (const Entry& e : entries_)
        out << e.name;
    return out;
}

void PluginRegistry::clear()
{
    // With A, B and C registered, C's destructor can still find A and B, but not itself.
    while (!entries_.empty()) {
        // Taken out before it goes: a service's destructor may look others up.
        std::shared_ptr<void> service = std::move(entries_.back().service);
        entries_.pop_back();
        service.reset();
    }
}

} // namespace platform
