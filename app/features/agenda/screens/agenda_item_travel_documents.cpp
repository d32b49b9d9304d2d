/*
 * Builds the travel documents section of an agenda item: a header, then one row per member with
 * the booking linked for them and, where permitted, a link or unlink button. What the rows show is
 * derived from context_ alone, so setContext swaps the context and rebuild makes the rows anew,
 * refilling the two maps that summaryText and rowControl read. The buttons start linkBooking or
 * unlinkBooking as background tasks. Neither edits a row itself; they write through the repository
 * and then call the context's reload callback.
 */
#include "app/features/agenda/screens/agenda_item_travel_documents.h"
#include "app/features/agenda/screens/agenda_section_header.h"

#include "app/features/agenda/screens/agenda_booking_picker_sheet.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/user_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace orvello {

QString agendaBookingSummary(const std::optional<TripBooking>& booking)
{
    if (!booking)
        return kAgendaBookingNotFoundText;
    // The title is a fallback for a booking with no parts at all; a single part is already enough
    // to leave the title out.
    const QStringList parts = agendaBookingSummaryParts(*booking);
    if (!parts.isEmpty())
        return parts.join(QStringLiteral("  ·  "));
    return booking->title.isEmpty() ? QStringLiteral("Booking") : booking->title;
}

QString agendaMemberName(const User& member)
{
    if (member.displayName && !member.displayName->isEmpty())
        return *member.displayName;
    return member.email;
}

namespace {

// A coroutine of its own rather than a coroutine lambda: its values live in
// its frame, not in a callable the busy runner may drop before it ends.
QCoro::Task<> agendaTravelUnlinkThenReload(
    AgendaRepository repository, QString itemId, QString memberId, std::function<void()> reload)
{
    // Passing no booking id clears the link. The reload waits for the write to finish, and a write
    // that throws skips it and passes the failure to whoever awaits this task.
    co_await repository.updateLinkedBooking(std::move(itemId), std::move(memberId), std::nullopt);
    if (reload)
        reload();
}

} // namespace

bool agendaMayLinkBookingFor(const AgendaItemSectionContext& context, const QString& memberId)
{
    // The check for an empty uid matters because two empty ids compare equal: without it, having
    // no signed-in user would count as owning a row whose member id is empty.
    return context.isAdmin || (!context.currentUid.isEmpty() && memberId == context.currentUid);
}

