/*
 * Gives the types of the store's operations their map form and reads it back, with the keys named
 * once below for both directions. The work on values, queries and writes is left to wire_codec.h,
 * whose WireError passes through to the caller. What is decided here are the cases a plain field
 * copy does not cover: a document that may not exist, keys that may be absent, and a listener's
 * choice between path and query.
 */
#include "platform/wire/store_messages.h"

#include "platform/wire/wire_codec.h"

#include <limits>

namespace wire {

namespace {

const QLatin1String kPath("path");
const QLatin1String kDoc("doc");
const QLatin1String kQuery("query");
const QLatin1String kDocs("docs");
const QLatin1String kCount("count");
const QLatin1String kCommitId("commitId");
const QLatin1String kWrites("writes");
const QLatin1String kExpected("expected");
const QLatin1String kTime("time");
const QLatin1String kSequence("sequence");
const QLatin1String kListenId("listenId");
const QLatin1String kTarget("target");
const QLatin1String kSinceSequence("sinceSequence");
const QLatin1String kUpserts("upserts");
const QLatin1String kCurrent("current");

// For a list that has no count limit of its own.
constexpr qsizetype kUnbounded = std::numeric_limits<qsizetype>::max();

} // namespace

QCborMap GetArgs::toMap() const { return QCborMap {{kPath, path}}; }

GetArgs GetArgs::fromMap(const QCborMap& map) { return {textField(map, kPath)}; }

// A document that does not exist is sent as null under "doc" rather than by leaving the key out.
// fromMap can so tell it from a malformed answer, which anyField refuses.
QCborMap GetResult::toMap() const { return QCborMap {{kDoc, doc ? QCborValue(toCbor(*doc)) : QCborValue(nullptr)}}; }

GetResult GetResult::fromMap(const QCborMap& map)
{
    const QCborValue doc = anyField(map, kDoc);
    if (doc.isNull())
        return {};
    return {storedDocumentFromCbor(doc)};
}

QCborMap QueryArgs::toMap() const { return QCborMap {{kQuery, toCbor(query)}}; }

QueryArgs QueryArgs::fromMap(const QCborMap& map) { return {queryFromCbor(anyField(map, kQuery))}; }

QCborMap QueryResult::toMap() const { return QCborMap {{kDocs, toCbor(docs)}}; }

QueryResult QueryResult::fromMap(const QCborMap& map) { return {storedDocumentsFromCbor(anyField(map, kDocs))}; }

QCborMap CountResult::toMap() const { return QCborMap {{kCount, count}}; }

CountResult CountResult::fromMap(const QCborMap& map) { return {integerField(map, kCount)}; }

QCborMap CommitArgs::toMap() const
{
    return QCborMap {{kCommitId, commitId}, {kWrites, toCbor(writes)}, {kExpected, toCbor(expected)}};
}

CommitArgs CommitArgs::fromMap(const QCborMap& map)
{
    CommitArgs a;
    a.commitId = textField(map, kCommitId);
    a.writes = writesFromCbor(anyField(map, kWrites));
    // Absent leaves the list empty. A key that is there must hold a proper list, so null is
    // refused.
    if (map.contains(kExpected))
        a.expected = readVersionsFromCbor(map.value(kExpected));
    return a;
}

QCborMap CommitResult::toMap() const { return QCborMap {{kTime, toCbor(time)}, {kSequence, sequence}}; }

CommitResult CommitResult::fromMap(const QCborMap& map)
{
    return {timestampFromCbor(anyField(map, kTime)), integerField(map, kSequence)};
}

QCborMap ListenArgs::toMap() const
{
    QCborMap target;
    // With a query set, path is not sent at all, since fromMap refuses a target that has both.
    if (query)
        target.insert(kQuery, toCbor(*query));
    else
        target.insert(kPath, path);
    return QCborMap {{kListenId, listenId}, {kTarget, target}, {kSinceSequence, sinceSequence}};
}

ListenArgs ListenArgs::fromMap(const QCborMap& map)
{
    ListenArgs a;
    a.listenId = integerField(map, kListenId);
    const QCborMap target = mapField(map, kTarget);
    const bool hasPath = target.contains(kPath), hasQuery = target.contains(kQuery);
    // Equal means both keys or neither, and the two cases are refused alike. Past this line
    // hasPath alone decides which one to read.
    if (hasPath == hasQuery)
        throw WireError::invalid(QStringLiteral("A listener's target must have exactly one of \"path\" and \"query\""));
    if (hasPath)
        a.path = textField(target, kPath);
    else
        a.query = queryFromCbor(target.value(kQuery));
    if (map.contains(kSinceSequence))
        a.sinceSequence = integerField(map, kSinceSequence);
    return a;
}

QCborMap UnlistenArgs::toMap() const { return QCborMap {{kListenId, listenId}}; }

UnlistenArgs UnlistenArgs::fromMap(const QCborMap& map) { return {integerField(map, kListenId)}; }

QCborMap ChangesPush::toMap() const
{
    return QCborMap {{kListenId, listenId}, {kSequence, sequence}, {kUpserts, toCbor(upserts)},
        {kCurrent, QCborArray::fromStringList(current)}};
}

ChangesPush ChangesPush::fromMap(const QCborMap& map)
{
    ChangesPush p;
    p.listenId = integerField(map, kListenId);
    p.sequence = integerField(map, kSequence);
    p.upserts = storedDocumentsFromCbor(anyField(map, kUpserts));
    p.current = textListFromCbor(anyField(map, kCurrent), kUnbounded);
    return p;
}

} // namespace wire
