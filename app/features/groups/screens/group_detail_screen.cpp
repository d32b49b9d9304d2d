/*
 * Shows one group's ledger in four tabs under a header of actions. A state object loads the data;
 * on its changed signal refresh() picks the spinner, error or content page and passes the loaded
 * view to the tabs and to a spending summary opened from here. Changes travel the other way: a tab
 * or dialog reports what it wrote and the state loads again. The archived flag in the state's
 * settings decides whether adding and settling are offered. Loading starts with the first show,
 * and the actions run as coroutines that must expect the screen to be gone when they resume.
 */
#include "app/features/groups/screens/group_detail_screen.h"

#include "app/features/expenses/screens/spending_summary_screen.h"
#include "app/features/groups/group_detail_menu.h"
#include "app/features/groups/ledger/audit_tab.h"
#include "app/features/groups/ledger/balances_tab.h"
#include "app/features/groups/ledger/expenses_tab.h"
#include "app/features/groups/ledger/expenses_tab_parts.h"
#include "app/features/groups/ledger/settlements_tab.h"
#include "app/features/groups/reports/group_report_export.h"
#include "app/features/groups/reports/pdf_report_picker.h"
#include "app/features/payments/payment_actions.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/services/live_reload.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/changed_elsewhere.h"
#include "app/shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvello {

namespace {

// Fixed colours that do not follow the theme: the strip paints its own light background, so the
// dark text stays readable on it in a dark theme too.
const QColor kArchivedTint(0xFF, 0xF3, 0xE0);
const QColor kArchivedText(0xE6, 0x51, 0x00);

// The values are used as indexes into body_, so they must match the order in which the constructor
// adds the three pages.
enum Page { loadingPage, errorPage, contentPage };

HelpSection help(const char* icon, const char* title, QString body)
{
    // Titles are read as UTF-8 because some contain a long dash; icon names are plain ASCII, for
    // which Latin-1 is enough.
    return HelpSection{QString::fromLatin1(icon), QString::fromUtf8(title), std::move(body)};
}

QWidget* archivedBanner(QWidget* parent)
{
    auto* strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("archivedStrip"));
    // A plain QWidget does not paint its palette's window colour by itself; without this flag the
    // tint set below would not show.
    strip->setAutoFillBackground(true);
    QPalette palette = strip->palette();
    palette.setColor(QPalette::Window, kArchivedTint);
    strip->setPalette(palette);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    row->addWidget(iconLabel(QStringLiteral("archive"), 20, kArchivedText, strip));
    auto* text = new QLabel(QStringLiteral("This group is archived (read-only)"), strip);
    text->setObjectName(QStringLiteral("archivedText"));
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(kArchivedText.name()));
    row->addWidget(text, 1);
    return strip;
}


// A task that is already finished with nothing. It lets the data callback in makeMenu() return a
// task even when the state is gone, without being a coroutine itself.
QCoro::Task<std::optional<GroupLedgerData>> noData() { co_return std::nullopt; }

} // namespace

