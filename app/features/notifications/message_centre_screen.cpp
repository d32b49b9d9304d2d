/*
 * Builds the message centre's widgets and keeps them in step with a MessageCentreState, which
 * holds the lists and does the reads and writes. Clicks, tab changes and row callbacks call the
 * state. Its changed signal comes back to refresh(), which redoes the header, counts, visible page
 * and bulk bar; listChanged goes to refreshList(), which refills one list when its revision has
 * moved. The tab bar is made once and handed from one header to the next, because the header is
 * rebuilt when its look changes. Reading starts on the first show, not on construction.
 */
#include "app/features/notifications/message_centre_screen.h"

#include "app/features/notifications/notification_list.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/spinner.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvello {

namespace {

HelpSection help(const char* icon, const char* title, const char* body)
{
    return HelpSection{QString::fromLatin1(icon), QString::fromUtf8(title), QString::fromUtf8(body)};
}

// The header's band is dark in every theme; its own buttons are white.
QString barButtonSheet()
{
    return QStringLiteral("QToolButton { color: white; border: none; background: transparent; border-radius: 16px;"
                          " padding: 4px 10px; font-weight: 600; }"
                          "QToolButton:hover { background: rgba(255, 255, 255, 30); }");
}

} // namespace

// ---- the tab badge

MessageCentreScreen::Badge::Badge(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("messageCentreTabBadge"));
    setAlignment(Qt::AlignCenter);
    QFont small = font();
    small.setPixelSize(11);
    small.setBold(true);
    setFont(small);
    setStyleSheet(QStringLiteral("color: white; background-color: rgba(255, 255, 255, 77); border-radius: 8px;"
                                 " padding: 0px 6px;"));
    setMinimumHeight(16);
    hide();
}

void MessageCentreScreen::Badge::setCount(int count)
{
    // The chip's hidden state tells placeBadges() whether it needs room, so run placeBadges()
    // after a change of count.
    setText(QString::number(count));
    setVisible(count > 0);
}

// ---- the tab bar

// A tab button stands at the far edge of its tab, which leaves a count
// chip far from a label when the tabs share the width. So each badged tab
// gets an invisible button as wide as its chip, which makes the style move
// the label aside by half that, and the chip itself is placed right after
// the label: label and chip stand centred together.
class MessageCentreTabBar : public QTabBar {
public:
    static constexpr int kBadgeGap = 6;

    using QTabBar::QTabBar;

    // The tab must have been added already, since setTabButton() ignores an index that isn't
    // there. The bar becomes the parent of both widgets, so the stored pointers last as long as it
    // does.
    void setBadge(int tab, QLabel* badge)
    {
        badge->setParent(this);
        // Both widgets let the mouse through, so a click on the count still selects the tab under
        // it.
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* room = new QWidget(this);
        room->setAttribute(Qt::WA_TransparentForMouseEvents);
        room->setFixedSize(0, 0);
        setTabButton(tab, QTabBar::RightSide, room);
        room->hide();
        badges_.push_back(Badged{tab, badge, room});
    }

    // Where the label of `tab` is drawn, in the tab bar.
    QRect labelRect(int tab) const
    {
        // The style option carries the size of the tab's button, so the text rectangle already
        // allows for the room widget, which must be sized first. The label is taken as centred in
        // that rectangle and capped at its width for text cut short. With a rectangle from x 100
        // to 299 and a label 60 wide, the centre is 199 and the label runs from 169 to 228.
        QStyleOptionTab option;
        initStyleOption(&option, tab);
        const QRect textRect = style()->subElementRect(QStyle::SE_TabBarTabText, &option, this);
        const int width = std::min(option.fontMetrics.horizontalAdvance(option.text), textRect.width());
        return QRect(textRect.center().x() - width / 2, textRect.top(), width, textRect.height());
    }

    // After a count or the tabs' geometry changed.
    void placeBadges()
    {
        for (const Badged& b : badges_) {
            // isHidden() tells whether the chip itself was hidden; isVisible() would also be false
            // while the window is not yet on screen, and no room would be made.
            const bool shown = !b.badge->isHidden();
            // A chip 20 wide gives a room of 20 + 6 - 4 = 22, and the style's own 4 brings that to
            // 26, the gap plus the chip. The label thus moves left by 13 and the pair is centred.
            const QSize chip = b.badge->sizeHint();
            // The style leaves 4 pixels beside a tab button of its own.
            b.room->setFixedSize(shown ? QSize(chip.width() + kBadgeGap - 4, chip.height()) : QSize(0, 0));
            if (!shown || b.tab >= count())
                continue;
            b.badge->resize(chip);
            // Read after the room was resized, since the label's position depends on it.
            // QRect::right() is the last pixel inside, so one is added before the gap: a label
            // ending at 228 puts the chip at 235.
            const QRect label = labelRect(b.tab);
            b.badge->move(label.right() + 1 + kBadgeGap, tabRect(b.tab).center().y() - chip.height() / 2);
            b.badge->raise();
        }
        update();
    }

protected:
    // The base class works first in this and the next two overrides, so the chips are placed from
    // the new geometry, font or style.
    void tabLayoutChange() override
    {
        QTabBar::tabLayoutChange();
        placeBadges();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QTabBar::resizeEvent(event);
        placeBadges();
    }
    void changeEvent(QEvent* event) override
    {
        QTabBar::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            placeBadges();
    }

private:
    struct Badged {
        int tab;
        QLabel* badge;
        QWidget* room;
    };
    std::vector<Badged> badges_;
};

