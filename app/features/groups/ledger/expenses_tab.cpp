/*
 * Runs the expenses tab: a search and filter panel, three figure cards, the list of expenses, the
 * totals per member and a selection mode for bulk category changes. A filter change goes into
 * filter_.state and is followed by refresh(), which applies the filter once and redraws the list,
 * chips, totals and figures from the result. A new load enters through setView(), which first
 * trims the selection to the expenses still visible. Selection has its own shorter path,
 * updateSelection(), which feeds the list model and the selection bar. The coroutines keep a
 * QPointer to the tab and test it after each wait, since the tab may be gone by then.
 */
#include "app/features/groups/ledger/expenses_tab.h"

#include "app/features/expenses/screens/expense_detail_screen.h"
#include "app/features/groups/group_action_dialogs.h"
#include "app/features/groups/ledger/expenses_tab_list.h"
#include "app/features/groups/ledger/expenses_tab_parts.h"
#include "app/shared/services/category_service.h"
#include "app/shared/services/firestore_expense_repository.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/money_format.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/bottom_sheet.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/date_time_pickers.h"
#include "app/shared/widgets/receipt_viewer.h"
#include "app/shared/widgets/wrap_row.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <utility>

namespace orvello {

namespace {

// Also the banner's identity: the destructor and clearSearchFilters() compare the current banner's
// text with this one, so that they take down no other message.
const QString kFiltersBannerText = QStringLiteral("Filters active — edited expense may not be visible.");
const QString kBulkFailurePrefix = QStringLiteral("Failed to update categories: ");
// The outer limits of the date pickers, used for an end that the other date bound does not limit.
const QDate kFirstDate(2000, 1, 1);
const QDate kLastDate(2100, 1, 1);

// Owed to me, owed by me; lighter on a dark page.
QColor owedColour(bool toMe)
{
    // Read on each call, so a figure takes the colours of the theme in force when it is updated.
    const bool dark = AppThemes::current().colors.dark;
    if (toMe)
        return dark ? QColor(0x81, 0xC7, 0x84) : QColor(0x2E, 0x7D, 0x32);
    return dark ? QColor(0xE5, 0x73, 0x73) : QColor(0xC6, 0x28, 0x28);
}

// A box of the search panel with a leading icon and a small clear button
// that shows only while the box holds what it clears.
QLineEdit* filterBox(const QString& placeholder, const QString& iconName, QWidget* parent, QAction** clear)
{
    auto* box = new QLineEdit(parent);
    box->setPlaceholderText(placeholder);
    box->addAction(icon(iconName), QLineEdit::LeadingPosition);
    *clear = box->addAction(icon(QStringLiteral("clear")), QLineEdit::TrailingPosition);
    (*clear)->setToolTip(QStringLiteral("Clear"));
    (*clear)->setVisible(false);
    // Clearing the box emits textChanged, so the handler buildPanel() connects resets the filter
    // and hides this button; nothing else is needed here.
    QObject::connect(*clear, &QAction::triggered, box, [box] { box->clear(); });
    return box;
}

// The page gets the names, profiles, splits and rates of the load current at the time of the call.
QWidget* expenseDetailPage(const GroupLedgerView& view, const Expense& expense)
{
    const GroupLedgerSettings& s = view.settings;
    return new ExpenseDetailScreen(s.groupId, expense, view.names, view.data.profiles, s.displayCurrency,
        s.exchangeRates, view.data.splits, s.memberRates);
}

// Returns the label for the figure, which updateFigures() fills in. With `note` given, the card
// also gets a wrapping line below, hidden until it has text.
QLabel* figureCard(const QString& caption, QWidget* parent, QHBoxLayout* row, QLabel** note = nullptr)
{
    auto* card = new Card(Card::Variant::filled, parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    auto* title = new QLabel(caption, card);
    setTextStyle(title, TextRole::labelMedium);
    setTextTone(title, TextTone::muted);
    column->addWidget(title);
    auto* figure = new QLabel(card);
    setTextStyle(figure, TextRole::titleMedium);
    column->addWidget(figure);
    if (note) {
        *note = new QLabel(card);
        (*note)->setWordWrap(true);
        setTextStyle(*note, TextRole::bodySmall);
        setTextTone(*note, TextTone::muted);
        (*note)->hide();
        column->addWidget(*note);
    }
    // The same stretch for each card shares out the row's spare width evenly.
    row->addWidget(card, 1);
    return figure;
}

// Deletes the old row's chips later: a chip's own click may be what asked
// for the new row.
WrapRow* replaceRow(WrapRow* old, QVBoxLayout* layout, int index, QWidget* parent)
{
    auto* row = new WrapRow(8, parent);
    if (old) {
        // Taken out before the new row goes in, so that `index` still means the same place in the
        // layout; hidden because it lives on until the event loop deletes it.
        layout->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    layout->insertWidget(index, row);
    return row;
}

} // namespace

// Builds the page from top to bottom. The order of the addWidget() calls is the order on screen,
// and the closing refresh() touches the widgets made here, so it has to stay last.
ExpensesTab::ExpensesTab(QWidget* parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    buildPanel(column);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(8);
    tripTotal_ = figureCard(QStringLiteral("Trip Total"), content, cards, &tripTotalNote_);
    myTotal_ = figureCard(QStringLiteral("My Total"), content, cards);
    myLiability_ = figureCard(QStringLiteral("My Liability"), content, cards);
    column->addLayout(cards);

    empty_ = new QLabel(QStringLiteral("No expenses yet"), content);
    empty_->setAlignment(Qt::AlignCenter);
    setTextTone(empty_, TextTone::muted);
    empty_->setContentsMargins(0, 24, 0, 24);
    column->addWidget(empty_);

    // The model reads from filter_ through this pointer, so both work on the same load and state.
    model_ = new ExpenseListModel(&filter_, this);
    list_ = new ExpenseListView(content);
    list_->setModel(model_);
    column->addWidget(list_);

    totals_ = new QWidget(content);
    totalsLayout_ = new QVBoxLayout(totals_);
    totalsLayout_->setContentsMargins(0, 8, 0, 0);
    totalsLayout_->setSpacing(4);
    column->addWidget(totals_);
    column->addStretch(1);
    setWidget(content);

    // A tap selects or deselects in selection mode and opens the expense otherwise. The list's row
    // counts only listed expenses; filterRow() turns it into the row that filter_ expects. With
    // rows {2, 5} listed, a tap on list row 1 means filter row 5.
    connect(list_, &ExpenseListView::expenseTapped, this, [this](int row) {
        const QString id = model_->tile(row).expenseId;
        if (selectionMode_)
            toggleExpenseSelection(id);
        else
            runInBackground(openExpenseDetail(filter_.expense(model_->filterRow(row))), QStringLiteral("ExpensesTab.openExpenseDetail"));
    });
    // Starts a selection only; once selection mode is on, a long press changes nothing.
    connect(list_, &ExpenseListView::expenseLongPressed, this, [this](int row) {
        if (!selectionMode_ && !filter_.view().settings.isArchived)
            enterSelectionMode(model_->tile(row).expenseId);
    });
    connect(list_, &ExpenseListView::receiptTapped, this, [this](int row) {
        const Expense& e = filter_.expense(model_->filterRow(row));
        // An expense without a stored receipt has no path to dereference, so the tap is ignored.
        if (e.receiptStoragePath)
            runInBackground(viewReceipt(QPointer<QWidget>(this), *e.receiptStoragePath, e.receiptContentType),
                QStringLiteral("ExpensesTab.viewReceipt"));
    });
    refresh();
}

ExpensesTab::~ExpensesTab()
{
    // The banner speaks of this tab's filters; it goes with the tab.
    if (Banner* b = BannerQueue::instance().current(); b && b->text() == kFiltersBannerText)
        BannerQueue::instance().hideCurrent();
    // The bar is made on demand in selectionBar(), so there may be none; deleting null does
    // nothing.
    delete bar_.data();
}

// Needs `column` to be installed on its widget already, since parentWidget() supplies the parent
// for the controls. It only connects and never refreshes by itself: the list and cards do not
// exist yet when the constructor calls it.
void ExpensesTab::buildPanel(QVBoxLayout* column)
{
    QWidget* content = column->parentWidget();
    QAction* clearSearch = nullptr;
    search_ = filterBox(QStringLiteral("Search by title or amount…"), QStringLiteral("search"), content, &clearSearch);
    column->addWidget(search_);
    connect(search_, &QLineEdit::textChanged, this, [this, clearSearch](const QString& text) {
        // Tests the trimmed text, as the filter does: a box holding only spaces filters nothing
        // and offers no clear button.
        clearSearch->setVisible(!text.trimmed().isEmpty());
        filter_.state.searchQuery = text.trimmed();
        refresh();
    });

    auto* amounts = new QHBoxLayout;
    amounts->setSpacing(8);
    QAction* clearMin = nullptr;
    QAction* clearMax = nullptr;
    minAmount_ = filterBox(QStringLiteral("Min amount"), QStringLiteral("arrow_downward"), content, &clearMin);
    maxAmount_ = filterBox(QStringLiteral("Max amount"), QStringLiteral("arrow_upward"), content, &clearMax);
    minAmount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    maxAmount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    amounts->addWidget(minAmount_);
    amounts->addWidget(maxAmount_);
    column->addLayout(amounts);
    // The clear button follows the parsed bound, not the text: "12.5" sets a bound and shows it,
    // while "abc" sets none and leaves it hidden.
    connect(minAmount_, &QLineEdit::textChanged, this, [this, clearMin](const QString& text) {
        filter_.state.minAmount = parseAmountBound(text);
        clearMin->setVisible(filter_.state.minAmount.has_value());
        refresh();
    });
    connect(maxAmount_, &QLineEdit::textChanged, this, [this, clearMax](const QString& text) {
        filter_.state.maxAmount = parseAmountBound(text);
        clearMax->setVisible(filter_.state.maxAmount.has_value());
        refresh();
    });

    auto* dates = new QHBoxLayout;
    dates->setSpacing(8);
    fromDate_ = new DateFilterButton(QStringLiteral("From date"), content);
    toDate_ = new DateFilterButton(QStringLiteral("To date"), content);
    dates->addWidget(fromDate_);
    dates->addWidget(toDate_);
    column->addLayout(dates);
    // Both buttons start the same task; the flag says which end of the range it picks.
    connect(fromDate_, &DateFilterButton::tapped, this,
        [this] { runInBackground(pickDateTask(true), QStringLiteral("ExpensesTab.pickDate")); });
    connect(toDate_, &DateFilterButton::tapped, this,
        [this] { runInBackground(pickDateTask(false), QStringLiteral("ExpensesTab.pickDate")); });
    connect(fromDate_, &DateFilterButton::cleared, this, [this] { setFromDate(std::nullopt); });
    connect(toDate_, &DateFilterButton::cleared, this, [this] { setToDate(std::nullopt); });

    // The two sections start empty; rebuildCategoryChips() and rebuildViewChips() fill their
    // bodies on each refresh.
    categorySection_ = new CollapsibleSection(QStringLiteral("category"), QStringLiteral("Expense Type"), content);
    column->addWidget(categorySection_);
    viewSection_ = new CollapsibleSection(QStringLiteral("filter_list"), QStringLiteral("View"), content);
    column->addWidget(viewSection_);
}

// Copies the view into shared ownership, for callers that hold it only by reference.
void ExpensesTab::setView(const GroupLedgerView& view) { setView(std::make_shared<const GroupLedgerView>(view)); }

void ExpensesTab::setView(std::shared_ptr<const GroupLedgerView> view)
{
    // Comes first, because the checks below must see the new load. `view` is moved from here, so
    // the rest reads it through filter_.view().
    filter_.setView(std::move(view));
    list_->setLongPressEnabled(!filter_.view().settings.isArchived);
    // A reload keeps the selection of the expenses that are still there.
    if (selectionMode_) {
        // Rebuilt rather than edited while iterating. With a, b and c selected and b missing from
        // the new load, a and c remain.
        QSet<QString> kept;
        for (const QString& id : std::as_const(selected_)) {
            if (filter_.view().visibleExpenseIds.contains(id))
                kept.insert(id);
        }
        selected_ = kept;
        // Nothing left to act on, or a group that has become archived, ends the mode;
        // enterSelectionMode() refuses archived groups in the same way.
        if (selected_.isEmpty() || filter_.view().settings.isArchived)
            exitSelectionMode();
    }
    refresh();
}

// The one place where the tab catches up with filter_. The filter runs once, and the list and the
// member totals share that result, so they cannot show different sets of expenses. Callers must
// have changed the state before they call it.
void ExpensesTab::refresh()
{
    const FilterResult result = filter_.apply();
    model_->setRows(result.rows);
    list_->updateHeight();
    // Looks at the load, not at the filtered rows: "No expenses yet" is for a group with nothing
    // visible. When the filters merely match nothing, both the label and the list are hidden.
    const bool anyVisible = !filter_.view().visibleExpenses.empty();
    empty_->setVisible(!anyVisible);
    list_->setVisible(!result.rows.empty());
    rebuildCategoryChips();
    rebuildViewChips();
    rebuildTotals(result);
    updateFigures();
    updateSelection();
}

// Builds the chips anew from the state, so their selection need not be kept in step by hand. The
// click handlers lead back here through refresh(), which is why the row a chip sits in is deleted
// later and not at once.
void ExpensesTab::rebuildCategoryChips()
{
    const ExpenseFilterState& s = filter_.state;
    categorySection_->setCount(s.categoryBadgeCount());
    QVBoxLayout* body = categorySection_->body();
    parentChips_ = replaceRow(parentChips_, body, 0, categorySection_);
    auto* all = new ChoiceChip(QStringLiteral("All"));
    all->setSelected(!s.categoryFilter);
    connect(all, &Chip::clicked, this, [this] { clearCategory(); });
    parentChips_->add(all);
    for (const QString& parent : filter_.presentParents()) {
        auto* chip = new ChoiceChip(CategoryService::parentLabel(parent));
        // The object name carries the id, as the label is only display text.
        chip->setObjectName(parent);
        // An empty optional equals no parent, so with no category chosen only "All" is selected.
        chip->setSelected(s.categoryFilter == parent);
        connect(chip, &Chip::clicked, this, [this, parent] { toggleCategory(parent); });
        parentChips_->add(chip);
    }

    const QStringList children = s.categoryFilter ? filter_.subcategoriesOf(*s.categoryFilter) : QStringList();
    // With a single subcategory the choice would be the same as the parent's, so the second row
    // appears only from two upwards.
    if (children.size() <= 1) {
        if (childChips_) {
            body->removeWidget(childChips_);
            childChips_->hide();
            childChips_->deleteLater();
            // Forgotten at once although it is deleted later; otherwise the next replaceRow()
            // would take the old row for the current one.
            childChips_ = nullptr;
        }
        return;
    }
    // Index 1 puts it right below the parents' row, which was placed at 0 above.
    childChips_ = replaceRow(childChips_, body, 1, categorySection_);
    auto* allChildren = new ChoiceChip(QStringLiteral("All"));
    allChildren->setSelected(s.subcategoryFilter.isEmpty());
    // Drops the subcategories only; the parent stays chosen, unlike with the "All" of the row
    // above.
    connect(allChildren, &Chip::clicked, this, [this] {
        filter_.state.subcategoryFilter.clear();
        refresh();
    });
    childChips_->add(allChildren);
    for (const QString& id : children) {
        auto* chip = new FilterChip(CategoryService::displayName(id));
        chip->setObjectName(id);
        chip->setSelected(s.subcategoryFilter.contains(id));
        connect(chip, &Chip::clicked, this, [this, id] { toggleSubcategory(id); });
        childChips_->add(chip);
    }
}

// Chips for the view filters, rebuilt as a whole because setting one of them turns the others off.
void ExpensesTab::rebuildViewChips()
{
    const ExpenseFilterState& s = filter_.state;
    viewSection_->setCount(s.viewFilterCount());
    viewChips_ = replaceRow(viewChips_, viewSection_->body(), 0, viewSection_);
    auto* all = new ChoiceChip(QStringLiteral("All"));
    all->setSelected(s.viewFilterCount() == 0);
    connect(all, &Chip::clicked, this, [this] { clearViewFilters(); });
    viewChips_->add(all);
    auto* mine = new FilterChip(QStringLiteral("My Expenses"));
    mine->setSelected(s.myExpensesOnly);
    // Reads the state at the time of the click and asks for its opposite, so the chip's own look
    // does not decide.
    connect(mine, &Chip::clicked, this, [this] { setMyExpensesOnly(!filter_.state.myExpensesOnly); });
    viewChips_->add(mine);
    auto* paidByMe = new FilterChip(QStringLiteral("Paid by me"));
    paidByMe->setSelected(s.paidByMeOnly);
    connect(paidByMe, &Chip::clicked, this, [this] { setPaidByMeOnly(!filter_.state.paidByMeOnly); });
    viewChips_->add(paidByMe);
    // The filters by another member are offered to admins only; for others the row ends here.
    if (!filter_.view().admin)
        return;
    // An active filter shows its member in the chip, with "Member" as the fallback label.
    const QString paidBy = s.paidByFilter
        ? QStringLiteral("Paid by ") + filter_.memberLabel(*s.paidByFilter, QStringLiteral("Member"))
        : QStringLiteral("Paid by…");
    auto* payer = new FilterChip(paidBy);
    payer->setObjectName(QStringLiteral("paidBy"));
    payer->setIconName(QStringLiteral("person"));
    payer->setToolTip(QStringLiteral("Filter by payer"));
    payer->setSelected(s.paidByFilter.has_value());
    connect(payer, &Chip::clicked, this, [this, payer] {
        // The menu decides; the click alone turns nothing on or off.
        payer->setSelected(filter_.state.paidByFilter.has_value());
        showMemberMenu(payer, true);
    });
    viewChips_->add(payer);
    const QString allocatedTo = s.allocatedToFilter
        ? QStringLiteral("Allocated to ") + filter_.memberLabel(*s.allocatedToFilter, QStringLiteral("Member"))
        : QStringLiteral("Allocated to…");
    auto* sharer = new FilterChip(allocatedTo);
    sharer->setObjectName(QStringLiteral("allocatedTo"));
    sharer->setIconName(QStringLiteral("person"));
    sharer->setToolTip(QStringLiteral("Filter by allocation"));
    sharer->setSelected(s.allocatedToFilter.has_value());
    // Restores the look from the state, as for the payer: closing the menu without a choice causes
    // no refresh that would correct it.
    connect(sharer, &Chip::clicked, this, [this, sharer] {
        sharer->setSelected(filter_.state.allocatedToFilter.has_value());
        showMemberMenu(sharer, false);
    });
    viewChips_->add(sharer);
}

void ExpensesTab::showMemberMenu(QWidget* anchor, bool payer)
{
    // Belongs to the tab and not to the chip, since a choice rebuilds the chips and replaces
    // `anchor`. popup() returns at once, so the menu deletes itself when it closes.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Captures by value, because the actions fire after this function has returned. No uid clears
    // this one filter and leaves the other three alone.
    const auto choose = [this, payer](std::optional<QString> uid) {
        if (payer)
            setPaidByFilter(std::move(uid));
        else
            setAllocatedToFilter(std::move(uid));
    };
    menu->addAction(QStringLiteral("All members"), this, [choose] { choose(std::nullopt); });
    for (const User& profile : filter_.view().data.profiles) {
        // A copy of the id, as a reload may replace the profiles while the menu is open.
        const QString uid = profile.id;
        menu->addAction(profile.displayLabel(), this, [choose, uid] { choose(uid); });
    }
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void ExpensesTab::rebuildTotals(const FilterResult& result)
{
    // Plain labels, never the sender of what asked for the rebuild.
    while (QLayoutItem* item = totalsLayout_->takeAt(0)) {
        // takeAt() hands over the layout item but not its widget, so each is deleted on its own.
        delete item->widget();
        delete item;
    }
    totals_->setVisible(!filter_.view().visibleExpenses.empty());
    if (filter_.view().visibleExpenses.empty())
        return;
    const QString& symbol = filter_.view().displaySymbol;
    // One note serves both lists: they follow the same filters.
    QString note = filter_.memberTotalsNote(result);
    // Adds a heading and one line per member, with the name stretched so that the amounts line up
    // at the right.
    const auto section = [&](const QString& heading, const std::vector<MemberTotal>& rows) {
        auto* title = new QLabel(heading, totals_);
        setTextStyle(title, TextRole::titleSmall);
        title->setContentsMargins(0, 8, 0, 2);
        totalsLayout_->addWidget(title);
        if (!note.isEmpty()) {
            // The exchange empties `note` as it is shown, so the first section carries it and the
            // second finds nothing to show.
            auto* caption = new QLabel(std::exchange(note, QString()), totals_);
            caption->setObjectName(QStringLiteral("memberTotalsNote"));
            setTextStyle(caption, TextRole::bodySmall);
            setTextTone(caption, TextTone::muted);
            totalsLayout_->addWidget(caption);
        }
        for (const MemberTotal& t : rows) {
            auto* line = new QWidget(totals_);
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            auto* name = new QLabel(t.name, line);
            auto* amount = new QLabel(formatMoney(symbol, t.amount), line);
            amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row->addWidget(name, 1);
            row->addWidget(amount);
            totalsLayout_->addWidget(line);
        }
    };
    section(QStringLiteral("Total paid by member"), result.paidByMember);
    section(QStringLiteral("Total expense by member"), result.expenseByMember);
}

// These figures come from the whole load and do not change with the filters. Called from refresh()
// so that a new load or theme colour is picked up.
void ExpensesTab::updateFigures()
{
    tripTotal_->setText(filter_.tripTotalText());
    tripTotalNote_->setText(filter_.tripTotalNote());
    tripTotalNote_->setVisible(!tripTotalNote_->text().isEmpty());
    myTotal_->setText(filter_.myTotalText());
    const double liability = filter_.myLiability();
    myLiability_->setText(filter_.myLiabilityText());
    const QColor colour = liability != 0 ? owedColour(liability > 0) : AppThemes::current().colors.onSurfaceVariant;
    myLiability_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(colour)));
}

// This and the two amount setters go through the box, so its textChanged handler updates the
// state, the clear button and the list as if the text had been typed.
void ExpensesTab::setSearchQuery(const QString& text) { search_->setText(text); }

void ExpensesTab::setMinAmountText(const QString& text) { minAmount_->setText(text); }

void ExpensesTab::setMaxAmountText(const QString& text) { maxAmount_->setText(text); }

// Keeps the state and the button in step. The picker and the button's own clear both come through
// here, the latter with no date.
void ExpensesTab::setFromDate(std::optional<QDate> date)
{
    filter_.state.fromDate = date;
    fromDate_->setDate(date);
    refresh();
}

void ExpensesTab::setToDate(std::optional<QDate> date)
{
    filter_.state.toDate = date;
    toDate_->setDate(date);
    refresh();
}

// Lets the person pick one end of the date range, limited by the other end if that is set, so the
// picker offers no "from" after "to".
QCoro::Task<> ExpensesTab::pickDateTask(bool from)
{
    // Taken before the wait, as the tab may be destroyed while the picker is open.
    QPointer<ExpensesTab> self(this);
    const ExpenseFilterState& s = filter_.state;
    DatePickerOptions options;
    options.parent = this;
    if (from) {
        options.first = kFirstDate;
        options.last = s.toDate.value_or(kLastDate);
        options.initial = s.fromDate.value_or(QDate::currentDate());
    } else {
        options.first = s.fromDate.value_or(kFirstDate);
        options.last = kLastDate;
        options.initial = s.toDate.value_or(QDate::currentDate());
    }
    // The picker cannot start outside its range: start at the nearer end.
    options.initial = std::clamp(options.initial, options.first, std::max(options.first, options.last));
    const std::optional<QDate> picked = co_await showAppDatePicker(options);
    if (!self || !picked)
        co_return;
    if (from)
        setFromDate(*picked);
    else
        setToDate(*picked);
}

// This and the setters below leave the rules to ExpenseFilterState, such as which filter turns off
// which, and then redraw.
void ExpensesTab::toggleCategory(const QString& parentId)
{
    filter_.state.toggleCategory(parentId);
    refresh();
}

void ExpensesTab::clearCategory()
{
    filter_.state.clearCategory();
    refresh();
}

void ExpensesTab::toggleSubcategory(const QString& categoryId)
{
    filter_.state.toggleSubcategory(categoryId);
    refresh();
}

void ExpensesTab::setMyExpensesOnly(bool on)
{
    filter_.state.setMyExpensesOnly(on);
    refresh();
}

void ExpensesTab::setPaidByMeOnly(bool on)
{
    filter_.state.setPaidByMeOnly(on);
    refresh();
}

void ExpensesTab::setPaidByFilter(std::optional<QString> uid)
{
    filter_.state.setPaidByFilter(std::move(uid));
    refresh();
}

void ExpensesTab::setAllocatedToFilter(std::optional<QString> uid)
{
    filter_.state.setAllocatedToFilter(std::move(uid));
    refresh();
}

void ExpensesTab::clearViewFilters()
{
    filter_.state.clearViewFilters();
    refresh();
}

// Removes the amount and date bounds in the state, the boxes and the buttons together; search
// text, category and view filters stay.
void ExpensesTab::clearSearchFilters()
{
    filter_.state.clearSearchBounds();
    // Without the blockers each clear() would run its handler and a refresh of its own; this way
    // there is one refresh, at the end.
    const QSignalBlocker blockMin(minAmount_);
    const QSignalBlocker blockMax(maxAmount_);
    minAmount_->clear();
    maxAmount_->clear();
    // The blocked handlers would have hidden the clear buttons, so it is done here. The tooltip
    // tells that action from the leading icon.
    for (QLineEdit* box : {minAmount_, maxAmount_}) {
        for (QAction* action : box->actions()) {
            if (action->toolTip() == QStringLiteral("Clear"))
                action->setVisible(false);
        }
    }
    fromDate_->setDate(std::nullopt);
    toDate_->setDate(std::nullopt);
    if (Banner* b = BannerQueue::instance().current(); b && b->text() == kFiltersBannerText)
        BannerQueue::instance().hideCurrent();
    refresh();
}

// Called after an edit, when a date or amount bound may keep the edited expense out of the list.
// Without such bounds it shows nothing.
void ExpensesTab::showFiltersBannerIfActive()
{
    if (!filter_.state.hasSearchBounds())
        return;
    // The banner's action can be used long after this call, so it holds a guarded pointer and does
    // nothing once the tab is gone.
    QPointer<ExpensesTab> self(this);
    // It stays until its action is used or the filters go (clearSearchFilters
    // and the tab's end take it down).
    BannerQueue::instance().show(BannerRequest{kFiltersBannerText, std::chrono::hours(24),
        BannerAction{QStringLiteral("Clear filters"), [self] {
                         if (self)
                             self->clearSearchFilters();
                     }}});
}

// Takes the expense by value: the task is suspended while the page is open, and a reload may
// replace the load that the original belongs to.
QCoro::Task<> ExpensesTab::openExpenseDetail(Expense expense)
{
    QPointer<ExpensesTab> self(this);
    QWidget* page = expenseDetailPage(filter_.view(), expense);
    const std::optional<QVariant> result = co_await Navigator::instance().push(page);
    // Only a result of true counts as an edit; going back without one leaves the tab as it is.
    if (!self || !result || !result->toBool())
        co_return;
    emit expenseEdited();
    showFiltersBannerIfActive();
}

// Also works while the mode is on: it then adds the expense without a second signal. The list and
// bar are updated before the signal goes out.
void ExpensesTab::enterSelectionMode(const QString& expenseId)
{
    if (filter_.view().settings.isArchived)
        return;
    const bool was = selectionMode_;
    selectionMode_ = true;
    selected_.insert(expenseId);
    updateSelection();
    if (!was)
        emit selectionModeChanged(true);
}

void ExpensesTab::toggleExpenseSelection(const QString& expenseId)
{
    // remove() reports whether the id was there, so one call both tests and deselects. Deselecting
    // the last expense ends the mode, so it is never left running with an empty set by a tap.
    if (selected_.remove(expenseId)) {
        if (selected_.isEmpty()) {
            exitSelectionMode();
            return;
        }
    } else {
        selected_.insert(expenseId);
    }
    updateSelection();
}

// May be called when the mode is already off; the signal is sent only on a real change.
void ExpensesTab::exitSelectionMode()
{
    const bool was = selectionMode_;
    selectionMode_ = false;
    selected_.clear();
    updateSelection();
    if (was)
        emit selectionModeChanged(false);
}

// Passes the mode and the ids to the model, and to the bar if selectionBar() has made one.
void ExpensesTab::updateSelection()
{
    model_->setSelectionMode(selectionMode_);
    model_->setSelected(selected_);
    if (bar_) {
        bar_->setCount(static_cast<int>(selected_.size()));
        bar_->setVisible(selectionMode_);
    }
}

// Made on the first call and returned again on later ones. The tab keeps charge of its contents
// and visibility.
ExpenseSelectionBar* ExpensesTab::selectionBar()
{
    if (!bar_) {
        bar_ = new ExpenseSelectionBar(this);
        bar_->hide();
        connect(bar_, &ExpenseSelectionBar::cancelled, this, &ExpensesTab::exitSelectionMode);
        connect(bar_, &ExpenseSelectionBar::changeCategory, this,
            [this] { runInBackground(applyBulkCategory(), QStringLiteral("ExpensesTab.applyBulkCategory")); });
        // The selection may have begun before the bar existed, so it takes over the current count
        // and visibility at once.
        updateSelection();
    }
    return bar_;
}

// Asks for a category in a sheet and hands it to writeBulkCategory(). Closing the sheet without a
// choice keeps the selection.
QCoro::Task<> ExpensesTab::applyBulkCategory()
{
    QPointer<ExpensesTab> self(this);
    if (selected_.isEmpty())
        co_return;
    auto* sheet = new CategoryPickerSheet(static_cast<int>(selected_.size()));
    // The sheet is sized by the window and not by the tab: in one 800 pixels high it takes at
    // least 480, and at most nine tenths.
    QWidget* host = window();
    sheet->setMinimumHeight(host->height() * 6 / 10);
    BottomSheet::Options options;
    options.maxHeightFraction = 0.9;
    const std::optional<QVariant> chosen = co_await showBottomSheet(sheet, options, host);
    if (!self || !chosen)
        co_return;
    static_cast<void>(co_await writeBulkCategory(chosen->toString()));
}

// Writes the category to the selected expenses and returns whether that worked. The selection is
// read here, after the sheet has closed, so expenses that a reload dropped meanwhile are not
// written.
QCoro::Task<bool> ExpensesTab::writeBulkCategory(QString categoryId)
{
    QPointer<ExpensesTab> self(this);
    // Copied before the wait, because the selection and the view may change while the write is
    // running.
    const QStringList ids(selected_.cbegin(), selected_.cend());
    const QString groupId = filter_.view().settings.groupId;
    QString failure;
    try {
        const FirestoreExpenseRepository repository;
        co_await repository.batchUpdateCategory(groupId, ids, categoryId);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // The write has finished either way; without the tab there is only the outcome to report, and
    // no member may be touched.
    if (!self)
        co_return failure.isEmpty();
    if (!failure.isEmpty()) {
        log::logFailure(log::ledger(), u"ExpensesTab.writeBulkCategory", failure);
        BannerQueue::instance().show(kBulkFailurePrefix + failure);
        // Returns with the selection intact, so the person can try again with the same expenses.
        co_return false;
    }
    // Leaves the mode before announcing the change, so listeners that reload find no selection
    // left to preserve.
    exitSelectionMode();
    emit categoriesChanged();
    co_return true;
}

} // namespace orvello