AgendaItemTravelDocuments::AgendaItemTravelDocuments(AgendaItemSectionContext context, QWidget* parent)
    : QWidget(parent)
    , context_(std::move(context))
{
    setObjectName(QStringLiteral("agendaTravelDocuments"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel* title = makeAgendaSectionHeader(kAgendaTravelDocumentsTitle, this);
    title->setObjectName(QStringLiteral("agendaTravelDocumentsTitle"));
    layout->addWidget(title);
    // The rows get a host widget of their own, so that rebuild can empty rows_ completely while
    // the title above stays in place.
    auto* rows = new QWidget(this);
    rows_ = new QVBoxLayout(rows);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(2);
    layout->addWidget(rows);
    // The default picker reads context_ when it is called, not when it is made, so a later
    // setContext changes the group and category it uses. It must be set before a click can reach
    // linkBooking, which does nothing without a picker.
    picker_ = [this](QString memberId) -> QCoro::Task<std::optional<TripBooking>> {
        return pickAgendaBooking(QPointer<QWidget>(this), context_.groupId, std::move(memberId), context_.item.category);
    };
    rebuild();
}

void AgendaItemTravelDocuments::setContext(AgendaItemSectionContext context)
{
    context_ = std::move(context);
    rebuild();
}

void AgendaItemTravelDocuments::setBookingPicker(BookingPicker picker)
{
    picker_ = std::move(picker);
}

QString AgendaItemTravelDocuments::summaryText(const QString& memberId) const
{
    // Looks the id up with find rather than the index operator, which would add a null label for
    // an unknown member; such an id gives an empty text instead.
    const auto it = summaries_.find(memberId);
    return it == summaries_.end() ? QString() : it->second->text();
}

QAbstractButton* AgendaItemTravelDocuments::rowControl(const QString& memberId) const
{
    const auto it = controls_.find(memberId);
    return it == controls_.end() ? nullptr : it->second;
}

void AgendaItemTravelDocuments::rebuild()
{
    // Taking an item out of the layout leaves both the item and its widget to the caller. The
    // widget goes through deleteLater, so a button whose click led here still exists until its
    // signal has been handled.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The maps hold plain pointers to the widgets just given up, so they are emptied before the
    // new rows fill them; otherwise a member who left the group would keep a dangling entry.
    summaries_.clear();
    controls_.clear();
    QWidget* host = rows_->parentWidget();
    for (const User& member : context_.members) {
        auto* row = new QWidget(host);
        row->setObjectName(QStringLiteral("agendaTravelRow_") + member.id);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 4, 0, 4);
        h->setSpacing(12);
        h->addWidget(new UserAvatar(member.photoUrl, member.displayName, 18, row), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* name = new QLabel(agendaMemberName(member), row);
        // Plain text keeps a name such as "<b>Ann</b>" as typed instead of letting the label read
        // it as markup.
        name->setTextFormat(Qt::PlainText);
        setTextStyle(name, TextRole::bodyLarge);
        texts->addWidget(name);
        // The link and the booking behind it are looked up separately, which gives three outcomes.
        // No entry in linkedBookings leaves "No booking linked"; an entry whose booking is absent
        // from bookings, or empty there, reads "Booking not found"; otherwise the summary is
        // shown. The middle case still counts as linked, so it gets the unlink button.
        const auto linked = context_.item.linkedBookings.find(member.id);
        const bool hasLink = linked != context_.item.linkedBookings.end();
        QString summary = kAgendaNoBookingLinkedText;
        if (hasLink) {
            const auto resolved = context_.bookings.find(member.id);
            summary = agendaBookingSummary(resolved == context_.bookings.end() ? std::nullopt : resolved->second);
        }
        auto* line = new QLabel(summary, row);
        line->setObjectName(QStringLiteral("agendaTravelSummary"));
        line->setTextFormat(Qt::PlainText);
        setTextStyle(line, TextRole::bodySmall);
        setTextTone(line, hasLink ? TextTone::primary : TextTone::muted);
        texts->addWidget(line);
        summaries_[member.id] = line;
        h->addLayout(texts, 1);
        if (agendaMayLinkBookingFor(context_, member.id)) {
            QAbstractButton* control = nullptr;
            // The click handlers take a copy of the id, because `member` refers into
            // context_.members, which the next setContext replaces.
            const QString memberId = member.id;
            if (hasLink) {
                auto* unlink = new QToolButton(row);
                unlink->setObjectName(QStringLiteral("agendaUnlinkBooking"));
                unlink->setIcon(icon(QStringLiteral("link_off")));
                unlink->setToolTip(kAgendaUnlinkTooltip);
                unlink->setAutoRaise(true);
                connect(unlink, &QToolButton::clicked, this, [this, memberId] {
                    runInBackground(unlinkBooking(memberId), QStringLiteral("AgendaItemTravelDocuments.unlinkBooking"));
                });
                control = unlink;
            } else {
                auto* link = new QPushButton(kAgendaLinkBookingText, row);
                link->setObjectName(QStringLiteral("agendaLinkBooking"));
                setButtonVariant(link, ButtonVariant::text);
                connect(link, &QPushButton::clicked, this, [this, memberId] {
                    runInBackground(linkBooking(memberId), QStringLiteral("AgendaItemTravelDocuments.linkBooking"));
                });
                control = link;
            }
            h->addWidget(control, 0, Qt::AlignVCenter);
            controls_[member.id] = control;
        }
        rows_->addWidget(row);
    }
}

// Checks the permission again, since the context may have changed after the button was made.
// Dismissing the picker ends the task without a write or a reload.
QCoro::Task<> AgendaItemTravelDocuments::linkBooking(QString memberId)
{
    if (!agendaMayLinkBookingFor(context_, memberId) || !picker_)
        co_return;
    // Everything needed after the picker is copied into the coroutine's frame first: while it is
    // open, this widget may be destroyed or given another context. The copies keep the write on
    // the item the user started from, and keep the picker's callable alive while its task runs.
    QPointer<AgendaItemTravelDocuments> self(this);
    const AgendaItemSectionContext context = context_;
    const BookingPicker picker = picker_;
    const std::optional<TripBooking> chosen = co_await picker(memberId);
    if (!chosen)
        co_return;
    // Linking shows nothing when it fails: the row keeps "Link booking".
    try {
        co_await context.repository.updateLinkedBooking(context.itemId, memberId, chosen->id);
    } catch (...) {
        const std::exception_ptr e = std::current_exception();
        log::logFailure(log::ui(), u"AgendaItemTravelDocuments.linkBooking", e);
        co_return;
    }
    // The booking stays linked even when the widget has gone in the meantime; just the reload is
    // dropped.
    if (self && context.reload)
        context.reload();
}

// Hands the work to the context's busy runner and completes without waiting for it, so awaiting
// this task says nothing about whether the booking is unlinked yet.
QCoro::Task<> AgendaItemTravelDocuments::unlinkBooking(QString memberId)
{
    if (!agendaMayLinkBookingFor(context_, memberId) || !context_.runBusy)
        co_return;
    const AgendaRepository repository = context_.repository;
    const QString itemId = context_.itemId;
    const std::function<void()> reload = context_.reload;
    // The callable captures values and not `this`, so the unlinking can go on after this widget is
    // destroyed.
    context_.runBusy([repository, itemId, memberId, reload]() {
        return agendaTravelUnlinkThenReload(repository, itemId, memberId, reload);
    });
    co_return;
}

} // namespace orvello
