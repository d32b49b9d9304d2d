/*
 * Builds the net worth page and keeps it in step with a NetWorthScreenState, which supplies the
 * figures, groups and view settings shown. The constructor lays out the widgets once; after that
 * updateSummary and updateLists set their text, figures and visibility from the state. Clicks on
 * the switches and the potential chip go to the state, and its changed and itemsChanged signals
 * bring the redraw back. The state is started from the first show event, not from the constructor,
 * so the page is first filled from an unstarted state. Saving a snapshot, adding an item and
 * opening one are coroutines handed to runInBackground.
 */
#include "app/features/net_worth/screens/net_worth_screen.h"

#include "app/features/net_worth/screens/net_worth_add_item_dialog.h"
#include "app/features/net_worth/screens/net_worth_formats.h"
#include "app/features/net_worth/screens/net_worth_item_detail_screen.h"
#include "app/features/net_worth/screens/net_worth_screen_parts.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Makes one loose segment, outlined and unchecked. It has no tie to its neighbours until
// netWorthSwitch puts it in a group, and its fill does not follow the checked state before then.
QPushButton* netWorthSegment(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    setButtonVariant(button, ButtonVariant::outlined);
    return button;
}

// A row of exclusive buttons; the checked one is filled.
QWidget* netWorthSwitch(const QList<QPushButton*>& buttons, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The group is a child of the row and goes away with it. Being exclusive, it unchecks the old
    // button when another is checked, and a click on the button already checked does not uncheck
    // it.
    auto* group = new QButtonGroup(row);
    group->setExclusive(true);
    for (QPushButton* b : buttons) {
        // The segments were created on the page content; moving them into the row lets
        // updateSummary hide a whole switch through the row alone.
        b->setParent(row);
        group->addButton(b);
        layout->addWidget(b, 1);
        // The signal is toggled rather than clicked because it also fires for setChecked and for
        // the button the group unchecks. Going from Individual to Household thus repaints both
        // buttons, whether a click or updateSummary caused it.
        QObject::connect(b, &QPushButton::toggled, b, [b](bool on) {
            setButtonVariant(b, on ? ButtonVariant::filled : ButtonVariant::outlined);
        });
        // The button checked before the row was made is filled from the start.
        setButtonVariant(b, b->isChecked() ? ButtonVariant::filled : ButtonVariant::outlined);
    }
    return row;
}

QLabel* netWorthHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(18);
    f.setBold(true);
    label->setFont(f);
    return label;
}

// Wraps the push in a coroutine so that openItem, an ordinary slot, can return at once. What the
// push yields is dropped on purpose.
QCoro::Task<> netWorthPushDetail(QWidget* page)
{
    // The live item list shows whatever the detail changed.
    static_cast<void>(co_await Navigator::instance().push(page));
}

} // namespace

NetWorthScreen::NetWorthScreen(QWidget* parent)
    : NetWorthScreen(NetWorthRepository(), parent)
{
}

// The order matters: build() must come before the connections and the first updates, because
// updateSummary and updateLists use the widget pointers without checking them. The repository is
// moved into the state, so later users such as openItem have to ask the state for it.
NetWorthScreen::NetWorthScreen(NetWorthRepository repository, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"netWorthScreen"_s);
    state_ = new NetWorthScreenState(std::move(repository), this);
    build();
    connect(state_, &NetWorthScreenState::changed, this, &NetWorthScreen::updateSummary);
    connect(state_, &NetWorthScreenState::itemsChanged, this, &NetWorthScreen::updateLists);
    connect(state_, &NetWorthScreenState::bannerRequested, this,
        [](const QString& text) { BannerQueue::instance().show({text}); });
    // No signal has been received yet, so both halves are filled by hand; otherwise the captions
    // would be blank and each section would show its list and its empty label together.
    updateSummary();
    updateLists();
}

NetWorthScreen::~NetWorthScreen()
{
    // The state is a child of this widget and is deleted only later, by the base class destructor.
    // Closing it here happens while the widgets its signals update still exist.
    state_->close();
}

void NetWorthScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the page is hidden and shown, so started_ keeps the state
    // from being started twice. It is set before start() so that a show event arriving during that
    // call changes nothing. With startsOnShow_ false, nothing is started from here.
    if (!started_ && startsOnShow_) {
        started_ = true;
        state_->start();
    }
}

void NetWorthScreen::build()
{
    snapshotButton_ = headerActionButton(u"photo_camera"_s, u"Record snapshot"_s, u"netWorthSnapshotButton"_s, Qt::white);
    connect(snapshotButton_, &QToolButton::clicked, this,
        [this] { runInBackground(state_->saveSnapshot(), u"NetWorthScreen.saveSnapshot"_s); });
    AppHeaderOptions options;
    options.title = u"Net Worth"_s;
    options.actions = {snapshotButton_};
    options.helpSections = NetWorthScreenState::helpSections();
    options.favourite = NetWorthScreenState::favourite();
    header_ = new AppHeader(std::move(options), this);
    const ScrollPage page = makeScrollPage(this, header_, QMargins(16, 16, 16, 24), 12, PageWidth::List);
    QWidget* content = page.content;

    individual_ = netWorthSegment(u"Individual"_s, content);
    household_ = netWorthSegment(u"Household"_s, content);
    // Checked before netWorthSwitch runs, so the exclusive group has a selection from the
    // beginning and the row is drawn with this segment filled.
    individual_->setChecked(true);
    viewSwitch_ = netWorthSwitch({individual_, household_}, content);
    viewSwitch_->setObjectName(u"netWorthViewSwitch"_s);
    viewSwitch_->setMaximumWidth(360);
    // These handlers listen to clicked, which setChecked does not emit. updateSummary can
    // therefore check the buttons from the state without sending the same mode back to it; with
    // toggled, each redraw that moved the selection would call the state again.
    connect(individual_, &QPushButton::clicked, this, [this] { state_->setViewMode(NetWorthViewMode::individual); });
    connect(household_, &QPushButton::clicked, this, [this] { state_->setViewMode(NetWorthViewMode::household); });
    page.column->addWidget(viewSwitch_, 0, Qt::AlignHCenter);

    filterAll_ = netWorthSegment(u"All"_s, content);
    filterOwn_ = netWorthSegment(u"Own"_s, content);
    filterShared_ = netWorthSegment(u"Shared"_s, content);
    filterAll_->setChecked(true);
    filterSwitch_ = netWorthSwitch({filterAll_, filterOwn_, filterShared_}, content);
    filterSwitch_->setObjectName(u"netWorthFilterSwitch"_s);
    filterSwitch_->setMaximumWidth(480);
    connect(filterAll_, &QPushButton::clicked, this, [this] { state_->setItemFilter(NetWorthItemFilter::all); });
    connect(filterOwn_, &QPushButton::clicked, this, [this] { state_->setItemFilter(NetWorthItemFilter::own); });
    connect(filterShared_, &QPushButton::clicked, this, [this] { state_->setItemFilter(NetWorthItemFilter::shared); });
    page.column->addWidget(filterSwitch_, 0, Qt::AlignHCenter);

    page.column->addWidget(buildSummaryCard());

    auto* chartCard = new Card(content);
    chartCard->setObjectName(u"netWorthChartCard"_s);
    auto* chartLayout = new QVBoxLayout(chartCard);
    chartLayout->setContentsMargins(16, 14, 16, 12);
    chartLayout->setSpacing(8);
    auto* chartTitle = new QLabel(u"Net Worth Over Time"_s, chartCard);
    QFont titleFont = chartTitle->font();
    titleFont.setBold(true);
    chartTitle->setFont(titleFont);
    chartLayout->addWidget(chartTitle);
    chart_ = new NetWorthChart(chartCard);
    chartLayout->addWidget(chart_);
    chartCard_ = chartCard;
    page.column->addWidget(chartCard_);

    // Each call fills the Section member it is given, and updateLists and the accessors below read
    // those members later. The order of the calls is the order on the page.
    page.column->addWidget(buildSection(NetWorthKind::asset, assets_));
    page.column->addWidget(buildSection(NetWorthKind::debt, debts_));
    page.column->addWidget(buildSection(NetWorthKind::potential, potential_));
    // Takes up the spare height, so short content stays at the top instead of being spread out.
    page.column->addStretch(1);
}

