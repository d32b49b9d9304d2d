#pragma once

#include "app/features/expenses/widgets/expense_form.h"
#include "app/features/expenses/widgets/expense_split_editor.h"
#include "app/shared/models/expense.h"
#include "app/shared/models/expense_split.h"
#include "app/shared/models/member_rate.h"
#include "app/shared/models/user.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <map>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QToolButton;

namespace orvello {

class AppHeader;
class CategoryPicker;
class Spinner;

// One stored expense being changed or deleted: the form's values, its split
// and the two writes, without widgets. Nothing is read when it opens: the
// opener hands over the user's number format along with the ledger's data,
// so the form is editable from its first frame.
class EditExpenseState : public QObject {
    Q_OBJECT
public:
    // `numberFormat` is the signed-in user's (UserRepository::getNumberFormat):
    // the inputs are written and read in it, as on the add form.
    EditExpenseState(QString groupId, Expense expense, std::vector<User> members, QString baseCurrency,
        std::vector<ExpenseSplit> groupSplits, std::map<QString, MemberRate> memberRates, QString numberFormat,
        QObject* parent = nullptr);

    const Expense& expense() const { return expense_; }
    const std::vector<User>& members() const { return members_; }
    QString numberFormat() const { return split_->numberFormat(); }
    ExpenseSplitEditorState& split() { return *split_; }
    const ExpenseSplitEditorState& split() const { return *split_; }

    // The split mode the stored shares suggest: the payer without a share
    // means "equal except payer", shares within 0.02 of each other "equal",
    // anything else "custom amounts".
    static SplitMode inferMode(const QString& payer, const std::vector<std::pair<QString, double>>& shares);

    QString title() const { return title_; }
    void setTitle(QString title) { title_ = std::move(title); }
    QString totalText() const { return totalText_; }
    void setTotalText(QString text);
    QString rateText() const { return rateText_; }
    void setRateText(QString text);
    // "BoE" while the rate came from the live lookup.
    QString rateTag() const { return rateTag_; }
    bool isRateRunning() const { return rateRunning_; }
    QString notes() const { return notes_; }
    void setNotes(QString notes) { notes_ = std::move(notes); }
    QString category() const { return category_; }
    void setCategory(QString id) { category_ = std::move(id); }
    QDateTime expenseDate() const { return date_; }
    // A different day sets the date and looks the rate up again.
    void setExpenseDate(const QDate& day);
    QString payer() const { return split_->payer(); }
    void setPayer(QString payer);
    bool isPrivate() const { return private_; }
    void setPrivate(bool on) { private_ = on; }
    bool isForeign() const { return expense_.currencyCode != baseCurrency_; }
    QString baseCurrency() const { return baseCurrency_; }

    // The receipt as the form shows it.
    const std::optional<ReceiptFile>& pickedReceipt() const { return picked_; }
    // The stored receipt while it is kept (its content type may be unknown).
    std::optional<std::optional<QString>> storedReceiptShown() const;
    bool isReceiptRemoved() const { return receiptRemoved_; }
    void takeReceipt(const ReceiptChoice& choice);
    // Drops a newly picked file, else marks the stored one for removal.
    void removeReceipt();

    bool isSaving() const { return saving_; }
    bool isDeleting() const { return deleting_; }
    bool canSave() const;

    // True when the expense was written and the page may close.
    QCoro::Task<bool> save();
    QCoro::Task<bool> deleteExpense();
    QCoro::Task<> fetchRate();

signals:
    void changed();
    void banner(const QString& text);

private:
    // Whether `path` is this expense's own receipt object. Older recurring
    // copies may point at the object of the expense they came from, which
    // must outlive this one.
    bool ownsReceiptObject(const QString& path) const;
    static QCoro::Task<> replaceReceipt(QString groupId, QString expenseId, std::optional<QString> removePath,
        bool ownsObject, std::optional<ReceiptFile> picked);

    QString groupId_;
    Expense expense_;
    std::vector<User> members_;
    QString baseCurrency_;
    ExpenseSplitEditorState* split_ = nullptr;
    QString title_;
    QString totalText_;
    QString rateText_;
    QString rateTag_;
    bool rateRunning_ = false;
    QString notes_;
    QString category_;
    QDateTime date_;
    bool private_ = false;
    std::optional<QString> storedPath_;
    std::optional<QString> storedType_;
    std::optional<ReceiptFile> picked_;
    bool receiptRemoved_ = false;
    bool saving_ = false;
    bool deleting_ = false;
};

// The page that changes or deletes one expense; it pops with true after
// either, and with nothing when the user goes back.
class EditExpenseScreen : public QWidget {
    Q_OBJECT
public:
    EditExpenseScreen(QString groupId, Expense expense, std::vector<User> members, QString baseCurrency,
        std::vector<ExpenseSplit> groupSplits, std::map<QString, MemberRate> memberRates, QString numberFormat,
        QWidget* parent = nullptr);

    EditExpenseState& state() { return *state_; }
    AppHeader* header() const { return header_; }
    QToolButton* deleteButton() const { return delete_; }
    QLineEdit* titleInput() const { return title_; }
    QLineEdit* totalInput() const { return total_; }
    ExpenseSplitEditor* splitEditor() const { return editor_; }
    ReceiptSection* receiptSection() const { return receipt_; }
    SaveButton* saveButton() const { return save_; }

    QCoro::Task<> saveAndClose();
    QCoro::Task<> deleteAndClose();

private:
    void refresh();
    QCoro::Task<> pickDate();
    QCoro::Task<> pickReceipt();

    EditExpenseState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QToolButton* delete_ = nullptr;
    Spinner* deleting_ = nullptr;
    QLineEdit* title_ = nullptr;
    QPushButton* date_ = nullptr;
    QLineEdit* total_ = nullptr;
    QComboBox* payer_ = nullptr;
    ExchangeRateRow* rate_ = nullptr;
    CategoryPicker* category_ = nullptr;
    QTextEdit* notes_ = nullptr;
    ExpenseSplitEditor* editor_ = nullptr;
    ReceiptSection* receipt_ = nullptr;
    PrivateExpenseSwitch* private_ = nullptr;
    SaveButton* save_ = nullptr;
};

} // namespace orvello
