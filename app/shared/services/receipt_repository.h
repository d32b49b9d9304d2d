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
    // Copies the group's receipt at `fromPath` to `subPath` of the same group
    // and returns the copy's path, so that two expenses never share one
    // object (deleting either would take the other's receipt). A source
    // outside the group's folder is refused ("invalid-argument"); an empty
    // `contentType` takes the source's.
    QCoro::Task<QString> copy(QString fromPath, QString contentType, QString subPath, QString groupId) const;

    // receipts/<groupId>/<subPath>/receipt; throws "invalid-argument" for an
    // id or sub-path that would leave the group's folder.
    static QString objectPath(const QString& groupId, const QString& subPath);
};

} // namespace orvello