// The card is created without a parent; build() adds it to the page column, which gives it one.
// The amounts, and the caption and chip texts, stay unset until updateSummary runs.
QWidget* NetWorthScreen::buildSummaryCard()
{
    auto* card = new Card;
    card->setObjectName(u"netWorthSummaryCard"_s);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(10);
    caption_ = new QLabel(card);
    caption_->setObjectName(u"netWorthCaption"_s);
    setTextTone(caption_, TextTone::muted);
    layout->addWidget(caption_, 0, Qt::AlignHCenter);
    headline_ = new QLabel(card);
    headline_->setObjectName(u"netWorthHeadline"_s);
    QFont big = headline_->font();
    big.setPixelSize(36);
    big.setBold(true);
    headline_->setFont(big);
    layout->addWidget(headline_, 0, Qt::AlignHCenter);

    potentialChip_ = new QPushButton(card);
    potentialChip_->setObjectName(u"netWorthPotentialChip"_s);
    potentialChip_->setCursor(Qt::PointingHandCursor);
    potentialChip_->setFlat(true);
    // Only the state is changed here. The chip's icon and text follow when updateSummary next
    // runs, so the chip keeps no on/off flag of its own.
    connect(potentialChip_, &QPushButton::clicked, this, [this] { state_->toggleIncludePotential(); });
    layout->addWidget(potentialChip_, 0, Qt::AlignHCenter);

    auto* pills = new QHBoxLayout;
    pills->setSpacing(8);
    assetsPill_ = new NetWorthSummaryPill(u"Assets"_s, netWorthAssetColour(), card);
    debtsPill_ = new NetWorthSummaryPill(u"Debts"_s, netWorthDebtColour(), card);
    potentialPill_ = new NetWorthSummaryPill(u"Potential"_s, netWorthPotentialColour(), card);
    pills->addWidget(assetsPill_, 1);
    pills->addWidget(debtsPill_, 1);
    pills->addWidget(potentialPill_, 1);
    layout->addLayout(pills);

    bar_ = new NetWorthAssetDebtBar(card);
    layout->addWidget(bar_);

    // Groups the divider, spinner and breakdown under one widget, so that the individual view can
    // hide them with a single call.
    householdArea_ = new QWidget(card);
    auto* household = new QVBoxLayout(householdArea_);
    household->setContentsMargins(0, 0, 0, 0);
    household->setSpacing(8);
    auto* divider = new QFrame(householdArea_);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color: %1;"_s.arg(cssColor(AppThemes::current().components.divider)));
    household->addWidget(divider);
    partnersSpinner_ = new Spinner(householdArea_, 20);
    household->addWidget(partnersSpinner_, 0, Qt::AlignHCenter);
    breakdown_ = new NetWorthHouseholdBreakdown(householdArea_);
    household->addWidget(breakdown_);
    layout->addWidget(householdArea_);
    return card;
}

