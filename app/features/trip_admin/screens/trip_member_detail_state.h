#pragma once

#include "app/features/trip_admin/models/trip_profile.h"
#include "app/features/trip_admin/repositories/traveller_profile_repository.h"
#include "app/shared/models/app_notification.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace orvello {

// The parts of a member's trip record in the order the record screen shows
// them; the medical copy has no section key and is never validated.
enum class TripMemberSection {
    personalId,
    passport,
    emergencyContacts,
    insurance,
    accessibility,
    medical,
    visa,
    financials,
    legalForms,
    communication,
    documents,
    destinationRequirements,
};

struct TripMemberSectionInfo {
    TripMemberSection section;
    // The section's key in the record and in dataValidation; empty for the
    // medical copy.
    QString key;
    QString title;
    QString iconName;
    QString absentText;
    // The editor shows protected values, so it opens only once unlocked.
    bool editorNeedsUnlock = false;
};

// All twelve, in card order.
const std::vector<TripMemberSectionInfo>& tripMemberSectionInfos();
const TripMemberSectionInfo& tripMemberSectionInfo(TripMemberSection section);
// Whether the card's dot is filled; nothing counts without a record.
bool tripMemberSectionComplete(const std::optional<TripProfile>& record, TripMemberSection section);

// The screen's fixed arguments, as the hub and the message centre pass them.
struct TripMemberDetailArgs {
    QString groupId;
    QString groupName;
    QString memberUid;
    QString memberName;
    bool viewerIsAdmin = false;
    bool viewerIsMember = false;
    static TripMemberDetailArgs fromParams(const QVariantMap& params);
};

// What the screen reads, writes and asks through, so that tests run its
// rules on fakes. defaultTripMemberDetailBackend() is the app's.
class LiveReload;

struct TripMemberDetailBackend {
    // Makes the group's key available (fetching it when needed).
    std::function<QCoro::Task<>(QString groupId)> groupKeyReady;
    std::function<bool()> isUnlocked;
    // Asks for the proof over `parent`; true once unlocked.
    std::function<QCoro::Task<bool>(QWidget* parent)> authenticate;
    std::function<QCoro::Task<std::optional<DecryptedRecord<TripProfile>>>(QString groupId, QString memberUid)> getProfile;
    std::function<QCoro::Task<>(QString groupId, TripProfile profile, UnreadableValues unreadable, QStringList wholeSections)>
        saveProfile;
    std::function<QCoro::Task<>(QString groupId, QString memberUid, QStringList sections)> setAdminEnteredSections;
    std::function<QCoro::Task<>(QString groupId, QString memberUid, QString section)> validateSection;
    std::function<QCoro::Task<>(QString recipientUid, AppNotification notification)> sendNotification;
    std::function<QCoro::Task<>(QString userUid, QString type, QString groupId)> archiveNotifications;
    // Listens to the stored record, so that what the member or another
    // administrator writes reaches an open screen; none in tests that
    // drive the reads by hand.
    std::function<void(LiveReload& live, QString groupId, QString memberUid)> watch;
};

TripMemberDetailBackend defaultTripMemberDetailBackend();

// The notice type that tells a member an administrator entered data for them.
inline const QString kTripAdminEnteredType = QStringLiteral("trip_admin_entered");

// One member's trip record without widgets: who is looking, the record as
// last read, the unlock, and the section saves and validations.
class TripMemberDetailState : public QObject {
    Q_OBJECT
public:
    // Each of the two waits of a load gives up after this long.
    static constexpr int kLoadLimitMs = 10000;

    explicit TripMemberDetailState(
        TripMemberDetailArgs args, TripMemberDetailBackend backend = defaultTripMemberDetailBackend(), QObject* parent = nullptr);
    ~TripMemberDetailState() override;

    void setLoadLimit(int ms) { loadLimitMs_ = ms; }
    // Where the unlock asks for the proof.
    void setDialogParent(QWidget* parent) { dialogParent_ = parent; }

    const TripMemberDetailArgs& args() const { return args_; }
    // The member, whatever the admin flag says.
    bool isMember() const { return args_.viewerIsMember; }
    // An administrator working on someone else's record: saves are on the
    // member's behalf.
    bool actsOnBehalf() const { return args_.viewerIsAdmin && !args_.viewerIsMember; }
    // Anyone else sees only the refusal; so does a viewer the store refused.
    bool mayView() const { return (args_.viewerIsAdmin || args_.viewerIsMember) && !refused_; }
    bool isLoading() const { return loading_; }
    // The last load failed or ran out of time: what is shown may be stale
    // or missing, so nothing may be written from it until a load succeeds.
    bool loadFailed() const { return loadFailed_; }
    bool isUnlocked() const { return unlocked_; }
    // Editors open and the share flow starts only on a successfully read record.
    bool mayEdit() const { return mayView() && !loading_ && !loadFailed_; }

    const std::optional<TripProfile>& record() const { return record_; }
    const UnreadableValues& unreadable() const { return unreadable_; }
    // A protected value at `where` (a key of UnreadableValues) could not be
    // read; shown only once unlocked, when it would otherwise be plain.
    bool isUnreadable(const QString& where) const { return unreadable_.contains(where); }
    std::optional<ValidationStatus> status(const QString& key) const;
    bool showsPendingBanner() const { return record_ && record_->pendingValidation; }
    // What an editor starts from: the record, or an empty one for the member.
    TripProfile baseRecord() const;

    // Reads the record again (start, pull-down refresh, retry). A quiet
    // load (a change written elsewhere) keeps the record on screen while it
    // reads, instead of showing the loading state.
    QCoro::Task<> load(bool quiet = false);
    // True once unlocked; a refusal changes nothing.
    QCoro::Task<bool> unlock();
    // Whether the section's editor may open now, unlocking first when it
    // shows protected values.
    QCoro::Task<bool> prepareEditor(TripMemberSection section);
    // Stores `record`, built from baseRecord() with one section edited. On
    // behalf of the member the section is marked for their review and they
    // are told. Returns the failure's message, empty once everything is done.
    QCoro::Task<QString> saveSection(TripProfile record, QString key);
    // The member confirms what an administrator entered; their notices for
    // this trip are archived once nothing waits any more. The failure's
    // message, or empty.
    QCoro::Task<QString> validate(QString key);
    // The record in memory changed elsewhere (the medical copy, sharing).
    void replaceRecord(std::optional<TripProfile> record, UnreadableValues unreadable);

    // The notice an on-behalf save sends.
    AppNotification adminEnteredNotice() const;

signals:
    void changed();

private:
    TripMemberDetailArgs args_;
    TripMemberDetailBackend backend_;
    QPointer<QWidget> dialogParent_;
    int loadLimitMs_ = kLoadLimitMs;
    bool loading_ = true;
    bool loadFailed_ = false;
    bool refused_ = false;
    bool unlocked_ = false;
    int loadGeneration_ = 0;
    LiveReload* live_ = nullptr;
    std::optional<TripProfile> record_;
    UnreadableValues unreadable_;
};

} // namespace orvello
