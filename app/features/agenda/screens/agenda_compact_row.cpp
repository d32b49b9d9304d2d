/*
 * Builds a clickable row for one agenda item and opens the item's detail screen. The row is a
 * button whose child labels and chip let the mouse through, so a click anywhere on it reaches the
 * button. The click handler hands the item's id to openAgendaItemDetail, which gathers the
 * screen's values and pushes the detail screen in the background.
 */
#include "app/features/agenda/screens/agenda_compact_row.h"

#include "app/features/agenda/screens/agenda_screen_state.h"
#include "app/features/agenda/screens/agenda_status_chip.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/screen_registry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

QVariantMap agendaItemDetailParams(const AgendaScreenState& state, const QString& itemId)
{
    const AgendaScreenArgs& args = state.args();
    return {
        {u"groupId"_s, args.groupId},
        {u"itemId"_s, itemId},
        {u"isAdmin"_s, args.isAdmin},
        {u"currentUid"_s, state.currentUid()},
        {u"memberIds"_s, args.memberIds},
        {u"currencies"_s, args.currencies},
    };
}

void openAgendaItemDetail(const AgendaScreenState& state, const QString& itemId)
{
    // The parameters are built before the coroutine starts and passed to it by value, so they live
    // in its frame and `state` may go away while the detail screen is open. The lambda captures
    // nothing for the same reason: it is a temporary, and captures would be lost with it.
    runInBackground(
        [](QVariantMap params) -> QCoro::Task<> {
            static_cast<void>(co_await ScreenRegistry::instance().push(screens::kAgendaItemDetail, std::move(params)));
        }(agendaItemDetailParams(state, itemId)),
        u"AgendaCompactRow.openItem"_s);
}

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Titles and places are shown as typed; with automatic detection, a text like "<b>Lunch</b>"
    // would be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    // The row takes the clicks.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

AgendaCompactRow::AgendaCompactRow(const AgendaItem& item, const AgendaScreenState* state, QWidget* parent)
    : QAbstractButton(parent)
    , itemId_(item.id)
{
    setObjectName(u"agendaCompactRow"_s);
    // The button's own text is not drawn, since paintEvent only fills the background; the title
    // label below shows it.
    setText(item.title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(item.title);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(12);

    auto* emoji = plainLabel(agendaCategoryEmoji(item.category), this);
    emoji->setObjectName(u"agendaRowEmoji"_s);
    QFont emojiFont = emoji->font();
    emojiFont.setPixelSize(20);
    emoji->setFont(emojiFont);
    // Emoji differ in width; the titles still line up.
    emoji->setFixedWidth(28);
    emoji->setAlignment(Qt::AlignCenter);
    row->addWidget(emoji);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* title = plainLabel(item.title, this);
    title->setObjectName(u"agendaRowTitle"_s);
    title->setStyleSheet(u"QLabel { font-size: 13px; font-weight: 500; }"_s);
    // Ignored leaves the text's width out of the row's size hint, so a long title is cut off
    // instead of widening the list.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    // A missing or blank place gets no label, and location_ then stays null, which sizeHint reads
    // as a one-line row.
    if (item.locationName && !item.locationName->trimmed().isEmpty()) {
        location_ = plainLabel(*item.locationName, this);
        location_->setObjectName(u"agendaRowLocation"_s);
        setTextStyle(location_, TextRole::bodySmall);
        setTextTone(location_, TextTone::muted);
        location_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(location_);
    }
    row->addLayout(texts, 1);

    auto* chip = new AgendaStatusChip(item.status, this);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chip, 0, Qt::AlignVCenter);

    // Without a state the row is still shown, but a click does nothing. With one, the guard covers
    // a state destroyed before the row.
    if (state) {
        const QPointer<const AgendaScreenState> guard(state);
        connect(this, &QAbstractButton::clicked, this, [this, guard] {
            if (guard)
                openAgendaItemDetail(*guard, itemId_);
        });
    }
}

// The vertical policy is Fixed, so this height is the row's height: at least 44, or 52 with a
// place. A layout of 260 by 38 without a place gives 260 by 44.
QSize AgendaCompactRow::sizeHint() const
{
    const QSize laid = layout() ? layout()->sizeHint() : QSize(320, 48);
    return QSize(std::max(laid.width(), 200), std::max(laid.height(), location_ ? 52 : 44));
}

void AgendaCompactRow::paintEvent(QPaintEvent*)
{
    // Hover and keyboard focus share one highlight; otherwise the parent's background shows
    // through.
    if (!underMouse() && !hasFocus())
        return;
    QPainter p(this);
    p.fillRect(rect(), AppThemes::current().colors.surfaceContainerHigh);
}

void AgendaCompactRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // The fill depends on underMouse(), so entering and leaving each have to ask for a repaint.
    update();
}

void AgendaCompactRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

} // namespace orvello
