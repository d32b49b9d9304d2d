#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace orvello {

// The one symmetric key, the same for every user, that the traveller-profile
// features encrypt their sensitive fields with. The operators keep it in
// _config/encryption; the app reads it once after sign-in, keeps it in
// memory and in this device's secure storage, and forgets both at sign-out.
// The key is never logged or shown.
class EncryptionKeyService {
public:
    static EncryptionKeyService& instance();

    // The secure-storage entry that caches the key between runs.
    static QString storageKey() { return QStringLiteral("orva_app_enc_key"); }

    // The key in memory; throws std::logic_error when none is loaded (it
    // never hands out a substitute).
    QString getKey() const;
    bool isLoaded() const { return key_.has_value(); }

    // Memory, then secure storage, then the document. Throws when the key is
    // nowhere, or when secure storage or the read fails; the key then stays
    // not loaded.
    QCoro::Task<> fetchAndCache();
    // Forgets the key in memory and waits for the secure-storage entry to go.
    // A fetch still running when it is called keeps nothing it finds.
    QCoro::Task<> clear();

private:
    std::optional<QString> key_;
    // Counts clears, so a fetch that outlives a sign-out can tell.
    quint64 generation_ = 0;
};

} // namespace orvello
