/*
 * Loads, unlocks, edits and confirms one member's trip record through a set of backend functions,
 * which the default backend ties to the app's repositories and services. A load waits for the
 * group key, reads the record, stores it with its list of unreadable values and then starts
 * listening for changes, which trigger quiet reloads. Saving and validating write to the store
 * first and change the record in memory after that, and changed() tells the screen to redraw. The
 * steps are coroutines during which the screen may close, so they work from local copies and check
 * a guarded pointer before touching members after a wait. The static section table supplies the
 * keys and unlock rules they share.
 */
#include "app/features/trip_admin/screens/trip_member_detail_state.h"

#include "app/features/trip_admin/repositories/trip_admin_repository.h"
#include "app/features/trip_admin/repositories/trip_paths.h"
#include "app/features/trip_admin/services/trip_auth_service.h"
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/services/live_reload.h"
#include "app/shared/services/trip_encryption_service.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/pending_result.h"
#include "app/shared/utils/timed_attempt.h"
#include "platform/core/service_error.h"

#include <QApplication>
#include <QTimer>

#include <exception>
#include <memory>
#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Turns a wait without a result into one that yields true, so that load can hand it to
// attemptWithin like the record read. Without a function there is nothing to wait for, and the
// step counts as done. The function and the group id are taken by value so that they live in the
// coroutine's own frame until it ends.
QCoro::Task<bool> tripMemberDetailKeyStep(std::function<QCoro::Task<>(QString)> ready, QString groupId)
{
    if (ready)
        co_await ready(std::move(groupId));
    co_return true;
}

// Rethrows the stored exception to learn its type, since an exception_ptr cannot be inspected
// directly. A ServiceError with the code "permission-denied" counts as refused; other codes and
// other exception types do not. The pointer must not be null, which load ensures by testing
// read.error first.
bool tripMemberDetailRefused(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const platform::ServiceError& e) {
        return e.code() == u"permission-denied"_s;
    } catch (...) {
        return false;
    }
}

// The protected values the editors change, by where the read lists them:
// once one holds a typed value again it is readable.
const QStringList& tripMemberDetailEditedSecrets()
{
    // Each path is a section key, a dot and a field, and saveSection picks the paths that start
    // with the saved key and its dot. Saving "passport" with a number typed and the MRZ left empty
    // takes passport.number off the unreadable list and leaves passport.mrz on it. A path added
    // here also needs a branch in tripMemberDetailSecretValue, or it reads as empty and stays
    // listed.
    static const QStringList where {u"passport.number"_s, u"passport.mrz"_s, u"visa.number"_s,
        u"financials.travelCards"_s, u"financials.currencyArrangements"_s, u"legalForms.notes"_s};
    return where;
}

// Gives an empty string alike for a missing section, a missing value and an unknown path, so
// saveSection treats all three as "nothing typed" and keeps the value marked unreadable.
QString tripMemberDetailSecretValue(const TripProfile& record, const QString& where)
{
    if (where == u"passport.number"_s)
        return record.passport ? record.passport->number : QString();
    if (where == u"passport.mrz"_s)
        return record.passport ? record.passport->mrz.value_or(QString()) : QString();
    if (where == u"visa.number"_s)
        return record.visa ? record.visa->number.value_or(QString()) : QString();
    if (where == u"financials.travelCards"_s)
        return record.financials ? record.financials->travelCards.value_or(QString()) : QString();
    if (where == u"financials.currencyArrangements"_s)
        return record.financials ? record.financials->currencyArrangements.value_or(QString()) : QString();
    if (where == u"legalForms.notes"_s)
        return record.legalForms ? record.legalForms->notes.value_or(QString()) : QString();
    return {};
}

} // namespace

