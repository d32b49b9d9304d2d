#pragma once

#include "platform/functions/functions.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>

namespace platform {

class AppCore;

// Server functions run in this process. Handlers are registered by the
// subsystems that own them; a handler signals a refusal by throwing
// FunctionsError, and anything else it throws reaches the caller as
// "internal" so that no stray exception type escapes the service.
class LocalFunctions final : public Functions {
public:
    using CallerProvider = std::function<CallContext()>;

    // `settings` decides which outside services are set up; `caller` names
    // the signed-in account at each call (nobody when not given).
    LocalFunctions(std::shared_ptr<AppCore> settings, CallerProvider caller = {});

    QCoro::Task<QVariantMap> call(const QString& name, const QVariantMap& data = {}) override;
    // The same for `caller` instead of the provider's account: a server
    // runs each call as the account of the connection it came on.
    QCoro::Task<QVariantMap> callAs(CallContext caller, QString name, QVariantMap data);

    void registerHandler(const QString& name, FunctionHandler handler, QStringList requiredSettings = {}) override;
    bool hasHandler(const QString& name) const { return handlers_.contains(name); }

    // The settings each function that reaches an outside service needs;
    // those functions answer "unavailable" until they are set, also while
    // their handler is not yet registered.
    static const QHash<QString, QStringList>& outsideServiceSettings();

private:
    struct Entry {
        FunctionHandler handler;
        QStringList requiredSettings;
    };
    QStringList missingSettings(const QStringList& keys) const;

    std::shared_ptr<AppCore> settings_;
    CallerProvider caller_;
    QHash<QString, Entry> handlers_;
};

} // namespace platform