GroupDetailScreen::GroupDetailScreen(GroupDetailArgs args, QWidget* parent)
    : QWidget(parent)
    , state_(new GroupDetailScreenState(args, this))
    , push_([](QString screen, QVariantMap params) {
        // The default way to open another screen by its key. Add expense and the menu's pushes go
        // through push_, so replacing that function redirects both.
        return ScreenRegistry::instance().push(std::move(screen), std::move(params));
    })
{
    setObjectName(QStringLiteral("groupDetailScreen"));

    QList<QWidget*> headerActions;
    // This has to stay the first button made, because its click is connected through
    // actions_.value(0) below.
    headerActions << actionButton(QStringLiteral("spendingSummaryAction"), GroupDetailMenu::kSpendingSummaryIcon,
        GroupDetailMenu::kSpendingSummaryText);
    // Both are made for every group: a favourite or a link may be older
    // than the group's archiving, and the load hides them then.
    addExpenseAction_ = actionButton(QStringLiteral("addExpenseAction"), QStringLiteral("add"), QStringLiteral("Add expense"));
    settleAction_ = actionButton(QStringLiteral("settleAction"), QStringLiteral("handshake"), QStringLiteral("Settle"));
    headerActions << addExpenseAction_ << settleAction_;
    headerActions << actionButton(QStringLiteral("exportPdfAction"), QStringLiteral("picture_as_pdf"), QStringLiteral("Export PDF"));
    menuButton_ = actionButton(QStringLiteral("groupMenuAction"), QStringLiteral("more_vert"), QStringLiteral("More"));
    headerActions << menuButton_;

    AppHeaderOptions options;
    // Title and favourite come from the arguments the screen was opened with, as nothing has been
    // loaded at this point.
    options.title = args.groupName;
    options.actions = headerActions;
    options.helpSections = helpSections();
    options.showBack = true;
    options.favourite = favouriteFor(args);
    header_ = new AppHeader(options, this);

    connect(actions_.value(0), &QToolButton::clicked, this,
        [this] { runInBackground(openSpendingSummary(), QStringLiteral("GroupDetailScreen.openSpendingSummary")); });
    // Buttons are matched by object name, so renaming one above without changing it here leaves it
    // without an action. The summary and menu buttons match no branch; they are connected on their
    // own.
    for (QToolButton* button : std::as_const(actions_)) {
        const QString name = button->objectName();
        if (name == QLatin1String("addExpenseAction"))
            connect(button, &QToolButton::clicked, this,
                [this] { runInBackground(openAddExpense(), QStringLiteral("GroupDetailScreen.openAddExpense")); });
        else if (name == QLatin1String("settleAction"))
            connect(button, &QToolButton::clicked, this,
                [this] { runInBackground(openSettle(), QStringLiteral("GroupDetailScreen.openSettle")); });
        else if (name == QLatin1String("exportPdfAction"))
            connect(button, &QToolButton::clicked, this,
                [this] { runInBackground(exportPdf(), QStringLiteral("GroupDetailScreen.exportPdf")); });
    }
    connect(menuButton_, &QToolButton::clicked, this, &GroupDetailScreen::showGroupMenu);

    body_ = new QStackedWidget(this);
    body_->setObjectName(QStringLiteral("groupDetailBody"));

    auto* loading = new QWidget(body_);
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* spinner = new Spinner(loading);
    spinner->setObjectName(QStringLiteral("groupDetailSpinner"));
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    loadingLayout->addStretch(1);
    body_->addWidget(loading);

    error_ = new QLabel(body_);
    error_->setObjectName(QStringLiteral("groupDetailError"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    // The message can carry text from elsewhere; as plain text, a "<" in it is shown rather than
    // read as markup.
    error_->setTextFormat(Qt::PlainText);
    setTextTone(error_, TextTone::error);
    body_->addWidget(error_);

    content_ = new QWidget(body_);
    column_ = new QVBoxLayout(content_);
    QVBoxLayout* column = column_;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    tabs_ = new QTabWidget(content_);
    tabs_->setObjectName(QStringLiteral("groupDetailTabs"));
    tabs_->setDocumentMode(true);
    expenses_ = new ExpensesTab(tabs_);
    expensesPage_ = expenses_;
    // An edited expense or a new category shows after an ordinary reload.
    connect(expenses_, &ExpensesTab::expenseEdited, state_, &GroupDetailScreenState::reload);
    connect(expenses_, &ExpensesTab::categoriesChanged, state_, &GroupDetailScreenState::reload);
    balances_ = new BalancesTab(tabs_);
    balances_->useStandardRepair();
    settlements_ = new SettlementsTab(tabs_);
    settlements_->useStandardActions();
    balancesPage_ = balances_;
    settlementsPage_ = settlements_;
    // A payment or a repaired share was written a moment ago: read the
    // payments back from the server.
    connect(balances_, &BalancesTab::ledgerChanged, state_, &GroupDetailScreenState::reloadFresh);
    connect(settlements_, &SettlementsTab::paymentsChanged, state_, &GroupDetailScreenState::reloadFresh);
    audit_ = new AuditTab(tabs_);
    // The order of the tabs is relied on elsewhere: initialTab counts in it, and exportPdf()
    // derives the suggested report from the current index.
    tabs_->addTab(expensesPage_, QStringLiteral("Expenses"));
    tabs_->addTab(balancesPage_, QStringLiteral("Balances"));
    tabs_->addTab(settlementsPage_, QStringLiteral("Settlements"));
    tabs_->addTab(audit_, QStringLiteral("Audit"));
    // Out-of-range requests land on the nearest tab: -1 opens Expenses and 7 opens Audit. The
    // upper bound has to grow if a tab is added.
    tabs_->setCurrentIndex(std::clamp(args.initialTab, 0, 3));
    column->addWidget(tabs_, 1);
    body_->addWidget(content_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);
    // While expenses are being picked, their bar stands in for the header.
    layout->addWidget(expenses_->selectionBar());
    connect(expenses_, &ExpensesTab::selectionModeChanged, header_, [this](bool on) { header_->setVisible(!on); });
    layout->addWidget(body_, 1);

    connect(state_, &GroupDetailScreenState::changed, this, &GroupDetailScreen::refresh);
    // refresh() returns before its own showReadOnly() call while the ledger is loading or has
    // failed, so the settings the state starts with are applied here.
    showReadOnly();
    refresh();
}

GroupDetailScreen::~GroupDetailScreen() = default;

// Asks the state each time instead of keeping a copy, so a load that finds the group archived, or
// no longer archived, counts from then on.
bool GroupDetailScreen::readOnly() const { return state_->settings().isArchived; }

QList<QToolButton*> GroupDetailScreen::headerActions() const
{
    // Applies the same rule as showReadOnly() instead of asking isVisible(), which is false for
    // all buttons until the screen itself is shown. Of the five buttons an archived group keeps
    // three: summary, export and menu.
    QList<QToolButton*> offered;
    for (QToolButton* button : actions_) {
        if (!readOnly() || (button != addExpenseAction_ && button != settleAction_))
            offered << button;
    }
    return offered;
}

void GroupDetailScreen::showReadOnly()
{
    const bool archived = readOnly();
    addExpenseAction_->setVisible(!archived);
    settleAction_->setVisible(!archived);
    // The strip is made the first time it is needed and only shown or hidden afterwards, so
    // repeated refreshes do not stack up copies. Index 0 puts it above the tabs.
    if (archived && !archivedStrip_) {
        archivedStrip_ = archivedBanner(content_);
        column_->insertWidget(0, archivedStrip_);
    }
    if (archivedStrip_)
        archivedStrip_->setVisible(archived);
}

void GroupDetailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears, for instance after being hidden; the flag
    // keeps the load and the live reload setup to one run.
    if (started_)
        return;
    started_ = true;
    state_->start();
    if (LiveReload* live = state_->liveReload()) {
        // A sheet or dialog of this screen (settle, a payment) works on the
        // ledger as it was opened with: another device's change waits.
        const QPointer<GroupDetailScreen> self(this);
        // The callback is stored outside this screen, so it holds a guarded pointer and answers
        // false once the screen is gone.
        live->setEditingWhile([self] { return self && formOpenOver(self); });
        offerReloadOnChangeElsewhere(live);
    }
}

QToolButton* GroupDetailScreen::actionButton(const QString& objectName, const QString& iconName, const QString& toolTip)
{
    // Drawn for the header's dark gradient, which every theme keeps, rather
    // than in the colour a theme gives plain bars (dark in the light one).
    QToolButton* button = headerActionButton(iconName, toolTip, objectName, QColor(), this);
    // Keeps the buttons in the order they are made, which is also the order headerActions()
    // returns them in.
    actions_ << button;
    return button;
}

std::vector<HelpSection> GroupDetailScreen::helpSections()
{
    return {
        help("add_circle", "Adding an Expense",
            QStringLiteral("Tap + to add a new expense. Set the title, amount, who paid, the currency, and how to split it "
                           "— equally, by percentage, or with custom amounts per person.")),
        help("payments", "Recording Payments",
            QStringLiteral("Open the Payments tab to record a direct settlement payment between two members. Payments are "
                           "deducted from balances automatically.")),
        help("account_balance_wallet", "Viewing Balances",
            QStringLiteral("The Balances tab shows who owes whom across all expenses and payments. A positive balance "
                           "means that person is owed money; negative means they owe.")),
        help("swap_horiz", "Settlement Mode",
            QStringLiteral("The Settlements tab offers two modes.\n\n"
                           "Optimised — nets all balances across the group and suggests the fewest possible "
                           "transactions. You may be asked to pay someone you never directly shared a bill with.\n\n"
                           "By payer — each person pays exactly the person who footed each bill. More transactions, "
                           "but every payment is directly traceable to a specific expense.")),
        help("calculate", "Rounding Policy",
            QStringLiteral("Each expense has a rounding policy that controls who receives the extra pence when amounts "
                           "don't divide evenly. The default is set on the group.")),
        help("photo_camera", "Receipt Scanning",
            QStringLiteral("Tap the camera icon when adding or editing an expense to scan a receipt. The recognised "
                           "amount is pre-filled in the amount field.")),
        help("payment", "Settling with PayPal",
            QStringLiteral("“Pay with PayPal” is only visible when you are the person who owes money in a settlement. "
                           "Open a settlement, select PayPal as the method, and the button will appear for you to "
                           "initiate the payment.")),
        help("email", "PayPal Email — Recipient Not Set",
            QStringLiteral("If the person you are paying has not saved a PayPal email address in their profile, you "
                           "will be offered the option to enter it manually so the payment can still proceed.")),
        help("alternate_email", "PayPal Email — Auto Pre-filled",
            QStringLiteral("Your own email address is automatically passed to PayPal when you open the checkout page. "
                           "It pre-fills the email field on the PayPal form so you do not need to type it again.")),
    };
}

FavouriteConfig GroupDetailScreen::favouriteFor(const GroupDetailArgs& args)
{
    FavouriteConfig config;
    // The id is built from the group id alone, so a group "g1" always yields "group_detail:g1",
    // even when its name changes. The parameters are a snapshot of the opening arguments, with the
    // archived flag written as the text "true" or "false".
    config.id = QStringLiteral("group_detail:") + args.groupId;
    config.label = args.groupName;
    config.iconName = QStringLiteral("receipt");
    config.routeKey = QStringLiteral("group_detail");
    config.params.insert(QStringLiteral("id"), args.groupId);
    config.params.insert(QStringLiteral("name"), args.groupName);
    config.params.insert(QStringLiteral("type"), GroupTypeX::name(args.groupType));
    config.params.insert(QStringLiteral("archived"), args.isArchived ? QStringLiteral("true") : QStringLiteral("false"));
    config.parentRouteKey = QStringLiteral("group_list");
    return config;
}

QVariantMap GroupDetailScreen::addExpenseParams() const
{
    // Id, kind and name come from the opening arguments, while currencies and rates come from the
    // state's settings, so the form starts with the values current at the click.
    const GroupDetailArgs& args = state_->args();
    const GroupLedgerSettings& settings = state_->settings();
    QVariantMap rates;
    for (auto it = settings.exchangeRates.constBegin(); it != settings.exchangeRates.constEnd(); ++it)
        rates.insert(it.key(), *it);
    QVariantMap params;
    params.insert(QStringLiteral("groupId"), args.groupId);
    params.insert(QStringLiteral("type"), GroupTypeX::name(args.groupType));
    params.insert(QStringLiteral("groupName"), args.groupName);
    params.insert(QStringLiteral("currencies"), settings.currencies);
    params.insert(QStringLiteral("exchangeRates"), rates);
    params.insert(QStringLiteral("baseCurrency"), settings.displayCurrency);
    return params;
}

GroupDetailMenu* GroupDetailScreen::makeMenu()
{
    // Builds a new menu for each use, filled with the state's present values. Its callbacks can
    // run long after this returns, so they reach the state and the screen through guarded pointers
    // and do nothing once those are destroyed.
    const GroupLedgerSettings& settings = state_->settings();
    const GroupLedgerView* view = state_->view();
    GroupDetailMenuContext context;
    context.groupId = state_->args().groupId;
    context.groupName = state_->args().groupName;
    context.type = state_->args().groupType;
    context.archived = readOnly();
    // False as long as no view is loaded, so admin rights are not assumed before the ledger has
    // confirmed them.
    context.isAdmin = view && view->admin;
    context.enabledCategories = state_->enabledCategories();
    context.currencyCode = settings.displayCurrency;
    for (auto it = settings.exchangeRates.constBegin(); it != settings.exchangeRates.constEnd(); ++it)
        context.exchangeRates[it.key()] = *it;
    context.screen = this;
    QPointer<GroupDetailScreenState> state(state_);
    context.reloadFresh = [state] {
        if (state)
            state->reloadFresh();
    };
    context.closeScreen = [self = QPointer<GroupDetailScreen>(this)] {
        if (self)
            Navigator::instance().close(self);
    };
    // Deliberately returns a task instead of using co_await: a coroutine lambda reads its captures
    // from the lambda object, which may be gone by the time it resumes.
    context.currentDataLoad = [state]() -> QCoro::Task<std::optional<GroupLedgerData>> {
        if (!state)
            return noData();
        return state->currentData();
    };
    context.categoriesChanged = [state](const std::optional<QStringList>& categories) {
        if (state)
            state->setEnabledCategories(categories);
    };
    // The screen is the parent, so a menu still in use is destroyed together with it.
    auto* menu = new GroupDetailMenu(context, GroupRepository(), this);
    GroupDetailMenu::Openers openers = GroupDetailMenu::defaultOpeners();
    // A payment recorded before payments kept their currency counts in the
    // group's first one, in the summary as on the balances tab.
    const QString groupCurrency = settings.currencies.value(0);
    // push_ and the currency are captured by value, so opening a screen does not depend on this
    // one still existing. With an empty currency list value(0) gives an empty string.
    openers.pushScreen = [push = push_, groupCurrency, self = QPointer<GroupDetailScreen>(this)](
                             QString screen, QVariantMap params) {
        // Compared before the push, because `screen` is moved from there and can no longer be
        // relied on afterwards.
        const bool summary = screen == screens::kSpendingSummary;
        if (summary)
            params.insert(QStringLiteral("groupCurrency"), groupCurrency);
        // A QCoro task runs at once up to its first suspension, so the push is under way when this
        // returns. It is not awaited here, since it finishes only when the pushed screen closes;
        // the caller gets the task to wait on. If the top screen is not a summary, the cast gives
        // null and nothing is followed.
        QCoro::Task<std::optional<QVariant>> pushed = push(std::move(screen), std::move(params));
        // Built and on top by now: kept so that it follows the ledger.
        if (summary && self)
            self->summary_ = qobject_cast<SpendingSummaryScreen*>(Navigator::instance().top());
        return pushed;
    };
    menu->setOpeners(openers);
    return menu;
}

void GroupDetailScreen::refreshSpendingSummary()
{
    const GroupLedgerView* view = state_->view();
    // Without an open summary there is nothing to update, and without a view nothing to update it
    // with.
    if (!summary_ || !view)
        return;
    GroupDetailMenuContext context;
    context.groupName = state_->args().groupName;
    context.currencyCode = view->settings.displayCurrency;
    for (auto it = view->settings.exchangeRates.constBegin(); it != view->settings.exchangeRates.constEnd(); ++it)
        context.exchangeRates[it.key()] = *it;
    // Expenses and splits are the visible ones, as on the tabs, while profiles and payments are
    // taken whole from the loaded data.
    GroupLedgerData shown;
    shown.expenses = view->visibleExpenses;
    shown.splits = view->visibleSplits;
    shown.profiles = view->data.profiles;
    shown.payments = view->data.payments;
    // The user id is taken from the summary's own inputs, so an update keeps it on the same
    // person.
    QVariantMap params = GroupDetailMenu::spendingSummaryParams(context, shown, summary_->inputs().userId);
    // Added by hand just as the menu's opener does; the update replaces the summary's inputs as a
    // whole, so leaving it out would lose the group's currency.
    params.insert(QStringLiteral("groupCurrency"), view->settings.currencies.value(0));
    summary_->setInputs(SpendingSummaryInputs::fromParams(params));
}

void GroupDetailScreen::showGroupMenu()
{
    GroupDetailMenu* menu = makeMenu();
    QMenu* popup = menu->buildMenu(this);
    // buildMenu() may give nothing to show; the menu object is then released right away instead of
    // staying until the screen closes.
    if (!popup) {
        menu->deleteLater();
        return;
    }
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // The point (0, height) is the button's lower left corner, so the menu drops down from it.
    // popup() returns immediately, unlike exec(), and no nested event loop runs.
    popup->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height())));
}

