#pragma once

#include "app/features/trip_admin/screens/booking_edit_state.h"
#include "app/features/trip_admin/screens/trip_bookings_backend.h"
#include "platform/docstore/document_store.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace orvello {

// Who the bookings screen is for, as the hub opens it.
struct TripBookingsArgs {
    QString groupId;
    QString groupName;
    // The members that get a section, in display order.
    QStringList memberIds;
    // Also who a booking can be copied to, moved for or assigned to.
    TripMemberNames memberNames;
    bool viewerIsAdmin = false;
    QString viewerUid;

    // From the screen registry's params (see screen_registry.h); names
    // follow the members' order, then any the list does not hold.
    static TripBookingsArgs fromParams(const QVariantMap& params);
};

// What the screen asks of the person; the view fills it with dialogs, tests
// answer directly.
struct TripBookingsPrompts {
    // The booking form: the booking's id once saved, empty when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(BookingEditRequest)> editBooking;
    // "Delete booking": true only when confirmed.
    std::function<QCoro::Task<bool>(QString title)> confirmDelete;
    // "Copy booking to…" among two or more candidates.
    std::function<QCoro::Task<std::optional<QString>>(TripMemberNames candidates)> pickCopyTarget;
    // The members a moved booking applies to; empty when cancelled.
    std::function<QCoro::Task<std::optional<QStringList>>(
        QString title, QString prompt, TripMemberNames members, QStringList selected)>
        pickMembers;
    std::function<QCoro::Task<>(QString path)> viewDocument;
    std::function<QCoro::Task<>(QString link)> openLink;
    std::function<void(QString text)> showError;
};

enum class TripBookingsListStatus { loading, ready, failed };

// One row of a section, with what the viewer may do on it.
struct TripBookingRow {
    TripBooking booking;
    // A group booking listed in a member's section.
    bool shared = false;
    bool canEdit = false;
    bool canDelete = false;
    bool canMove = false;
    bool canCopy = false;
    bool canViewDocument = false;

    // The "⋮" menu shows when any of these is granted.
    bool hasMenu() const { return canDelete || canMove || canCopy || canViewDocument; }
};

// The bookings screen without its widgets. Each list follows the store
// live, so what another administrator or member changes shows without a
// reload; a list that fails or says nothing for 10 seconds is marked
// failed (the section offers "Retry") instead of showing as empty.
class TripBookingsState : public QObject {
    Q_OBJECT
public:
    static constexpr int kReadLimitMs = 10000;
    static inline const QString kMoveTitle = QStringLiteral("Move to group booking");
    static inline const QString kMovePrompt = QStringLiteral("Select all members this booking applies to:");

    TripBookingsState(TripBookingsArgs args, TripBookingsBackend backend = defaultTripBookingsBackend(),
        QObject* parent = nullptr);
    ~TripBookingsState() override;

    void setPrompts(TripBookingsPrompts prompts) { prompts_ = std::move(prompts); }
    // How long a list may stay silent before it counts as failed (tests).
    void setReadLimitMs(int ms) { readLimitMs_ = ms; }
    const TripBookingsArgs& args() const { return args_; }
    const TripBookingsBackend& backend() const { return backend_; }

    // Subscribes every list. Called once.
    void start();
    // The header's refresh: every list read again, the page loading until
    // each has answered.
    QCoro::Task<> reload();
    void retryMember(const QString& uid);
    void retryGroup();

    // From start() or reload() until every list has answered, failed or
    // timed out; a single list read again (Retry) leaves it off.
    bool isLoading() const { return loading_; }
    TripBookingsListStatus groupStatus() const { return group_.status; }
    TripBookingsListStatus memberStatus(const QString& uid) const;
    const std::vector<TripBooking>& groupBookings() const { return group_.bookings; }
    const std::vector<TripBooking>& memberBookings(const QString& uid) const;

    bool isAdmin() const { return args_.viewerIsAdmin; }
    // Add, edit, delete and move a member's own bookings.
    bool mayChange(const QString& uid) const;
    // The section's title: "Member" when the names have none.
    QString memberName(const QString& uid) const;
    // A group booking's chip: the uid itself when the names have none.
    QString chipName(const QString& uid) const;
    std::vector<TripBookingRow> groupRows() const;
    // The member's own bookings, then the group bookings assigned to them.
    std::vector<TripBookingRow> memberRows(const QString& uid) const;
    // The section's badge (0: none shown).
    int memberCount(const QString& uid) const;

    QCoro::Task<> addIndividualBooking(QString uid);
    QCoro::Task<> editIndividualBooking(QString uid, TripBooking booking);
    QCoro::Task<> deleteIndividualBooking(QString uid, TripBooking booking);
    QCoro::Task<> addGroupBooking();
    QCoro::Task<> editGroupBooking(TripBooking booking);
    QCoro::Task<> deleteGroupBooking(TripBooking booking);
    QCoro::Task<> copyToMember(QString uid, TripBooking booking);
    QCoro::Task<> moveToGroup(QString uid, TripBooking booking);
    QCoro::Task<> viewDocument(TripBooking booking);
    QCoro::Task<> openLink(TripBooking booking);

    // The host of the link without one leading "www."; the link itself when
    // it has no host.
    static QString urlLabel(const QString& link);
    // The icon name of the booking's kind.
    static QString kindIcon(const TripBooking& booking);
    // A new booking with every field of `source` but its id, document and
    // members.
    static TripBooking copyOf(const TripBooking& source);

signals:
    // Loading, a list or its status changed.
    void changed();

private:
    struct List {
        TripBookingsListStatus status = TripBookingsListStatus::loading;
        std::vector<TripBooking> bookings;
        docstore::ListenerRegistration registration;
        // Tells a late answer of an earlier subscription from the current.
        int generation = 0;
    };
    void subscribeMember(const QString& uid);
    void subscribeGroup();
    void armLimit(List& list, std::function<List*()> find);
    void fail(List* list, int generation, const QString& where, const QString& error);
    void reportFailure(const QString& prefix, const std::exception_ptr& failure);
    List* memberList(const QString& uid);
    bool anyListLoading() const;
    // Ends the full load once no list is waiting, and tells the view.
    void listChanged();

    TripBookingsArgs args_;
    TripBookingsBackend backend_;
    TripBookingsPrompts prompts_;
    std::map<QString, List> members_;
    List group_;
    bool started_ = false;
    bool loading_ = true;
    int readLimitMs_ = kReadLimitMs;
};

} // namespace orvello
