#include "app/features/trip_admin/screens/trip_member_detail_state.h"

#include "app/features/trip_admin/repositories/trip_admin_repository.h"
#include "app/features/trip_admin/services/trip_auth_service.h"
#include "app/shared/services/app_notification_repository.h"
#include "app/shared/services/trip_encryption_service.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/pending_result.h"
#include "platform/core/service_error.h"

#include <QTimer>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// How a wait with a limit ended.
template <class T>
struct TripMemberDetailOutcome {
    bool timedOut = false;
    bool failed = false;
    QString code;
    QString message;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
};

// Runs `task` for at most `limitMs`; a late answer is dropped, a failure is
// logged and handed back, never thrown.
template <class T>
QCoro::Task<TripMemberDetailOutcome<T>> tripMemberDetailWithin(QCoro::Task<T> task, int limitMs, QStringView where)
{
    using Outcome = TripMemberDetailOutcome<T>;
    PendingResult<Outcome> pending;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [pending]() mutable {
        Outcome late;
        late.timedOut = true;
        pending.resolve(std::move(late));
    });
    timer->start(limitMs);
    runInBackground(
        [](QCoro::Task<T> work, PendingResult<Outcome> out, QString context) -> QCoro::Task<> {
            Outcome outcome;
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await std::move(work);
                } else {
                    outcome.value = co_await std::move(work);
                }
            } catch (const platform::ServiceError& e) {
                log::logFailure(log::ui(), context, e);
                outcome.failed = true;
                outcome.code = e.code();
                outcome.message = e.message();
            } catch (...) {
                log::logFailure(log::ui(), context, std::current_exception());
                outcome.failed = true;
                outcome.message = log::shownText(std::current_exception());
            }
            out.resolve(std::move(outcome));
        }(std::move(task), pending, where.toString()),
        QString());
    std::optional<Outcome> outcome = co_await pending.wait();
    co_return outcome.value_or(Outcome {});
}

QString tripMemberDetailFailureText()
{
    return log::shownText(std::current_exception());
}

} // namespace

const std::vector<TripMemberSectionInfo>& tripMemberSectionInfos()
{
    using S = TripMemberSection;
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
        {S::documents, u"documents"_s, u"Document Checklist"_s, u"checklist"_s, u"Document checklist not started."_s, false},
        {S::destinationRequirements, u"destinationRequirements"_s, u"Destination Requirements"_s, u"map"_s,
            u"No destination requirement information entered."_s, false},
    };
    return infos;
}

const TripMemberSectionInfo& tripMemberSectionInfo(TripMemberSection section)
{
    return tripMemberSectionInfos()[static_cast<std::size_t>(section)];
}