// ---- the screen

MessageCentreScreen::MessageCentreScreen(QWidget* parent)
    : MessageCentreScreen(new MessageCentreState(), parent)
{
}

MessageCentreScreen::MessageCentreScreen(MessageCentreState* state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
{
    setObjectName(QStringLiteral("messageCentreScreen"));
    state_->setParent(this);
    state_->setView(this);
    build();
    // Connected after build(), because both slots use widgets made there. The lists and the header
    // are then filled once by hand, since signals sent before this point were missed.
    connect(state_, &MessageCentreState::changed, this, &MessageCentreScreen::refresh);
    connect(state_, &MessageCentreState::listChanged, this, &MessageCentreScreen::refreshList);
    connect(state_, &MessageCentreState::failed, this,
            [](const QString& message) { BannerQueue::instance().show(message); });
    for (int tab = 0; tab < MessageCentreState::kTabCount; ++tab)
        refreshList(tab);
    refresh();
}

MessageCentreScreen::~MessageCentreScreen()
{
    // The state's late replies find no view.
    state_->setView(nullptr);
    // The state is a child, destroyed by the base class after this class's own members are gone,
    // so its signals must not reach refresh() or refreshList() from here on.
    disconnect(state_, nullptr, this, nullptr);
}

void MessageCentreScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event again after it was hidden, but that must not start the reads a
    // second time.
    if (started_)
        return;
    started_ = true;
    state_->start();
}

std::vector<HelpSection> MessageCentreScreen::helpSections()
{
    return {
        help("inbox", "Inbox",
             "Incoming notifications for contact requests, household invitations, net worth update proposals, and "
             "other system events. Badge counts show unread messages."),
        help("archive", "Archiving",
             "Use the action menu or swipe to archive a notification once you have dealt with it. Archived messages "
             "are kept in the Archived tab."),
        help("delete_outline", "Deleting",
             "Deleted notifications are held in the Deleted tab for 7 days and then permanently removed."),
        help("open_in_new", "Tapping a Notification",
             "Tap any notification to navigate directly to the relevant screen — a household invitation takes you to "
             "the household screen to accept or decline, for example."),
    };
}

QLabel* MessageCentreScreen::tabBadge(MessageCentreState::Tab tab) const { return badges_[tab]; }

// Defined here because the header only forward-declares MessageCentreTabBar, and the conversion to
// QTabBar* needs the full class.
QTabBar* MessageCentreScreen::tabBar() const { return tabs_; }