QCoro::Task<> GroupDetailScreen::openAddExpense()
{
    // Checked again although the button is hidden for archived groups, so that other ways of
    // calling this are held to the same rule.
    if (readOnly())
        co_return;
    QPointer<GroupDetailScreen> self(this);
    // The function, the parameters and the key are copied into locals because the screen can be
    // destroyed while the push is pending; locals of a coroutine live until it ends.
    const PushScreen push = push_;
    const QVariantMap params = addExpenseParams();
    const QString screen = screens::kAddExpense;
    const std::optional<QVariant> result = co_await push(screen, params);
    if (!self)
        co_return;
    // Only a real boolean true counts as saved. Going back gives no value, and the type is checked
    // first because toBool() also turns many non-empty strings into true.
    if (result && result->typeId() == QMetaType::Bool && result->toBool())
        state_->reload();
}

QCoro::Task<> GroupDetailScreen::openSpendingSummary()
{
    // The menu serves only as the carrier of the action and no popup is shown. It belongs to the
    // screen, so it can vanish during the wait, hence the check before releasing it.
    QPointer<GroupDetailMenu> menu(makeMenu());
    co_await menu->openSpendingSummary();
    if (menu)
        menu->deleteLater();
}

QCoro::Task<> GroupDetailScreen::openSettle()
{
    // Holding the shared pointer keeps this ledger alive for the whole dialog, even if a reload
    // gives the state a new one meanwhile; the call below is handed a reference into it.
    const std::shared_ptr<const GroupLedgerView> view = state_->sharedView();
    if (!view || view->settings.isArchived)
        co_return;
    const QPointer<QWidget> screen(this);
    const QPointer<GroupDetailScreenState> state(state_);
    const std::function<void()> reloadFresh = [state] {
        if (state)
            state->reloadFresh();
    };
    // The namespace is spelled out because the method of the same name hides the free function
    // here.
    co_await orvello::openSettle(*view, screen, reloadFresh);
}

