#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

namespace orvello {

// The bytes behind a download address that a document or profile holds: an
// address of the app's object storage (read through the storage, so a
// crafted file:// address cannot reach any other file on the machine) or an
// http(s) address. Anything else, a failed request, an answer that is not
// 2xx and an empty body fail with a platform::ServiceError.
inline constexpr qint64 kMaxAddressBytes = 25 * 1024 * 1024;
QCoro::Task<QByteArray> loadAddressBytes(QString address, qint64 maxBytes = kMaxAddressBytes);

} // namespace orvello
