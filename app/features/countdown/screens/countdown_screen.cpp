/*
 * Builds the countdown screen's widgets and keeps them in step with CountdownScreenState, which
 * holds the selected tab and the event list. A click on a tab goes to the state first and comes
 * back as a signal that switches the page. A new list rebuilds the event cards, while a tick just
 * refreshes them unless their order or expiry has changed. Adding, editing and deleting run as
 * coroutines that leave the cards alone, so a change appears once the state reports a new list.
 * Showing the screen starts the state; hiding it stops the tick.
 */
#include "app/features/countdown/screens/countdown_screen.h"

#include "app/features/countdown/screens/countdown_event_card.h"
#include "app/features/countdown/screens/countdown_event_dialog.h"
#include "app/features/countdown/screens/countdown_stopwatch_tab.h"
#include "app/features/countdown/screens/countdown_timer_tab.h"
#include "app/shared/models/favourite.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;
using Tab = CountdownScreenState::Tab;
using EventsPhase = CountdownScreenState::EventsPhase;

namespace {

constexpr int kTabHeight = 58;
constexpr int kTabIconSize = 22;

// The header's tabs with each icon above its label; the tabs share the
// header's width.
class CountdownTabBar : public QTabBar {
public:
    explicit CountdownTabBar(QWidget* parent = nullptr)
        : QTabBar(parent)
    {
        setObjectName(u"countdownTabs"_s);
        setExpanding(true);
        setDrawBase(false);
        setDocumentMode(true);
    }

    void addIconTab(const QString& iconName, const QString& label)
    {
        const int index = addTab(label);
        // The icon is a glyph of the icon font, so its name travels as tab data for paintEvent to
        // look up. An icon set with setTabIcon would not appear, because the base class's painting
        // is never called.
        setTabData(index, iconName);
    }

protected:
    QSize tabSizeHint(int index) const override
    {
        const QSize base = QTabBar::tabSizeHint(index);
        // At least 110 wide; the height is fixed because icon and label are stacked here.
        return QSize(std::max(base.width(), 110), kTabHeight);
    }
    // Lets tabs shrink to 72 on a narrow header, below the preferred 110.
    QSize minimumTabSizeHint(int) const override { return QSize(72, kTabHeight); }

    // Paints every tab without the base class. In a 58 high tab starting at row 0 the icon takes
    // rows 7 to 30, the label rows 32 to 52 and the current tab's bar rows 55 to 57. Changing
    // kTabHeight or one offset therefore changes the room left for the others.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < count(); ++i) {
            const QRect r = tabRect(i);
            const bool current = i == currentIndex();
            // The tabs sit on the header's dark band.
            const QColor colour = current ? QColor(Qt::white) : QColor(255, 255, 255, 184);
            p.setPen(colour);
            p.setFont(iconFont(kTabIconSize));
            const QRect iconRect(r.left(), r.top() + 7, r.width(), kTabIconSize + 2);
            p.drawText(iconRect, Qt::AlignCenter, iconGlyph(tabData(i).toString()));
            QFont text = font();
            text.setPixelSize(13);
            text.setWeight(current ? QFont::DemiBold : QFont::Normal);
            p.setFont(text);
            const QRect labelRect(r.left(), iconRect.bottom() + 2, r.width(), r.bottom() - iconRect.bottom() - 6);
            p.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop, tabText(i));
            if (current) {
                p.fillRect(QRect(r.left(), r.bottom() - 2, r.width(), 3), colour);
                if (hasFocus()) {
                    p.setPen(QPen(colour, 1, Qt::DotLine));
                    p.setBrush(Qt::NoBrush);
                    // QPainter outlines a QRect one pixel further right and down than its size, so
                    // -4 on the right mirrors 3 on the left, and -6 keeps the outline above the
                    // bar.
                    p.drawRect(r.adjusted(3, 3, -4, -6));
                }
            }
        }
    }
};