// The table is built on first use and lives until the program ends, so references to it and its
// entries stay valid.
const std::vector<TripMemberSectionInfo>& tripMemberSectionInfos()
{
    using S = TripMemberSection;
    // The second field is the key under which the store tracks validation, and the first part of
    // the protected paths. It is empty for the medical section, so status() finds nothing for it.
    // The closing flag makes prepareEditor ask for the unlock; it is true for the four sections
    // that own paths in tripMemberDetailEditedSecrets, so the two must be kept in step.
    static const std::vector<TripMemberSectionInfo> infos {
        {S::personalId, u"personalId"_s, u"Personal Identification"_s, u"badge"_s, u"No personal ID data entered."_s, false},
        {S::passport, u"passport"_s, u"Passport & Documents"_s, u"menu_book"_s, u"No passport details entered."_s, true},
        {S::emergencyContacts, u"emergencyContacts"_s, u"Emergency Contacts"_s, u"contact_phone"_s,
            u"No emergency contacts entered."_s, false},
        {S::insurance, u"insurance"_s, u"Travel Insurance"_s, u"health_and_safety"_s, u"No insurance policies entered."_s,
            false},
        {S::accessibility, u"accessibility"_s, u"Accessibility & Special Needs"_s, u"accessible"_s,
            u"No accessibility information entered."_s, false},
        {S::medical, QString(), u"Medical Information"_s, u"medical_services"_s, QString(), false},
        {S::visa, u"visa"_s, u"Visa"_s, u"flight_land"_s, u"No visa information entered."_s, true},
        {S::financials, u"financials"_s, u"Financial Arrangements"_s, u"account_balance_wallet"_s,
            u"No financial information entered."_s, true},
        {S::legalForms, u"legalForms"_s, u"Legal Forms & Consent"_s, u"gavel"_s, u"No legal form information entered."_s,
            true},
        {S::communication, u"communication"_s, u"Communication"_s, u"chat_bubble"_s,
            u"No communication information entered."_s, false},
        {S::documents, u"documents"_s, u"Document Checklist"_s, u"checklist"_s, u"Document checklist not started."_s,
            false},
        {S::destinationRequirements, u"destinationRequirements"_s, u"Destination Requirements"_s, u"map"_s,
            u"No destination requirement information entered."_s, false},
    };
    return infos;
}

// Searches the table in order. A section without an entry gets the first one, Personal
// Identification, so a new enum value needs its own row or it would appear under that title and
// key.
const TripMemberSectionInfo& tripMemberSectionInfo(TripMemberSection section)
{
    for (const TripMemberSectionInfo& info : tripMemberSectionInfos())
        if (info.section == section)
            return info;
    return tripMemberSectionInfos().front();
}

// Complete means that the section's deciding value is present, not that each field is filled. A
// passport with an MRZ but no number is incomplete, while one emergency contact is enough.
bool tripMemberSectionComplete(const std::optional<TripProfile>& record, TripMemberSection section)
{
    if (!record)
        return false;
    const TripProfile& r = *record;
    // There is no default case, so compilers that check enum switches can point out a section
    // added without a rule here. The return after the switch covers a value outside the enum.
    switch (section) {
    case TripMemberSection::personalId:
        return r.personalId && !r.personalId->fullLegalName.isEmpty();
    case TripMemberSection::passport:
        return r.passport && !r.passport->number.isEmpty();
    case TripMemberSection::emergencyContacts:
        return !r.emergencyContacts.empty();
    case TripMemberSection::insurance:
        return !r.insurance.empty();
    case TripMemberSection::accessibility:
        // Here, as for the document checklist, the presence of the section is enough, even if its
        // fields are blank.
        return r.accessibility.has_value();
    case TripMemberSection::medical:
        // Medical data is judged by a flag on the record, as its content is not looked at here.
        return r.medicalDataOnFile;
    case TripMemberSection::visa:
        return r.visa && !r.visa->isEmpty();
    case TripMemberSection::financials:
        return r.financials && !r.financials->isEmpty();
    case TripMemberSection::legalForms:
        return r.legalForms && r.legalForms->anyAnswered();
    case TripMemberSection::communication:
        return r.communication && !r.communication->isEmpty();
    case TripMemberSection::documents:
        return r.documents.has_value();
    case TripMemberSection::destinationRequirements:
        return r.destinationRequirements && r.destinationRequirements->anyAnswered();
    }
    return false;
}

