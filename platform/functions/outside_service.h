#pragma once

#include "platform/functions/functions.h"
#include "platform/functions/service_key.h"

#include <QString>
#include <QUrl>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <memory>

namespace platform {

class AppCore;
class HttpClient;

// An outside service that a server function forwards its calls to (the
// assistant's model, the vehicle registry), with the checks every call
// starts with, so that each such function refuses a caller, a missing
// address and a missing key alike.
class OutsideService {
public:
    // How the service is named where it refuses and logs.
    class Names {
    public:
        // The subject of its refusals: "The assistant".
        QString service;
        // The refusal of a caller who is not signed in.
        QString signIn;
        // What its log lines start with: "AssistantFunction".
        QString logContext;
    };

    OutsideService(
        std::shared_ptr<AppCore> settings, std::shared_ptr<HttpClient> http, ServiceKeyProvider apiKey, QString urlSettingKey, Names names);

    // A setting of this installation; none without settings.
    QVariant setting(const QString& key) const;
    // A positive whole number from the settings, else `fallback`.
    int positiveSetting(const QString& key, int fallback) const;
    const std::shared_ptr<HttpClient>& http() const { return http_; }

    // The address to post to. Refuses a caller who is not signed in
    // ("unauthenticated"), as the key is the installation's and pays or
    // answers for every request, and a service without an address, an HTTP
    // client or a key provider ("unavailable").
    QUrl admit(const CallContext& caller) const;
    // The key at this call, trimmed: "unavailable" while none is stored or
    // it cannot be read. A failed read is logged; the key never is. Asked for
    // only once the caller's data is accepted, so a refused request reads no
    // secure storage.
    QCoro::Task<QString> key() const;

private:
    std::shared_ptr<AppCore> settings_;
    std::shared_ptr<HttpClient> http_;
    ServiceKeyProvider apiKey_;
    QString urlSettingKey_;
    Names names_;
};

} // namespace platform