// Returns the holder, not `child`, so spinner_ and empty_ are holders that fill the tab. The
// layout reparents `child`, which is why callers may pass a widget that has no parent yet.
QWidget* centredInTab(QWidget* child, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->addStretch(1);
    column->addWidget(child, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return holder;
}

QWidget* buildEmptyState(QWidget* parent)
{
    auto* box = new QWidget;
    box->setObjectName(u"countdownEmptyState"_s);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(10);
    const ColorScheme& c = AppThemes::current().colors;
    column->addWidget(iconLabel(u"event"_s, 64, c.onSurfaceVariant, box), 0, Qt::AlignHCenter);
    auto* title = new QLabel(u"No countdown events yet"_s, box);
    title->setObjectName(u"countdownEmptyTitle"_s);
    setTextStyle(title, TextRole::titleMedium);
    title->setStyleSheet(u"font-weight: 700;"_s);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* hint = new QLabel(u"Tap + to add a birthday, holiday,\ndeadline or any date to count down to."_s, box);
    hint->setObjectName(u"countdownEmptyText"_s);
    setTextStyle(hint, TextRole::bodyMedium);
    setTextTone(hint, TextTone::muted);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    return centredInTab(box, parent);
}

} // namespace

// Icon names and order match the tabs added in build().
std::vector<HelpSection> CountdownScreen::helpSections()
{
    return {
        {u"event"_s, u"Countdown Events"_s,
            u"Tap + to add a countdown event — a birthday, holiday, deadline or any date you want to count down to. "
            "Set a name, emoji, colour and target date/time. Events count down live and are stored in the cloud so "
            "they appear on all your devices."_s},
        {u"timer"_s, u"Timer"_s,
            u"Set hours, minutes and seconds using the spinners, then tap Start. A circular progress ring counts down "
            "to zero. Pause and resume at any time, or tap Reset to start over. An alarm sounds when the timer "
            "reaches zero."_s},
        {u"av_timer"_s, u"Stopwatch"_s,
            u"Tap the play button to start the stopwatch. It counts up in hundredths of a second. Tap pause to "
            "freeze the display, then play again to continue from where you left off. Tap Reset to return to "
            "zero."_s},
    };
}

CountdownScreen::CountdownScreen(QWidget* parent)
    : CountdownScreen(new CountdownScreenState(), parent)
{
}

