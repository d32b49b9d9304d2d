#include "platform/wire/frame.h"

namespace wire {

QByteArray encodeFrame(const QCborMap& map) { return QCborValue(map).toCbor(); }
QCborMap decodeFrame(QByteArrayView, qsizetype) { throw WireError::invalid(QStringLiteral("Not decodable yet")); }
FrameKind frameKind(const QCborMap&) { return FrameKind::Request; }
QCborMap Request::toMap() const { return {}; }
Request Request::fromMap(const QCborMap&) { return {}; }
std::optional<qint64> requestId(const QCborMap&) { return {}; }
Response Response::success(qint64 id, QCborValue result) { return {id, std::move(result), {}}; }
Response Response::failure(qint64 id, QString code, QString message) { return {id, {}, ErrorBody {std::move(code), std::move(message)}}; }
QCborMap Response::toMap() const { return {}; }
Response Response::fromMap(const QCborMap&) { return {}; }
QCborMap Push::toMap() const { return {}; }
Push Push::fromMap(const QCborMap&) { return {}; }

} // namespace wire