// A missing parameter becomes an empty string or false. If both viewer flags are missing, the
// viewer has no role and load() ends without reading anything.
TripMemberDetailArgs TripMemberDetailArgs::fromParams(const QVariantMap& params)
{
    TripMemberDetailArgs args;
    args.groupId = params.value(u"groupId"_s).toString();
    args.groupName = params.value(u"groupName"_s).toString();
    args.memberUid = params.value(u"memberUid"_s).toString();
    args.memberName = params.value(u"memberName"_s).toString();
    args.viewerIsAdmin = params.value(u"viewerIsAdmin"_s).toBool();
    args.viewerIsMember = params.value(u"viewerIsMember"_s).toBool();
    return args;
}

// The lambdas capture nothing and take their arguments by value, so a running coroutine does not
// depend on the backend object or on the caller's variables. Each repository is a local of the
// coroutine and so outlives the call it awaits.
TripMemberDetailBackend defaultTripMemberDetailBackend()
{
    TripMemberDetailBackend backend;
    backend.groupKeyReady = [](QString groupId) -> QCoro::Task<> {
        const FieldKeyRef key = FieldKeyRef::group(std::move(groupId));
        co_await TripEncryptionService::instance().ready(key);
    };
    backend.isUnlocked = [] { return TripAuthService::instance().isUnlocked(); };
    backend.authenticate = [](QWidget* parent) -> QCoro::Task<bool> {
        const bool unlocked = co_await TripAuthService::instance().authenticate(parent);
        co_return unlocked;
    };
    backend.getProfile = [](QString groupId, QString memberUid) -> QCoro::Task<std::optional<DecryptedRecord<TripProfile>>> {
        const TripAdminRepository repository;
        std::optional<DecryptedRecord<TripProfile>> read = co_await repository.getProfile(std::move(groupId), std::move(memberUid));
        co_return read;
    };
    backend.saveProfile = [](QString groupId, TripProfile profile, UnreadableValues unreadable,
                              QStringList wholeSections) -> QCoro::Task<> {
        const TripAdminRepository repository;
        co_await repository.saveProfile(std::move(groupId), std::move(profile), std::move(unreadable), std::move(wholeSections));
    };
    backend.setAdminEnteredSections = [](QString groupId, QString memberUid, QStringList sections) -> QCoro::Task<> {
        const TripAdminRepository repository;
        co_await repository.setAdminEnteredSections(std::move(groupId), std::move(memberUid), std::move(sections));
    };
    backend.validateSection = [](QString groupId, QString memberUid, QString section) -> QCoro::Task<> {
        const TripAdminRepository repository;
        co_await repository.validateSection(std::move(groupId), std::move(memberUid), std::move(section));
    };
    backend.sendNotification = [](QString recipientUid, AppNotification notification) -> QCoro::Task<> {
        const AppNotificationRepository notifications;
        co_await notifications.sendTo(std::move(recipientUid), std::move(notification));
    };
    backend.archiveNotifications = [](QString userUid, QString type, QString groupId) -> QCoro::Task<> {
        const AppNotificationRepository notifications;
        co_await notifications.archiveByTypeAndGroupId(std::move(userUid), std::move(type), std::move(groupId));
    };
    // Runs after each successful read, so the "record" name guards against a second listener on
    // the same document. A failure to start listening is only logged, because the record has been
    // read and can still be shown.
    backend.watch = [](LiveReload& live, QString groupId, QString memberUid) {
        try {
            if (!live.isWatching(u"record"_s))
                live.watch(trip::profile(groupId, memberUid), u"record"_s);
        } catch (const std::exception& e) {
            log::logFailure(log::ui(), u"TripMemberDetailState.watch", e);
        }
    };
    return backend;
}

TripMemberDetailState::TripMemberDetailState(TripMemberDetailArgs args, TripMemberDetailBackend backend, QObject* parent)
    : QObject(parent)
    , args_(std::move(args))
    , backend_(std::move(backend))
{
    // A viewer who may not see the record has nothing to wait for.
    loading_ = args_.viewerIsAdmin || args_.viewerIsMember;
    // For a viewer without a role, or a backend without watch, live_ stays unset and load() skips
    // the listening step.
    if (loading_ && backend_.watch) {
        live_ = new LiveReload([this] { runInBackground(load(true), u"TripMemberDetailState.reload"_s); }, this);
        // An editor's dialog keeps what it was opened with; the change is
        // shown once it closes.
        live_->setEditingWhile([] { return QApplication::activeModalWidget() != nullptr; });
    }
}

