#pragma once

#include "platform/secure_storage/secure_storage.h"

#include <QJsonObject>

#include <chrono>

namespace platform {

// The desktop's keyring (through QtKeychain) when one answers, else a file
// readable only by its owner (secure_storage.json, mode 0600) in the data
// folder. The keyring is tried once per run; when it does not answer within
// the time-out or has no backend, the rest of the run uses the file, so a
// missing secret service costs one short wait and not one per call.
class LocalSecureStorage final : public SecureStorage {
public:
    struct Options {
        // The keyring "service" name under which entries are kept.
        QString serviceName = QStringLiteral("orvello");
        bool useKeychain = true;
        std::chrono::milliseconds keychainTimeout{1500};
    };

    LocalSecureStorage(const QString& dataDirectory, Options options);
    explicit LocalSecureStorage(const QString& dataDirectory);

    QCoro::Task<std::optional<QString>> read(const QString& key) override;
    QCoro::Task<> write(const QString& key, const QString& value) override;
    QCoro::Task<> remove(const QString& key) override;

    QString fallbackFilePath() const { return path_; }
    // False once the keyring has failed to answer in this run.
    bool keychainAvailable() const { return keychainUsable_; }

private:
    enum class KeychainResult { Ok, NotFound, Unavailable };
    struct KeychainAnswer {
        KeychainResult result = KeychainResult::Unavailable;
        QString value;
    };
    QCoro::Task<KeychainAnswer> keychainRead(QString key);
    QCoro::Task<KeychainResult> keychainWrite(QString key, QString value);
    QCoro::Task<KeychainResult> keychainRemove(QString key);

    QJsonObject readFile() const;
    void writeFile(const QJsonObject& entries) const;

    QString path_;
    Options options_;
    bool keychainUsable_ = true;
};

} // namespace platform
