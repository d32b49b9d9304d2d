#pragma once

#include "app/features/expenses/widgets/expense_form.h"
#include "app/features/expenses/widgets/expense_split_editor.h"
#include "app/shared/models/group_type.h"
#include "app/shared/models/recurrence_rule.h"
#include "app/shared/models/rounding_policy.h"
#include "app/shared/models/user.h"
#include "app/shared/services/exchange_rate_service.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTextEdit;

namespace orvello {

class AppHeader;
class CategoryPicker;

// What the add-expense screen is opened with.
struct AddExpenseArgs {
    QString groupId;
    GroupType type = GroupType::other;
    std::optional<QString> groupName;
    std::optional<QString> initialTitle;
    std::optional<double> initialAmount;
    // Never empty: an empty list counts as the base currency alone.
    QStringList currencies;
    // Units of the base currency per unit of each currency.
    std::map<QString, double> exchangeRates;
    QString baseCurrency = QStringLiteral("GBP");

    // From the screen registry's parameters (groupId, type, groupName,
    // initialTitle, initialAmount, currencies, exchangeRates, baseCurrency);
    // rates that are not finite numbers above zero are dropped.
    static AddExpenseArgs fromParams(const QVariantMap& params);
};

// The add-expense form's state and its opening, rate lookup and saving,
// without widgets. The split editor's state is a child of it.
class AddExpenseScreenState : public QObject {
    Q_OBJECT
public:
    using RateLookup = std::function<QCoro::Task<std::optional<RateResult>>(QDateTime, QString, QString)>;
    static constexpr std::chrono::milliseconds kRateTimeout{10000};

    explicit AddExpenseScreenState(AddExpenseArgs args, QObject* parent = nullptr);
    ~AddExpenseScreenState() override;

    // The live source of rates; tests hand in their own.
    void setRateLookup(RateLookup lookup, std::chrono::milliseconds timeout = kRateTimeout);

    // The opening sequence: currency, rate lookup, pre-filled inputs, then
    // the member loading. Once.
    void start();
    // The member loading, awaited (start() runs it without waiting).
    QCoro::Task<> loadMembers();

    const AddExpenseArgs& args() const { return args_; }
    bool isLoaded() const { return loaded_; }
    const std::vector<User>& members() const { return split_->members(); }
    ExpenseSplitEditorState* split() const { return split_; }
    QString numberFormat() const { return numberFormat_; }

    // ---- Inputs ----
    QString title() const { return title_; }
    void setTitle(QString text);
    QString notes() const { return notes_; }
    void setNotes(QString text);
    QString amountText() const { return amountText_; }
    void setAmountText(QString text);
    QDateTime expenseDate() const { return expenseDate_; }
    // A different day sets it and looks the rate up again.
    void setExpenseDate(QDate date);
    QString categoryId() const { return categoryId_; }
    void setCategoryId(QString id);
    std::optional<QStringList> offeredCategoryIds() const { return offeredCategories_; }
    QString payer() const { return split_->payer(); }
    void setPayer(QString id);
    RoundingPolicy roundingPolicy() const { return split_->roundingPolicy(); }
    void setRoundingPolicy(RoundingPolicy policy);
    RecurrenceRule recurrence() const { return recurrence_; }
    void setRecurrence(RecurrenceRule rule);
    bool isPrivate() const { return private_; }
    void setPrivate(bool on);

    // ---- Currency and rate ----
    QString selectedCurrency() const { return selectedCurrency_; }
    QString currencySymbol() const;
    // Empties the rate, clears its tag and looks the rate up.
    void chooseCurrency(QString code);
    bool showsRateRow() const { return selectedCurrency_ != args_.baseCurrency; }
    QString rateText() const { return rateText_; }
    // Typing in the rate input: its value is the user's own.
    void setRateText(QString text);
    // "BoE", "Group" or empty.
    QString rateTag() const;
    bool isRateLookupRunning() const { return rateRunning_; }
    QCoro::Task<> fetchRate(bool forceLiveRate = false);

    // ---- Receipt ----
    const std::optional<ReceiptFile>& receipt() const { return receipt_; }
    // A choice from the file dialog: kept, or its refusal shown. Neither a
    // choice nor a removal changes anything while a save runs: the save
    // already holds the receipt it stores.
    void takeReceipt(const ReceiptChoice& choice);
    void removeReceipt();