void MessageCentreScreen::build()
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    tabs_ = new MessageCentreTabBar;
    tabs_->setObjectName(QStringLiteral("messageCentreTabs"));
    tabs_->addTab(QStringLiteral("Inbox"));
    tabs_->addTab(QStringLiteral("Archived"));
    tabs_->addTab(QStringLiteral("Deleted"));
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    // The Inbox entry of badges_ stays null. The tabs were added in the order of the Tab values,
    // so a Tab is also the index in the bar.
    for (int tab = MessageCentreState::archivedTab; tab <= MessageCentreState::deletedTab; ++tab) {
        badges_[tab] = new Badge(tabs_);
        tabs_->setBadge(tab, badges_[tab]);
    }

    rebuildHeader();

    body_ = new QStackedWidget(this);
    body_->setObjectName(QStringLiteral("messageCentreBody"));
    loadingPage_ = new QWidget(body_);
    loadingPage_->setObjectName(QStringLiteral("messageCentreLoading"));
    auto* loadingColumn = new QVBoxLayout(loadingPage_);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new Spinner(loadingPage_), 0, Qt::AlignCenter);
    loadingColumn->addStretch(1);
    body_->addWidget(loadingPage_);

    pages_ = new QStackedWidget(body_);
    // The list callbacks keep the state through a QPointer, so one that runs after the state was
    // deleted does nothing instead of using a dead object.
    QPointer<MessageCentreState> state(state_);
    // Holds what the three lists have in common. The tab is captured by value, so a row's menu
    // follows the list it is in, not the tab being shown.
    const auto common = [state](NotificationListInputs& in, MessageCentreState::Tab tab) {
        in.iconForType = &MessageCentreState::iconForType;
        in.colourForType = &MessageCentreState::colourForType;
        in.relativeTime = [](const std::optional<QDateTime>& at) {
            return MessageCentreState::relativeTime(at, Clock::now());
        };
        in.menuItems = [state, tab](const AppNotification& n) {
            return state ? state->menuItems(tab, n) : std::vector<MessageCentreState::MenuItem>();
        };
        in.onLongPress = [state](const QString& id) {
            if (state)
                state->enterSelectMode(id);
        };
        in.onToggle = [state](const QString& id) {
            if (state)
                state->toggleSelection(id);
        };
    };
    NotificationListInputs inbox;
    inbox.emptyText = QStringLiteral("No messages");
    inbox.emptyIcon = QStringLiteral("notifications_none");
    common(inbox, MessageCentreState::inboxTab);
    inbox.onTap = [state](const AppNotification& n) {
        if (state)
            state->runAction(state->openItem(n), QStringLiteral("MessageCentreScreen.onTap"));
    };
    NotificationListInputs archived;
    archived.emptyText = QStringLiteral("No archived messages");
    archived.emptyIcon = QStringLiteral("archive");
    common(archived, MessageCentreState::archivedTab);
    NotificationListInputs deleted;
    deleted.emptyText = QStringLiteral("No deleted messages");
    deleted.emptyIcon = QStringLiteral("delete_outline");
    deleted.footer = QStringLiteral("Deleted messages are removed automatically after 7 days.");
    common(deleted, MessageCentreState::deletedTab);

    lists_[MessageCentreState::inboxTab] = new NotificationList(std::move(inbox), pages_);
    lists_[MessageCentreState::archivedTab] = new NotificationList(std::move(archived), pages_);
    lists_[MessageCentreState::deletedTab] = new NotificationList(std::move(deleted), pages_);
    for (int tab = 0; tab < MessageCentreState::kTabCount; ++tab) {
        lists_[tab]->setObjectName(QStringLiteral("messageCentreList%1").arg(tab));
        // A failed read is kept by the state as the tab's error text and not thrown, so
        // runInBackground() will do. The writes go through runAction() instead, which reports
        // their failure in a banner.
        lists_[tab]->setOnRetry([state, tab] {
            if (state)
                runInBackground(state->retry(static_cast<MessageCentreState::Tab>(tab)),
                                QStringLiteral("MessageCentreScreen.retry"));
        });
        pages_->addWidget(lists_[tab]);
    }
    body_->addWidget(pages_);
    // Connected after the tabs were added, because the first addTab() makes its tab current and
    // emits this signal, at a time when pages_ was still null. The pages were added in tab order,
    // so the tab number is also the page index.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) {
        pages_->setCurrentIndex(tab);
        state_->setCurrentTab(tab);
    });

    layout_->addWidget(body_, 1);
    bulkBar_ = buildBulkBar();
    layout_->addWidget(bulkBar_);
}

QWidget* MessageCentreScreen::buildBulkBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("messageCentreBulkBar"));
    // A plain child widget lets its parent's background show unless it fills its own, so the
    // palette colour below needs this.
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, AppThemes::current().colors.surfaceContainer);
    bar->setPalette(palette);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 8, 6);
    const auto button = [bar](const QString& iconName, const QString& text, const QColor& colour) {
        auto* b = new QToolButton(bar);
        b->setIcon(icon(iconName, colour));
        b->setIconSize(QSize(22, 22));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QToolButton { color: %1; padding: 6px 16px; }").arg(cssColor(colour)));
        return b;
    };
    bulkArchive_ = button(QStringLiteral("archive"), QStringLiteral("Archive"), AppThemes::current().colors.onSurface);
    bulkArchive_->setObjectName(QStringLiteral("messageCentreBulkArchive"));
    bulkDelete_ = button(QStringLiteral("delete_outline"), QStringLiteral("Delete"), AppThemes::current().colors.error);
    bulkDelete_->setObjectName(QStringLiteral("messageCentreBulkDelete"));
    row->addStretch(1);
    row->addWidget(bulkArchive_);
    row->addStretch(1);
    row->addWidget(bulkDelete_);
    row->addStretch(1);
    // bulkArchive() ends the selection before it waits for the writes, so select mode is over as
    // soon as the button is clicked. The same holds for bulkDelete().
    connect(bulkArchive_, &QToolButton::clicked, this,
            [this] { state_->runAction(state_->bulkArchive(), QStringLiteral("MessageCentreScreen.bulkArchive")); });
    connect(bulkDelete_, &QToolButton::clicked, this,
            [this] { state_->runAction(state_->bulkDelete(), QStringLiteral("MessageCentreScreen.bulkDelete")); });
    bar->hide();
    return bar;
}

