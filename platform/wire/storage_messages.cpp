/*
 * Converts object metadata and folder listings to CBOR maps and back. The reading functions first
 * check that they were given a map, then take the fields through the readers of wire_codec.h,
 * which throw WireError on a field that is missing or of the wrong type, so nothing half read is
 * returned. Writer and reader spell out the key strings separately and must agree on them.
 */
#include "platform/wire/storage_messages.h"

#include "platform/wire/wire_codec.h"

#include <QCborArray>

#include <limits>

namespace wire {

namespace {

// Far more than a folder of the app holds; it bounds what one answer costs.
constexpr qsizetype kMaxListed = 100000;

QCborArray texts(const QStringList& list)
{
    QCborArray a;
    for (const QString& s : list)
        a.append(s);
    return a;
}

} // namespace

QCborMap toCbor(const platform::ObjectMetadata& meta)
{
    QCborMap m;
    m.insert(QLatin1String("fullPath"), meta.fullPath);
    m.insert(QLatin1String("name"), meta.name);
    m.insert(QLatin1String("contentType"), meta.contentType);
    m.insert(QLatin1String("size"), meta.size);
    // Times travel as milliseconds since 1970 in UTC; anything finer than a millisecond is lost.
    m.insert(QLatin1String("timeCreated"), meta.timeCreated.toMSecsSinceEpoch());
    m.insert(QLatin1String("updated"), meta.updated.toMSecsSinceEpoch());
    m.insert(QLatin1String("md5Hash"), meta.md5Hash);
    return m;
}

platform::ObjectMetadata objectMetadataFromCbor(const QCborValue& cbor)
{
    if (!cbor.isMap())
        throw WireError::invalid(QStringLiteral("The object's metadata is not a map."));
    const QCborMap m = cbor.toMap();
    platform::ObjectMetadata meta;
    meta.fullPath = textField(m, QLatin1String("fullPath"));
    meta.name = textField(m, QLatin1String("name"));
    meta.contentType = textField(m, QLatin1String("contentType"));
    meta.size = integerField(m, QLatin1String("size"));
    // The lower bound is opened down to the smallest qint64, so that a time before 1970 is read
    // back: -1000 is one second before the epoch.
    meta.timeCreated = QDateTime::fromMSecsSinceEpoch(integerField(m, QLatin1String("timeCreated"), std::numeric_limits<qint64>::min()), Qt::UTC);
    meta.updated = QDateTime::fromMSecsSinceEpoch(integerField(m, QLatin1String("updated"), std::numeric_limits<qint64>::min()), Qt::UTC);
    meta.md5Hash = textField(m, QLatin1String("md5Hash"));
    return meta;
}

QCborMap toCbor(const platform::ListResult& list)
{
    QCborMap m;
    m.insert(QLatin1String("items"), texts(list.items));
    m.insert(QLatin1String("prefixes"), texts(list.prefixes));
    return m;
}

platform::ListResult listResultFromCbor(const QCborValue& cbor)
{
    if (!cbor.isMap())
        throw WireError::invalid(QStringLiteral("The folder's listing is not a map."));
    const QCborMap m = cbor.toMap();
    platform::ListResult list;
    // The limit holds for each of the two lists on its own: 100000 items and 100000 prefixes pass
    // together, 100001 of either are refused.
    list.items = textListFromCbor(anyField(m, QLatin1String("items")), kMaxListed);
    list.prefixes = textListFromCbor(anyField(m, QLatin1String("prefixes")), kMaxListed);
    return list;
}

} // namespace wire