TripMemberDetailState::~TripMemberDetailState() = default;

// Gives nothing when no record is loaded, when the key is empty as for the medical section, or
// when the store holds no entry for that key.
std::optional<ValidationStatus> TripMemberDetailState::status(const QString& key) const
{
    if (!record_ || key.isEmpty())
        return std::nullopt;
    const auto it = record_->dataValidation.find(key);
    if (it == record_->dataValidation.end())
        return std::nullopt;
    return it->second;
}

// Returns a copy, so changes made to it reach record_ only through saveSection. A member without a
// record gets an empty one that already carries their uid.
TripProfile TripMemberDetailState::baseRecord() const
{
    if (record_)
        return *record_;
    TripProfile empty;
    empty.uid = args_.memberUid;
    return empty;
}

// Each load takes a new generation number and gives up after a wait if a later load has raised it.
// If load 1 is still reading when load 2 starts, load 1 resumes, sees 1 against 2 and leaves
// without touching the record.
QCoro::Task<> TripMemberDetailState::load(bool quiet)
{
    const QPointer<TripMemberDetailState> self(this);
    if (!args_.viewerIsAdmin && !args_.viewerIsMember) {
        loading_ = false;
        emit changed();
        co_return;
    }
    const int generation = ++loadGeneration_;
    // A quiet load needs a good record on screen to fall back on. Without one, or while another
    // load runs or after a failed one, it becomes an ordinary load: it replaces the running load,
    // so it must also be able to report failure itself.
    quiet = quiet && record_ && !loading_ && !loadFailed_;
    if (!quiet) {
        loading_ = true;
        emit changed();
    }
    // Copied because this object may be destroyed during the waits below.
    const TripMemberDetailBackend backend = backend_;
    const int limit = loadLimitMs_;
    const QString groupId = args_.groupId;
    const QString memberUid = args_.memberUid;

    // The key is fetched here so that the read below can decrypt; without
    // it the read still shows what it can, so a failure is only logged.
    QCoro::Task<bool> keyStep = tripMemberDetailKeyStep(backend.groupKeyReady, groupId);
    // The key and the read each get the full limit, so a load may take about twice as long: with a
    // limit of 5000 ms, up to about 10 seconds.
    const TimedAttempt<bool> key = co_await attemptWithin(std::move(keyStep), limit);
    // The pointer is tested first, as loadGeneration_ cannot be read once the object is gone.
    if (!self || generation != loadGeneration_)
        co_return;
    if (key.error)
        log::logFailure(log::ui(), u"TripMemberDetailState.groupKeyReady", key.error);
    // Asked anew on each load, so an unlock that has ended elsewhere masks the values again.
    // Without the function the screen counts as locked.
    unlocked_ = backend.isUnlocked && backend.isUnlocked();

    TimedAttempt<std::optional<DecryptedRecord<TripProfile>>> read;
    if (backend.getProfile) {
        QCoro::Task<std::optional<DecryptedRecord<TripProfile>>> reading = backend.getProfile(groupId, memberUid);
        read = co_await attemptWithin(std::move(reading), limit);
    } else {
        // Stored as an error rather than left empty, because a read with neither value nor error
        // is taken as out of time below.
        read.error = std::make_exception_ptr(docstore::StoreError::unavailable(u"The trip record cannot be read here."_s));
    }
    if (!self || generation != loadGeneration_)
        co_return;
    loading_ = false;
    // Two optionals are nested here: the outer one says that the read finished, the inner one that
    // a record exists. A member with no record yet is therefore a successful load with record_
    // empty, not a failure.
    if (read.value) {
        loadFailed_ = false;
        refused_ = false;
        if (*read.value) {
            // The record and its unreadable list come from the same read and are replaced
            // together, since the list describes the gaps in that very record.
            record_ = (*read.value)->record;
            unreadable_ = (*read.value)->unreadable;
        } else {
            record_.reset();
            unreadable_.clear();
        }
        if (live_) {
            // Must be asked before watch(), which starts the listener and would change the answer.
            const bool first = !live_->isWatching(u"record"_s);
            backend.watch(*live_, groupId, memberUid);
            // The first listener's opening snapshot is this read; a later
            // one may hold a change the read missed.
            if (!first)
                live_->markRead();
        }
    } else if (quiet) {
        // A change could not be read: the record on screen stays, and the
        // next change or a refresh tries again.
        log::logFailure(log::ui(), u"TripMemberDetailState.reload", read.error);
    } else if (read.error) {
        // What was shown stays, but nothing may be written from it.
        log::logFailure(log::ui(), u"TripMemberDetailState.load", read.error);
        loadFailed_ = true;
        // Separates a viewer who is denied access from a fault that a retry may clear.
        refused_ = tripMemberDetailRefused(read.error);
    } else {
        // Out of time: the record is not known.
        loadFailed_ = true;
        record_.reset();
        unreadable_.clear();
    }
    emit changed();
}

