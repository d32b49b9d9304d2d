/*
 * Holds the editable copy of a group's trip information and settles how it meets what the store
 * sends. start loads the members for the leader picker and subscribes to the record. The first
 * answer fills the form; later ones replace it only while there are no unsaved edits, and
 * otherwise raise the changed-elsewhere flag. Edits also raise a counter that save compares before
 * and after its wait, so typing during a save is not taken for saved. Store access and prompts are
 * function objects, and the coroutines hold a QPointer to check that the state still exists after
 * a wait.
 */
#include "app/features/trip_admin/screens/trip_group_info_state.h"

#include "app/features/trip_admin/repositories/trip_admin_repository.h"
#include "app/shared/services/ledger_paths.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Turns a blank field into an absent value, so a cleared text is not saved as an empty string. "
// Room 4 " gives "Room 4", and three spaces give nothing.
std::optional<QString> tripInfoTextOrNone(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Keeps only the characters 0 to 9: "12 people" gives "12" and "1,200" gives "1200".
// QChar::isDigit would also let digits of other scripts through.
QString tripInfoDigits(const QString& text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

// Reads the ids from the group's members field. A value that is not an array gives an empty list,
// and entries that are empty or not strings are skipped. The id is taken by value so the coroutine
// has its own copy across the wait, and it is checked before the path is built from it.
QCoro::Task<QStringList> tripInfoReadMembers(QString groupId)
{
    checkId(groupId);
    const docstore::DocumentReference doc = ledger::group(groupId);
    const docstore::DocumentSnapshot snapshot = co_await doc.get();
    QStringList members;
    const docstore::Value value = snapshot.get(docstore::FieldPath(u"members"_s));
    if (value.isArray())
        for (const docstore::Value& uid : value.toArray())
            if (uid.isString() && !uid.toString().isEmpty())
                members << uid.toString();
    co_return members;
}

} // namespace

TripGroupInfoBackend defaultTripGroupInfoBackend()
{
    TripGroupInfoBackend backend;
    backend.streamGroupInfo = [](QString groupId, TripGroupInfoBackend::InfoHandler onInfo,
                                  TripGroupInfoBackend::ErrorHandler onError) {
        // Lasts only for this call. The listener it returns is what subscribe keeps.
        const TripAdminRepository repository;
        return repository.streamGroupInfo(groupId, std::move(onInfo), std::move(onError));
    };
    backend.saveGroupInfo = [](QString groupId, TripGroupInfo info) -> QCoro::Task<> {
        const TripAdminRepository repository;
        co_await repository.saveGroupInfo(std::move(groupId), std::move(info));
    };
    backend.readMembers = tripInfoReadMembers;
    backend.getUsers = [](QStringList uids) -> QCoro::Task<std::vector<User>> {
        const UserRepository users;
        std::vector<User> found = co_await users.getUsersByIds(std::move(uids));
        co_return found;
    };
    return backend;
}

TripGroupInfoPrompts defaultTripGroupInfoPrompts(QWidget* dialogParent)
{
    TripGroupInfoPrompts prompts;
    // The dialog may be asked for long after this call, so the parent is watched, not held as a
    // bare pointer. If it is gone, the dialog opens without a parent.
    const QPointer<QWidget> parent(dialogParent);
    prompts.askMeetingPoint = [parent]() -> QCoro::Task<std::optional<QString>> {
        TextInputDialogOptions options;
        options.title = u"Add Meeting Point"_s;
        options.label = u"Location / description"_s;
        options.confirmText = u"Add"_s;
        options.parent = parent ? parent->window() : nullptr;
        std::optional<QString> text = co_await showTextInputDialog(std::move(options));
        co_return text;
    };
    prompts.showBanner = [](BannerRequest request) { BannerQueue::instance().show(std::move(request)); };
    return prompts;
}

// Only stores its arguments and prepares the timer. Nothing is read until start.
TripGroupInfoState::TripGroupInfoState(QString groupId, bool isAdmin, TripGroupInfoBackend backend, QObject* parent)
    : QObject(parent)
    , groupId_(std::move(groupId))
    , isAdmin_(isAdmin)
    , backend_(std::move(backend))
{
    loadingLimit_.setSingleShot(true);
    loadingLimit_.setInterval(kLoadingLimitMs);
    connect(&loadingLimit_, &QTimer::timeout, this, &TripGroupInfoState::loadingLimitReached);
}

TripGroupInfoState::~TripGroupInfoState() = default;

// Later calls do nothing. The members and the record load independently, so a failed member list
// does not keep the form from opening.
void TripGroupInfoState::start()
{
    if (started_)
        return;
    started_ = true;
    runInBackground(loadMembers(), u"TripGroupInfoState.loadMembers"_s);
    subscribe();
}

// Drops the earlier listener first, so a retry does not leave two streams feeding applyInfo, and
// restarts the time limit. A missing backend function, a thrown StoreError and an error reported
// later all end in applyStreamError.
void TripGroupInfoState::subscribe()
{
    listener_.remove();
    loadingLimit_.start();
    if (!backend_.streamGroupInfo) {
        applyStreamError(docstore::StoreError::unavailable(u"The trip information cannot be read here."_s));
        return;
    }
    // The handlers belong to the stream and may be called after this object is gone, so they check
    // the pointer before using it.
    const QPointer<TripGroupInfoState> self(this);
    try {
        listener_ = backend_.streamGroupInfo(
            groupId_,
            [self](const std::optional<TripGroupInfo>& info) {
                if (self)
                    self->applyInfo(info);
            },
            [self](const docstore::StoreError& error) {
                log::logFailure(log::ui(), u"TripGroupInfoState.streamGroupInfo", error);
                if (self)
                    self->applyStreamError(error);
            });
    } catch (const docstore::StoreError& e) {
        log::logFailure(log::ui(), u"TripGroupInfoState.streamGroupInfo", e);
        applyStreamError(e);
    }
}

QCoro::Task<> TripGroupInfoState::loadMembers()
{
    const QPointer<TripGroupInfoState> self(this);
    // A copy, so the function objects stay alive for the second call even if this state is deleted
    // during the first wait.
    const TripGroupInfoBackend backend = backend_;
    if (!backend.readMembers || !backend.getUsers)
        co_return;
    std::vector<User> users;
    try {
        const QStringList uids = co_await backend.readMembers(groupId_);
        users = co_await backend.getUsers(uids);
    } catch (...) {
        // The picker stays empty; the rest of the page works without it.
        log::logFailure(log::ui(), u"TripGroupInfoState.loadMembers", std::current_exception());
        users.clear();
    }
    if (self)
        self->applyMembers(std::move(users));
}

// Sorted once here. The picker's rows and leaderIndex both rely on this order.
void TripGroupInfoState::applyMembers(std::vector<User> members)
{
    members_ = sortedMembers(std::move(members));
    emit changed();
}

// Decides whether a record goes into the form. The first answer does, and so does a changed one
// while nothing is edited. With unsaved edits the form stays as it is and only the flag for the
// notice is set.
void TripGroupInfoState::applyInfo(const std::optional<TripGroupInfo>& info)
{
    const bool first = !read_;
    // The echo of this page's own save is no change from elsewhere.
    const bool ownSave = saving_ && info && info == savingInfo_;
    // Worked out before latest_ is overwritten. The first answer counts as different even when
    // there is no record yet, so the form is still set up with blanks.
    const bool differs = first || (info != latest_ && !ownSave);
    // Kept even when the form is not replaced, because takeLatest shows it on request.
    latest_ = info;
    read_ = true;
    // An answer that comes after the time limit or an error still opens the form.
    loadFailed_ = false;
    loading_ = false;
    loadingLimit_.stop();
    if (first || !edited_) {
        // Nobody is typing: what another admin saved is shown at once.
        edited_ = false;
        if (differs)
            populate(info);
    } else if (differs) {
        changedElsewhere_ = true;
    }
    emit changed();
}

void TripGroupInfoState::applyStreamError(const docstore::StoreError&)
{
    // What was read stays, and a later answer of the stream still counts.
    if (read_)
        return;
    loading_ = false;
    loadFailed_ = true;
    loadingLimit_.stop();
    emit changed();
}

void TripGroupInfoState::loadingLimitReached()
{
    // An answer or an error that came first has already cleared loading_, so a late timeout
    // changes nothing.
    if (read_ || !loading_)
        return;
    // The stream may still answer; until it does, an empty form is not the
    // record and may not replace it.
    loading_ = false;
    loadFailed_ = true;
    emit changed();
}

void TripGroupInfoState::retry()
{
    if (read_)
        return;
    // Set before subscribe, which can fail at once and set the flags itself. Done afterwards,
    // these lines would hide that failure behind the loading page.
    loading_ = true;
    loadFailed_ = false;
    emit changed();
    subscribe();
}

// Gives up the unsaved edits for the record received last. populate refills the fields, and
// changed then lets the screen hide its notice.
void TripGroupInfoState::takeLatest()
{
    edited_ = false;
    changedElsewhere_ = false;
    populate(latest_);
    emit changed();
}

// Replaces the whole form, with blanks where the record or one of its values is missing. It leaves
// edited_ to its callers and emits only formReplaced, so they emit changed as well.
void TripGroupInfoState::populate(const std::optional<TripGroupInfo>& info)
{
    const TripGroupInfo record = info.value_or(TripGroupInfo {});
    const auto set = [this](TripInfoField field, const std::optional<QString>& value) {
        texts_[static_cast<size_t>(field)] = value.value_or(QString());
    };
    leaderUid_ = record.groupLeadUid;
    set(TripInfoField::leaderName, record.groupLeaderName);
    set(TripInfoField::leaderPhone, record.groupLeaderPhone);
    set(TripInfoField::leaderEmail, record.groupLeaderEmail);
    set(TripInfoField::leaderWhatsApp, record.groupLeaderWhatsApp);
    set(TripInfoField::roomSharing, record.roomSharing);
    set(TripInfoField::whatsappGroup, record.whatsappGroup);
    set(TripInfoField::communicationPlan, record.communicationPlan);
    set(TripInfoField::localEmbassy, record.localEmbassy);
    set(TripInfoField::powerAdapterType, record.powerAdapterType);
    // The headcount is a number, so it cannot go through set. A missing one shows as an empty
    // field, not as 0.
    texts_[static_cast<size_t>(TripInfoField::headcount)]
        = record.headcount ? QString::number(*record.headcount) : QString();
    meetingPoints_ = record.emergencyMeetingPoints;
    changedElsewhere_ = false;
    emit formReplaced();
}

// edited_ guards the form against incoming records, while the counter lets save notice edits made
// during its wait.
void TripGroupInfoState::markEdited()
{
    edited_ = true;
    ++editCount_;
}

void TripGroupInfoState::editText(TripInfoField field, const QString& text)
{
    // Before the record is read the form is not on show.
    if (!isAdmin_ || !read_)
        return;
    // Cleaned before the comparison, so adding a letter to a headcount of "12" gives "12" again
    // and does not count as an edit.
    const QString value = field == TripInfoField::headcount ? tripInfoDigits(text) : text;
    QString& stored = texts_[static_cast<size_t>(field)];
    if (stored == value)
        return;
    stored = value;
    markEdited();
    emit changed();
}

// Gives -1 when no leader is set or the leader is not among the loaded members. In the second case
// leaderUid_ is kept and still goes into the next save.
int TripGroupInfoState::leaderIndex() const
{
    if (!leaderUid_)
        return -1;
    for (size_t i = 0; i < members_.size(); ++i)
        if (members_[i].id == *leaderUid_)
            return static_cast<int>(i);
    return -1;
}

// Overwrites the four contact texts with the member's details. A missing phone or WhatsApp number
// blanks its field, so the previous leader's number does not stay behind. An unknown id changes
// nothing.
void TripGroupInfoState::selectLeader(const QString& uid)
{
    if (!isAdmin_)
        return;
    const auto it = std::find_if(members_.begin(), members_.end(), [&](const User& u) { return u.id == uid; });
    if (it == members_.end())
        return;
    leaderUid_ = uid;
    texts_[static_cast<size_t>(TripInfoField::leaderName)] = memberLabel(*it);
    texts_[static_cast<size_t>(TripInfoField::leaderPhone)] = it->phoneNumber.value_or(QString());
    texts_[static_cast<size_t>(TripInfoField::leaderEmail)] = it->email;
    texts_[static_cast<size_t>(TripInfoField::leaderWhatsApp)] = it->whatsappNumber.value_or(QString());
    markEdited();
    // Both signals are needed: this one rewrites the text fields, and changed updates the buttons
    // and the notice.
    emit formReplaced();
    emit changed();
}

// Blank text is dropped; a point that is already in the list is added again.
void TripGroupInfoState::addMeetingPoint(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!isAdmin_ || trimmed.isEmpty())
        return;
    meetingPoints_ << trimmed;
    markEdited();
    emit changed();
}

