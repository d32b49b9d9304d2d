/*
 * Shows a group's trip hub: four fixed cards, then a heading and one card per member with that
 * member's progress. TripAdminState holds the data, and its changed signal runs redraw(), which
 * picks the loading, error or list page and rebuilds the member cards from scratch. Clicks go the
 * other way, through open(), which runs a task of the state in the background. The state is
 * created before build(), which reads its title, and its start() is called from the show event,
 * not from the constructor.
 */
#include "app/features/trip_admin/screens/trip_admin_screen.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/hub_card.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/user_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// These two stay the same in each theme, unlike the other card colours, which come from the
// current ColorScheme. Amber marks entries awaiting review, green a completed progress bar.
const QColor kTripHubAmber(0xFF, 0xA0, 0x00);
const QColor kTripHubGreen(0x4C, 0xAF, 0x50);

QLabel* tripHubLabel(const QString& text, TextRole role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextStyle(label, role);
    label->setWordWrap(true);
    return label;
}

QLabel* tripHubChip(const QString& text, const QColor& tint, QWidget* parent)
{
    auto* chip = new QLabel(text, parent);
    chip->setObjectName(u"tripMemberChip"_s);
    setTextStyle(chip, TextRole::labelSmall);
    // The same tint serves as text colour at full strength and as background at 14 percent
    // opacity. The background goes through cssColor because QColor::name() by default gives
    // #RRGGBB and would drop the alpha.
    chip->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 8px; padding: 1px 8px; }"_s.arg(
        tint.name(), cssColor(withAlpha(tint, 0.14))));
    return chip;
}

} // namespace

// Draws the card once from the given data and has no way to update it later; the screen makes a
// new widget when the data changes. Chip texts, bar colour and the warning pointer are kept as
// members beside the widgets that show them.
TripMemberCardWidget::TripMemberCardWidget(const TripMemberCard& card, QWidget* parent)
    : Card(parent)
    , card_(card)
{
    setObjectName(u"tripMemberCard"_s);
    setClickable(true);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(u"View the full travel profile"_s);
    const ColorScheme& colors = AppThemes::current().colors;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(12);
    // An empty address becomes nullopt, so that the avatar is told there is no photo instead of
    // being given an empty address.
    const std::optional<QString> photo = card.photoUrl.isEmpty() ? std::nullopt : std::optional<QString>(card.photoUrl);
    avatar_ = new UserAvatar(photo, card.name, 20, this);
    row->addWidget(avatar_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    QLabel* name = tripHubLabel(card.name, TextRole::titleMedium, this);
    name->setObjectName(u"tripMemberName"_s);
    // Undoes the wrapping that tripHubLabel turns on, so the name stays on one line beside its
    // chips.
    name->setWordWrap(false);
    top->addWidget(name);
    if (card.isViewer) {
        // Records the chip text next to the widget that shows it. Both must be added together,
        // since chipTexts() answers from this list and not from the labels.
        chips_ << u"You"_s;
        top->addWidget(tripHubChip(u"You"_s, colors.primary, this));
    }
    if (card.showsAdminChip) {
        chips_ << u"Admin"_s;
        top->addWidget(tripHubChip(u"Admin"_s, colors.tertiary, this));
    }
    if (card.pending) {
        // Set only in this branch, because showsWarning() answers by testing the pointer.
        warning_ = iconLabel(u"warning"_s, 18, kTripHubAmber, this);
        warning_->setObjectName(u"tripMemberWarning"_s);
        warning_->setToolTip(u"Sections entered by admin — awaiting your review"_s);
        top->addWidget(warning_);
    }
    top->addStretch(1);
    texts->addLayout(top);

    auto* progressRow = new QHBoxLayout;
    progressRow->setSpacing(10);
    auto* bar = new QProgressBar(this);
    bar->setObjectName(u"tripMemberProgress"_s);
    // The range is the number of sections, so `completed` goes in as a plain count with no
    // percentage to work out.
    bar->setRange(0, TripMemberCard::kSections);
    bar->setValue(card.completed);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    barColor_ = (card.complete() ? kTripHubGreen : colors.primary).name();
    bar->setStyleSheet(
        u"QProgressBar { border: none; border-radius: 3px; background: %1; } QProgressBar::chunk { background: %2; border-radius: 3px; }"_s
            .arg(colors.surfaceContainerHighest.name(), barColor_));
    progressRow->addWidget(bar, 1);
    progress_ = tripHubLabel(card.progressText(), TextRole::labelMedium, this);
    progress_->setObjectName(u"tripMemberProgressText"_s);
    progress_->setWordWrap(false);
    // Wide enough for "12/12", so every bar ends at the same place.
    progress_->setMinimumWidth(progress_->fontMetrics().horizontalAdvance(u"12/12"_s) + 2);
    progress_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextTone(progress_, TextTone::muted);
    progressRow->addWidget(progress_);
    texts->addLayout(progressRow);

    if (card.pending) {
        // Repeats the icon's tooltip as visible text, for people who don't hover. darker(115)
        // divides the colour's brightness by 1.15, here from 255 to about 222, so the line is
        // darker than the icon.
        QLabel* line = tripHubLabel(u"Sections entered by admin — awaiting your review"_s, TextRole::bodySmall, this);
        line->setObjectName(u"tripMemberPending"_s);
        line->setStyleSheet(u"color: %1;"_s.arg(kTripHubAmber.darker(115).name()));
        texts->addWidget(line);
    }
    row->addLayout(texts, 1);
    row->addWidget(iconLabel(u"chevron_right"_s, 24, colors.onSurfaceVariant, this), 0, Qt::AlignVCenter);
}

// The cast is unchecked and relies on the constructor having put a UserAvatar in avatar_. Storing
// another widget type there would make this undefined behaviour.
QString TripMemberCardWidget::avatarInitials() const { return static_cast<UserAvatar*>(avatar_)->initials(); }

QStringList TripMemberCardWidget::chipTexts() const { return chips_; }

QString TripMemberCardWidget::progressText() const { return progress_->text(); }

bool TripMemberCardWidget::showsWarning() const { return warning_ != nullptr; }

// The order matters: build() reads the state, and redraw() needs the widgets that build() creates.
// The first redraw is called directly, so the right page shows before any changed signal arrives.
TripAdminScreen::TripAdminScreen(QString groupId, QString groupName, TripAdminBackend backend, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"TripAdminScreen"_s);
    state_ = new TripAdminState(std::move(groupId), std::move(groupName), std::move(backend), this);
    build();
    connect(state_, &TripAdminState::changed, this, &TripAdminScreen::redraw);
    redraw();
}

