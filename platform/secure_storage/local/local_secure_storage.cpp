#include "platform/secure_storage/local/local_secure_storage.h"

#include "platform/core/atomic_file.h"
#include "platform/core/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QTimer>

#include <qcoro/qcorofuture.h>
#include <qt6keychain/keychain.h>

namespace platform {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Runs a started keychain job to its end or to the time-out. The job deletes
// itself when it finishes, also after a time-out, so nothing is left behind.
// The answer is settled once, by whichever comes first, on a shared state:
// waiting on the signal with a time-out kept a timer on this frame, which a
// finish queued just before the time-out then stopped after the frame had
// gone.
QCoro::Task<std::optional<QKeychain::Error>> finish(QKeychain::Job* job, std::chrono::milliseconds timeout)
{
    using Answer = std::optional<QKeychain::Error>;
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    auto promise = std::make_shared<QPromise<Answer>>();
    QFuture<Answer> answered = promise->future();
    promise->start();
    const auto settle = [promise](Answer answer) {
        if (promise->future().isFinished())
            return;
        promise->addResult(answer);
        promise->finish();
    };
    QObject::connect(job, &QKeychain::Job::finished, job, [settle](QKeychain::Job* done) { settle(done->error()); });
    QTimer::singleShot(timeout, QCoreApplication::instance(), [settle] { settle(std::nullopt); });
    job->start();
    co_return co_await answered;
}

} // namespace

LocalSecureStorage::LocalSecureStorage(const QString& dataDirectory, Options options)
    : path_(QDir(dataDirectory).filePath(QStringLiteral("secure_storage.json")))
    , options_(std::move(options))
    , keychainUsable_(options_.useKeychain)
{
}

LocalSecureStorage::LocalSecureStorage(const QString& dataDirectory)
    : LocalSecureStorage(dataDirectory, Options())
{
}

QCoro::Task<LocalSecureStorage::KeychainAnswer> LocalSecureStorage::keychainRead(QString key)
{
    auto* job = new QKeychain::ReadPasswordJob(options_.serviceName);
    job->setKey(key);
    // The job is gone after `finish` returns; copy its text when it answers.
    // Shared, not on this frame: after a time-out the job may still finish.
    auto text = std::make_shared<QString>();
    QObject::connect(job, &QKeychain::Job::finished, job, [text, job]() { *text = job->textData(); });
    const auto error = co_await finish(job, options_.keychainTimeout);
    if (!error)
        co_return KeychainAnswer{KeychainResult::Unavailable, {}};
    if (*error == QKeychain::NoError)
        co_return KeychainAnswer{KeychainResult::Ok, *text};
    if (*error == QKeychain::EntryNotFound)
        co_return KeychainAnswer{KeychainResult::NotFound, {}};
    co_return KeychainAnswer{KeychainResult::Unavailable, {}};
}

QCoro::Task<LocalSecureStorage::KeychainResult> LocalSecureStorage::keychainWrite(QString key, QString value)
{
    auto* job = new QKeychain::WritePasswordJob(options_.serviceName);
    job->setKey(key);
    job->setTextData(value);
    const auto error = co_await finish(job, options_.keychainTimeout);
    co_return (error && *error == QKeychain::NoError) ? KeychainResult::Ok : KeychainResult::Unavailable;
}

QCoro::Task<LocalSecureStorage::KeychainResult> LocalSecureStorage::keychainRemove(QString key)
{
    auto* job = new QKeychain::DeletePasswordJob(options_.serviceName);
    job->setKey(key);
    const auto error = co_await finish(job, options_.keychainTimeout);
    if (error && (*error == QKeychain::NoError || *error == QKeychain::EntryNotFound))
        co_return KeychainResult::Ok;
    co_return KeychainResult::Unavailable;
}

QJsonObject LocalSecureStorage::readFile() const
{
    QFile file(path_);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw SecureStorageError(QStringLiteral("read-failed"), QStringLiteral("Cannot read the key store: ") + file.errorString());
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        throw SecureStorageError(QStringLiteral("read-failed"), QStringLiteral("The key store file is damaged: ") + path_);
    return doc.object();
}

void LocalSecureStorage::writeFile(const QJsonObject& entries) const
{
    const QString error = writeFileAtomically(path_, QJsonDocument(entries).toJson(QJsonDocument::Compact), {.permissions = kOwnerOnly});
    if (!error.isEmpty())
        throw SecureStorageError(QStringLiteral("write-failed"), QStringLiteral("Cannot write the key store: ") + error);
}

QCoro::Task<std::optional<QString>> LocalSecureStorage::read(const QString& key)
{
    const QString k = key;
    if (keychainUsable_) {
        const KeychainAnswer answer = co_await keychainRead(k);
        if (answer.result == KeychainResult::Ok)
            co_return answer.value;
        if (answer.result == KeychainResult::Unavailable) {
            keychainUsable_ = false;
            qCInfo(log::service()) << "LocalSecureStorage.read: no keyring answered; using the owner-only file";
        }
        // Not found in the keyring: a value written while it was away may be
        // in the file.
    }
    const QJsonObject entries = readFile();
    const auto it = entries.constFind(k);
    if (it == entries.constEnd() || !it.value().isString())
        co_return std::nullopt;
    co_return it.value().toString();
}

QCoro::Task<> LocalSecureStorage::write(const QString& key, const QString& value)
{
    const QString k = key;
    const QString v = value;
    if (keychainUsable_) {
        if (co_await keychainWrite(k, v) == KeychainResult::Ok) {
            // Leave no second copy behind in the file.
            QJsonObject entries = readFile();
            if (entries.contains(k)) {
                entries.remove(k);
                writeFile(entries);
            }
            co_return;
        }
        keychainUsable_ = false;
        qCInfo(log::service()) << "LocalSecureStorage.write: no keyring answered; using the owner-only file";
    }
    QJsonObject entries = readFile();
    entries.insert(k, v);
    writeFile(entries);
}

QCoro::Task<> LocalSecureStorage::remove(const QString& key)
{
    const QString k = key;
    if (keychainUsable_ && co_await keychainRemove(k) != KeychainResult::Ok)
        keychainUsable_ = false;
    QJsonObject entries = readFile();
    if (entries.contains(k)) {
        entries.remove(k);
        writeFile(entries);
    }
}

} // namespace platform
