/*
 * Reads and writes the payments of one group, turning documents into Payment values and back.
 * One-time reads and the live listener use the same ordering and the same conversion, so both
 * deliver equal lists for equal data. Each write touches a single document and is awaited, so its
 * failure reaches the caller.
 */
#include "app/shared/services/firestore_payment_repository.h"

#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/store_access.h"

namespace orvello {

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

std::vector<Payment> fromSnapshot(const docstore::QuerySnapshot& snapshot)
{
    std::vector<Payment> out;
    out.reserve(snapshot.docs().size());
    for (const docstore::DocumentSnapshot& doc : snapshot.docs())
        out.push_back(Payment::fromFirestore(doc.id(), doc.data()));
    return out;
}

} // namespace

docstore::CollectionReference FirestorePaymentRepository::payments(const QString& groupId)
{
    return ledger::payments(groupId);
}

QCoro::Task<std::vector<Payment>> FirestorePaymentRepository::getPayments(QString groupId, docstore::Source source) const
{
    const docstore::QuerySnapshot snapshot
        = co_await payments(groupId).orderBy(key("date"), docstore::Direction::Descending).get(source);
    co_return fromSnapshot(snapshot);
}

// Every snapshot is converted in full before the handler sees it. The handlers are moved into the
// listener, which does not refer to this object.
docstore::ListenerRegistration FirestorePaymentRepository::streamPayments(
    const QString& groupId, PaymentsHandler onPayments, ErrorHandler onError) const
{
    return payments(groupId)
        .orderBy(key("date"), docstore::Direction::Descending)
        .listen([onPayments = std::move(onPayments)](const docstore::QuerySnapshot& s) { onPayments(fromSnapshot(s)); },
            std::move(onError));
}

QCoro::Task<QString> FirestorePaymentRepository::addPayment(QString groupId, Payment payment) const
{
    const docstore::DocumentReference ref = payments(groupId).doc();
    co_await ref.set(payment.toFirestore());
    co_return ref.id();
}

// `paymentId` selects the document, not the id inside `payment`. A plain set replaces the
// document, so pass a complete payment, including values that did not change.
QCoro::Task<> FirestorePaymentRepository::updatePayment(QString groupId, QString paymentId, Payment payment) const
{
    const docstore::DocumentReference ref = payments(groupId).doc(paymentId);
    co_await ref.set(payment.toFirestore());
}

QCoro::Task<> FirestorePaymentRepository::patchReceipt(QString groupId, QString paymentId, QString storagePath) const
{
    const docstore::DocumentReference ref = payments(groupId).doc(paymentId);
    // An update changes these two fields and leaves the rest of the payment alone, unlike
    // updatePayment.
    co_await ref.update(fieldsOf(
        key("receiptStoragePath"), storagePath, key("receiptContentType"), QStringLiteral("image/jpeg")));
}

QCoro::Task<> FirestorePaymentRepository::deletePayment(QString groupId, QString paymentId) const
{
    const docstore::DocumentReference ref = payments(groupId).doc(paymentId);
    co_await ref.remove();
}

} // namespace orvello