void TripGroupInfoState::removeMeetingPoint(int index)
{
    if (!isAdmin_ || index < 0 || index >= meetingPoints_.size())
        return;
    meetingPoints_.removeAt(index);
    markEdited();
    emit changed();
}

QCoro::Task<> TripGroupInfoState::addMeetingPointDialog()
{
    const QPointer<TripGroupInfoState> self(this);
    // Copied so the function object, and with it the captures its coroutine uses, outlives the
    // wait even if the prompts are replaced or this state is deleted.
    const auto ask = prompts_.askMeetingPoint;
    if (!isAdmin_ || !ask)
        co_return;
    const std::optional<QString> text = co_await ask();
    if (self && text)
        self->addMeetingPoint(*text);
}

// The reverse of populate: blank texts become absent values, and the meeting points are taken over
// as they are.
TripGroupInfo TripGroupInfoState::infoFromForm() const
{
    TripGroupInfo info;
    const auto field = [this](TripInfoField f) { return tripInfoTextOrNone(text(f)); };
    info.groupLeadUid = leaderUid_;
    info.groupLeaderName = field(TripInfoField::leaderName);
    info.groupLeaderPhone = field(TripInfoField::leaderPhone);
    info.groupLeaderEmail = field(TripInfoField::leaderEmail);
    info.groupLeaderWhatsApp = field(TripInfoField::leaderWhatsApp);
    info.roomSharing = field(TripInfoField::roomSharing);
    info.emergencyMeetingPoints = meetingPoints_;
    info.whatsappGroup = field(TripInfoField::whatsappGroup);
    info.communicationPlan = field(TripInfoField::communicationPlan);
    info.localEmbassy = field(TripInfoField::localEmbassy);
    info.powerAdapterType = field(TripInfoField::powerAdapterType);
    bool ok = false;
    // toInt fails on an empty text or a number too large for an int, and the headcount then stays
    // unset.
    const int headcount = text(TripInfoField::headcount).trimmed().toInt(&ok);
    if (ok)
        info.headcount = headcount;
    return info;
}