// Returns true at once if already unlocked. A refusal, a failure or a missing authenticate
// function gives false and leaves the state as it was, without a changed() signal.
QCoro::Task<bool> TripMemberDetailState::unlock()
{
    const QPointer<TripMemberDetailState> self(this);
    if (unlocked_)
        co_return true;
    if (!backend_.authenticate)
        co_return false;
    const auto authenticate = backend_.authenticate;
    QWidget* parent = dialogParent_.data();
    bool unlocked = false;
    try {
        unlocked = co_await authenticate(parent);
    } catch (...) {
        // A failed unlock leaves the screen locked, as a refused one does.
        log::logFailure(log::ui(), u"TripMemberDetailState.unlock", std::current_exception());
        unlocked = false;
    }
    // The screen may have closed while the prompt was open; false then also stops prepareEditor.
    if (!self)
        co_return false;
    if (unlocked) {
        unlocked_ = true;
        emit changed();
    }
    co_return unlocked;
}

// Decides whether an editor may open. For the passport section on a locked screen it runs the
// unlock first, while personal identification goes straight through. The medical section is turned
// away, as it is not edited through this path.
QCoro::Task<bool> TripMemberDetailState::prepareEditor(TripMemberSection section)
{
    const QPointer<TripMemberDetailState> self(this);
    if (!mayEdit() || section == TripMemberSection::medical)
        co_return false;
    if (tripMemberSectionInfo(section).editorNeedsUnlock && !unlocked_) {
        const bool unlocked = co_await unlock();
        if (!self || !unlocked)
            co_return false;
    }
    // Checked again because a reload may have failed while the unlock prompt was open.
    co_return mayEdit();
}

// Names the group but neither the section nor any entered value. The type and group id are the
// ones validate() later passes to archive the notice.
AppNotification TripMemberDetailState::adminEnteredNotice() const
{
    AppNotification notice;
    notice.type = kTripAdminEnteredType;
    notice.title = u"Trip information entered on your behalf"_s;
    notice.body = u"A group admin has entered travel information for you in \""_s + args_.groupName
        + u"\". Please review and validate it."_s;
    notice.data[u"groupId"_s] = args_.groupId;
    notice.data[u"groupName"_s] = args_.groupName;
    notice.data[u"memberName"_s] = args_.memberName;
    return notice;
}