TripAdminScreen::~TripAdminScreen() = default;

// Qt sends a show event each time the screen is shown again, not just the first time, so start()
// can be called repeatedly on the same state.
void TripAdminScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    state_->start();
}

void TripAdminScreen::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    AppHeaderOptions options;
    options.title = state_->title();
    options.helpSections = TripAdminState::helpSections();
    // The QPointer turns null when the state is destroyed, so a refresh requested after that does
    // nothing instead of calling a deleted object.
    const QPointer<TripAdminState> state(state_);
    options.refresh = [state]() -> QCoro::Task<> {
        if (state)
            co_await state->refresh();
    };
    header_ = new AppHeader(std::move(options), this);
    header_->setObjectName(u"tripAdminHeader"_s);
    layout->addWidget(header_);

    body_ = new QStackedWidget(this);
    loading_ = new QWidget(body_);
    loading_->setObjectName(u"tripAdminLoading"_s);
    auto* loadingColumn = new QVBoxLayout(loading_);
    loadingColumn->addWidget(new Spinner(loading_), 0, Qt::AlignCenter);
    body_->addWidget(loading_);

    failed_ = new QWidget(body_);
    auto* failedColumn = new QVBoxLayout(failed_);
    error_ = tripHubLabel(QString(), TextRole::bodyLarge, failed_);
    error_->setObjectName(u"tripAdminError"_s);
    error_->setAlignment(Qt::AlignCenter);
    setTextTone(error_, TextTone::error);
    failedColumn->addWidget(error_, 0, Qt::AlignCenter);
    body_->addWidget(failed_);

    list_ = new QWidget(body_);
    const ScrollPage page = makeScrollPage(list_, QMargins(16, 12, 16, 24), 10, PageWidth::List);
    column_ = page.content;
    columnLayout_ = page.column;

    infoCard_ = new HubCard(u"info"_s, u"Group Trip Information"_s, column_);
    infoCard_->setObjectName(u"tripGroupInfoCard"_s);
    kitCard_ = new HubCard(u"checklist"_s, u"Individual Kit List"_s, column_);
    kitCard_->setObjectName(u"tripKitListCard"_s);
    groupKitCard_ = new HubCard(u"inventory_2"_s, u"Group Kit List"_s, column_);
    groupKitCard_->setObjectName(u"tripGroupKitCard"_s);
    groupKitCard_->setSubtitle(u"What the group takes between you."_s);
    bookingsCard_ = new HubCard(u"luggage"_s, u"Bookings"_s, column_);
    bookingsCard_->setObjectName(u"tripBookingsCard"_s);
    // The order of this list is the order on the page. StrongFocus lets the cards take focus by
    // Tab as well as by click.
    for (HubCard* card : {infoCard_, kitCard_, groupKitCard_, bookingsCard_}) {
        card->setFocusPolicy(Qt::StrongFocus);
        columnLayout_->addWidget(card);
    }
    heading_ = tripHubLabel(QString(), TextRole::titleMedium, column_);
    heading_->setObjectName(u"tripMembersHeading"_s);
    heading_->setContentsMargins(4, 12, 4, 0);
    columnLayout_->addWidget(heading_);
    // Keeps the content at the top when the list is short. Member cards are inserted between the
    // heading and this stretch, so it stays last.
    columnLayout_->addStretch(1);
    body_->addWidget(list_);
    layout->addWidget(body_, 1);

    connect(infoCard_, &Card::clicked, this, [this] { open(state_->openGroupInfo(), "TripAdminState.openGroupInfo"); });
    connect(kitCard_, &Card::clicked, this, [this] { open(state_->openKitList(), "TripAdminState.openKitList"); });
    connect(groupKitCard_, &Card::clicked, this,
        [this] { open(state_->openGroupKitList(), "TripAdminState.openGroupKitList"); });
    connect(bookingsCard_, &Card::clicked, this, [this] { open(state_->openBookings(), "TripAdminState.openBookings"); });
}

