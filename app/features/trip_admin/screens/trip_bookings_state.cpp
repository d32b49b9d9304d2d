/*
 * Keeps live booking lists, one for the group and one per member, and turns them into rows that
 * carry what the viewer may do on them. Subscribing a list starts a store listener and a time
 * limit; whichever reports first settles the status, and listChanged() then ends the full load if
 * nothing is waiting and emits changed(). The user actions are coroutines that check permission,
 * ask through the prompts and hand the result to the backend. They don't touch the lists
 * themselves, so an edit shows up once the listeners deliver it. Prompts must be set before an
 * action can do anything, since an action whose prompt is missing returns quietly.
 */
#include "app/features/trip_admin/screens/trip_bookings_state.h"

#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include <exception>
#include <utility>

namespace orvello {

namespace {

// Gives memberBookings() something to refer to for an unknown uid. It returns a reference, so the
// empty list has to outlive the call.
const std::vector<TripBooking>& tripBookingsNone()
{
    static const std::vector<TripBooking> none;
    return none;
}

} // namespace

// Absent keys become empty strings, an empty list or false. Names are stored in two passes: with
// memberIds b, a and names for a, b and c, the result is b, a, c. A member without a name gets no
// entry, which is what makes memberName() and chipName() fall back.
TripBookingsArgs TripBookingsArgs::fromParams(const QVariantMap& params)
{
    TripBookingsArgs args;
    args.groupId = params.value(QStringLiteral("groupId")).toString();
    args.groupName = params.value(QStringLiteral("groupName")).toString();
    args.memberIds = params.value(QStringLiteral("memberIds")).toStringList();
    args.viewerIsAdmin = params.value(QStringLiteral("isAdmin")).toBool();
    args.viewerUid = params.value(QStringLiteral("currentUid")).toString();
    const QVariantMap names = params.value(QStringLiteral("memberNames")).toMap();
    for (const QString& uid : std::as_const(args.memberIds))
        if (names.contains(uid))
            args.memberNames.emplace_back(uid, names.value(uid).toString());
    // The map iterates in key order, so these extra people come sorted by uid, not by name.
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        if (!args.memberIds.contains(it.key()))
            args.memberNames.emplace_back(it.key(), it.value().toString());
    return args;
}

TripBookingsState::TripBookingsState(TripBookingsArgs args, TripBookingsBackend backend, QObject* parent)
    : QObject(parent)
    , args_(std::move(args))
    , backend_(std::move(backend))
{
    // Creates each member's list up front, in the loading status, and a repeated uid shares one
    // list. The parameter has been moved from by now, so the loop must read args_.
    for (const QString& uid : std::as_const(args_.memberIds))
        members_[uid];
}

TripBookingsState::~TripBookingsState() = default;

// A second call does nothing, and neither does a call after reload(), which sets the same flag.
void TripBookingsState::start()
{
    if (started_)
        return;
    started_ = true;
    loading_ = true;
    for (const QString& uid : std::as_const(args_.memberIds))
        subscribeMember(uid);
    subscribeGroup();
    // Needed even though answers report themselves: when the backend has no stream functions,
    // every list has failed already and no callback will come to end the load.
    listChanged();
}

// Subscribes every list afresh, then waits on changed() until the load flag drops. The flag is
// tested before the first wait, so a load that has already ended doesn't leave the caller waiting
// for another signal.
QCoro::Task<> TripBookingsState::reload()
{
    QPointer<TripBookingsState> self(this);
    started_ = true;
    loading_ = true;
    for (const QString& uid : std::as_const(args_.memberIds))
        subscribeMember(uid);
    subscribeGroup();
    listChanged();
    while (self && isLoading())
        co_await qCoro(this, &TripBookingsState::changed);
}

// Leaves loading_ alone, so the page stays up while this one list reads again. Its earlier
// bookings are kept until the new answer replaces them.
void TripBookingsState::retryMember(const QString& uid)
{
    if (!members_.count(uid))
        return;
    subscribeMember(uid);
    listChanged();
}

void TripBookingsState::retryGroup()
{
    subscribeGroup();
    listChanged();
}

// A failed list counts as answered here, so one broken list can't hold the whole page in loading.
bool TripBookingsState::anyListLoading() const
{
    if (group_.status == TripBookingsListStatus::loading)
        return true;
    for (const auto& [uid, list] : members_)
        if (list.status == TripBookingsListStatus::loading)
            return true;
    return false;
}

// Has to follow every status change, because views learn of it through changed(). The flag is
// cleared before the signal so that slots, and the wait in reload(), see the final value.
void TripBookingsState::listChanged()
{
    if (loading_ && !anyListLoading())
        loading_ = false;
    emit changed();
}

TripBookingsState::List* TripBookingsState::memberList(const QString& uid)
{
    const auto it = members_.find(uid);
    return it == members_.end() ? nullptr : &it->second;
}

// Shared by store errors and the time limit. A report whose generation is no longer the list's
// belongs to a replaced subscription and is dropped, as is one for a list that can't be found.
void TripBookingsState::fail(List* list, int generation, const QString& where, const QString& error)
{
    if (!list || list->generation != generation)
        return;
    qCWarning(log::ui()).noquote() << where + QStringLiteral(": ") + error;
    // What it showed before stays on screen under the failure; a failed
    // first read shows nothing rather than pretending there is nothing.
    list->registration.remove();
    list->status = TripBookingsListStatus::failed;
    listChanged();
}

// The limit isn't cancelled when an answer comes; it checks on firing whether the list is still
// loading. If a retry at 6 seconds raises the generation from 1 to 2, the first timer fires at 10
// seconds, finds the list loading, and fail() ignores it because it carries 1. The second timer
// still gives the retry its full time.
void TripBookingsState::armLimit(List& list, std::function<List*()> find)
{
    const int generation = list.generation;
    QPointer<TripBookingsState> self(this);
    QTimer::singleShot(readLimitMs_, this, [this, self, generation, find = std::move(find)] {
        if (!self)
            return;
        // The list is looked up at this point rather than held as a pointer, and after the check
        // on self, because the lookup goes through this object.
        List* list = find();
        if (list && list->status == TripBookingsListStatus::loading)
            fail(list, generation, QStringLiteral("TripBookingsState.read"), QStringLiteral("no answer in time"));
    });
}

// Replaces the member's listener, so it serves the first read and retries alike. It doesn't emit
// changed() for the new status; the caller does that with listChanged(), once for however many
// lists it subscribed.
void TripBookingsState::subscribeMember(const QString& uid)
{
    List* list = memberList(uid);
    if (!list)
        return;
    list->registration.remove();
    if (!backend_.streamBookings) {
        list->status = TripBookingsListStatus::failed;
        return;
    }
    list->status = TripBookingsListStatus::loading;
    // Raised before the stream is opened so both callbacks capture the number of their own
    // subscription. Anything still arriving from the previous one then fails the comparison.
    const int generation = ++list->generation;
    QPointer<TripBookingsState> self(this);
    const auto find = [this, uid] { return memberList(uid); };
    list->registration = backend_.streamBookings(
        args_.groupId, uid,
        [self, find, generation](const std::vector<TripBooking>& bookings) {
            if (!self)
                return;
            List* target = find();
            if (!target || target->generation != generation)
                return;
            // Each delivery replaces the whole list, and it can come many times as the listener
            // stays open.
            target->bookings = bookings;
            target->status = TripBookingsListStatus::ready;
            self->listChanged();
        },
        [self, find, generation](const docstore::StoreError& error) {
            if (!self)
                return;
            self->fail(find(), generation, QStringLiteral("TripBookingsState.streamBookings"), error.message());
        });
    armLimit(*list, find);
}

// The group's counterpart of subscribeMember(), with the same order: drop the old listener, raise
// the generation, open the stream, arm the limit.
void TripBookingsState::subscribeGroup()
{
    group_.registration.remove();
    if (!backend_.streamGroupBookings) {
        group_.status = TripBookingsListStatus::failed;
        return;
    }
    group_.status = TripBookingsListStatus::loading;
    const int generation = ++group_.generation;
    QPointer<TripBookingsState> self(this);
    const auto find = [this] { return &group_; };
    group_.registration = backend_.streamGroupBookings(
        args_.groupId,
        [self, generation](const std::vector<TripBooking>& bookings) {
            if (!self || self->group_.generation != generation)
                return;
            self->group_.bookings = bookings;
            self->group_.status = TripBookingsListStatus::ready;
            self->listChanged();
        },
        [self, generation](const docstore::StoreError& error) {
            if (!self)
                return;
            self->fail(&self->group_, generation, QStringLiteral("TripBookingsState.streamGroupBookings"),
                error.message());
        });
    armLimit(group_, find);
}

// An unknown uid reads as failed rather than loading, since no answer would ever arrive for it.
TripBookingsListStatus TripBookingsState::memberStatus(const QString& uid) const
{
    const auto it = members_.find(uid);
    return it == members_.end() ? TripBookingsListStatus::failed : it->second.status;
}

const std::vector<TripBooking>& TripBookingsState::memberBookings(const QString& uid) const
{
    const auto it = members_.find(uid);
    return it == members_.end() ? tripBookingsNone() : it->second.bookings;
}

// The empty check matters when the viewer's uid is missing: without it, an empty uid would equal
// the empty viewerUid and be granted.
bool TripBookingsState::mayChange(const QString& uid) const
{
    return args_.viewerIsAdmin || (!uid.isEmpty() && uid == args_.viewerUid);
}

QString TripBookingsState::memberName(const QString& uid) const
{
    for (const auto& [id, name] : args_.memberNames)
        if (id == uid)
            return name;
    return QStringLiteral("Member");
}

QString TripBookingsState::chipName(const QString& uid) const
{
    for (const auto& [id, name] : args_.memberNames)
        if (id == uid)
            return name;
    return uid;
}

// Move and copy stay false for the group's own rows, whoever is looking.
std::vector<TripBookingRow> TripBookingsState::groupRows() const
{
    std::vector<TripBookingRow> rows;
    rows.reserve(group_.bookings.size());
    for (const TripBooking& booking : group_.bookings) {
        TripBookingRow row;
        row.booking = booking;
        row.canEdit = args_.viewerIsAdmin;
        row.canDelete = args_.viewerIsAdmin;
        row.canViewDocument = !booking.documentStoragePath.value_or(QString()).isEmpty();
        rows.push_back(std::move(row));
    }
    return rows;
}

// Own bookings can be changed by an administrator or the member, but copied by an administrator
// alone. Shared rows keep delete and move false even for an administrator, who can do the deleting
// from the group's section.
std::vector<TripBookingRow> TripBookingsState::memberRows(const QString& uid) const
{
    std::vector<TripBookingRow> rows;
    const bool change = mayChange(uid);
    for (const TripBooking& booking : memberBookings(uid)) {
        TripBookingRow row;
        row.booking = booking;
        row.canEdit = change;
        row.canDelete = change;
        row.canMove = change;
        row.canCopy = args_.viewerIsAdmin;
        row.canViewDocument = !booking.documentStoragePath.value_or(QString()).isEmpty();
        rows.push_back(std::move(row));
    }
    for (const TripBooking& booking : group_.bookings) {
        if (!booking.memberUids.contains(uid))
            continue;
        TripBookingRow row;
        row.booking = booking;
        row.shared = true;
        row.canEdit = args_.viewerIsAdmin;
        row.canCopy = args_.viewerIsAdmin;
        row.canViewDocument = !booking.documentStoragePath.value_or(QString()).isEmpty();
        rows.push_back(std::move(row));
    }
    return rows;
}

// Must count what memberRows() lists, without building the rows. With 2 own bookings and 3 group
// bookings, one of which names this uid, both give 3.
int TripBookingsState::memberCount(const QString& uid) const
{
    int count = static_cast<int>(memberBookings(uid).size());
    for (const TripBooking& booking : group_.bookings)
        if (booking.memberUids.contains(uid))
            ++count;
    return count;
}

// The failure is logged in any case; the message needs the showError prompt.
void TripBookingsState::reportFailure(const QString& prefix, const std::exception_ptr& failure)
{
    log::logFailure(log::ui(), u"TripBookingsState", failure);
    if (prompts_.showError)
        prompts_.showError(prefix + log::shownText(failure));
}

// The saved id is ignored, as the listener brings the new booking. Nothing of this object is used
// after the wait, so no guard pointer is needed.
QCoro::Task<> TripBookingsState::addIndividualBooking(QString uid)
{
    if (!mayChange(uid) || !members_.count(uid) || !prompts_.editBooking)
        co_return;
    BookingEditRequest request;
    request.groupId = args_.groupId;
    request.memberUid = uid;
    QCoro::Task<std::optional<QString>> edit = prompts_.editBooking(std::move(request));
    co_await std::move(edit);
}

QCoro::Task<> TripBookingsState::editIndividualBooking(QString uid, TripBooking booking)
{
    if (!mayChange(uid) || !prompts_.editBooking)
        co_return;
    BookingEditRequest request;
    request.groupId = args_.groupId;
    request.memberUid = uid;
    request.existing = std::move(booking);
    QCoro::Task<std::optional<QString>> edit = prompts_.editBooking(std::move(request));
    co_await std::move(edit);
}

// allMembers is filled and memberUid left unset, the reverse of the request for an individual
// booking.
QCoro::Task<> TripBookingsState::addGroupBooking()
{
    if (!args_.viewerIsAdmin || !prompts_.editBooking)
        co_return;
    BookingEditRequest request;
    request.groupId = args_.groupId;
    request.allMembers = args_.memberNames;
    QCoro::Task<std::optional<QString>> edit = prompts_.editBooking(std::move(request));
    co_await std::move(edit);
}

QCoro::Task<> TripBookingsState::editGroupBooking(TripBooking booking)
{
    if (!args_.viewerIsAdmin || !prompts_.editBooking)
        co_return;
    BookingEditRequest request;
    request.groupId = args_.groupId;
    request.allMembers = args_.memberNames;
    request.existing = std::move(booking);
    QCoro::Task<std::optional<QString>> edit = prompts_.editBooking(std::move(request));
    co_await std::move(edit);
}

QCoro::Task<> TripBookingsState::deleteIndividualBooking(QString uid, TripBooking booking)
{
    if (!mayChange(uid) || !prompts_.confirmDelete || !backend_.deleteBooking)
        co_return;
    QPointer<TripBookingsState> self(this);
    QCoro::Task<bool> ask = prompts_.confirmDelete(booking.title);
    const bool confirmed = co_await std::move(ask);
    // The screen may have closed while the question was open, so self is tested before any member
    // is read again.
    if (!self || !confirmed)
        co_return;
    // A local copy keeps the function, with whatever it captured, alive in this coroutine until
    // the task ends, even if this object goes away meanwhile.
    const auto remove = backend_.deleteBooking;
    try {
        QCoro::Task<> task = remove(args_.groupId, uid, booking.id);
        co_await std::move(task);
    } catch (...) {
        if (self)
            reportFailure(QStringLiteral("Could not delete the booking: "), std::current_exception());
    }
}

QCoro::Task<> TripBookingsState::deleteGroupBooking(TripBooking booking)
{
    if (!args_.viewerIsAdmin || !prompts_.confirmDelete || !backend_.deleteGroupBooking)
        co_return;
    QPointer<TripBookingsState> self(this);
    QCoro::Task<bool> ask = prompts_.confirmDelete(booking.title);
    const bool confirmed = co_await std::move(ask);
    if (!self || !confirmed)
        co_return;
    const auto remove = backend_.deleteGroupBooking;
    try {
        QCoro::Task<> task = remove(args_.groupId, booking.id);
        co_await std::move(task);
    } catch (...) {
        if (self)
            reportFailure(QStringLiteral("Could not delete the booking: "), std::current_exception());
    }
}

// The id is cleared so the copy doesn't pass for the source booking, and the document path so the
// two don't point at one stored file.
TripBooking TripBookingsState::copyOf(const TripBooking& source)
{
    TripBooking copy = source;
    copy.id.clear();
    copy.documentStoragePath.reset();
    copy.memberUids.clear();
    return copy;
}

// Everyone named except the source member is a candidate, including people without a section. With
// two names the single one left is taken without asking; with three or more the picker opens.
QCoro::Task<> TripBookingsState::copyToMember(QString uid, TripBooking booking)
{
    if (!args_.viewerIsAdmin || !prompts_.editBooking)
        co_return;
    TripMemberNames candidates;
    for (const auto& entry : args_.memberNames)
        if (entry.first != uid)
            candidates.push_back(entry);
    if (candidates.empty())
        co_return;
    QPointer<TripBookingsState> self(this);
    // Read before the list is moved into the picker below, which leaves candidates unusable.
    QString target = candidates.front().first;
    if (candidates.size() > 1) {
        if (!prompts_.pickCopyTarget)
            co_return;
        QCoro::Task<std::optional<QString>> pick = prompts_.pickCopyTarget(std::move(candidates));
        const std::optional<QString> chosen = co_await std::move(pick);
        if (!self || !chosen || chosen->isEmpty())
            co_return;
        target = *chosen;
    }
    BookingEditRequest request;
    request.groupId = args_.groupId;
    request.memberUid = target;
    request.existing = copyOf(booking);
    QCoro::Task<std::optional<QString>> edit = prompts_.editBooking(std::move(request));
    co_await std::move(edit);
}

// The current member starts out ticked. Cancelling and confirming with nobody ticked both end here
// without a change, so a booking is never promoted to a group booking with no members.
QCoro::Task<> TripBookingsState::moveToGroup(QString uid, TripBooking booking)
{
    if (!mayChange(uid) || !prompts_.pickMembers || !backend_.promoteToGroupBooking)
        co_return;
    QPointer<TripBookingsState> self(this);
    QCoro::Task<std::optional<QStringList>> pick
        = prompts_.pickMembers(kMoveTitle, kMovePrompt, args_.memberNames, QStringList {uid});
    const std::optional<QStringList> chosen = co_await std::move(pick);
    if (!self || !chosen || chosen->isEmpty())
        co_return;
    const auto promote = backend_.promoteToGroupBooking;
    try {
        QCoro::Task<> task = promote(std::move(booking), args_.groupId, uid, *chosen);
        co_await std::move(task);
    } catch (...) {
        if (self)
            reportFailure(QStringLiteral("Could not move the booking: "), std::current_exception());
    }
}

// A missing path and an empty one are treated alike, matching the test behind canViewDocument.
QCoro::Task<> TripBookingsState::viewDocument(TripBooking booking)
{
    const QString path = booking.documentStoragePath.value_or(QString());
    if (path.isEmpty() || !prompts_.viewDocument)
        co_return;
    QCoro::Task<> view = prompts_.viewDocument(path);
    co_await std::move(view);
}

QCoro::Task<> TripBookingsState::openLink(TripBooking booking)
{
    const QString link = booking.bookingUrl.value_or(QString());
    if (link.isEmpty() || !prompts_.openLink)
        co_return;
    QCoro::Task<> open = prompts_.openLink(link);
    co_await std::move(open);
}

QString TripBookingsState::urlLabel(const QString& link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    QString host = url.isValid() ? url.host() : QString();
    if (host.isEmpty())
        return link;
    if (host.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        host = host.mid(4);
    return host;
}

// Transport is the one type that leaves the first switch and is decided by its mode. A transport
// booking with no mode set counts as a flight, while the mode "other" gets the general commute
// icon.
QString TripBookingsState::kindIcon(const TripBooking& booking)
{
    switch (booking.type) {
    case BookingType::accommodation:
        return QStringLiteral("hotel");
    case BookingType::transfer:
        return QStringLiteral("directions_car");
    case BookingType::other:
        return QStringLiteral("note");
    case BookingType::transport:
        break;
    }
    switch (booking.transportMode.value_or(TransportMode::flight)) {
    case TransportMode::flight:
        return QStringLiteral("flight");
    case TransportMode::train:
        return QStringLiteral("train");
    case TransportMode::bus:
    case TransportMode::coach:
        return QStringLiteral("directions_bus");
    case TransportMode::ferry:
        return QStringLiteral("directions_boat");
    case TransportMode::other:
        break;
    }
    return QStringLiteral("commute");
}

} // namespace orvello
