#include "app/features/expense_claims/repositories/expense_repository.h"

namespace orvello {

QCoro::Task<QString> ExpenseRepository::createReport(QString, int, int) const { co_return QString(); }
QCoro::Task<std::optional<ExpenseReport>> ExpenseRepository::getReport(QString) const { co_return std::nullopt; }
docstore::ListenerRegistration ExpenseRepository::streamMyReports(ReportsHandler, ErrorHandler) const { return {}; }
QCoro::Task<> ExpenseRepository::renameReport(QString, QString) const { co_return; }
QCoro::Task<> ExpenseRepository::updateReportNotes(QString, std::optional<QString>) const { co_return; }
QCoro::Task<> ExpenseRepository::updateReportStatus(QString, ExpenseReportStatus) const { co_return; }
QCoro::Task<> ExpenseRepository::deleteReport(QString) const { co_return; }
docstore::ListenerRegistration ExpenseRepository::streamItems(const QString&, ItemsHandler, ErrorHandler) const { return {}; }
QCoro::Task<QString> ExpenseRepository::addItem(QString, claims::ExpenseItem) const { co_return QString(); }
QCoro::Task<> ExpenseRepository::updateItem(QString, QString, claims::ExpenseItem) const { co_return; }
QCoro::Task<> ExpenseRepository::deleteItem(QString, QString) const { co_return; }
QCoro::Task<QString> ExpenseRepository::uploadReceipt(QString, QString, QString) const { co_return QString(); }
QCoro::Task<> ExpenseRepository::deleteReceipts(QStringList) const { co_return; }
QCoro::Task<QByteArray> ExpenseRepository::readReceipt(QString, qint64) const { co_return QByteArray(); }
QCoro::Task<std::vector<ExpenseCategory>> ExpenseRepository::getCategories() const { co_return std::vector<ExpenseCategory>(); }
QCoro::Task<> ExpenseRepository::saveCategories(std::vector<ExpenseCategory>) const { co_return; }
QCoro::Task<double> ExpenseRepository::getMileageRate() const { co_return kDefaultMileageRatePence; }
QCoro::Task<> ExpenseRepository::saveMileageRate(double) const { co_return; }
QCoro::Task<std::optional<QString>> ExpenseRepository::getSubmissionEmail() const { co_return std::nullopt; }
QCoro::Task<> ExpenseRepository::saveSubmissionEmail(QString) const { co_return; }

} // namespace orvello