// Click handlers are plain functions and can't co_await, so the task is handed to runInBackground.
// It is moved because a QCoro::Task can't be copied; `where` names the call it came from.
void TripAdminScreen::open(QCoro::Task<> task, const char* where)
{
    runInBackground(std::move(task), QString::fromLatin1(where));
}

// Brings the page in line with the state. The loading and failed cases return early and leave the
// list page untouched, so its earlier cards remain, unseen, until the next loaded redraw replaces
// them.
void TripAdminScreen::redraw()
{
    switch (state_->view()) {
    case TripAdminView::loading:
        body_->setCurrentWidget(loading_);
        return;
    case TripAdminView::failed:
        error_->setText(u"Error: "_s + state_->errorText());
        body_->setCurrentWidget(failed_);
        return;
    case TripAdminView::loaded:
        break;
    }

    infoCard_->setSubtitle(state_->groupInfoLines().join(u'\n'));
    kitCard_->setSubtitle(state_->kitListSubtitle());
    bookingsCard_->setSubtitle(state_->bookingsSubtitle());
    const QString heading = state_->membersHeading();
    heading_->setText(heading);
    // An empty heading is hidden so that it takes no space in the column.
    heading_->setVisible(!heading.isEmpty());

    // A redraw may be set off while a card is still handling its own click, so the card is deleted
    // later, from the event loop, instead of at once. Until then it is still a child of column_,
    // and hide() keeps it from being painted over the new cards.
    for (TripMemberCardWidget* card : members_) {
        columnLayout_->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    members_.clear();
    // Looked up after the old cards are gone. In a column that starts empty, the four hub cards
    // take 0 to 3 and the heading 4, so members go in at 5, 6 and so on, in the order the state
    // lists them.
    int at = columnLayout_->indexOf(heading_) + 1;
    for (const TripMemberCard& card : state_->memberCards()) {
        auto* widget = new TripMemberCardWidget(card, column_);
        // The click comes long after this loop, when the `card` reference is no longer valid, so
        // the lambda captures its own copy of the uid.
        const QString uid = card.uid;
        connect(widget, &Card::clicked, this,
            [this, uid] { open(state_->openMember(uid), "TripAdminState.openMember"); });
        columnLayout_->insertWidget(at++, widget);
        members_.push_back(widget);
    }
    // Switches the page last, so the list appears with its new cards already in place.
    body_->setCurrentWidget(list_);
}

} // namespace orvello
