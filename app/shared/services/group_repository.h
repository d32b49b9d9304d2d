#pragma once

#include "app/shared/models/group_type.h"
#include "app/shared/models/member_rate.h"
#include "app/shared/services/store_access.h"
#include "platform/docstore/document_store.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace orvello {

// Creates, reads, streams and changes groups/{groupId}. After creation every
// change is a partial update of the named fields, so it fails with
// "not-found" when the group is gone; removed values are field deletions.
class GroupRepository {
public:
    // Removes the group's trip records before the group itself goes.
    using TripCleanup = std::function<QCoro::Task<>(QString groupId)>;
    // The trip clean-up of a repository acting for the given user.
    using TripCleanupMaker = std::function<TripCleanup(CurrentUserId currentUserId)>;
    using SnapshotHandler = std::function<void(const docstore::QuerySnapshot&)>;
    using DocumentHandler = std::function<void(const docstore::DocumentSnapshot&)>;
    using ErrorHandler = std::function<void(const docstore::StoreError&)>;

    // Without a clean-up, the one made by setDefaultTripCleanup's maker
    // removes the group's trip records.
    explicit GroupRepository(CurrentUserId currentUserId = {}, TripCleanup tripCleanup = {});

    // The trip records belong to a feature this code cannot name, so the app
    // says how they go when it registers its features; until then a
    // repository without a clean-up of its own deletes only the group.
    static void setDefaultTripCleanup(TripCleanupMaker make);

    // Who this repository acts for; empty when nobody is signed in.
    QString signedInUid() const { return signedInUserId(currentUserId_); }

    QCoro::Task<QString> createGroup(QString name, GroupType type, QString defaultCurrency = QStringLiteral("GBP"));

    // Every group listing the signed-in user in `members`, deleted and
    // archived ones included. Throws at once when nobody is signed in.
    docstore::ListenerRegistration streamMyGroups(SnapshotHandler onSnapshot, ErrorHandler onError = {}) const;
    docstore::ListenerRegistration streamDeletedGroups(SnapshotHandler onSnapshot, ErrorHandler onError = {}) const;
    // The same groups as streamDeletedGroups, read once.
    QCoro::Task<docstore::QuerySnapshot> getDeletedGroups() const;
    docstore::ListenerRegistration streamGroup(
        const QString& groupId, DocumentHandler onSnapshot, ErrorHandler onError = {}) const;

    // Never fails: a failure is logged and gives nothing; so does a missing
    // document.
    QCoro::Task<std::optional<docstore::DocumentSnapshot>> getGroup(QString groupId) const;

    // The settings and rates are the group's administrators': anyone else
    // gets "permission-denied". An end before the start, and a rate that is
    // not a finite number above zero, are refused with "invalid-argument".
    QCoro::Task<> updateGroup(QString groupId, QString name, GroupType type) const;
    QCoro::Task<> updateGroupCurrencies(QString groupId, QStringList codes) const;
    QCoro::Task<> updateGroupDates(
        QString groupId, std::optional<QDateTime> start, std::optional<QDateTime> end) const;
    QCoro::Task<> updateHiddenFeatures(QString groupId, QStringList keys) const;
    QCoro::Task<> updateBalanceDisplay(QString groupId, QString mode) const;
    QCoro::Task<> updateGroupCategories(QString groupId, std::optional<QStringList> categoryIds) const;
    QCoro::Task<> updateGroupExchangeRates(QString groupId, std::map<QString, double> rates) const;
    QCoro::Task<> reorderGroups(QStringList groupIds) const;
    // Archiving, unarchiving, deleting, restoring and deleting for good are
    // the group's administrators' (adminsFromData): anyone else gets
    // "permission-denied" and the group stays as it was.
    QCoro::Task<> archiveGroup(QString groupId) const;
    QCoro::Task<> unarchiveGroup(QString groupId) const;
    QCoro::Task<> deleteGroup(QString groupId) const;
    QCoro::Task<> restoreGroup(QString groupId) const;
    // Keeps the ledger subcollections; stops before the delete when the trip
    // clean-up fails.
    QCoro::Task<> permanentlyDeleteGroup(QString groupId) const;

    QCoro::Task<> addMember(QString groupId, QString userId) const;
    // Takes the member out of `members`, `archivedMembers` and `admins`, so
    // no one who left keeps the group's administration. The only
    // administrator is refused ("failed-precondition") until another is
    // named.
    QCoro::Task<> removeMember(QString groupId, QString userId) const;
    QCoro::Task<> archiveMember(QString groupId, QString userId) const;
    QCoro::Task<> unarchiveMember(QString groupId, QString userId) const;
    QCoro::Task<> setMembers(QString groupId, QStringList userIds) const;
    // Naming and dropping administrators is the administrators' own
    // ("permission-denied" for anyone else); the last one cannot be dropped
    // ("failed-precondition").
    QCoro::Task<> addAdmin(QString groupId, QString userId) const;
    QCoro::Task<> removeAdmin(QString groupId, QString userId) const;
    QCoro::Task<> setSplitExclusion(QString groupId, QString userId, bool excluded) const;
    // A percentage of a share or a weight outside 1 to 99, and a budget cap
    // that is not a finite number above zero, are refused with
    // "invalid-argument": the split would otherwise charge the others more
    // than the whole expense, or nothing at all.
    QCoro::Task<> setMemberRate(QString groupId, QString userId, MemberRate rate) const;
    QCoro::Task<> clearMemberRate(QString groupId, QString userId) const;
    // Drops member ids whose users/{id} profile no longer exists; returns how
    // many were dropped. The administrators' only.
    [[nodiscard]] QCoro::Task<int> cleanupPhantomMembers(QString groupId) const;

    // Why `rate` cannot be stored, or empty when it can.
    static QString memberRateProblem(const MemberRate& rate);

    // Whether `userId` is one of the group's administrators in `data`; a
    // damaged `admins` field counts as nobody.
    static bool isAdmin(const docstore::Map& data, const QString& userId);

    // Parsers of a group document's fields; they never throw, since any
    // member's client writes the document. Absent fields, and fields of the
    // wrong kind (a list holding anything but texts among them), give the
    // defaults, except that a damaged `admins` names nobody; a rate that is
    // not a number is left out.
    static std::optional<QStringList> categoriesFromData(const docstore::Map& data);
    // Entries that do not parse are skipped.
    static std::map<QString, MemberRate> memberRatesFromData(const docstore::Map& data);
    static QStringList adminsFromData(const docstore::Map& data);
    static std::map<QString, double> exchangeRatesFromData(const docstore::Map& data);
    static QStringList currenciesFromData(const docstore::Map& data);
    static QStringList hiddenFeaturesFromData(const docstore::Map& data);
    static std::pair<std::optional<QDateTime>, std::optional<QDateTime>> datesFromData(const docstore::Map& data);
    static QStringList splitExcludedFromData(const docstore::Map& data);

private:
    QString requireUser(const char* operation) const;
    // Throws "not-found" for a missing group and "permission-denied" unless
    // the signed-in user administers it; `action` completes "Only the
    // group's administrators can …".
    QCoro::Task<> requireAdmin(QString groupId, const char* operation, const char* action) const;
    docstore::DocumentReference group(const QString& groupId) const;
    QCoro::Task<> update(QString groupId, docstore::Map fields) const;
    TripCleanup tripCleanup() const;

    CurrentUserId currentUserId_;
    TripCleanup tripCleanup_;
};

} // namespace orvello
