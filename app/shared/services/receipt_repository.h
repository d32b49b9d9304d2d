#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

namespace orvello {

// Receipt pictures and PDFs in object storage at
// receipts/<groupId>/<subPath>/receipt; a payment passes "payments/<id>".
class ReceiptRepository {
public:
    static constexpr qint64 kMaxDownloadBytes = 10485760;

    // Returns the object's full path.
    QCoro::Task<QString> upload(QByteArray bytes, QString contentType, QString subPath, QString groupId) const;
    // Fails with "Receipt download returned no data" when nothing came back.
    QCoro::Task<QByteArray> downloadBytes(QString path) const;
    // Never fails: a missing object or a refused delete is only logged.
    QCoro::Task<> remove(QString path) const;
};

} // namespace orvello
