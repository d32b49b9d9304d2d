#pragma once

#include <QString>
#include <QStringList>

#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

namespace platform {

// The table of platform services the host hands to the app. Each entry is a
// named plugin holding one service object, or a placeholder that says the
// service is not available on this machine. The app asks for services by
// name and interface type and never constructs a concrete implementation.
class PluginRegistry {
public:
    PluginRegistry() = default;
    PluginRegistry(const PluginRegistry&) = delete;
    PluginRegistry& operator=(const PluginRegistry&) = delete;

    template <typename T>
    void add(const QString& name, std::shared_ptr<T> service)
    {
        put(name, std::static_pointer_cast<void>(std::move(service)), typeid(T).name(), QString());
    }

    // Registers a name whose service is not built here; lookups answer null
    // and status() explains why.
    void addPlaceholder(const QString& name, const QString& reason = QStringLiteral("unavailable"));

    // The service registered under `name` as interface T, or null when the
    // name is unknown, is a placeholder, or holds another interface.
    template <typename T>
    std::shared_ptr<T> get(const QString& name) const
    {
        const Entry* e = find(name);
        if (!e || !e->service || std::strcmp(e->typeName, typeid(T).name()) != 0)
            return nullptr;
        return std::static_pointer_cast<T>(e->service);
    }

    bool contains(const QString& name) const { return find(name) != nullptr; }
    bool isAvailable(const QString& name) const;
    // "available", the placeholder's reason, or "not registered".
    QString status(const QString& name) const;
    // Registration order.
    QStringList names() const;

    // Lets go of every service, the last registered first (what is made
    // later may use what came before it), and forgets the names. The
    // registry's own destruction does the same.
    void clear();
    ~PluginRegistry() { clear(); }

private:
    struct Entry {
        QString name;
        std::shared_ptr<void> service;
        // Compared by name, not by type_info address: the host and the app
        // library are separate images.
        const char* typeName = "";
        QString reason;
    };
    void put(const QString& name, std::shared_ptr<void> service, const char* typeName, const QString& reason);
    const Entry* find(const QString& name) const;

    std::vector<Entry> entries_;
};

} // namespace platform
