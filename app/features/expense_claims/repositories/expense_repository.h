#pragma once

#include "app/features/expense_claims/models/claim_item.h"
#include "app/features/expense_claims/models/expense_category.h"
#include "app/features/expense_claims/models/expense_report.h"
#include "platform/docstore/document_store.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// Every read and write of the signed-in user's expense claims: the reports
// (expenseClaims, the user's alone), their items, the receipt images
// (expense_receipts/{uid}/{reportId}/…) and the claim settings of the
// profile document. Nothing is caught: failures reach the caller.
class ExpenseRepository {
public:
    using ReportsHandler = std::function<void(const std::vector<ExpenseReport>&)>;
    using ItemsHandler = std::function<void(const std::vector<claims::ExpenseItem>&)>;
    using ErrorHandler = std::function<void(const std::exception_ptr&)>;

    static QString collectionName() { return QStringLiteral("expenseClaims"); }
    static constexpr double kDefaultMileageRatePence = 45;

    QCoro::Task<QString> createReport(QString title, int year, int month) const;
    QCoro::Task<std::optional<ExpenseReport>> getReport(QString reportId) const;
    // The user's reports, newest year and month first.
    docstore::ListenerRegistration streamMyReports(ReportsHandler onReports, ErrorHandler onError = {}) const;
    QCoro::Task<> renameReport(QString reportId, QString title) const;
    QCoro::Task<> updateReportNotes(QString reportId, std::optional<QString> notes) const;
    QCoro::Task<> updateReportStatus(QString reportId, ExpenseReportStatus status) const;
    // The report and its items in one batch, then their receipt images
    // of this report.
    QCoro::Task<> deleteReport(QString reportId) const;

    // Date ascending. An answer holding a document that is not an item is
    // passed to onError whole; the caller keeps its previous list.
    docstore::ListenerRegistration streamItems(
        const QString& reportId, ItemsHandler onItems, ErrorHandler onError = {}) const;
    QCoro::Task<QString> addItem(QString reportId, claims::ExpenseItem item) const;
    // Also deletes the images of receipts the stored item names and the new
    // one does not. Given `openedReceipts` (the receipts the caller read the
    // item with), only those among them go: a receipt added elsewhere in the
    // meantime stays. Only images of this report's own folder are deleted.
    QCoro::Task<> updateItem(QString reportId, QString itemId, claims::ExpenseItem item,
        std::optional<QStringList> openedReceipts = std::nullopt) const;
    // The item, then its receipt images of this report.
    QCoro::Task<> deleteItem(QString reportId, QString itemId) const;
    // Uploads the file unchanged; returns its download address.
    QCoro::Task<QString> uploadReceipt(QString reportId, QString itemId, QString localPath) const;
    // Removes the images behind the addresses; an address that names no
    // object of the user's is skipped.
    QCoro::Task<> deleteReceipts(QStringList downloadUrls) const;
    // The image behind a receipt's download address, at most `maxBytes`;
    // an address that names no receipt of the user's is refused
    // ("invalid-argument").
    QCoro::Task<QByteArray> readReceipt(QString downloadUrl, qint64 maxBytes) const;

    // Sorted by sortOrder; the built-in list when none is stored.
    QCoro::Task<std::vector<ExpenseCategory>> getCategories() const;
    QCoro::Task<> saveCategories(std::vector<ExpenseCategory> categories) const;
    QCoro::Task<double> getMileageRate() const;
    QCoro::Task<> saveMileageRate(double pencePerMile) const;
    QCoro::Task<std::optional<QString>> getSubmissionEmail() const;
    QCoro::Task<> saveSubmissionEmail(QString email) const;
};

} // namespace orvello