QCoro::Task<> GroupDetailScreen::exportPdf()
{
    QPointer<GroupDetailScreen> self(this);
    // The tab on show decides which report the picker suggests; the person can still change it.
    const PdfExportMode initial = pdfModeForTab(tabs_->currentIndex());
    QWidget* host = window();
    const std::optional<PdfReportChoice> choice = co_await showPdfReportPicker(initial, host);
    // Covers both a cancelled picker and a screen closed while it was open; no member may be
    // touched before this check.
    if (!choice || !self)
        co_return;
    // The data as it stood when the person chose: a reload meanwhile does
    // not change the report they asked for.
    const std::shared_ptr<const GroupLedgerView> view = state_->sharedView();
    if (!view)
        co_return;
    // The copy and the list below live in this coroutine until the export has finished,
    // independent of what the state or the expenses tab do in the meantime.
    const GroupLedgerView copy = *view;
    const std::optional<std::vector<Expense>> listed = listedExpenses();
    const QPointer<QWidget> screen(this);
    co_await exportGroupPdf(screen, copy, choice->mode, choice->includeReceipts, listed);
}

std::optional<std::vector<Expense>> GroupDetailScreen::listedExpenses() const
{
    const GroupLedgerView* view = state_->view();
    std::vector<Expense> listed = expenses_->filteredExpenses();
    // Nothing means the list is not narrowed. With ten visible expenses, four listed ones are
    // returned as those four, ten give nothing, and a filter without matches gives an empty list,
    // which is not the same as nothing. Comparing sizes is enough as long as the tab filters from
    // the visible expenses.
    if (!view || listed.size() >= view->visibleExpenses.size())
        return std::nullopt;
    return listed;
}

void GroupDetailScreen::refresh()
{
    // While loading or after a failure only the page is switched; the tabs keep the view they were
    // last given.
    switch (state_->status()) {
    case GroupDetailScreenState::Status::loading:
        body_->setCurrentIndex(loadingPage);
        return;
    case GroupDetailScreenState::Status::failed:
        error_->setText(state_->errorText());
        body_->setCurrentIndex(errorPage);
        return;
    case GroupDetailScreenState::Status::ready:
        break;
    }
    const GroupLedgerView* view = state_->view();
    // Being ready does not by itself prove that there is a view, and the lines below dereference
    // it.
    if (!view) {
        error_->setText(QStringLiteral("No data"));
        body_->setCurrentIndex(errorPage);
        return;
    }
    showReadOnly();
    expenses_->setView(state_->sharedView());
    balances_->setView(*view);
    settlements_->setView(*view);
    audit_->setView(*view);
    // Switched only after the tabs have their new view, so the content page does not appear with
    // the previous one.
    body_->setCurrentIndex(contentPage);
    refreshSpendingSummary();
}

} // namespace orvello
