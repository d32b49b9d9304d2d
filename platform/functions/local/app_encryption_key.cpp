#include "platform/functions/local/app_encryption_key.h"

#include "platform/docstore/document_store.h"

#include <QRandomGenerator>

#include <array>

namespace platform {

namespace {

// The Base64 text of a raw AES-256 key, as the app decodes it.
QString newKey()
{
    std::array<quint32, 8> words {};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words.data()), sizeof words).toBase64());
}

QCoro::Task<bool> createIfMissing(docstore::Transaction& tx, docstore::DocumentReference doc)
{
    const docstore::DocumentSnapshot current = co_await tx.get(doc);
    const docstore::Value key = current.get("key");
    if (key.isString() && !key.toString().isEmpty())
        co_return false;
    // Merged: whatever else the operators keep there stays.
    tx.set(doc, docstore::Map {{QStringLiteral("key"), docstore::Value(newKey())}}, docstore::SetOptions::merge());
    co_return true;
}

} // namespace

QCoro::Task<bool> ensureAppEncryptionKey(std::shared_ptr<docstore::DocumentStore> store)
{
    const docstore::DocumentReference doc = store->doc(QStringLiteral("_config/encryption"));
    // In a transaction: server processes starting together on one database
    // make one key between them.
    const std::function<QCoro::Task<bool>(docstore::Transaction&)> body
        = [doc](docstore::Transaction& tx) { return createIfMissing(tx, doc); };
    co_return co_await store->runTransaction<bool>(body);
}

} // namespace platform