// Sends the form to the store and reports the outcome in a banner. The result is true only when
// the store call finished without throwing; a save that may not start gives false and shows no
// banner.
QCoro::Task<bool> TripGroupInfoState::save()
{
    if (!canSave() || !backend_.saveGroupInfo)
        co_return false;
    const QPointer<TripGroupInfoState> self(this);
    // The banner and store functions are copied before the wait, since this object may not survive
    // it.
    const auto banner = prompts_.showBanner;
    const auto store = backend_.saveGroupInfo;
    // If this is 3 and a keystroke during the wait makes it 4, the form stays marked as edited
    // after the save, so an incoming record does not overwrite that keystroke.
    const int editsBefore = editCount_;
    saving_ = true;
    emit changed();
    TripGroupInfo info = infoFromForm();
    // Set before the store is called, because the stream may echo the record before the call
    // returns, and applyInfo compares the echo with this.
    savingInfo_ = info;
    bool saved = false;
    QString failure;
    try {
        co_await store(groupId_, info);
        saved = true;
    } catch (...) {
        log::logFailure(log::ui(), u"TripGroupInfoState.saveGroupInfo", std::current_exception());
        failure = log::shownText(std::current_exception());
    }
    // Up to here only locals are used after the wait. If the state is gone, there is no banner and
    // no member is touched.
    if (!self)
        co_return saved;
    if (banner) {
        BannerRequest request;
        request.text = saved ? u"Group info saved."_s : u"Error: "_s + failure;
        request.error = !saved;
        banner(std::move(request));
    }
    // With no edits in between, the form equals the saved record. Storing it as latest_ means an
    // echo that comes after saving_ is cleared is not seen as a change.
    if (saved && self->editCount_ == editsBefore) {
        self->edited_ = false;
        self->changedElsewhere_ = false;
        self->latest_ = info;
    }
    self->saving_ = false;
    emit self->changed();
    co_return saved;
}

// Falls back to the email when the display name is missing or empty. The picker, the sorting and
// the leader's name share this rule.
QString TripGroupInfoState::memberLabel(const User& user)
{
    if (user.displayName && !user.displayName->isEmpty())
        return *user.displayName;
    return user.email;
}

// Members with the same label keep the order they came in. QString compares by character code, so
// "Zoe" sorts before "adam".
std::vector<User> TripGroupInfoState::sortedMembers(std::vector<User> members)
{
    std::stable_sort(members.begin(), members.end(),
        [](const User& a, const User& b) { return memberLabel(a) < memberLabel(b); });
    return members;
}

} // namespace orvello
