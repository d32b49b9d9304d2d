/*
 * Draws one agenda item as a card and turns mouse input on it into signals, votes or navigation.
 * The constructor copies the item and lays the widgets out once through build(); later input never
 * edits that copy. A vote goes from a button through press() to the repository, and the new counts
 * appear when the list makes a card from the next snapshot. Press, hold timer and release share
 * held_, which keeps the release that ends a hold from also counting as a click.
 */
#include "app/features/agenda/screens/agenda_item_card.h"

#include "app/features/agenda/screens/agenda_compact_row.h"
#include "app/features/agenda/screens/agenda_day_strip.h"
#include "app/features/agenda/screens/agenda_days.h"
#include "app/features/agenda/screens/agenda_screen_state.h"
#include "app/features/agenda/screens/agenda_status_chip.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/safe_launch_url.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/banner_queue.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

QLabel* mutedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextStyle(label, TextRole::bodySmall);
    setTextTone(label, TextTone::muted);
    return label;
}

// Counts the entries holding the given value, so votes of interested, mustDo and interested give 2
// for interested and 0 for declined.
int votesOf(const AgendaItem& item, AgendaVoteValue value)
{
    int count = 0;
    for (const auto& [uid, vote] : item.votes)
        count += vote == value ? 1 : 0;
    return count;
}

} // namespace

// The selecting and selected flags have no setter, so a change of mode needs a new card. The state
// is not owned; build() already reads it, so it must not be null and has to outlive the card.
AgendaItemCard::AgendaItemCard(
    AgendaItem item, AgendaScreenState* state, bool selecting, bool selected, QWidget* parent)
    : QFrame(parent)
    , item_(std::move(item))
    , state_(state)
    , selecting_(selecting)
    , selected_(selected)
{
    setObjectName(u"agendaItemCard"_s);
    setCursor(Qt::PointingHandCursor);
    // Single shot, so one long press asks for a hold once instead of repeating every interval.
    hold_.setSingleShot(true);
    hold_.setInterval(kHoldMs);
    connect(&hold_, &QTimer::timeout, this, [this] {
        // Set before the signal, so the release that ends this press finds the hold already
        // recorded and does not open the item as well.
        held_ = true;
        emit holdRequested(item_.id);
    });
    build();
}

void AgendaItemCard::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 10, 10);
    column->setSpacing(4);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    if (selecting_) {
        auto* check = new QCheckBox(this);
        check->setObjectName(u"agendaSelect"_s);
        check->setChecked(selected_);
        // Listens to clicked, which comes from the user, and passes the request on; the selection
        // itself is kept outside the card.
        connect(check, &QCheckBox::clicked, this, [this] { emit toggleRequested(item_.id); });
        top->addWidget(check);
    }
    auto* emoji = new QLabel(agendaCategoryEmoji(item_.category), this);
    emoji->setStyleSheet(u"font-size: 18px;"_s);
    top->addWidget(emoji);
    auto* title = new QLabel(item_.title, this);
    title->setObjectName(u"agendaTitle"_s);
    setTextStyle(title, TextRole::titleMedium);
    title->setStyleSheet(u"font-weight: 600;"_s);
    title->setWordWrap(true);
    // The stretch gives the title all the spare width, and the chip stays at the top when a long
    // title wraps.
    top->addWidget(title, 1);
    top->addWidget(new AgendaStatusChip(item_.status, this), 0, Qt::AlignTop);
    column->addLayout(top);

    // A start of "09:00" with an end of "10:30" reads "09:00 – 10:30"; the start alone shows as it
    // is, and an end without a start shows nothing.
    if (item_.startTime) {
        QString when = *item_.startTime;
        if (item_.endTime)
            when += u" – "_s + *item_.endTime;
        QLabel* time = mutedLabel(when, this);
        time->setObjectName(u"agendaTime"_s);
        column->addWidget(time);
    }
    if (item_.locationName)
        column->addWidget(buildLocationRow());
    // Looks up the current user's own entry, so a booking linked by another member does not bring
    // up this row.
    if (item_.linkedBookings.count(state_->currentUid()) > 0) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        const QColor primary = AppThemes::current().colors.primary;
        row->addWidget(iconLabel(u"link"_s, 14, primary, this));
        auto* linked = new QLabel(u"Your booking linked"_s, this);
        linked->setObjectName(u"agendaBookingLinked"_s);
        setTextStyle(linked, TextRole::bodySmall);
        setTextTone(linked, TextTone::primary);
        row->addWidget(linked);
        row->addStretch(1);
        column->addLayout(row);
    }
    column->addWidget(buildVoteRow());
}

