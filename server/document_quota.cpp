/*
 * Keeps a count of the bytes each account's documents take and refuses commits that would grow it
 * past the limit. Sizes are worked out from paths, field names and values without encoding
 * anything. admit weighs a commit's documents before and after, adds the difference to the stored
 * count, and answers the write of the new count with the version it was based on, both meant to go
 * with the commit itself.
 */
#include "server/document_quota.h"

#include "platform/docstore/errors.h"

#include <algorithm>

namespace orvello::server {

namespace {

using docstore::Map;
using docstore::Value;

const QString kBytesField = QStringLiteral("documentBytes");

// Counted, not converted: a commit may carry megabytes of text.
qint64 utf8Bytes(QStringView text)
{
    qint64 n = 0;
    // For example "aé€" counts 1 + 2 + 3 = 6. A surrogate pair is one character of 4 bytes, so its
    // second half is skipped; a lone surrogate counts 3.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            n += 1;
        else if (c < 0x800)
            n += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            n += 4;
            ++i;
        } else
            n += 3;
    }
    return n;
}

qint64 valueBytes(const Value& v)
{
    // A tag and what follows it, as the stored form has them.
    switch (v.type()) {
    case Value::Type::Null:
    case Value::Type::Boolean:
    case Value::Type::Transform:
        // A transform counts as its tag alone, whatever it carries.
        return 1;
    case Value::Type::Integer:
    case Value::Type::Double:
        return 9;
    case Value::Type::Timestamp:
        return 13;
    case Value::Type::GeoPoint:
        return 17;
    case Value::Type::String:
        return 1 + utf8Bytes(v.toString());
    case Value::Type::Reference:
        return 1 + utf8Bytes(v.asReference()->path);
    case Value::Type::Bytes:
        return 1 + v.asBytes()->data.size();
    case Value::Type::Array: {
        qint64 n = 1;
        for (const Value& e : v.toArray())
            n += valueBytes(e);
        return n;
    }
    case Value::Type::Map: {
        // The map {"a": 5} counts 1 + 1 + 9 = 11: its tag, the key, the integer.
        qint64 n = 1;
        for (const auto& [key, e] : v.toMap())
            n += utf8Bytes(key) + valueBytes(e);
        return n;
    }
    }
    return 1;
}

} // namespace

// A negative limit becomes 0, with which admit refuses any growth.
DocumentQuota::DocumentQuota(qint64 bytesPerAccount)
    : bytesPerAccount_(std::max<qint64>(0, bytesPerAccount))
{
}

QString DocumentQuota::recordPath(const QString& uid) { return QStringLiteral("_server/usage/accounts/") + uid; }

qint64 DocumentQuota::documentBytes(const QString& path, const Map& data)
{
    // The path counts too: a million empty documents are not free.
    qint64 n = utf8Bytes(path);
    for (const auto& [key, v] : data)
        n += utf8Bytes(key) + valueBytes(v);
    return n;
}

QCoro::Task<std::optional<DocumentQuota::Count>> DocumentQuota::admit(std::shared_ptr<docstore::StorageEngine> engine, QString uid,
    const std::map<QString, std::optional<Map>>& before, const std::map<QString, std::optional<Map>>& after) const
{
    qint64 delta = 0;
    // A new document adds its whole size, a deleted one (no data in after) only subtracts, and one
    // going from 40 to 100 bytes adds 60. Both maps are read only before the first co_await.
    for (const auto& [path, data] : after) {
        if (data)
            delta += documentBytes(path, *data);
        if (const auto it = before.find(path); it != before.end() && it->second)
            delta -= documentBytes(path, *it->second);
    }
    if (delta == 0)
        co_return std::nullopt;

    const QString path = recordPath(uid);
    const auto stored = co_await engine->getDocument(path);
    qint64 used = 0;
    if (stored) {
        if (const auto it = stored->data.find(kBytesField); it != stored->data.end() && it->second.isInteger())
            used = std::max<qint64>(0, it->second.toInteger());
    }
    // What was there before the count began is nobody's: shrinking it
    // frees nothing below zero.
    const qint64 now = std::max<qint64>(0, used + delta);
    // Only growth is refused: with a limit of 100 and 120 used, a commit of -10 passes and one of
    // +5 throws.
    if (delta > 0 && now > bytesPerAccount_) {
        const auto mib = [](qint64 bytes) { return QString::number(double(bytes) / (1024 * 1024), 'f', 1); };
        throw docstore::StoreError(QStringLiteral("resource-exhausted"),
            QStringLiteral("This account's storage is full: its documents would take %1 MB of its %2 MB. "
                           "Delete some to make room.")
                .arg(mib(now), mib(bytesPerAccount_)));
    }
    // With a difference other than zero, this happens only when the count is 0 and the commit
    // shrinks.
    if (now == used)
        co_return std::nullopt;
    Count count;
    count.write.kind = docstore::WriteOperation::Kind::Set;
    count.write.path = path;
    count.write.data = Map {{kBytesField, Value(now)}};
    // Version 0 stands for a count not stored yet. The expectation keeps two commits from both
    // building on the same count, where one's bytes would be lost.
    count.expected = docstore::ReadVersion {path, stored ? stored->version : 0};
    co_return count;
}

} // namespace orvello::server
