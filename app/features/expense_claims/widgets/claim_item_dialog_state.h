#pragma once

#include "app/features/expense_claims/models/claim_item.h"
#include "app/features/expense_claims/models/expense_category.h"
#include "app/features/expense_claims/repositories/expense_repository.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTemporaryDir;

namespace orvello {

// The writes the item dialog makes; tests replace them to see or fail one.
struct ClaimItemDialogBackend {
    std::function<QCoro::Task<QString>(QString reportId, QString itemId, QString localPath)> uploadReceipt{};
    std::function<QCoro::Task<QString>(QString reportId, claims::ExpenseItem item)> addItem{};
    // `openedReceipts`: the receipts the item had when the dialog opened.
    std::function<QCoro::Task<>(QString reportId, QString itemId, claims::ExpenseItem item, QStringList openedReceipts)>
        updateItem{};
    // Images uploaded by a save that did not go through, when the dialog
    // is cancelled afterwards.
    std::function<QCoro::Task<>(QStringList downloadUrls)> deleteReceipts{};
    // A kept receipt's image, at most `maxBytes`.
    std::function<QCoro::Task<QByteArray>(QString downloadUrl, qint64 maxBytes)> readReceipt{};
    // The text of a failure, for the message.
    std::function<void(QString text)> showBanner{};
};

ClaimItemDialogBackend defaultClaimItemDialogBackend(ExpenseRepository repo = {});

// What a save came to.
enum class ClaimItemSaveResult {
    // Written: the dialog closes.
    saved,
    // The amount cannot be read or is negative: nothing is said.
    refused,
    // A receipt or the item could not be written; the dialog stays as it is.
    failed,
};

// The item dialog without its widgets: the values it edits, the mileage
// amount and the save with its receipt uploads.
class ClaimItemDialogState : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kUploadFailedPrefix = "Receipt could not be uploaded: ";
    static constexpr qint64 kReceiptMaxBytes = 10 * 1024 * 1024;

    ClaimItemDialogState(QString reportId, std::vector<ExpenseCategory> activeCategories,
        std::optional<claims::ExpenseItem> item, double mileageRatePence,
        ClaimItemDialogBackend backend = defaultClaimItemDialogBackend(), QObject* parent = nullptr);
    ~ClaimItemDialogState() override;

    bool isNew() const { return !item_.has_value(); }
    QString title() const;
    QString saveText() const;
    const std::vector<ExpenseCategory>& categories() const { return categories_; }
    const ClaimItemDialogBackend& backend() const { return backend_; }
    double mileageRate() const { return rate_; }

    const QString& selectedCategoryId() const { return selectedId_; }
    // The selected category, or the first active one standing in for a
    // category no longer offered; none without categories.
    std::optional<ExpenseCategory> selectedCategory() const;
    // The drop-down's row of the selected id; -1 for a category no longer
    // offered.
    int selectedIndex() const;
    bool showsMileage() const;
    void selectCategory(const QString& id);

    QString description;
    const QString& amountText() const { return amountText_; }
    void setAmountText(const QString& text) { amountText_ = text; }
    const QString& milesText() const { return milesText_; }
    // Typing in the miles works the amount out again.
    void setMilesText(const QString& text);
    const QDateTime& date() const { return date_; }
    void pickDate(const QDate& day);
    // "Date: 5 Mar 2025".
    QString dateButtonText() const;
    // "@ 45p/mile".
    QString milesSuffix() const;

    const QStringList& keptReceipts() const { return kept_; }
    const QStringList& newReceipts() const { return new_; }
    void removeKeptReceipt(int index);
    void removeNewReceipt(int index);
    void addNewReceipt(const QString& localPath);
    // Writes a picked image where the dialog keeps its own until saved;
    // returns the file's path, empty when it cannot be written.
    QString storePickedImage(const QByteArray& jpeg);

    bool isSaving() const { return saving_; }
    // Uploads the picked receipts one by one, then writes the item; a failed
    // upload stops it. Receipts that went up stay in the kept list, so a
    // second try sends only the rest.
    QCoro::Task<ClaimItemSaveResult> save();
    // Cancelled: images this dialog uploaded for a save that failed go;
    // nothing happens while a save runs.
    void cancel();

    // The rules themselves, for the view and for tests.
    // "12,50" is 12.5; "1,234.50" and negative amounts are none.
    static std::optional<double> parseAmount(const QString& text);
    // miles × rate ÷ 100 with two decimals, a half up; unreadable miles
    // count as 0.
    static QString mileageAmountText(const QString& milesText, double ratePence);
    // Read with a decimal point only; none when unreadable.
    static std::optional<double> parseMiles(const QString& text);
    // `text` with the letter just before `cursor` in capitals when it
    // starts a sentence (first in the text, or after ".", "!" or "?").
    static QString capitaliseTyped(const QString& text, int cursor);
    static QDate firstSelectable() { return QDate(2000, 1, 1); }
    static QDate lastSelectable() { return QDate(2100, 1, 1); }

signals:
    void changed();

private:
    QString reportId_;
    std::vector<ExpenseCategory> categories_;
    std::optional<claims::ExpenseItem> item_;
    double rate_;
    ClaimItemDialogBackend backend_;
    QString selectedId_;
    QString amountText_;
    QString milesText_;
    QDateTime date_;
    QStringList kept_;
    QStringList new_;
    // Uploaded by a save that has not written the item yet.
    QStringList uploadedUnsaved_;
    std::unique_ptr<QTemporaryDir> picked_;
    int pickedCount_ = 0;
    bool saving_ = false;
};

} // namespace orvello