bool tripMemberSectionComplete(const std::optional<TripProfile>& record, TripMemberSection section)
{
    if (!record)
        return false;
    const TripProfile& r = *record;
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
        return r.accessibility.has_value();
    case TripMemberSection::medical:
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

TripMemberDetailBackend defaultTripMemberDetailBackend()
{
    // Each call makes its own repository inside the coroutine, so that a
    // write still running when the screen closes keeps what it works on.
    TripMemberDetailBackend b;
    b.groupKeyReady = [](QString groupId) -> QCoro::Task<> {
        co_await TripEncryptionService::instance().ready(FieldKeyRef::group(std::move(groupId)));
    };
    b.isUnlocked = [] { return TripAuthService::instance().isUnlocked(); };
    b.authenticate = [](QWidget* parent) { return TripAuthService::instance().authenticate(parent); };
    b.getProfile = [](QString groupId, QString memberUid) -> QCoro::Task<std::optional<DecryptedRecord<TripProfile>>> {
        const TripAdminRepository repository;
        std::optional<DecryptedRecord<TripProfile>> read = co_await repository.getProfile(std::move(groupId), std::move(memberUid));
        co_return read;
    };
    b.saveProfile = [](QString groupId, TripProfile profile, UnreadableValues unreadable,
                        QStringList wholeSections) -> QCoro::Task<> {
        const TripAdminRepository repository;
        co_await repository.saveProfile(std::move(groupId), std::move(profile), std::move(unreadable), std::move(wholeSections));
    };
    b.setAdminEnteredSections = [](QString groupId, QString memberUid, QStringList sections) -> QCoro::Task<> {
        const TripAdminRepository repository;
        co_await repository.setAdminEnteredSections(std::move(groupId), std::move(memberUid), std::move(sections));
    };
    b.validateSection = [](QString groupId, QString memberUid, QString section) -> QCoro::Task<> {
        const TripAdminRepository repository;
        co_await repository.validateSection(std::move(groupId), std::move(memberUid), std::move(section));
    };
    b.sendNotification = [](QString recipientUid, AppNotification notification) -> QCoro::Task<> {
        const AppNotificationRepository notices;
        co_await notices.sendTo(std::move(recipientUid), std::move(notification));
    };
    b.archiveNotifications = [](QString userUid, QString type, QString groupId) -> QCoro::Task<> {
        const AppNotificationRepository notices;
        co_await notices.archiveByTypeAndGroupId(std::move(userUid), std::move(type), std::move(groupId));
    };
    return b;
}

TripMemberDetailState::TripMemberDetailState(TripMemberDetailArgs args, TripMemberDetailBackend backend, QObject* parent)
    : QObject(parent)
    , args_(std::move(args))
    , backend_(std::move(backend))
{
}

TripMemberDetailState::~TripMemberDetailState() = default;

std::optional<ValidationStatus> TripMemberDetailState::status(const QString& key) const
{
    if (!record_ || key.isEmpty())
        return std::nullopt;
    const auto it = record_->dataValidation.find(key);
    if (it == record_->dataValidation.end())
        return std::nullopt;
    return it->second;
}

TripProfile TripMemberDetailState::baseRecord() const
{
    if (record_)
        return *record_;
    TripProfile empty;
    empty.uid = args_.memberUid;
    return empty;
}

QCoro::Task<> TripMemberDetailState::load()
{
    if (!args_.viewerIsAdmin && !args_.viewerIsMember) {
        // Nothing to ask the store: it would refuse this viewer anyway.
        loading_ = false;
        emit changed();
        co_return;
    }
    QPointer<TripMemberDetailState> self(this);
    const int generation = ++loadGeneration_;
    loading_ = true;
    emit changed();
    if (backend_.groupKeyReady) {
        QCoro::Task<> ready = backend_.groupKeyReady(args_.groupId);
        // Without the key the protected values read as unreadable; the
        // record itself still loads.
        static_cast<void>(co_await tripMemberDetailWithin(std::move(ready), loadLimitMs_, u"TripMemberDetailState.keyReady"));
        if (!self)
            co_return;
    }
    unlocked_ = backend_.isUnlocked && backend_.isUnlocked();
    TripMemberDetailOutcome<std::optional<DecryptedRecord<TripProfile>>> outcome;
    if (backend_.getProfile) {
        QCoro::Task<std::optional<DecryptedRecord<TripProfile>>> read = backend_.getProfile(args_.groupId, args_.memberUid);
        outcome = co_await tripMemberDetailWithin(std::move(read), loadLimitMs_, u"TripMemberDetailState.getProfile");
    } else {
        outcome.failed = true;
    }
    if (!self || generation != loadGeneration_)
        co_return;
    if (outcome.timedOut || outcome.failed) {
        // What is held stays shown, but nothing is written from it.
        loadFailed_ = true;
        refused_ = outcome.code == u"permission-denied"_s;
    } else {
        loadFailed_ = false;
        refused_ = false;
        const std::optional<DecryptedRecord<TripProfile>> read = outcome.value.value_or(std::nullopt);
        if (read) {
            record_ = read->record;
            unreadable_ = read->unreadable;
        } else {
            record_.reset();
            unreadable_.clear();
        }
    }
    loading_ = false;
    emit changed();
}

QCoro::Task<bool> TripMemberDetailState::unlock()
{
    if (unlocked_)
        co_return true;
    if (!backend_.authenticate)
        co_return false;
    QPointer<TripMemberDetailState> self(this);
    bool ok = false;
    try {
        QCoro::Task<bool> asking = backend_.authenticate(dialogParent_.data());
        ok = co_await std::move(asking);
    } catch (...) {
        log::logFailure(log::ui(), u"TripMemberDetailState.unlock", std::current_exception());
    }
    if (!self)
        co_return false;
    if (ok) {
        unlocked_ = true;
        emit changed();
    }
    co_return ok;
}

QCoro::Task<bool> TripMemberDetailState::prepareEditor(TripMemberSection section)
{
    if (!mayEdit())
        co_return false;
    if (!tripMemberSectionInfo(section).editorNeedsUnlock || unlocked_)
        co_return true;
    QPointer<TripMemberDetailState> self(this);
    const bool ok = co_await unlock();
    co_return ok && self && unlocked_;
}

AppNotification TripMemberDetailState::adminEnteredNotice() const
{
    AppNotification notice;
    notice.type = kTripAdminEnteredType;
    notice.title = u"Trip information entered on your behalf"_s;
    notice.body = u"A group admin has entered travel information for you in \""_s + args_.groupName
        + u"\". Please review and validate it."_s;
    notice.data = {{u"groupId"_s, args_.groupId}, {u"groupName"_s, args_.groupName}, {u"memberName"_s, args_.memberName}};
    return notice;
}

QCoro::Task<QString> TripMemberDetailState::saveSection(TripProfile record, QString key)
{
    if (!mayEdit())
        co_return u"The record could not be loaded, so nothing was saved."_s;
    QPointer<TripMemberDetailState> self(this);
    const bool onBehalf = actsOnBehalf();
    const TripMemberDetailArgs args = args_;
    TripMemberDetailBackend backend = backend_;
    // What the read could not decrypt goes back as it was stored.
    const UnreadableValues unreadable = unreadable_;
    QString failure;
    try {
        record.uid = args.memberUid;
        // The edited section is written whole, so an emptied field goes
        // from the store too.
        QCoro::Task<> store = backend.saveProfile(args.groupId, record, unreadable, QStringList {key});
        co_await std::move(store);
        if (onBehalf) {
            QCoro::Task<> mark = backend.setAdminEnteredSections(args.groupId, args.memberUid, QStringList {key});
            co_await std::move(mark);
            QCoro::Task<> tell = backend.sendNotification(args.memberUid, adminEnteredNotice());
            co_await std::move(tell);
        }
    } catch (...) {
        log::logFailure(log::ui(), u"TripMemberDetailState.saveSection", std::current_exception());
        failure = tripMemberDetailFailureText();
    }
    if (!self || !failure.isEmpty())
        co_return failure;
    record_ = std::move(record);
    emit changed();
    co_return QString();
}

QCoro::Task<QString> TripMemberDetailState::validate(QString key)
{
    if (!isMember() || !mayEdit())
        co_return u"Only this member can validate their record."_s;
    QPointer<TripMemberDetailState> self(this);
    const TripMemberDetailArgs args = args_;
    TripMemberDetailBackend backend = backend_;
    QString failure;
    std::optional<DecryptedRecord<TripProfile>> read;
    try {
        QCoro::Task<> confirm = backend.validateSection(args.groupId, args.memberUid, key);
        co_await std::move(confirm);
        QCoro::Task<std::optional<DecryptedRecord<TripProfile>>> reread = backend.getProfile(args.groupId, args.memberUid);
        read = co_await std::move(reread);
        if (read && !read->record.pendingValidation) {
            QCoro::Task<> archive = backend.archiveNotifications(args.memberUid, kTripAdminEnteredType, args.groupId);
            co_await std::move(archive);
        }
    } catch (...) {
        log::logFailure(log::ui(), u"TripMemberDetailState.validate", std::current_exception());
        failure = tripMemberDetailFailureText();
    }
    if (!self)
        co_return failure;
    if (failure.isEmpty() || read) {
        if (read) {
            record_ = read->record;
            unreadable_ = read->unreadable;
        } else {
            record_.reset();
            unreadable_.clear();
        }
        emit changed();
    }
    co_return failure;
}

void TripMemberDetailState::replaceRecord(std::optional<TripProfile> record, UnreadableValues unreadable)
{
    record_ = std::move(record);
    unreadable_ = std::move(unreadable);
    emit changed();
}

} // namespace orvello