// Returns an empty string when done, or the text to show on failure. The section is stored first,
// then shown, and for an administrator's entry it is then marked for review and the member
// notified.
QCoro::Task<QString> TripMemberDetailState::saveSection(TripProfile record, QString key)
{
    const QPointer<TripMemberDetailState> self(this);
    if (!mayEdit())
        co_return u"Could not load; retry"_s;
    const TripMemberDetailBackend backend = backend_;
    const bool onBehalf = actsOnBehalf();
    const QString groupId = args_.groupId;
    const QString memberUid = args_.memberUid;
    const UnreadableValues unreadable = unreadable_;
    // saveProfile receives no separate member uid, so the record itself must name the member,
    // whatever the caller had put there.
    record.uid = memberUid;
    QStringList whole;
    if (!key.isEmpty())
        whole.append(key);
    try {
        co_await backend.saveProfile(groupId, record, unreadable, whole);
    } catch (...) {
        log::logFailure(log::ui(), u"TripMemberDetailState.saveSection", std::current_exception());
        // record_ has not been touched yet, so the screen keeps showing what was there before the
        // attempt.
        co_return log::shownText(std::current_exception());
    }
    if (!self)
        co_return QString();
    // The section is stored: the screen shows it even if marking it fails.
    for (const QString& where : tripMemberDetailEditedSecrets())
        if (where.startsWith(key + u'.') && !tripMemberDetailSecretValue(record, where).isEmpty())
            unreadable_.remove(where);
    record_ = record;
    emit changed();
    // A member's own entry needs no review, so neither mark nor notice follows.
    if (!onBehalf)
        co_return QString();
    const AppNotification notice = adminEnteredNotice();
    QStringList sections;
    sections.append(key);
    try {
        // The mark comes before the notice, so a failed mark does not send the member to review
        // something that is not marked. An error here is reported even though the section itself
        // is already stored.
        co_await backend.setAdminEnteredSections(groupId, memberUid, sections);
        co_await backend.sendNotification(memberUid, notice);
    } catch (...) {
        log::logFailure(log::ui(), u"TripMemberDetailState.saveSection", std::current_exception());
        co_return log::shownText(std::current_exception());
    }
    // The mark for the member's review is written by the store, so the
    // record is read back to show it.
    std::optional<DecryptedRecord<TripProfile>> read;
    try {
        read = co_await backend.getProfile(groupId, memberUid);
    } catch (...) {
        log::logFailure(log::ui(), u"TripMemberDetailState.saveSection", std::current_exception());
        // The save, the mark and the notice have all succeeded by now, so a failed read-back is
        // logged and not reported as a failed save. The screen keeps the record as typed.
        co_return QString();
    }
    if (!self || !read)
        co_return QString();
    record_ = read->record;
    unreadable_ = read->unreadable;
    emit changed();
    co_return QString();
}

// Lets the member confirm a section entered for them. The result follows saveSection: empty when
// done, otherwise the text to show.
QCoro::Task<QString> TripMemberDetailState::validate(QString key)
{
    const QPointer<TripMemberDetailState> self(this);
    if (!isMember())
        co_return u"Only the member can confirm their own trip record."_s;
    if (!mayEdit())
        co_return u"Could not load; retry"_s;
    const TripMemberDetailBackend backend = backend_;
    const QString groupId = args_.groupId;
    const QString memberUid = args_.memberUid;
    std::optional<DecryptedRecord<TripProfile>> read;
    try {
        co_await backend.validateSection(groupId, memberUid, key);
        // Read back after the confirmation, because the store updates the validation marks. If
        // this read fails, the error text is returned and the screen keeps the old record,
        // although the confirmation may already be stored.
        read = co_await backend.getProfile(groupId, memberUid);
    } catch (...) {
        log::logFailure(log::ui(), u"TripMemberDetailState.validate", std::current_exception());
        co_return log::shownText(std::current_exception());
    }
    if (!self)
        co_return QString();
    // If the record no longer exists, both the record and its unreadable list are emptied.
    record_ = read ? std::optional<TripProfile>(read->record) : std::nullopt;
    unreadable_ = read ? read->unreadable : UnreadableValues();
    emit changed();
    // The notices stay while the record still has pendingValidation set. With two sections
    // waiting, confirming the first leaves them in place and confirming the second archives them.
    if (!record_ || record_->pendingValidation)
        co_return QString();
    try {
        co_await backend.archiveNotifications(memberUid, kTripAdminEnteredType, groupId);
    } catch (...) {
        log::logFailure(log::ui(), u"TripMemberDetailState.validate", std::current_exception());
        co_return log::shownText(std::current_exception());
    }
    co_return QString();
}

// Swaps in a record and its unreadable list as a pair and redraws. Nothing is written to the
// store, and the loading and failure flags stay as they are.
void TripMemberDetailState::replaceRecord(std::optional<TripProfile> record, UnreadableValues unreadable)
{
    record_ = std::move(record);
    unreadable_ = std::move(unreadable);
    emit changed();
}

} // namespace orvello
