#pragma once

#include "app/features/trip_admin/models/trip_group_info.h"
#include "app/features/trip_admin/models/trip_profile.h"
#include "app/shared/help/help_section.h"
#include "app/shared/models/user.h"
#include "platform/docstore/value.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace orvello {

class LiveReload;

// Everything the hub reads and how it follows later writes, so that tests
// run its rules on fakes. defaultTripAdminBackend() is the app's.
struct TripAdminBackend {
    // The signed-in user's id; empty when nobody is.
    std::function<QString()> viewerUid;
    // The group document; an empty map when it does not exist. A failed
    // read throws.
    std::function<QCoro::Task<docstore::Map>(QString groupId)> readGroup;
    std::function<QCoro::Task<std::optional<TripProfile>>(QString groupId, QString uid)> getProfile;
    std::function<QCoro::Task<std::vector<User>>(QStringList uids)> getUsers;
    // The first value of the group's trip information, none while it does
    // not exist.
    std::function<QCoro::Task<std::optional<TripGroupInfo>>(QString groupId)> firstGroupInfo;
    // Points `live` at what a finished load showed (the group, the shown
    // members' profiles, the trip information), each target once however
    // often it is asked; none in tests.
    std::function<void(LiveReload& live, QString groupId, QStringList profileUids)> watch;
};

TripAdminBackend defaultTripAdminBackend();

// The hub's wait for each read; a read that takes longer counts as the
// Part of the page it feeds being missing (or, for the group, as a failure).
struct TripAdminLimits {
    int groupMs = 15000;
    int profileMs = 8000;
    int usersMs = 20000;
    int groupInfoMs = 10000;
};

// One finished load of the hub.
struct TripAdminData {
    QString viewerUid;
    bool viewerIsAdmin = false;
    // The members that get a card, in the group's order.
    QStringList shownMembers;
    QStringList admins;
    std::map<QString, TripProfile> profiles;
    std::map<QString, QString> names;
    std::map<QString, QString> photos;
    std::optional<TripGroupInfo> groupInfo;
    friend bool operator==(const TripAdminData&, const TripAdminData&) = default;
};

// What one member card shows.
struct TripMemberCard {
    static constexpr int kSections = 12;
    QString uid;
    QString name;
    // Empty without a photo.
    QString photoUrl;
    int completed = 0;
    bool pending = false;
    bool isViewer = false;
    // Only for another member: the viewer's own card says "You" instead.
    bool showsAdminChip = false;
    bool complete() const { return completed == kSections; }
    // "7/12".
    QString progressText() const;
};

// A page the hub opens, as the navigator gets it.
struct TripAdminOpenRequest {
    QString screen;
    QVariantMap params;
};

enum class TripAdminView { loading, failed, loaded };

// The trip hub without widgets: its load, the cards it makes of it, and
// the pages its cards open.
class TripAdminState : public QObject {
    Q_OBJECT
public:
    using Navigate = std::function<QCoro::Task<std::optional<QVariant>>(QString screen, QVariantMap params)>;

    TripAdminState(QString groupId, QString groupName, TripAdminBackend backend = defaultTripAdminBackend(),
        QObject* parent = nullptr);
    ~TripAdminState() override;

    void setLimits(TripAdminLimits limits) { limits_ = limits; }
    // The navigator's push by default.
    void setNavigate(Navigate navigate) { navigate_ = std::move(navigate); }

    // The first load. Called once.
    void start();
    // Starts a new load and shows its progress; the page follows the newest
    // load only. Resolves when that load ends.
    QCoro::Task<> refresh() { return reload(false); }

    const QString& groupId() const { return groupId_; }
    const QString& groupName() const { return groupName_; }
    QString title() const;
    TripAdminView view() const { return view_; }
    // The load's failure, as the page shows it after "Error: ".
    const QString& errorText() const { return error_; }
    const std::optional<TripAdminData>& data() const { return data_; }
    bool viewerIsAdmin() const { return data_ && data_->viewerIsAdmin; }

    // The group information card's lines.
    QStringList groupInfoLines() const;
    QString kitListSubtitle() const;
    QString bookingsSubtitle() const;
    // "Members (3)", empty for a member who is not an admin.
    QString membersHeading() const;
    std::vector<TripMemberCard> memberCards() const;

    // What the cards open. The group information, the bookings and a
    // member's page reload the hub when they close; the kit list does not.
    QCoro::Task<> openGroupInfo();
    QCoro::Task<> openKitList();
    QCoro::Task<> openGroupKitList();
    QCoro::Task<> openBookings();
    QCoro::Task<> openMember(QString uid);

    static std::vector<HelpSection> helpSections();
    // The name a member is shown by: the display name when it holds more
    // than spaces, else the e-mail address, else the uid.
    static QString memberName(const User& user);

    // One load, as the page runs it.
    static QCoro::Task<TripAdminData> load(TripAdminBackend backend, QString groupId, TripAdminLimits limits);

signals:
    void changed();

private:
    // A reload for another account's write keeps the page on show while it
    // runs, and keeps it when it fails.
    QCoro::Task<> reload(bool quiet);
    QCoro::Task<> openAndReload(QString screen, QVariantMap params, bool reload);
    void watchLoaded();

    QString groupId_;
    QString groupName_;
    TripAdminBackend backend_;
    TripAdminLimits limits_;
    Navigate navigate_;
    TripAdminView view_ = TripAdminView::loading;
    QString error_;
    std::optional<TripAdminData> data_;
    // Each load takes the next number; only the newest may change the page.
    int generation_ = 0;
    bool started_ = false;
    LiveReload* live_ = nullptr;
};

} // namespace orvello
