#include "platform/wire/wire_codec.h"

namespace wire {

namespace {
[[noreturn]] void notYet() { throw WireError::invalid(QStringLiteral("Not decodable yet")); }
} // namespace

QCborValue toCbor(const docstore::Value&) { return {}; }
docstore::Value valueFromCbor(const QCborValue&) { notYet(); }
QCborMap toCbor(const docstore::Map&) { return {}; }
docstore::Map mapFromCbor(const QCborValue&) { notYet(); }
QCborValue toCbor(const docstore::Timestamp&) { return {}; }
docstore::Timestamp timestampFromCbor(const QCborValue&) { notYet(); }
QCborArray toCbor(const docstore::FieldPath&) { return {}; }
docstore::FieldPath fieldPathFromCbor(const QCborValue&) { notYet(); }
QCborMap toCbor(const docstore::QueryDefinition&) { return {}; }
docstore::QueryDefinition queryFromCbor(const QCborValue&) { notYet(); }
QCborMap toCbor(const docstore::WriteOperation&) { return {}; }
docstore::WriteOperation writeFromCbor(const QCborValue&) { notYet(); }
QCborArray toCbor(const std::vector<docstore::WriteOperation>&) { return {}; }
std::vector<docstore::WriteOperation> writesFromCbor(const QCborValue&) { notYet(); }
QCborMap toCbor(const docstore::ReadVersion&) { return {}; }
docstore::ReadVersion readVersionFromCbor(const QCborValue&) { notYet(); }
QCborArray toCbor(const std::vector<docstore::ReadVersion>&) { return {}; }
std::vector<docstore::ReadVersion> readVersionsFromCbor(const QCborValue&) { notYet(); }
QCborMap toCbor(const docstore::StoredDocument&) { return {}; }
docstore::StoredDocument storedDocumentFromCbor(const QCborValue&) { notYet(); }
QCborArray toCbor(const std::vector<docstore::StoredDocument>&) { return {}; }
std::vector<docstore::StoredDocument> storedDocumentsFromCbor(const QCborValue&) { notYet(); }
QString textField(const QCborMap&, QLatin1String) { notYet(); }
qint64 integerField(const QCborMap&, QLatin1String, qint64, qint64) { notYet(); }
QCborMap mapField(const QCborMap&, QLatin1String) { notYet(); }
QCborArray arrayField(const QCborMap&, QLatin1String) { notYet(); }
QCborValue anyField(const QCborMap&, QLatin1String) { notYet(); }
QStringList textListFromCbor(const QCborValue&, qsizetype) { notYet(); }

} // namespace wire