// Needs an item with a location name, since the optional is read without a check; build() tests it
// before calling.
QWidget* AgendaItemCard::buildLocationRow()
{
    auto* holder = new QWidget(this);
    holder->setObjectName(u"agendaLocationRow"_s);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const QString location = *item_.locationName;
    const bool url = item_.locationIsUrl();
    row->addWidget(iconLabel(url ? u"link"_s : u"place"_s, 14, AppThemes::current().colors.onSurfaceVariant, holder));
    auto* text = new QLabel(holder);
    text->setObjectName(u"agendaLocation"_s);
    setTextStyle(text, TextRole::bodySmall);
    const QString shown = url ? agenda::linkLabel(location) : location;
    text->setToolTip(location);
    // The ignored width hint keeps a long address from widening the card: the label takes what the
    // row has left, but never less than 40 pixels.
    text->setMinimumWidth(40);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (url) {
        // A link label, underlined in the primary colour, opens the address.
        text->setText(u"<a href=\"#\" style=\"color:%1;\">%2</a>"_s.arg(
            AppThemes::current().colors.primary.name(), shown.toHtmlEscaped()));
        // Rich text is why the label is escaped above. The "#" target is a placeholder, as the
        // handler opens the captured location and not the activated link.
        text->setTextFormat(Qt::RichText);
        text->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        connect(text, &QLabel::linkActivated, this, [location] {
            runInBackground(safeLaunchUrl(location), u"AgendaItemCard.openLocation"_s);
        });
    } else {
        text->setText(shown);
        // Plain text, so a location that contains markup shows its characters as typed.
        text->setTextFormat(Qt::PlainText);
    }
    row->addWidget(text, 1);
    auto* copy = new QToolButton(holder);
    copy->setObjectName(u"agendaCopyLocation"_s);
    copy->setIcon(icon(u"content_copy"_s));
    copy->setIconSize(QSize(14, 14));
    copy->setAutoRaise(true);
    copy->setToolTip(u"Copy location"_s);
    // The location is captured by value because the click comes long after this function has
    // returned. It copies the full text, even where the label shows a shortened link.
    connect(copy, &QToolButton::clicked, this, [location] {
        QApplication::clipboard()->setText(location);
        BannerQueue::instance().show(u"Location copied"_s, std::chrono::milliseconds(2000));
    });
    row->addWidget(copy);
    return holder;
}

QWidget* AgendaItemCard::buildVoteRow()
{
    auto* holder = new QWidget(this);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 2, 0, 0);
    row->setSpacing(6);
    // The user's own vote, or nothing when there is no entry. An empty optional equals none of the
    // values compared below, so without a vote no tally is bold and no button is checked.
    const auto mine = [this]() -> std::optional<AgendaVoteValue> {
        const auto it = item_.votes.find(state_->currentUid());
        if (it == item_.votes.end())
            return std::nullopt;
        return it->second;
    }();
    struct Tally {
        AgendaVoteValue value;
        const char* emoji;
        const char* name;
    };
    const Tally tallies[] = {{AgendaVoteValue::interested, "👍", "agendaTallyInterested"},
        {AgendaVoteValue::mustDo, "⭐", "agendaTallyMustDo"}, {AgendaVoteValue::declined, "👎", "agendaTallyDeclined"}};
    // Tallies appear even at zero. The user's own choice is set apart by a 15px emoji and a bold
    // count, against 13px and normal weight for the others.
    for (const Tally& t : tallies) {
        const bool own = mine == t.value;
        auto* tally = new QLabel(holder);
        tally->setObjectName(QString::fromLatin1(t.name));
        tally->setText(u"<span style=\"font-size:%1px\">%2</span> <span style=\"font-size:11px;%3\">%4</span>"_s.arg(
            QString::number(own ? 15 : 13), QString::fromUtf8(t.emoji), own ? u"font-weight:700;"_s : QString(),
            QString::number(votesOf(item_, t.value))));
        row->addWidget(tally);
    }
    if (item_.estimatedCost) {
        row->addSpacing(8);
        QLabel* cost = mutedLabel(agenda::costText(item_), holder);
        cost->setObjectName(u"agendaCost"_s);
        row->addWidget(cost);
    }
    row->addStretch(1);
    if (item_.commentCount > 0) {
        row->addWidget(iconLabel(u"chat_bubble_outline"_s, 14, AppThemes::current().colors.onSurfaceVariant, holder));
        QLabel* comments = mutedLabel(QString::number(item_.commentCount), holder);
        comments->setObjectName(u"agendaCommentCount"_s);
        row->addWidget(comments);
    }
    struct Button {
        AgendaVoteValue value;
        const char* on;
        const char* off;
        const char* name;
        const char* tip;
    };
    const Button buttons[] = {
        {AgendaVoteValue::interested, "thumb_up", "thumb_up_off_alt", "agendaVoteInterested", "Interested"},
        {AgendaVoteValue::mustDo, "star", "star_border", "agendaVoteMustDo", "Must do"},
        {AgendaVoteValue::declined, "thumb_down", "thumb_down_off_alt", "agendaVoteDeclined", "Not for me"}};
    const ColorScheme& c = AppThemes::current().colors;
    for (const Button& b : buttons) {
        const bool own = mine == b.value;
        auto* button = new QToolButton(holder);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setCheckable(true);
        button->setChecked(own);
        button->setAutoRaise(true);
        button->setMinimumSize(32, 32);
        button->setIconSize(QSize(18, 18));
        button->setIcon(icon(QString::fromLatin1(own ? b.on : b.off), own ? c.primary : c.onSurfaceVariant));
        button->setToolTip(QString::fromLatin1(b.tip));
        // The filled icon marks the user's own vote; no pressed frame besides.
        button->setStyleSheet(u"QToolButton:checked { background: transparent; border: none; }"_s);
        // Copied out because b refers to a local array that no longer exists when the button is
        // clicked.
        const AgendaVoteValue value = b.value;
        connect(button, &QToolButton::clicked, this, [this, value, own, button] {
            // The button shows the streamed vote, not the press, until the
            // snapshot confirms it.
            button->setChecked(own);
            press(value);
        });
        row->addWidget(button);
    }
    return holder;
}

