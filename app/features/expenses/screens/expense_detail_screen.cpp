/*
 * Shows one expense read-only: its total, any converted amounts, notes, items or shares, and
 * receipt. The state object holds a copy of the expense, loads its items and splits once, and
 * turns them into ready-made strings; the screen lays those strings out. The first show starts the
 * load, and the state's changed signal then makes the screen throw away its content widget and
 * build another for the new phase. Editing and receipt viewing run as coroutines that may outlast
 * the screen, so they guard or copy what they need before suspending. A result of true from the
 * edit page closes this screen too, with the same result.
 */
#include "app/features/expenses/screens/expense_detail_screen.h"

#include "app/features/expenses/repositories/firestore_expense_item_repository.h"
#include "app/features/expenses/screens/edit_expense_screen.h"
#include "app/shared/models/currency.h"
#include "app/shared/services/firestore_expense_split_repository.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/money_format.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/receipt_viewer.h"
#include "app/shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

namespace {

std::vector<HelpSection> helpSections()
{
    return {
        {QStringLiteral("receipt"), QStringLiteral("Split Summary"),
            QStringLiteral("Shows the full expense total and each participant's share. A positive share means that "
                           "person owes money from this expense.")},
        {QStringLiteral("list"), QStringLiteral("Itemised View"),
            QStringLiteral("If the expense was entered with individual line items (e.g. from a receipt scan), each "
                           "item is listed with its allocated participant.")},
        {QStringLiteral("currency_exchange"), QStringLiteral("Currency Conversion"),
            QStringLiteral("Foreign-currency expenses show the converted amount in the group's primary currency "
                           "alongside the original, at the rate recorded when the expense was entered.")},
        {QStringLiteral("photo"), QStringLiteral("Receipt"),
            QStringLiteral("Tap \"View receipt\" to open the attached receipt image or PDF in full screen.")},
        {QStringLiteral("edit"), QStringLiteral("Editing"),
            QString::fromUtf8("Tap the edit icon to modify any detail — amount, split, participants, or receipt. "
                              "Changes are reflected in balances immediately.")},
    };
}

// Names and notes come from other people's documents: never rich text.
QLabel* plainLabel(const QString& text, QWidget* parent, const QString& objectName = {})
{
    auto* label = new QLabel(parent);
    // The format is fixed before the text is set; a QLabel's default would detect markup in the
    // text and render it.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    // Wrapping is on for every label made here; the total row turns it off again for its two
    // figures.
    label->setWordWrap(true);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

// Shared by the secondary texts: converted amounts, the rate and the owes lines.
const QColor kGrey(0xFF757575);

// Appends to the label's style sheet, so a weight set earlier survives. Call it after any
// setStyleSheet, which would replace the colour, and end earlier declarations with a semicolon.
void setColour(QLabel* label, const QColor& colour)
{
    label->setStyleSheet(label->styleSheet() + QStringLiteral("color: %1;").arg(cssColor(colour)));
}

} // namespace

ExpenseDetailState::ExpenseDetailState(QString groupId, Expense expense, QHash<QString, QString> names,
    QString baseCurrency, QHash<QString, double> exchangeRates, QObject* parent)
    : QObject(parent)
    , groupId_(std::move(groupId))
    , expense_(std::move(expense))
    , names_(std::move(names))
    , baseCurrency_(std::move(baseCurrency))
    , exchangeRates_(std::move(exchangeRates))
{
}

// Further calls do nothing, and started_ is never reset, so a failed load is not retried through
// here.
void ExpenseDetailState::start()
{
    if (started_)
        return;
    started_ = true;
    runInBackground(load(), QStringLiteral("ExpenseDetailState.load"));
}

// Fetches items and splits into locals and moves them into the members only once both have
// arrived, so a failure of either read leaves no half-filled state. Success and failure both end
// in a single changed signal, sent after phase_ is set because the screen's rebuild reads it.
QCoro::Task<> ExpenseDetailState::load()
{
    // The state may be destroyed while the reads are pending, so self is checked after the awaits
    // and again in the handler before any member is touched.
    QPointer<ExpenseDetailState> self(this);
    const FirestoreExpenseItemRepository items;
    const FirestoreExpenseSplitRepository splits;
    try {
        // Both reads run at once: tasks start when called.
        QCoro::Task<std::vector<ExpenseItem>> itemsTask = items.getItemsForExpense(groupId_, expense_.id);
        QCoro::Task<std::vector<ExpenseSplit>> splitsTask = splits.getSplitsForExpense(groupId_, expense_.id);
        std::vector<ExpenseItem> loadedItems = co_await std::move(itemsTask);
        std::vector<ExpenseSplit> loadedSplits = co_await std::move(splitsTask);
        if (!self)
            co_return;
        items_ = std::move(loadedItems);
        splits_ = std::move(loadedSplits);
        phase_ = Phase::loaded;
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        log::logFailure(log::ui(), u"ExpenseDetailState.load", e);
        error_ = QString::fromUtf8(e.what());
        phase_ = Phase::failed;
    }
    emit changed();
}

// Compares the codes exactly. All conversion hangs on this: when it is false the rate is 1 and the
// converted texts are empty.
bool ExpenseDetailState::isForeign() const { return expense_.currencyCode != baseCurrency_; }

// Base currency units for one unit of the expense's currency. The rate stored with the expense
// wins over the table passed to the constructor, so later table changes don't alter an expense
// that has its own. With neither, it falls back to 1.0 and a foreign amount is shown unconverted
// in figure.
double ExpenseDetailState::rate() const
{
    if (!isForeign())
        return 1;
    if (expense_.exchangeRate)
        return *expense_.exchangeRate;
    const auto found = exchangeRates_.constFind(expense_.currencyCode);
    return found != exchangeRates_.constEnd() ? *found : 1.0;
}

QString ExpenseDetailState::expenseSymbol() const { return currencyFromCodeOrDefault(expense_.currencyCode).symbol; }

// Empty for an expense in the base currency, so the callers of baseMoney here test isForeign
// first.
QString ExpenseDetailState::baseSymbol() const
{
    return isForeign() ? currencyFromCodeOrDefault(baseCurrency_).symbol : QString();
}

QString ExpenseDetailState::money(double amount) const { return formatMoney(expenseSymbol(), amount); }
// Takes an amount still in the expense's currency and converts it here: 20 at a rate of 0.85 is
// formatted as 17. Passing an already converted amount would apply the rate twice.
QString ExpenseDetailState::baseMoney(double amount) const { return formatMoney(baseSymbol(), amount * rate()); }

QString ExpenseDetailState::totalText() const { return QStringLiteral("Total: ") + money(expense_.totalAmount); }

QString ExpenseDetailState::convertedTotalText() const
{
    if (!isForeign())
        return {};
    // The leading space separates this from the total, as the row that holds both labels has no
    // spacing.
    return QStringLiteral(" (") + baseMoney(expense_.totalAmount) + QLatin1Char(')');
}

QString ExpenseDetailState::rateText() const
{
    if (!isForeign())
        return {};
    // Four fixed decimals, so 0.85 reads 0.8500 and 0.854321 reads 0.8543. Amounts are converted
    // with the unrounded rate.
    return QStringLiteral("Rate: 1 ") + expense_.currencyCode + QStringLiteral(" = ") + baseSymbol()
        + QString::number(rate(), 'f', 4);
}

bool ExpenseDetailState::hasNotes() const { return expense_.notes && !expense_.notes->isEmpty(); }

QString ExpenseDetailState::nameOf(const QString& userId) const
{
    const auto found = names_.constFind(userId);
    // A user id without a name still gets a line, so that person's share is not dropped from the
    // view.
    return found != names_.constEnd() ? *found : QStringLiteral("Unknown");
}

// Joins splits to items by expenseItemId, scanning all splits for each item. An item without
// splits still yields its title line, with nothing under it.
std::vector<ExpenseDetailState::ItemLine> ExpenseDetailState::itemLines() const
{
    std::vector<ItemLine> out;
    for (const ExpenseItem& item : items_) {
        ItemLine line;
        line.title = item.name + QString::fromUtf8(" – ") + money(item.amount);
        if (isForeign())
            line.title += QStringLiteral(" (") + baseMoney(item.amount) + QLatin1Char(')');
        for (const ExpenseSplit& split : splits_) {
            if (split.expenseItemId != item.id)
                continue;
            line.owes << nameOf(split.userId) + QStringLiteral(" owes ") + money(split.shareAmount);
            // Appended even when empty, so that approx stays the same length as owes; buildList
            // reads both with one index.
            line.approx << (isForeign() ? QString::fromUtf8("  ≈ ") + baseMoney(split.shareAmount) : QString());
        }
        out.push_back(std::move(line));
    }
    return out;
}

// Picks the splits whose expenseItemId is the expense's own id, which is how shares of the expense
// as a whole are told apart from shares of a single item. Splits tied to items are left out.
std::vector<ExpenseDetailState::ShareRow> ExpenseDetailState::shareRows() const
{
    std::vector<ShareRow> out;
    for (const ExpenseSplit& split : splits_) {
        if (split.expenseItemId != expense_.id)
            continue;
        out.push_back({nameOf(split.userId), money(split.shareAmount),
            isForeign() ? QString::fromUtf8("≈ ") + baseMoney(split.shareAmount) : QString()});
    }
    return out;
}

bool ExpenseDetailState::hasReceipt() const
{
    return expense_.receiptStoragePath && !expense_.receiptStoragePath->isEmpty();
}

// Only this exact content type counts; a missing or different type gets the image icon.
bool ExpenseDetailState::receiptIsPdf() const
{
    return expense_.receiptContentType && *expense_.receiptContentType == QLatin1String("application/pdf");
}

ExpenseDetailScreen::ExpenseDetailScreen(QString groupId, Expense expense, QHash<QString, QString> names,
    std::vector<User> members, QString baseCurrency, QHash<QString, double> exchangeRates,
    std::vector<ExpenseSplit> groupSplits, std::map<QString, MemberRate> memberRates, QWidget* parent)
    : QWidget(parent)
    , members_(std::move(members))
    , baseCurrency_(baseCurrency)
    , groupSplits_(std::move(groupSplits))
    , memberRates_(std::move(memberRates))
{
    setObjectName(QStringLiteral("expenseDetailScreen"));
    // The base currency can be moved here because the initialiser list copied it into
    // baseCurrency_, which the edit page needs later.
    state_ = new ExpenseDetailState(std::move(groupId), std::move(expense), std::move(names), std::move(baseCurrency),
        std::move(exchangeRates), this);
    // The default way to open the edit page. The lambda captures nothing and takes the screen as
    // an argument, so its coroutine doesn't depend on the closure staying alive. The screen is
    // used again only after the self check, and not at all once the page has been pushed.
    opener_ = [](ExpenseDetailScreen& screen) -> QCoro::Task<std::optional<QVariant>> {
        QPointer<ExpenseDetailScreen> self(&screen);
        // Read before the page opens, so that its amounts are written and
        // read in the user's own format from the first frame.
        const UserRepository users;
        const QString numberFormat = co_await users.getNumberFormat();
        if (!self)
            co_return std::nullopt;
        auto* page = new EditExpenseScreen(screen.state().groupId(), screen.state().expense(), screen.members(),
            screen.baseCurrency(), screen.groupSplits(), screen.memberRates(), numberFormat);
        std::optional<QVariant> result = co_await Navigator::instance().push(page);
        co_return result;
    };

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    edit_ = new QToolButton(this);
    edit_->setObjectName(QStringLiteral("editExpenseButton"));
    edit_->setIcon(icon(QStringLiteral("edit"), Qt::white));
    edit_->setToolTip(QStringLiteral("Edit expense"));
    edit_->setAutoRaise(true);
    connect(edit_, &QToolButton::clicked, this, [this] { runInBackground(editExpense(), QStringLiteral("ExpenseDetailScreen.editExpense")); });

    AppHeaderOptions options;
    options.title = state_->expense().title;
    options.actions = {edit_};
    options.helpSections = helpSections();
    header_ = new AppHeader(std::move(options), this);
    layout_->addWidget(header_);

    connect(state_, &ExpenseDetailState::changed, this, &ExpenseDetailScreen::rebuild);
    // Puts up content for the current phase straight away, since changed fires only when a load
    // has ended.
    rebuild();
}

// Loading waits for the first show rather than construction; hiding and showing the screen again
// does not read the data a second time.
void ExpenseDetailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

// Replaces the whole content widget instead of updating it, so pointers to widgets inside it are
// invalid after each call. The delete is immediate, so don't call this directly from a signal of a
// widget within the content, such as the View button.
void ExpenseDetailScreen::rebuild()
{
    if (content_) {
        layout_->removeWidget(content_);
        delete content_;
        content_ = nullptr;
        // body_ lives inside the content just deleted. Only buildList sets it again, so it stays
        // null while loading and after a failure.
        body_ = nullptr;
    }
    // Each phase must assign content_, because it is added to the layout right after the switch.
    switch (state_->phase()) {
    case ExpenseDetailState::Phase::loading: {
        auto* holder = new QWidget(this);
        auto* column = new QVBoxLayout(holder);
        column->addStretch(1);
        auto* spinner = new Spinner(holder);
        spinner->setObjectName(QStringLiteral("expenseDetailSpinner"));
        column->addWidget(spinner, 0, Qt::AlignCenter);
        column->addStretch(1);
        content_ = holder;
        break;
    }
    case ExpenseDetailState::Phase::failed: {
        auto* label = plainLabel(QStringLiteral("Error loading expense:\n") + state_->errorText(), this,
            QStringLiteral("expenseDetailError"));
        label->setAlignment(Qt::AlignCenter);
        setColour(label, QColor(0xFFD32F2F));
        content_ = label;
        break;
    }
    case ExpenseDetailState::Phase::loaded:
        content_ = buildList();
        break;
    }
    layout_->addWidget(content_, 1);
}

// Builds the loaded page from top to bottom out of the state's strings. Rows that don't apply are
// not created at all, so the optional labels, such as the rate or notes, exist only when their
// condition holds.
QWidget* ExpenseDetailScreen::buildList()
{
    auto* scroll = new QScrollArea(this);
    // Lets the body follow the width of the scroll area, which the wrapping labels need to break
    // their lines.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    body_ = new QWidget(scroll);
    body_->setObjectName(QStringLiteral("expenseDetailBody"));
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    const ExpenseDetailState& s = *state_;

    auto* totalRow = new QHBoxLayout;
    totalRow->setSpacing(0);
    auto* total = plainLabel(s.totalText(), body_, QStringLiteral("expenseTotal"));
    total->setWordWrap(false);
    setTextStyle(total, TextRole::titleMedium);
    total->setStyleSheet(QStringLiteral("font-weight: 700;"));
    totalRow->addWidget(total);
    if (s.isForeign()) {
        auto* converted = plainLabel(s.convertedTotalText(), body_, QStringLiteral("expenseConvertedTotal"));
        converted->setWordWrap(false);
        setTextStyle(converted, TextRole::bodyMedium);
        setColour(converted, kGrey);
        totalRow->addWidget(converted, 0, Qt::AlignBaseline);
    }
    totalRow->addStretch(1);
    column->addLayout(totalRow);

    if (s.isForeign()) {
        auto* rate = plainLabel(s.rateText(), body_, QStringLiteral("expenseRate"));
        setTextStyle(rate, TextRole::bodySmall);
        setColour(rate, kGrey);
        column->addWidget(rate);
    }

    if (s.hasNotes()) {
        column->addWidget(new Divider(body_));
        auto* heading = plainLabel(QStringLiteral("Notes"), body_);
        setTextStyle(heading, TextRole::labelMedium);
        setTextTone(heading, TextTone::muted);
        column->addWidget(heading);
        // Dereferencing the optional relies on the hasNotes check around it.
        column->addWidget(plainLabel(*s.expense().notes, body_, QStringLiteral("expenseNotes")));
    }

    const std::vector<ExpenseDetailState::ItemLine> items = s.itemLines();
    // Items take precedence: as soon as there is one, the per-person shares of the whole expense
    // are not shown. The Split section is for expenses without items, and has only its heading
    // when there are no shares either.
    if (!items.empty()) {
        auto* heading = plainLabel(QStringLiteral("Items"), body_, QStringLiteral("itemsHeading"));
        setTextStyle(heading, TextRole::titleSmall);
        column->addWidget(heading);
        column->addWidget(new Divider(body_));
        for (const ExpenseDetailState::ItemLine& item : items) {
            auto* title = plainLabel(item.title, body_, QStringLiteral("itemLine"));
            title->setStyleSheet(QStringLiteral("font-weight: 700;"));
            column->addWidget(title);
            for (int i = 0; i < item.owes.size(); ++i) {
                auto* line = plainLabel(item.owes[i] + item.approx[i], body_, QStringLiteral("itemOwes"));
                setColour(line, kGrey);
                column->addWidget(line);
            }
            column->addSpacing(8);
        }
    } else {
        auto* heading = plainLabel(QStringLiteral("Split"), body_, QStringLiteral("splitHeading"));
        setTextStyle(heading, TextRole::titleSmall);
        column->addWidget(heading);
        column->addWidget(new Divider(body_));
        for (const ExpenseDetailState::ShareRow& share : s.shareRows()) {
            auto* row = new QHBoxLayout;
            row->addWidget(plainLabel(share.name, body_, QStringLiteral("shareName")), 1);
            auto* figures = new QVBoxLayout;
            figures->setSpacing(0);
            auto* amount = plainLabel(share.amount, body_, QStringLiteral("shareAmount"));
            amount->setAlignment(Qt::AlignRight);
            amount->setStyleSheet(QStringLiteral("font-weight: 700;"));
            figures->addWidget(amount);
            // Empty in the base currency, where a second figure would only repeat the first.
            if (!share.approx.isEmpty()) {
                auto* approx = plainLabel(share.approx, body_, QStringLiteral("shareApprox"));
                approx->setAlignment(Qt::AlignRight);
                setTextStyle(approx, TextRole::bodySmall);
                setColour(approx, kGrey);
                figures->addWidget(approx);
            }
            row->addLayout(figures);
            column->addLayout(row);
        }
    }

    if (s.hasReceipt()) {
        column->addWidget(new Divider(body_));
        auto* row = new QHBoxLayout;
        row->addWidget(s.receiptIsPdf() ? iconLabel(QStringLiteral("picture_as_pdf"), 22, QColor(0xFFF44336), body_)
                                        : iconLabel(QStringLiteral("image"), 22, QColor(0xFF2196F3), body_));
        row->addWidget(plainLabel(QStringLiteral("Receipt attached"), body_), 1);
        auto* view = new QPushButton(icon(QStringLiteral("open_in_new")), QStringLiteral("View"), body_);
        view->setObjectName(QStringLiteral("viewReceiptButton"));
        setButtonVariant(view, ButtonVariant::text);
        connect(view, &QPushButton::clicked, this, [this] { runInBackground(viewReceipt(), QStringLiteral("ExpenseDetailScreen.viewReceipt")); });
        row->addWidget(view);
        column->addLayout(row);
    }
    // Takes up spare height, so a short expense keeps its rows at the top instead of spreading
    // them out.
    column->addStretch(1);
    // Set last, since QScrollArea expects the widget's layout to be in place by then.
    scroll->setWidget(body_);
    return scroll;
}

// Runs the opener and waits until the edit page is done. An empty or false result leaves this
// screen as it was; true means the expense was saved or deleted, so the copy held here is out of
// date.
QCoro::Task<> ExpenseDetailScreen::editExpense()
{
    // A second press while the first is still opening the page opens none.
    if (editing_)
        co_return;
    QPointer<ExpenseDetailScreen> self(this);
    editing_ = true;
    // A local copy, so the callable outlives opener_ if the screen is destroyed during the await.
    const EditOpener opener = opener_;
    std::optional<QVariant> result;
    try {
        result = co_await opener(*this);
    } catch (...) {
        // Without this reset a failed opening would leave editing_ set and the edit button dead.
        // The error still goes on to the caller.
        if (self)
            editing_ = false;
        throw;
    }
    if (!self)
        co_return;
    editing_ = false;
    // Closes instead of reloading and hands true on, so whoever opened this screen can tell that
    // the expense changed.
    if (result && result->toBool())
        Navigator::instance().close(this, QVariant(true));
}

QCoro::Task<> ExpenseDetailScreen::viewReceipt()
{
    const Expense& expense = state_->expense();
    if (!state_->hasReceipt())
        co_return;
    // Path and type are copied into the coroutine, because the expense they come from belongs to
    // the state and may be gone while the viewer is open.
    const QString path = *expense.receiptStoragePath;
    const std::optional<QString> type = expense.receiptContentType;
    // The qualified name is needed: inside this class, plain viewReceipt finds the member function
    // and hides the free one.
    co_await orvello::viewReceipt(QPointer<QWidget>(this), path, type);
}

} // namespace orvello