// Builds one section and writes its button, list and empty label into `section`. The list and the
// label occupy the same place: both are added here, and updateLists shows one or the other. The
// returned box has no parent until build() adds it to the column.
QWidget* NetWorthScreen::buildSection(NetWorthKind kind, Section& section)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(6);
    auto* head = new QHBoxLayout;
    const QString title = kind == NetWorthKind::asset ? u"Assets"_s
        : kind == NetWorthKind::debt                  ? u"Debts"_s
                                                      : u"Potential Liabilities"_s;
    head->addWidget(netWorthHeading(title, box), 1);
    section.add = new QPushButton(icon(u"add"_s), u"Add"_s, box);
    setButtonVariant(section.add, ButtonVariant::text);
    section.add->setToolTip(NetWorthAddItemDialog::titleFor(kind));
    // `kind` is captured by value because the click comes long after this function has returned.
    connect(section.add, &QPushButton::clicked, this,
        [this, kind] { runInBackground(addItem(kind), u"NetWorthScreen.addItem"_s); });
    head->addWidget(section.add);
    layout->addLayout(head);
    if (kind == NetWorthKind::potential) {
        auto* note = new QLabel(
            u"Personal guarantees, pending claims, contingent obligations — not counted in net worth unless toggled above."_s,
            box);
        note->setWordWrap(true);
        setTextTone(note, TextTone::muted);
        QFont f = note->font();
        f.setPixelSize(12);
        note->setFont(f);
        layout->addWidget(note);
    }
    section.list = new NetWorthItemListView(kind, box);
    connect(section.list, &NetWorthItemListView::openRequested, this, &NetWorthScreen::openItem);
    layout->addWidget(section.list);
    const QString empty = kind == NetWorthKind::asset ? u"No assets yet"_s
        : kind == NetWorthKind::debt                  ? u"No debts recorded"_s
                                                      : u"No potential liabilities recorded"_s;
    section.empty = new QLabel(empty, box);
    setTextTone(section.empty, TextTone::muted);
    layout->addWidget(section.empty);
    return box;
}

// Redraws all but the three item lists. It reads everything afresh from the state and remembers
// nothing between calls, so it may run at any time after build() and any number of times.
void NetWorthScreen::updateSummary()
{
    const NetWorthScreenState& s = *state_;
    const QString& symbol = s.currencySymbol();
    viewSwitch_->setVisible(!s.partners().empty());
    // An exclusive group ignores an attempt to uncheck its checked button. When the mode goes from
    // individual to household, the first call has no effect and the second checks Household, which
    // makes the group uncheck Individual. The filter buttons below work the same way.
    individual_->setChecked(s.viewMode() == NetWorthViewMode::individual);
    household_->setChecked(s.viewMode() == NetWorthViewMode::household);
    filterSwitch_->setVisible(s.hasSharedItems());
    filterAll_->setChecked(s.itemFilter() == NetWorthItemFilter::all);
    filterOwn_->setChecked(s.itemFilter() == NetWorthItemFilter::own);
    filterShared_->setChecked(s.itemFilter() == NetWorthItemFilter::shared);

    caption_->setText(s.summaryCaption());
    const double figure = s.displayNetWorth();
    headline_->setText(netWorthFmtCompact(symbol, figure));
    headline_->setStyleSheet(u"color: %1;"_s.arg(netWorthFigureColour(figure).name()));

    const double assets = s.displayFor(NetWorthKind::asset);
    const double debts = s.displayFor(NetWorthKind::debt);
    const double potential = s.displayFor(NetWorthKind::potential);
    // At zero both the chip and the pill are hidden. The chip's old icon and text are then left as
    // they are, which does no harm, since they are set again in the same pass that shows it.
    const bool hasPotential = potential > 0;
    potentialChip_->setVisible(hasPotential);
    if (hasPotential) {
        const QString amount = netWorthFmtCompact(symbol, potential);
        const bool on = s.includePotential();
        const QColor tone = on ? netWorthPotentialColour() : AppThemes::current().colors.onSurfaceVariant;
        potentialChip_->setIcon(icon(on ? u"toggle_on"_s : u"toggle_off"_s, tone));
        potentialChip_->setIconSize(QSize(28, 28));
        potentialChip_->setText(on ? u"Excluding "_s + amount + u" potential"_s : u"Include "_s + amount + u" potential"_s);
        potentialChip_->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: none; padding: 2px 8px; }"_s.arg(tone.name()));
    }
    assetsPill_->setAmount(assets, symbol);
    debtsPill_->setAmount(debts, symbol);
    potentialPill_->setAmount(potential, symbol);
    potentialPill_->setVisible(hasPotential);
    // Hidden when there are neither assets nor debts: 0 and 0 hide it, while 0 and 250 still show
    // it.
    bar_->setVisible(assets + debts > 0);
    bar_->setFigures(assets, debts);

    const bool householdView = s.viewMode() == NetWorthViewMode::household;
    householdArea_->setVisible(householdView);
    if (householdView) {
        // Spinner and breakdown exclude each other. The breakdown gets its figures only once
        // loading is over, and it takes them from totalFor, not from the displayFor values used
        // for the pills.
        partnersSpinner_->setVisible(s.loadingPartners());
        breakdown_->setVisible(!s.loadingPartners());
        if (!s.loadingPartners()) {
            breakdown_->setFigures(
                s.totalFor(NetWorthKind::asset), s.totalFor(NetWorthKind::debt), s.partnerSummaries(), symbol);
        }
    }

    // A course over time needs at least two points, so the card is hidden with no snapshot or just
    // one and appears with the second. The chart is given the data in either case.
    chartCard_->setVisible(s.snapshots().size() > 1);
    chart_->setSnapshots(s.snapshots(), symbol);
}