// The state works out the vote that results from the press, judged against this card's copy of the
// item. An empty result is passed on to the repository like any other.
void AgendaItemCard::press(AgendaVoteValue value)
{
    const std::optional<AgendaVoteValue> vote = state_->voteAfterPress(item_, value);
    runInBackground(state_->repository().updateVote(item_.id, vote), u"AgendaRepository.updateVote"_s);
}

// Starts the hold timer unless selecting is already on or picking is turned off. Accepting the
// event makes this card the one that receives the matching release.
void AgendaItemCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        held_ = false;
        if (!selecting_ && selectable_)
            hold_.start();
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

// A left release inside the card is a click. One outside it, or another button's, just stops the
// timer; a held_ left over from that is cleared by the next left press.
void AgendaItemCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        hold_.stop();
        QFrame::mouseReleaseEvent(event);
        return;
    }
    // Read before the reset, because the decision below depends on whether the timer fired during
    // this press.
    const bool wasHeld = held_;
    hold_.stop();
    held_ = false;
    if (wasHeld)
        return;
    // While selecting, a click toggles with or without Ctrl. Otherwise Ctrl starts picking, and a
    // plain click opens the item.
    if (selecting_)
        emit toggleRequested(item_.id);
    else if (selectable_ && (event->modifiers() & Qt::ControlModifier))
        // The desktop's way to start picking several items.
        emit holdRequested(item_.id);
    else
        openAgendaItemDetail(*state_, item_.id);
}

void AgendaItemCard::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* select = selectable_ ? menu.addAction(selected_ ? u"Deselect"_s : u"Select"_s) : nullptr;
    QAction* open = selecting_ ? nullptr : menu.addAction(u"Open"_s);
    QAction* chosen = menu.exec(event->globalPos());
    // The test for a chosen action comes first because a dismissed menu returns null, and select
    // or open may be null too; without it, closing the menu could count as a choice.
    if (chosen && chosen == select)
        emit(selecting_ ? toggleRequested(item_.id) : holdRequested(item_.id));
    else if (chosen && chosen == open)
        openAgendaItemDetail(*state_, item_.id);
}

void AgendaItemCard::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = AppThemes::current().colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half pixel inset centres the one pixel outline on whole pixels, so it stays crisp and is
    // not cut off at the card's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, c.surfaceContainerLow.isValid() ? c.surfaceContainerLow : c.surface);
    // The selection is a 40% wash over the normal fill, drawn before the outline so that the
    // border keeps its colour.
    if (selected_)
        p.fillPath(path, withAlpha(c.primaryContainer.isValid() ? c.primaryContainer : c.primary, 0.4));
    p.setPen(QPen(c.outlineVariant, 1));
    p.drawPath(path);
}

} // namespace orvello