QToolButton* MessageCentreScreen::headerTextButton(const QString& text, const QString& objectName)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setText(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(barButtonSheet());
    return button;
}

void MessageCentreScreen::rebuildHeader()
{
    // refresh() comes here on each change of the state, so the header is rebuilt only when one of
    // these four values differs. Going from 2 to 3 selected changes the title and therefore
    // rebuilds it.
    const HeaderLook look{state_->titleText(), state_->subtitleText(), state_->selectMode(),
                          state_->offersMarkAllRead()};
    if (headerLook_ && *headerLook_ == look)
        return;
    headerLook_ = look;

    AppHeaderOptions options;
    options.title = look.title;
    // An empty line rather than none, which would show the product's name.
    options.subtitle = look.subtitle.value_or(QString());
    options.bottom = tabs_;
    options.showBack = !look.selectMode;
    // Cleared by hand, because the old buttons live until the event loop deletes their header.
    // Until then the QPointers would still give out buttons that the new header may not offer.
    markAllRead_ = nullptr;
    selectAll_ = nullptr;
    cancel_ = nullptr;
    if (look.selectMode) {
        selectAll_ = headerTextButton(QStringLiteral("Select all"), QStringLiteral("messageCentreSelectAll"));
        connect(selectAll_, &QToolButton::clicked, state_, &MessageCentreState::selectAll);
        cancel_ = new QToolButton;
        cancel_->setObjectName(QStringLiteral("messageCentreCancel"));
        cancel_->setIcon(icon(QStringLiteral("close"), Qt::white));
        cancel_->setIconSize(QSize(22, 22));
        cancel_->setToolTip(QStringLiteral("Cancel"));
        cancel_->setAccessibleName(QStringLiteral("Cancel"));
        cancel_->setAutoRaise(true);
        connect(cancel_, &QToolButton::clicked, state_, &MessageCentreState::cancelSelection);
        options.actions << selectAll_.data() << cancel_.data();
    } else {
        options.helpSections = helpSections();
        if (look.markAllRead) {
            markAllRead_ = headerTextButton(QStringLiteral("Mark all read"), QStringLiteral("messageCentreMarkAllRead"));
            connect(markAllRead_, &QToolButton::clicked, state_, [this] {
                state_->runAction(state_->markAllRead(), QStringLiteral("MessageCentreScreen.markAllRead"));
            });
            options.actions << markAllRead_.data();
        }
    }

    if (header_) {
        // The tab bar outlives the header it sits in; the old header may be
        // inside one of its own buttons' clicks, so it goes later.
        tabs_->setParent(nullptr);
        // Taken out of the layout and hidden now, so the old header takes no space beside the new
        // one while it waits to be deleted.
        layout_->removeWidget(header_);
        header_->hide();
        header_->deleteLater();
    }
    header_ = new AppHeader(std::move(options), this);
    layout_->insertWidget(0, header_);
    // setParent() hides a widget, so the bar has to be shown again after its move.
    tabs_->show();
}

void MessageCentreScreen::refresh()
{
    rebuildHeader();
    // The counts are the lengths of the lists, not numbers of unread items. placeBadges() has to
    // follow both, since a chip's width depends on its number.
    badges_[MessageCentreState::archivedTab]->setCount(static_cast<int>(state_->archived().size()));
    badges_[MessageCentreState::deletedTab]->setCount(static_cast<int>(state_->deleted().size()));
    tabs_->placeBadges();
    body_->setCurrentWidget(state_->loading() ? loadingPage_ : pages_);
    bulkBar_->setVisible(state_->bulkBarShown());
    bulkArchive_->setVisible(state_->bulkArchiveOffered());
    for (NotificationList* list : lists_)
        list->setSelection(state_->selectMode(), state_->selectedIds());
}

void MessageCentreScreen::refreshList(int tab)
{
    if (tab < 0 || tab >= MessageCentreState::kTabCount)
        return;
    const auto which = static_cast<MessageCentreState::Tab>(tab);
    NotificationList* list = lists_[tab];
    // Set before the revision check, so the error is brought up to date even when the items are
    // unchanged.
    list->setError(state_->loadError(which));
    if (shownRevision_[tab] == state_->revision(which))
        return;
    // shownRevision_ starts at -1, so revisions that count up from 0 fill the list on the first
    // call. Later calls with the same revision leave its items alone.
    shownRevision_[tab] = state_->revision(which);
    list->setSelection(state_->selectMode(), state_->selectedIds());
    list->setItems(state_->list(which));
}

} // namespace orvello
