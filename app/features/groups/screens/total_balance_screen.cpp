/*
 * Adds up what each member owes or is owed over the signed-in person's groups and shows the total,
 * a suggested set of payments and a line per person, with a PDF export. The state loads everything
 * into one data object, replaces the previous one in a single step and emits changed(); the screen
 * then picks a page or builds the list anew. Loads may overlap, so each takes a generation number
 * and only the newest may deliver. The first load starts when the screen is first shown; later
 * ones come from the refresh button, the retry button or a live change.
 */
#include "app/features/groups/screens/total_balance_screen.h"

#include "app/features/groups/reports/group_report_export.h"
#include "app/features/groups/reports/total_balance_pdf_service.h"
#include "app/shared/models/currency.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/services/firestore_expense_split_repository.h"
#include "app/shared/services/firestore_payment_repository.h"
#include "app/shared/services/group_ledger_watch.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/live_reload.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/money_format.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <cmath>

namespace orvello {

namespace {

// Fixed colours that do not follow the theme. Green and red tell credit from debt in the balances;
// the orange pair marks payments the signed-in person has to make.
const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kRed(0xC6, 0x28, 0x28);
const QColor kDarkGreen(0x1B, 0x5E, 0x20);
const QColor kDarkOrange(0xE6, 0x51, 0x00);
const QColor kOrangeTint(0xFF, 0xF3, 0xE0);

std::vector<HelpSection> helpSections()
{
    return {
        {QStringLiteral("account_balance_wallet"), QStringLiteral("Your Net Position"),
            QStringLiteral("Your overall balance across all groups — positive means you are owed money in total, negative means you owe. "
                           "This combines every active group into a single figure.")},
        {QStringLiteral("swap_horiz"), QStringLiteral("Suggested Settlements"),
            QStringLiteral("A simplified set of payments that would fully clear all balances across every group, using the minimum "
                           "number of transactions possible.")},
        {QStringLiteral("group"), QStringLiteral("Per-group Breakdown"),
            QStringLiteral("Scroll down to see your balance within each individual group and which members you owe or are owed by.")},
        {QStringLiteral("picture_as_pdf"), QStringLiteral("PDF Export"),
            QStringLiteral("Tap the export icon in the header to generate a PDF summary of all balances across every group.")},
        {QStringLiteral("refresh"), QStringLiteral("Refreshing"), QStringLiteral("Tap the refresh icon to reload the latest data from all groups.")},
    };
}

// Wraps by default, as most texts here are sentences. The amounts switch wrapping off again after
// the call.
QLabel* label(const QString& text, TextRole role, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    setTextStyle(l, role);
    l->setWordWrap(true);
    return l;
}

// One badge for two uses: with glyph set, the text is an icon name drawn in the icon font,
// otherwise it is shown as a bold letter.
QLabel* roundBadge(const QString& textOrGlyph, const QColor& background, const QColor& foreground, bool glyph, QWidget* parent)
{
    auto* badge = new QLabel(parent);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    if (glyph) {
        badge->setFont(iconFont(22));
        badge->setText(iconGlyph(textOrGlyph));
    } else {
        badge->setText(textOrGlyph);
        QFont f = badge->font();
        f.setBold(true);
        f.setPixelSize(16);
        badge->setFont(f);
    }
    // A radius of 20 on the fixed size of 40 by 40 makes the square a full circle, so the two
    // numbers have to change together.
    badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 20px;").arg(cssColor(background), cssColor(foreground)));
    return badge;
}

QWidget* sectionHeader(const QString& iconName, const QString& title, const QString& subtitle, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(4, 16, 4, 4);
    row->setSpacing(10);
    row->addWidget(iconLabel(iconName, 22, AppThemes::current().colors.primary, w), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* t = label(title, TextRole::titleMedium, w);
    t->setStyleSheet(QStringLiteral("font-weight: 700;"));
    texts->addWidget(t);
    auto* s = label(subtitle, TextRole::bodySmall, w);
    s->setObjectName(QStringLiteral("sectionSubtitle"));
    setTextTone(s, TextTone::muted);
    texts->addWidget(s);
    // The stretch of 1 gives the texts the remaining width, so a long subtitle wraps beside the
    // icon.
    row->addLayout(texts, 1);
    return w;
}

} // namespace

// Looks for one group whose member list holds both ids. Two people who each share a group with the
// signed-in person, but not with one another, give false, and so does an empty set of groups.
bool TotalBalanceData::shareAGroup(const QString& a, const QString& b) const
{
    return std::any_of(groupMembers.begin(), groupMembers.end(), [&](const QStringList& m) { return m.contains(a) && m.contains(b); });
}

// Works on a copy and leaves the stored order alone. With the signed-in person at -5, B at 3 and C
// at 10, the result is the person first, then C, then B; equal amounts keep the order in which
// they were loaded.
std::vector<std::pair<QString, double>> TotalBalanceData::orderedBalances() const
{
    std::vector<std::pair<QString, double>> ordered = aggregatedBalances;
    std::stable_sort(ordered.begin(), ordered.end(), [this](const auto& x, const auto& y) {
        const bool xMe = x.first == currentUid;
        const bool yMe = y.first == currentUid;
        // The amount is compared only when neither entry is the signed-in person's, which keeps
        // them on top even with the largest debt.
        if (xMe != yMe)
            return xMe;
        return x.second > y.second;
    });
    return ordered;
}

// The own id is tested first, so "You" wins over the profile name. An id without a loaded profile
// becomes "Unknown" and does not leave a gap.
QString TotalBalanceData::displayName(const QString& uid) const
{
    if (uid == currentUid)
        return QStringLiteral("You");
    return userNames.value(uid, QStringLiteral("Unknown"));
}

TotalBalanceState::TotalBalanceState(QObject* parent)
    : QObject(parent)
{
}

// Sets up the live watch once and loads in any case. Calling it again would not add a second
// watch, only start another load.
void TotalBalanceState::start()
{
    if (!live_) {
        live_ = new LiveReload([this] { reloadQuietly(); }, this);
        // A watch that cannot be set up is logged and no more. The balances can still be loaded
        // and refreshed by hand, so it must not stop the reload below.
        try {
            live_->watch(ledger::myGroupsQuery(requireSignedInUser(u"TotalBalanceState.start")), QStringLiteral("groups"));
        } catch (const std::exception& e) {
            log::logFailure(log::ledger(), u"TotalBalanceState.start", e);
        }
    }
    reload();
}

// Answers a live change without going back to the waiting page: neither the status nor a signal
// changes until the new data is there.
void TotalBalanceState::reloadQuietly()
{
    // Taking a new number makes any running load outdated. If load 3 is under way and a change
    // starts load 4, the result of 3 is dropped when it arrives and only 4 is shown.
    const int generation = ++generation_;
    // The load counts as quiet only if data is on screen already. When a change comes in during
    // the first load, this run takes that load's place, so its failure has to be shown.
    runInBackground(runLoad(generation, status_ == Status::delivered), QStringLiteral("TotalBalanceState.load"),
        log::ledger());
}

// Needs both the watch and loaded data, as the group ids come from the latter. It is called after
// each delivered load, so the watched groups follow the loaded ones.
void TotalBalanceState::followGroups()
{
    if (!live_ || !data_)
        return;
    followGroupLedgers(*live_, data_->groupIds, {QStringLiteral("groups")}, log::ledger(), u"TotalBalanceState.followGroups");
}

// Starts refresh() without waiting for it, which suits start() and the retry button. The header's
// refresh calls refresh() directly and so gets a task it can await.
void TotalBalanceState::reload()
{
    runInBackground(refresh(), QStringLiteral("TotalBalanceState.load"), log::ledger());
}

QCoro::Task<> TotalBalanceState::refresh()
{
    const int generation = ++generation_;
    status_ = Status::waiting;
    // Sent before the load begins, so the screen turns to the waiting page at once. The older data
    // stays in data_ until the outcome is known.
    emit changed();
    co_await runLoad(generation);
}

QCoro::Task<> TotalBalanceState::runLoad(int generation, bool quiet)
{
    // The load can outlast this object. The guarded pointer is a local of the coroutine and can be
    // tested after the await, when members may no longer exist.
    QPointer<TotalBalanceState> self(this);
    std::optional<TotalBalanceData> result;
    try {
        TotalBalanceData loaded = co_await load();
        result = std::move(loaded);
    } catch (...) {
        // A failure is logged here and goes no further; an empty result is what tells the code
        // below that the load failed. Because load() fills a local object, a failure halfway never
        // leaves partial totals in data_.
        log::logFailure(log::ledger(), u"TotalBalanceState.load", std::current_exception());
    }
    // The order of the two tests matters: generation_ is a member and may be read only while the
    // object is alive. An outdated load ends without touching the state, whether it succeeded or
    // failed.
    if (!self || generation != generation_)
        co_return;
    // A failed quiet load keeps the figures already shown. The person did not ask for it, so an
    // error page in place of usable data would be worse than slightly older numbers.
    if (!result && quiet && data_)
        co_return;
    if (result) {
        // Stored before followGroups(), which reads the group ids from data_. From here on the
        // delivered status means that data_ holds a value, and the screen relies on that.
        data_ = std::move(result);
        status_ = Status::delivered;
        followGroups();
        // A group first watched now was read before its listener's first
        // snapshot: one more quiet load when that snapshot comes.
        if (live_)
            live_->markRead();
    } else {
        // Old figures are dropped with a loud failure, so an export started afterwards reports the
        // failure and does not print outdated balances.
        data_.reset();
        status_ = Status::failed;
    }
    emit changed();
}

// Collects everything in one local object and returns it whole. Any read that throws ends the
// entire load, because a total that lacks one group would look right and be wrong.
QCoro::Task<TotalBalanceData> TotalBalanceState::load()
{
    TotalBalanceData data;
    data.currentUid = requireSignedInUser(u"TotalBalanceState.load");
    const UserRepository users;
    const QString currency = co_await users.getDefaultCurrency();
    data.currencySymbol = currencyFromCodeOrDefault(currency).symbol;

    const docstore::Query query = ledger::myGroupsQuery(data.currentUid);
    const docstore::QuerySnapshot groups = co_await query.get();
    const FirestoreExpenseRepository expenseRepository;
    const FirestoreExpenseSplitRepository splitRepository;
    const FirestorePaymentRepository paymentRepository;
    // Groups are handled one after another, so the order of people in the totals follows the order
    // of groups and stays repeatable for the same input.
    for (const docstore::DocumentSnapshot& group : groups.docs()) {
        const docstore::Map fields = group.data();
        // A group in the bin is gone from the person's groups; its debts
        // are no longer theirs to settle.
        if (fields::boolean(fields, "deleted"))
            continue;
        const QString groupId = group.id();
        // Filled only for groups that are not deleted. The member list is added at the end of the
        // same pass, so both lists have one entry per counted group.
        data.groupIds << groupId;
        // The three calls are made before the first one is awaited, so the reads of one group can
        // overlap and need not wait for each other.
        auto expensesTask = expenseRepository.getExpenses(groupId);
        auto splitsTask = splitRepository.getSplitsForGroup(groupId);
        auto paymentsTask = paymentRepository.getPayments(groupId);
        const std::vector<Expense> expenses = co_await std::move(expensesTask);
        const std::vector<ExpenseSplit> splits = co_await std::move(splitsTask);
        const std::vector<Payment> payments = co_await std::move(paymentsTask);
        // Every expense counts, private ones included: hiding an expense's
        // details from a member never hides what it means for their debts.
        const std::vector<Balance> balances = BalanceService::groupBalances(fields, expenses, splits, payments, currency);
        for (const Balance& b : balances) {
            // Finds the person's running total, or adds one at first sight. Someone with +10 in
            // one group and -4 in the next ends up with a single entry of +6. A list with a linear
            // search keeps the order of first appearance.
            auto it = std::find_if(data.aggregatedBalances.begin(), data.aggregatedBalances.end(),
                [&b](const auto& entry) { return entry.first == b.userId; });
            if (it == data.aggregatedBalances.end())
                data.aggregatedBalances.emplace_back(b.userId, b.amount);
            else
                it->second += b.amount;
        }
        // Only the membership is kept, not the group itself; shareAGroup() needs no more to tell
        // whether two people can settle directly.
        data.groupMembers.push_back(fields::stringList(fields, "members"));
    }

    QStringList ids;
    for (const auto& [uid, amount] : data.aggregatedBalances) {
        // The amount is not needed in this loop, and the cast keeps the compiler from warning
        // about the unused binding.
        static_cast<void>(amount);
        ids << uid;
    }
    // Profiles are fetched in one call after all groups are read, so a person who is in several
    // groups is looked up once. With no balances there is nobody to look up and the call is
    // skipped.
    if (!ids.isEmpty()) {
        const std::vector<User> profiles = co_await users.getUsersByIds(ids);
        for (const User& u : profiles) {
            // An absent or empty display name falls back to the email address.
            const QString shown = u.displayName && !u.displayName->isEmpty() ? *u.displayName : u.email;
            data.userNames.insert(u.id, shown);
        }
    }
    std::vector<Balance> combined;
    for (const auto& [uid, amount] : data.aggregatedBalances) {
        combined.emplace_back(uid, amount);
        if (uid == data.currentUid)
            data.myBalance = amount;
    }
    // Computed from the totals over all groups and not group by group, so a debt in one group can
    // cancel a credit in another. Someone at +10 and -10 enters with 0.
    data.settlements = BalanceService::simplifyDebts(combined);
    co_return data;
}

// Waits for a running load, takes a copy of its data and turns it into a PDF. The screen is passed
// as a guarded pointer, because it may close while the report is being made.
QCoro::Task<> TotalBalanceState::exportPdf(QPointer<QWidget> screen)
{
    QPointer<TotalBalanceState> self(this);
    try {
        // Each changed signal leads to a fresh look at the status, since a signal alone does not
        // say that loading is over. The pointer is tested first, so a destroyed object's status is
        // not read.
        while (self && status_ == Status::waiting)
            co_await qCoro(this, &TotalBalanceState::changed);
        if (!self)
            co_return;
        // Thrown so that the catch block below handles it like any other failure: one log entry
        // and one banner.
        if (!data_)
            throw std::runtime_error("the balances could not be loaded");
        // A copy, because a live reload may replace data_ while the report is being generated. The
        // whole report then rests on one consistent set of figures.
        const TotalBalanceData data = *data_;
        TotalBalancePdfService::Input input;
        input.balances = data.aggregatedBalances;
        input.currencySymbol = data.currencySymbol;
        input.currentUid = data.currentUid;
        // Falls back to the user id when no name was loaded, for instance when the signed-in
        // person has no balance and so was not looked up.
        input.reportFor = data.userNames.value(data.currentUid, data.currentUid);
        input.settlements = data.settlements;
        input.userNames = data.userNames;
        input.myBalance = data.myBalance;
        // Captures the data by value. The function travels with the input into another coroutine
        // and must not depend on this object or its data_.
        input.shareAGroup = [data](const QString& a, const QString& b) { return data.shareAGroup(a, b); };
        const QByteArray bytes = co_await TotalBalancePdfService::generate(std::move(input));
        savePdf(screen.data(), bytes, QStringLiteral("total_balance_report.pdf"));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        log::logFailure(log::ledger(), u"TotalBalanceState.exportPdf", error);
        // The failure is logged in any case, but the banner is shown only while the screen that
        // asked for the export still exists.
        if (screen)
            BannerQueue::instance().show(QStringLiteral("Error generating PDF: ") + log::describe(error));
    }
}

QString TotalBalanceState::amountText(const QString& symbol, double value)
{
    return formatMoney(symbol, value);
}

// Amounts within half a hundredth of zero count as settled, which absorbs the small remainders of
// floating point sums. So 0.004 gives "All settled up!", 0.005 is owed to the person and -0.005 is
// owed by them.
QString TotalBalanceState::overallTitle(double x, const QString& symbol)
{
    if (std::abs(x) < 0.005)
        return QStringLiteral("All settled up!");
    if (x >= 0.005)
        return QStringLiteral("You are owed ") + amountText(symbol, x);
    // The words already say in which direction the money goes, so the minus sign is taken off.
    return QStringLiteral("You owe ") + amountText(symbol, std::abs(x));
}

// Uses the same limit as the title. If one changes the other must too, or the card could say
// "settled" above and speak of an open balance below.
QString TotalBalanceState::overallSubtitle(double x)
{
    return std::abs(x) < 0.005 ? QStringLiteral("You have no outstanding balance.") : QStringLiteral("Overall across all your groups.");
}

// Handles the plural: 0 gives the cleared text, 1 gives "1 payment to settle everything" and 3
// gives "3 payments to settle everything".
QString TotalBalanceState::suggestionsSubtitle(int count)
{
    if (count == 0)
        return QStringLiteral("All debts are already cleared");
    return QString::number(count) + QStringLiteral(" payment") + (count == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" to settle everything");
}

QString TotalBalanceState::balanceTileAmount(const QString& symbol, double amount)
{
    return formatMoney(symbol, amount, MoneyStyle{MoneySign::plusFromZero});
}

// Decides by the formatted text and not by the number, so the colour agrees with the sign a reader
// sees after rounding. The symbol is left empty to have the minus, if any, at the front.
bool TotalBalanceState::balanceTileIsDebt(double amount) { return formatMoney(QString(), amount).startsWith(u'-'); }

TotalBalanceScreen::TotalBalanceScreen(QWidget* parent)
    : QWidget(parent)
    , state_(new TotalBalanceState(this))
{
    setObjectName(QStringLiteral("TotalBalanceScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    AppHeaderOptions options;
    options.title = QStringLiteral("Total balance");
    options.subtitle = QStringLiteral("Across all groups");
    options.helpSections = helpSections();
    export_ = headerActionButton(QStringLiteral("picture_as_pdf"), QStringLiteral("Export PDF"), {}, {}, this);
    export_->setObjectName(QStringLiteral("totalBalanceExport"));
    connect(export_, &QToolButton::clicked, this,
        [this] { runInBackground(state_->exportPdf(QPointer<QWidget>(this)), QStringLiteral("TotalBalanceScreen.exportPdf")); });
    // The button goes into the header's actions, while export_ is kept so that rebuild() can
    // switch it on and off.
    options.actions = {export_};
    // Returns the task itself, so the header can follow the refresh until it is done.
    options.refresh = [this] { return state_->refresh(); };
    auto* header = new AppHeader(std::move(options), this);
    refresh_ = header->refreshButton();
    layout->addWidget(header);

    body_ = new QWidget(this);
    pages_ = new QStackedLayout(body_);

    auto* waiting = new QWidget(body_);
    auto* waitingLayout = new QVBoxLayout(waiting);
    spinner_ = new Spinner(waiting);
    waitingLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    // Has to be added first: rebuild() selects this page by index 0, the others by their widget.
    pages_->addWidget(waiting);

    failed_ = new QWidget(body_);
    auto* failedLayout = new QVBoxLayout(failed_);
    failedLayout->addStretch();
    failedLayout->addWidget(iconLabel(QStringLiteral("error_outline"), 48, kRed, failed_), 0, Qt::AlignCenter);
    auto* failedText = label(QStringLiteral("Could not load balances."), TextRole::bodyLarge, failed_);
    failedText->setAlignment(Qt::AlignCenter);
    failedLayout->addWidget(failedText);
    auto* retry = new QPushButton(icon(QStringLiteral("refresh")), QStringLiteral("Retry"), failed_);
    retry->setObjectName(QStringLiteral("totalBalanceRetry"));
    // Connected to reload(), which returns nothing and runs by itself, so the state goes back to
    // waiting and the spinner page replaces this one.
    connect(retry, &QPushButton::clicked, state_, &TotalBalanceState::reload);
    failedLayout->addWidget(retry, 0, Qt::AlignCenter);
    failedLayout->addStretch();
    pages_->addWidget(failed_);

    allSettled_ = new QWidget(body_);
    allSettled_->setObjectName(QStringLiteral("totalBalanceAllSettled"));
    auto* settledLayout = new QVBoxLayout(allSettled_);
    settledLayout->addStretch();
    settledLayout->addWidget(iconLabel(QStringLiteral("check_circle"), 72, kGreen, allSettled_), 0, Qt::AlignCenter);
    auto* settledTitle = label(QStringLiteral("All settled up!"), TextRole::headlineSmall, allSettled_);
    settledTitle->setAlignment(Qt::AlignCenter);
    settledLayout->addWidget(settledTitle);
    auto* settledText = label(QStringLiteral("You have no outstanding balances across any group."), TextRole::bodyMedium, allSettled_);
    settledText->setAlignment(Qt::AlignCenter);
    setTextTone(settledText, TextTone::muted);
    settledLayout->addWidget(settledText);
    settledLayout->addStretch();
    pages_->addWidget(allSettled_);

    // Starts without content. rebuild() gives it a list once data has been delivered.
    scroll_ = new QScrollArea(body_);
    scroll_->setObjectName(QStringLiteral("totalBalanceList"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    pages_->addWidget(scroll_);
    layout->addWidget(body_, 1);

    connect(state_, &TotalBalanceState::changed, this, &TotalBalanceScreen::rebuild);
    // Called once before any load, so that the visible page and the export button match the state
    // from the beginning.
    rebuild();
}

void TotalBalanceScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times, for example after being hidden, so the flag makes sure the
    // state is started only on the first occasion. A screen that is never shown loads nothing.
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

void TotalBalanceScreen::rebuild()
{
    // Updated before the switch, because the waiting and failed cases return early and the button
    // must be right for them too.
    export_->setEnabled(state_->canExport());
    switch (state_->status()) {
    case TotalBalanceState::Status::waiting:
        pages_->setCurrentIndex(0);
        return;
    case TotalBalanceState::Status::failed:
        pages_->setCurrentWidget(failed_);
        return;
    case TotalBalanceState::Status::delivered:
        break;
    }
    // Safe to dereference only past the switch: the delivered status is set together with data_,
    // whereas the other two cases have already returned.
    const TotalBalanceData& data = *state_->data();
    // Empty means that no group produced a balance entry. If people are listed with amounts of
    // zero, the normal list is built and its top card says that all is settled.
    if (data.aggregatedBalances.empty()) {
        pages_->setCurrentWidget(allSettled_);
        return;
    }
    // The list is built anew; where it was scrolled is kept.
    const int scrolled = scroll_->verticalScrollBar()->value();
    // The scroll area takes ownership of the new list and deletes the previous one, so no cleanup
    // is needed here.
    scroll_->setWidget(buildList(data));
    pages_->setCurrentWidget(scroll_);
    scroll_->verticalScrollBar()->setValue(scrolled);
    // The new list's height is known once it is laid out.
    QTimer::singleShot(0, scroll_, [bar = QPointer<QScrollBar>(scroll_->verticalScrollBar()), scrolled] {
        if (bar)
            bar->setValue(scrolled);
    });
}

QWidget* TotalBalanceScreen::buildList(const TotalBalanceData& data)
{
    // Created without a parent, since the scroll area adopts it when rebuild() hands it over.
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(8);

    const double x = data.myBalance;
    const bool settled = std::abs(x) < 0.005;
    // Uses the limit of overallTitle(), so colour and wording agree: only a balance of -0.005 or
    // lower turns the card red.
    const QColor overallColour = settled || x >= 0.005 ? kGreen : kRed;
    auto* overall = new QFrame(list);
    overall->setObjectName(QStringLiteral("overallBalanceCard"));
    // The background is bound to the card's name, while the second rule turns the labels inside it
    // white, readable on both green and red.
    overall->setStyleSheet(QStringLiteral("#overallBalanceCard { background: %1; border-radius: 16px; } QLabel { color: white; }")
                               .arg(cssColor(overallColour)));
    auto* overallRow = new QHBoxLayout(overall);
    overallRow->setContentsMargins(20, 18, 20, 18);
    overallRow->setSpacing(16);
    // Mirrors the three wordings of the title: a tick when settled, down for money coming in, up
    // for money to be paid.
    const QString glyph = settled ? QStringLiteral("check_circle") : x >= 0.005 ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward");
    overallRow->addWidget(iconLabel(glyph, 36, Qt::white, overall));
    auto* overallTexts = new QVBoxLayout;
    auto* overallTitle = label(TotalBalanceState::overallTitle(x, data.currencySymbol), TextRole::titleLarge, overall);
    overallTitle->setObjectName(QStringLiteral("overallTitle"));
    overallTitle->setStyleSheet(QStringLiteral("font-weight: 700;"));
    overallTexts->addWidget(overallTitle);
    auto* overallSubtitle = label(TotalBalanceState::overallSubtitle(x), TextRole::bodyMedium, overall);
    overallSubtitle->setObjectName(QStringLiteral("overallSubtitle"));
    overallTexts->addWidget(overallSubtitle);
    overallRow->addLayout(overallTexts, 1);
    column->addWidget(overall);

    column->addWidget(sectionHeader(QStringLiteral("swap_horiz"), QStringLiteral("Suggested settlements"),
        TotalBalanceState::suggestionsSubtitle(static_cast<int>(data.settlements.size())), list));
    const ColorScheme& colors = AppThemes::current().colors;
    // Shown in place of the tiles, so the section is never just a heading with nothing under it.
    if (data.settlements.empty()) {
        auto* empty = new QFrame(list);
        empty->setObjectName(QStringLiteral("emptySettlementsCard"));
        empty->setStyleSheet(QStringLiteral("#emptySettlementsCard { background: #E8F5E9; border-radius: 12px; }"));
        auto* row = new QHBoxLayout(empty);
        row->setContentsMargins(16, 14, 16, 14);
        row->addWidget(iconLabel(QStringLiteral("check_circle"), 22, kGreen, empty));
        auto* t = label(QStringLiteral("No payments needed — everyone is settled!"), TextRole::bodyMedium, empty);
        t->setStyleSheet(QStringLiteral("color: #1B5E20;"));
        row->addWidget(t, 1);
        column->addWidget(empty);
    }
    int index = 0;
    for (const Settlement& s : data.settlements) {
        const bool iPay = s.fromUserId == data.currentUid;
        auto* tile = new Card(Card::Variant::outlined, list);
        // Named by position, from settlementTile_0 upwards, because a payment has no id of its
        // own. The number therefore belongs to a place in the list and not to a certain pair of
        // people.
        tile->setObjectName(QStringLiteral("settlementTile_%1").arg(index++));
        if (iPay)
            tile->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(kOrangeTint)));
        auto* row = new QHBoxLayout(tile);
        row->setContentsMargins(12, 10, 16, 10);
        row->setSpacing(12);
        row->addWidget(roundBadge(QStringLiteral("arrow_forward"), colors.primaryContainer, colors.onPrimaryContainer, true, tile));
        const QString payer = iPay ? QStringLiteral("You") : data.userNames.value(s.fromUserId, QStringLiteral("Unknown"));
        const QString payee = data.userNames.value(s.toUserId, QStringLiteral("Unknown"));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // The text is rich text for the bold names, so the names are escaped first. Otherwise a
        // "<" in a name would be read as markup and part of the name could vanish.
        auto* who = label(QStringLiteral("<b>%1</b> pays <b>%2</b>").arg(payer.toHtmlEscaped(), payee.toHtmlEscaped()), TextRole::bodyLarge, tile);
        who->setObjectName(QStringLiteral("settlementText"));
        who->setTextFormat(Qt::RichText);
        texts->addWidget(who);
        if (!data.shareAGroup(s.fromUserId, s.toUserId)) {
            // The plan nets all groups together, so it may pair two people
            // who have no group in which this payment could be recorded.
            auto* apart = label(QStringLiteral("No group in common — settle through the people you share groups with"),
                TextRole::bodySmall, tile);
            apart->setObjectName(QStringLiteral("settlementNoSharedGroup"));
            setTextTone(apart, TextTone::muted);
            texts->addWidget(apart);
        }
        row->addLayout(texts, 1);
        auto* amount = label(TotalBalanceState::amountText(data.currencySymbol, s.amount), TextRole::titleMedium, tile);
        amount->setObjectName(QStringLiteral("settlementAmount"));
        // Keeps the amount on one line; the texts beside it have the stretch and wrap instead.
        amount->setWordWrap(false);
        amount->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(cssColor(iPay ? kDarkOrange : kDarkGreen)));
        row->addWidget(amount);
        column->addWidget(tile);
    }

    column->addWidget(sectionHeader(QStringLiteral("people"), QStringLiteral("All balances"), QStringLiteral("Net position across every group"), list));
    // Walks through a sorted copy, so showing the signed-in person first does not alter the order
    // that the export uses.
    for (const auto& [uid, amount] : data.orderedBalances()) {
        const bool me = uid == data.currentUid;
        auto* tile = new Card(me ? Card::Variant::elevated : Card::Variant::outlined, list);
        // Named by user id, unlike the payment tiles, so a person's tile keeps its name when the
        // order changes.
        tile->setObjectName(QStringLiteral("balanceTile_") + uid);
        auto* row = new QHBoxLayout(tile);
        row->setContentsMargins(12, 10, 16, 10);
        row->setSpacing(12);
        const QString shown = data.displayName(uid);
        // Takes the first letter of what is shown, so "anna" gives "A" and the signed-in person
        // gets the "Y" of "You". A loaded name can still be empty, and then a question mark fills
        // the badge.
        const QString letter = shown.isEmpty() ? QStringLiteral("?") : shown.left(1).toUpper();
        row->addWidget(me ? roundBadge(letter, colors.primary, colors.onPrimary, false, tile)
                          : roundBadge(letter, colors.surfaceContainerHigh, colors.onSurface, false, tile));
        auto* name = label(shown, TextRole::bodyLarge, tile);
        name->setObjectName(QStringLiteral("balanceName"));
        if (me)
            name->setStyleSheet(QStringLiteral("font-weight: 700;"));
        row->addWidget(name, 1);
        auto* value = label(TotalBalanceState::balanceTileAmount(data.currencySymbol, amount), TextRole::titleMedium, tile);
        value->setObjectName(QStringLiteral("balanceAmount"));
        value->setWordWrap(false);
        // The same formatting rule that writes the amount also decides between red and green, so a
        // figure without a minus is not painted as a debt.
        value->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(cssColor(TotalBalanceState::balanceTileIsDebt(amount) ? kRed : kGreen)));
        row->addWidget(value);
        column->addWidget(tile);
    }
    // Takes up the free height, so a short list stays at the top and its tiles are not pulled
    // apart.
    column->addStretch();
    return list;
}

} // namespace orvello