    // ---- Saving ----
    // Under the title and amount inputs after a save found them wanting.
    QString titleError() const { return titleError_; }
    QString amountError() const { return amountError_; }
    QString rateError() const { return rateError_; }
    bool isSaving() const { return saving_; }
    bool canSave() const { return !saving_ && !saved_ && split_->currentSplitResult().isValid; }
    // True once the expense is stored. A press while a save runs does
    // nothing and gives false. A save goes on when the state is deleted
    // while it waits; its uploaded receipt is then removed only when the
    // expense was not written.
    QCoro::Task<bool> save();

signals:
    void changed();
    // The rate input's text was written by a lookup or a currency change.
    void rateTextRewritten();
    // A short banner for the view to show.
    void banner(const QString& text);
    // Saved: the screen closes with true.
    void saved();

private:
    void setRunning(bool running);
    bool validate();

    AddExpenseArgs args_;
    ExpenseSplitEditorState* split_ = nullptr;
    RateLookup lookup_;
    std::chrono::milliseconds rateTimeout_ = kRateTimeout;
    bool started_ = false;
    bool loaded_ = false;
    QString numberFormat_ = QStringLiteral("ukUs");

    QString title_;
    QString notes_;
    QString amountText_;
    QDateTime expenseDate_;
    QString categoryId_ = QStringLiteral("OTHER_MISC");
    std::optional<QStringList> offeredCategories_;
    RecurrenceRule recurrence_ = RecurrenceRule::none;
    bool private_ = false;

    QString selectedCurrency_;
    QString rateText_;
    bool rateFromLive_ = false;
    bool rateFromGroup_ = false;
    bool rateRunning_ = false;
    int lookupGeneration_ = 0;

    std::optional<ReceiptFile> receipt_;
    // What a failed save already stored under expenseId_, so that a retry
    // does not upload it again and a form left unsaved removes it.
    std::optional<ReceiptFile> uploaded_;
    QString uploadedPath_;
    // Reserved at the first save and kept for its retries.
    QString expenseId_;

    QString titleError_;
    QString amountError_;
    QString rateError_;
    bool saving_ = false;
    bool saved_ = false;
};

// The add-expense form of one group.
class AddExpenseScreen : public QWidget {
    Q_OBJECT
public:
    explicit AddExpenseScreen(AddExpenseArgs args, QWidget* parent = nullptr);

    AddExpenseScreenState& state() { return *state_; }
    // Runs start() now rather than when first shown (screenshots, tests).
    void startNow();

    // The parts a test reaches.
    AppHeader* header() const { return header_; }
    QLineEdit* titleInput() const { return title_; }
    QLineEdit* amountInput() const { return amount_; }
    QLabel* amountLabel() const { return amountLabel_; }
    QLabel* titleErrorLabel() const { return titleError_; }
    QLabel* amountErrorLabel() const { return amountError_; }
    QComboBox* payerBox() const { return payer_; }
    CurrencySelector* currencySelector() const { return currency_; }
    ExchangeRateRow* rateRow() const { return rateRow_; }
    ExpenseSplitEditor* splitEditor() const { return splitEditor_; }
    ReceiptSection* receiptSection() const { return receipt_; }
    SaveButton* saveButton() const { return save_; }
    QPushButton* dateButton() const { return date_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void refresh();
    QCoro::Task<> pickDate();
    QCoro::Task<> pickReceipt();
    QCoro::Task<> saveAndClose();

    AddExpenseScreenState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* form_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLabel* titleError_ = nullptr;
    QPushButton* date_ = nullptr;
    CategoryPicker* category_ = nullptr;
    QTextEdit* notes_ = nullptr;
    CurrencySelector* currency_ = nullptr;
    ExchangeRateRow* rateRow_ = nullptr;
    QLabel* rateError_ = nullptr;
    QLabel* amountLabel_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QLabel* amountError_ = nullptr;
    QComboBox* payer_ = nullptr;
    ExpenseSplitEditor* splitEditor_ = nullptr;
    QComboBox* rounding_ = nullptr;
    QComboBox* recurrence_ = nullptr;
    ReceiptSection* receipt_ = nullptr;
    PrivateExpenseSwitch* private_ = nullptr;
    SaveButton* save_ = nullptr;
    std::optional<ReceiptFile> shownReceipt_;
    bool started_ = false;
};

} // namespace orvello
