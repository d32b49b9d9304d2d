#pragma once

#include "app/shared/models/payment.h"
#include "platform/docstore/document_store.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace orvello {

// The payments of a group, groups/{groupId}/payments, newest `date` first.
class FirestorePaymentRepository {
public:
    using PaymentsHandler = std::function<void(const std::vector<Payment>&)>;
    using ErrorHandler = std::function<void(const docstore::StoreError&)>;

    QCoro::Task<std::vector<Payment>> getPayments(
        QString groupId, docstore::Source source = docstore::Source::Default) const;
    docstore::ListenerRegistration streamPayments(
        const QString& groupId, PaymentsHandler onPayments, ErrorHandler onError = {}) const;
    // The payment's own id is ignored; returns the generated one.
    QCoro::Task<QString> addPayment(QString groupId, Payment payment) const;
    // Rewrites the whole document, so fields the payment no longer has go.
    QCoro::Task<> updatePayment(QString groupId, QString paymentId, Payment payment) const;
    // The content type is always "image/jpeg".
    QCoro::Task<> patchReceipt(QString groupId, QString paymentId, QString storagePath) const;
    // A receipt in object storage stays.
    QCoro::Task<> deletePayment(QString groupId, QString paymentId) const;

    static docstore::CollectionReference payments(const QString& groupId);
};

} // namespace orvello