CountdownScreen::CountdownScreen(CountdownScreenState* state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
{
    // The screen becomes the state's parent and deletes it, so `state` must be non-null and must
    // not be deleted by the caller.
    state_->setParent(this);
    build();
}

CountdownScreen::~CountdownScreen() = default;

void CountdownScreen::build()
{
    setObjectName(u"CountdownScreen"_s);

    auto* tabs = new CountdownTabBar;
    tabs->addIconTab(u"event"_s, u"Events"_s);
    tabs->addIconTab(u"timer"_s, u"Timer"_s);
    tabs->addIconTab(u"av_timer"_s, u"Stopwatch"_s);
    // Done before currentChanged is connected, so the opening tab is not sent back to the state.
    tabs->setCurrentIndex(int(state_->tab()));
    tabs_ = tabs;

    AppHeaderOptions options;
    options.title = u"My Countdown and Timer"_s;
    options.bottom = tabs_;
    options.helpSections = helpSections();
    options.favourite = favourites::countdown();
    header_ = new AppHeader(std::move(options), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);

    body_ = new QStackedWidget(this);
    for (int i = 0; i < int(pages_.size()); ++i) {
        // body_ has to exist by now, since makeTab uses it as the parent. The index is both the
        // page's place in pages_ and its Tab value.
        pages_[std::size_t(i)] = makeTab(i);
        body_->addWidget(pages_[std::size_t(i)]);
    }
    layout->addWidget(body_, 1);

    // Belongs to no layout; placeFab() positions it by hand so that it floats over the pages.
    fab_ = new FloatingActionButton(u"add"_s, QString(), this);
    fab_->setObjectName(u"countdownAddButton"_s);
    fab_->setToolTip(u"Add countdown event"_s);
    connect(fab_, &QAbstractButton::clicked, this, [this] { runInBackground(addEvent(), u"CountdownScreen.addEvent"_s); });

    // The cast relies on tabs being added in the order of Tab's values; a new tab needs its place
    // in the enum, the tab bar, pages_ and makeTab.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { state_->setTab(Tab(index)); });
    connect(state_, &CountdownScreenState::tabChanged, this, &CountdownScreen::showTab);
    connect(state_, &CountdownScreenState::eventsChanged, this, &CountdownScreen::showEvents);
    connect(state_, &CountdownScreenState::ticked, this, &CountdownScreen::refreshEvents);
    // The signals report changes only, so what the state already holds has to be shown once by
    // hand.
    showTab();
    showEvents();
}

// Timer and stopwatch pages are complete widgets of their own. The Events page is built below the
// switch as a nested stack with one page per EventsPhase, and its members must be set before
// showEvents() runs.
QWidget* CountdownScreen::makeTab(int index)
{
    switch (Tab(index)) {
    case Tab::events:
        break;
    case Tab::timer:
        return new CountdownTimerTab(body_);
    case Tab::stopwatch:
        return new CountdownStopwatchTab(body_);
    }

    events_ = new QStackedWidget(body_);
    events_->setObjectName(u"countdownEventsTab"_s);
    spinner_ = centredInTab(new Spinner, events_);
    events_->addWidget(spinner_);
    empty_ = buildEmptyState(events_);
    events_->addWidget(empty_);
    listPage_ = new QWidget(events_);
    listPage_->setObjectName(u"countdownEventList"_s);
    const ScrollPage page = makeScrollPage(listPage_, QMargins(16, 16, 16, 16), 0, PageWidth::List);
    // Cards get a widget of their own, so showEvents() can append to cardColumn_ without
    // disturbing the spacing and stretch that follow in the page's column.
    auto* cards = new QWidget(page.content);
    cardColumn_ = new QVBoxLayout(cards);
    cardColumn_->setContentsMargins(0, 0, 0, 0);
    cardColumn_->setSpacing(10);
    page.column->addWidget(cards);
    // Room under the last card for the add button.
    page.column->addSpacing(kFloatingButtonClearance);
    page.column->addStretch(1);
    events_->addWidget(listPage_);
    return events_;
}

QWidget* CountdownScreen::currentEventsView() const { return events_->currentWidget(); }

std::vector<CountdownEventCard*> CountdownScreen::eventCards() const { return cards_; }

// Makes tab bar, page and add button follow the state. Setting the tab bar here calls setTab
// again, which returns at once because the tab is unchanged, so the two signals cannot loop.
void CountdownScreen::showTab()
{
    const Tab tab = state_->tab();
    if (tabs_->currentIndex() != int(tab))
        tabs_->setCurrentIndex(int(tab));
    body_->setCurrentWidget(pages_[std::size_t(tab)]);
    fab_->setVisible(state_->showsAddButton());
    placeFab();
}

// Picks the page for the phase and rebuilds all cards from the sorted list. While waiting it
// returns early, leaving the old cards behind the spinner until the next list or an empty result
// replaces them.
void CountdownScreen::showEvents()
{
    switch (state_->eventsPhase()) {
    case EventsPhase::waiting:
        events_->setCurrentWidget(spinner_);
        return;
    case EventsPhase::empty:
        events_->setCurrentWidget(empty_);
        break;
    case EventsPhase::list:
        events_->setCurrentWidget(listPage_);
        break;
    }
    // deleteLater keeps a card alive until the event loop runs again, in case one of its own
    // signals led here. cards_ is cleared at once, so refreshEvents() cannot reach a card that is
    // about to go.
    for (CountdownEventCard* card : cards_)
        card->deleteLater();
    cards_.clear();
    // Tested after the clean-up, because an empty list must drop the old cards too.
    if (state_->eventsPhase() != EventsPhase::list)
        return;
    // One moment serves the sort and every card, so an event cannot be sorted as upcoming and then
    // drawn as expired.
    const QDateTime now = Clock::now();
    for (const CountdownEvent& event : state_->sortedEvents(now)) {
        auto* card = new CountdownEventCard(event, now, cardColumn_->parentWidget());
        // The handlers hold their own copy of the event, as the list it came from is a temporary.
        connect(card, &CountdownEventCard::editRequested, this,
            [this, event] { runInBackground(editEvent(event), u"CountdownScreen.editEvent"_s); });
        connect(card, &CountdownEventCard::deleteRequested, this,
            [this, event] { runInBackground(deleteEvent(event), u"CountdownScreen.deleteEvent"_s); });
        cardColumn_->addWidget(card);
        cards_.push_back(card);
    }
}

// Runs on each tick. Cards are updated in place while they still match a fresh sort, and rebuilt
// otherwise.
void CountdownScreen::refreshEvents()
{
    if (state_->eventsPhase() != EventsPhase::list)
        return;
    const QDateTime now = Clock::now();
    const std::vector<CountdownEvent> sorted = state_->sortedEvents(now);
    // Sizes are compared first, so the loop never indexes past cards_. Comparing ids alone would
    // miss a single event that expires: its place stays 0, but isExpired() no longer agrees with
    // showsExpired().
    bool sameOrder = sorted.size() == cards_.size();
    for (std::size_t i = 0; sameOrder && i < sorted.size(); ++i)
        sameOrder = sorted[i].id == cards_[i]->event().id && sorted[i].isExpired(now) == cards_[i]->showsExpired();
    // An event that has just passed moves down the list and greys out.
    if (!sameOrder) {
        showEvents();
        return;
    }
    for (CountdownEventCard* card : cards_)
        card->refresh(now);
}

// Nothing of the screen is used after the await, so no QPointer is needed as in deleteEvent(). The
// result is dropped because the list is updated by the state's signal.
QCoro::Task<> CountdownScreen::addEvent()
{
    const CountdownRepository repository = state_->repository();
    const CountdownEventForm form = CountdownEventForm::forNew();
    static_cast<void>(co_await showCountdownEventDialog(form, repository, this));
}

// Takes the event by value, since the card that asked may be deleted while the dialog is open.
QCoro::Task<> CountdownScreen::editEvent(CountdownEvent event)
{
    const CountdownRepository repository = state_->repository();
    const CountdownEventForm form = CountdownEventForm::forExisting(event);
    static_cast<void>(co_await showCountdownEventDialog(form, repository, this));
}

QCoro::Task<> CountdownScreen::deleteEvent(CountdownEvent event)
{
    // The screen can be destroyed while the question is open, so `self` is tested before state_ is
    // used again.
    QPointer<CountdownScreen> self(this);
    const bool confirmed = co_await confirmCountdownEventDelete(event.name, this);
    if (!self || !confirmed)
        co_return;
    // A local copy, so the write does not depend on the screen while it is awaited.
    const CountdownRepository repository = state_->repository();
    try {
        co_await repository.deleteEvent(event.id);
    } catch (const std::exception& error) {
        // The event stays in the list; nothing else to tell.
        log::logFailure(platform::log::store(), u"CountdownScreen.deleteEvent", error);
    }
}

// Keeps the button 16 pixels from the right and bottom edges: a 56 by 56 button on a 400 by 700
// screen lands at 328, 628. raise() keeps it above the page.
void CountdownScreen::placeFab()
{
    const QSize size = fab_->sizeHint();
    fab_->setGeometry(width() - size.width() - 16, height() - size.height() - 16, size.width(), size.height());
    fab_->raise();
}

void CountdownScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The size during build() was not final, so the button is placed again here.
    placeFab();
    state_->start();
}

void CountdownScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Ends the tick; a running event stream goes on, so the list stays current while hidden.
    state_->stop();
}

void CountdownScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFab();
}

} // namespace orvello