void NetWorthScreen::updateLists()
{
    const QString uid = state_->uid();
    const QString& symbol = state_->currencySymbol();
    // The pairs hold pointers to the Section members, so the loop works on the real sections and
    // not on copies.
    for (const auto& [kind, section] : {std::pair {NetWorthKind::asset, &assets_}, std::pair {NetWorthKind::debt, &debts_},
             std::pair {NetWorthKind::potential, &potential_}}) {
        std::vector<NetWorthItemGroup> groups = state_->grouped(kind);
        // Both visibility checks have to come before the groups are moved into the list in the
        // last step; afterwards `groups` could no longer be relied on to tell whether there was
        // anything to show.
        section->empty->setVisible(groups.empty());
        section->list->setVisible(!groups.empty());
        section->list->setGroups(std::move(groups), uid, symbol);
    }
}

// The `all` case leaves the switch and shares the final return, so every path gives a button.
// There is no default label, which lets compilers warn when a new filter is not handled.
QPushButton* NetWorthScreen::filterButton(NetWorthItemFilter filter) const
{
    switch (filter) {
    case NetWorthItemFilter::own:
        return filterOwn_;
    case NetWorthItemFilter::shared:
        return filterShared_;
    case NetWorthItemFilter::all:
        break;
    }
    return filterAll_;
}

// Built like filterButton, with the assets pill as the final return.
NetWorthSummaryPill* NetWorthScreen::pill(NetWorthKind kind) const
{
    switch (kind) {
    case NetWorthKind::debt:
        return debtsPill_;
    case NetWorthKind::potential:
        return potentialPill_;
    case NetWorthKind::asset:
        break;
    }
    return assetsPill_;
}

// A kind that is neither asset nor debt yields the potential section's widget, here and in the two
// accessors below, whereas pill() falls back to assets. A new kind would have to be added to each
// of them.
QPushButton* NetWorthScreen::addButton(NetWorthKind kind) const
{
    return kind == NetWorthKind::asset ? assets_.add : kind == NetWorthKind::debt ? debts_.add : potential_.add;
}

NetWorthItemListView* NetWorthScreen::list(NetWorthKind kind) const
{
    return kind == NetWorthKind::asset ? assets_.list : kind == NetWorthKind::debt ? debts_.list : potential_.list;
}

QLabel* NetWorthScreen::emptyLabel(NetWorthKind kind) const
{
    return kind == NetWorthKind::asset ? assets_.empty : kind == NetWorthKind::debt ? debts_.empty : potential_.empty;
}

// The dialog is given the state along with the kind, and its parent is the top-level window rather
// than this page. Its result is not needed here.
QCoro::Task<> NetWorthScreen::addItem(NetWorthKind kind)
{
    auto* dialog = new NetWorthAddItemDialog(kind, state_, window());
    // The new item arrives through the live list.
    static_cast<void>(co_await dialog->showAndWait());
}

// The detail screen gets the state's own repository, so a repository passed to the constructor is
// used there as well. The screen is created without a parent and handed to the navigator through
// netWorthPushDetail.
void NetWorthScreen::openItem(const NetWorthItem& item)
{
    auto* detail = new NetWorthItemDetailScreen(item, state_->repository());
    runInBackground(netWorthPushDetail(detail), u"NetWorthScreen.openItem"_s);
}

} // namespace orvello
