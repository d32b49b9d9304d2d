#pragma once

#include "app/features/expense_claims/widgets/claim_item_dialog_state.h"
#include "app/shared/widgets/app_dialog.h"

#include <QHash>
#include <QImage>
#include <QPointer>

#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class WrapRow;

inline const QString kNoActiveClaimCategoriesText = QStringLiteral("No active categories — add some in settings");

// One claim item added to a draft or changed: category, description, date,
// miles or amount and receipt photos, which go up only when it is saved.
class ClaimItemDialog : public AppDialog {
    Q_OBJECT
public:
    ClaimItemDialog(ClaimItemDialogState* state, QWidget* parent = nullptr);
    ~ClaimItemDialog() override;

    ClaimItemDialogState* state() const { return state_; }
    QComboBox* categoryBox() const { return category_; }
    QLineEdit* descriptionField() const { return description_; }
    QPushButton* dateButton() const { return date_; }
    QLineEdit* milesField() const { return miles_; }
    QLabel* milesSuffix() const { return milesSuffix_; }
    QWidget* milesRow() const { return milesRow_; }
    QLineEdit* amountField() const { return amount_; }
    QToolButton* addReceiptTile() const { return addReceipt_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* saveButton() const { return save_; }
    // The thumbnails, kept ones first, in the receipts row's order.
    QList<QWidget*> thumbnails() const;

    // What the add tile's entries do: a photo from the camera (the file
    // dialog where there is none) or from the pictures.
    QCoro::Task<> pickReceipt(bool camera);
    // What "Add" or "Save" does.
    QCoro::Task<> save();

private:
    void redraw();
    void redrawReceipts();
    void fitScroll();
    QWidget* buildThumbnail(int index, bool kept);
    void openKept(const QString& url);
    void loadThumbnail(const QString& url);

    ClaimItemDialogState* state_ = nullptr;
    QComboBox* category_ = nullptr;
    QLineEdit* description_ = nullptr;
    QPushButton* date_ = nullptr;
    QWidget* milesRow_ = nullptr;
    QLineEdit* miles_ = nullptr;
    QLabel* milesSuffix_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* receiptsSlot_ = nullptr;
    WrapRow* receipts_ = nullptr;
    QToolButton* addReceipt_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    QStringList shownKept_;
    QStringList shownNew_;
    // Read once per dialog, so a redraw of the row reads nothing again.
    QHash<QString, QImage> images_;
    QHash<QString, bool> loading_;
};

// Opens the dialog for `item` (none: a new item) over `parent` and
// completes when it closes; without active categories it shows the banner
// instead.
QCoro::Task<> openClaimItemDialog(QWidget* parent, QString reportId, std::vector<ExpenseCategory> activeCategories,
    std::optional<claims::ExpenseItem> item, double mileageRatePence,
    ClaimItemDialogBackend backend = defaultClaimItemDialogBackend());

} // namespace orvello
