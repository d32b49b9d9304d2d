#pragma once

#include "app/features/net_worth/models/loan_details.h"
#include "app/features/net_worth/models/net_worth_item.h"
#include "app/shared/models/relationship.h"
#include "app/shared/services/store_access.h"
#include "platform/docstore/document_store.h"
#include "platform/docstore/value.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvello {

// The live item list of one user, merged from two queries (the user's own
// items and the owners' items they are invited to). Destroying it or
// cancel() stops both queries at once; nothing is delivered afterwards.
class NetWorthItemsStream {
public:
    NetWorthItemsStream() = default;
    NetWorthItemsStream(NetWorthItemsStream&&) noexcept = default;
    NetWorthItemsStream& operator=(NetWorthItemsStream&&) noexcept = default;
    NetWorthItemsStream(const NetWorthItemsStream&) = delete;
    NetWorthItemsStream& operator=(const NetWorthItemsStream&) = delete;
    ~NetWorthItemsStream();

    void cancel();
    bool isActive() const { return merge_ != nullptr; }

private:
    friend class NetWorthRepository;
    struct Merge;

    std::shared_ptr<Merge> merge_;
    docstore::ListenerRegistration own_;
    docstore::ListenerRegistration shared_;
};

// netWorthItems/{id} with their history, and the co-ownership links between
// two users' copies of an item. A light object on the app's store; the
// signed-in user is asked of the account service at every call. Nothing is
// caught: every store failure and refusal reaches the caller, a refusal as
// a store error whose message the screens show as it is. Every change by
// item id is the owner's alone: another user (a co-owner too, whose changes
// go as proposals) is refused with "Not authorised to change this item", a
// missing item with "Item not found", before anything is written.
class NetWorthRepository {
public:
    using ItemsHandler = std::function<void(const std::vector<NetWorthItem>&)>;
    using SnapshotHandler = std::function<void(const docstore::QuerySnapshot&)>;
    using ErrorHandler = std::function<void(const docstore::StoreError&)>;

    NetWorthRepository() = default;
    // For tests: `currentUser` names the signed-in user.
    explicit NetWorthRepository(CurrentUserId currentUser)
        : currentUser_(std::move(currentUser))
    {
    }

    // Live: the signed-in user's own items and the items they are invited
    // to (open invitation or none, not yet mirrored), each id once (the own
    // reading wins), by createdAt. Every answer of either query emits the
    // join of the latest of both; an error of one is passed on and the other
    // goes on. Throws NoUserLoggedInError at once when nobody is signed in.
    NetWorthItemsStream streamMyItems(ItemsHandler onItems, ErrorHandler onError = {}) const;

    // Live: the item's history entries, newest first; read them with
    // historyFromSnapshot. A malformed id throws "invalid-argument" at once.
    docstore::ListenerRegistration streamHistory(
        QString itemId, SnapshotHandler onSnapshot, ErrorHandler onError = {}) const;
    static std::vector<NetWorthHistoryEntry> historyFromSnapshot(const docstore::QuerySnapshot& snapshot);

    // A new item of the signed-in user and its first history entry ("Initial
    // value"), in one batch so that neither exists without the other.
    // Returns the new id.
    QCoro::Task<QString> createItem(
        QString name, std::optional<QString> notes, NetWorthItemType type, double currentValue) const;
    // One batch: currentValue with updatedAt, and a history entry noted
    // with `note` (or null).
    QCoro::Task<> updateValue(QString itemId, std::optional<QString> note, double value) const;
    // The item and its whole history; the co-owner's copy stays.
    QCoro::Task<> deleteItem(QString itemId) const;

    // Names the co-owner and the shares. A new invitation (a first or a
    // different co-owner) reopens it as "pending" and drops the link to
    // any earlier co-owner's copy, so that the new invitee is shown the item
    // and may accept it; otherwise the status and link stay.
    QCoro::Task<> setCoOwner(QString coOwnerEmail, QString coOwnerUid, QString itemId, bool isNewInvite,
        Relationship relationship, double ownerShare) const;
    // Back to sole ownership (share 100), link dropped; the co-owner's copy
    // stays as it is.
    QCoro::Task<> removeCoOwner(QString itemId) const;

    // None when the item does not exist; a malformed id ("invalid-argument")
    // and read failures are thrown.
    QCoro::Task<std::optional<NetWorthItem>> getItem(QString itemId) const;

    // Fails with "Item not found" when the item is missing and with "Not
    // authorised to accept this co-ownership invitation" unless it names the
    // signed-in user as its co-owner; otherwise adds the user's mirrored copy
    // and marks the owner's item accepted and linked, in one batch. An
    // invitation already accepted (the owner's item is mirrored) is refused,
    // so a second answer never makes a second copy.
    QCoro::Task<> acceptCoOwnership(QString itemId, QString ownerEmail, QString ownerUid) const;
    // Only for the item's co-owner: coOwnerStatus "rejected" and updatedAt.
    QCoro::Task<> rejectCoOwnership(QString itemId) const;
    // Only for the user's own item: updates it with a co-owner's proposal
    // and a history note (the update note, else "Accepted update from
    // co-owner"), then replaces its loan details when a map is given. When
    // the second step fails the first stays applied.
    QCoro::Task<> applyUpdateProposal(QString itemId, std::optional<docstore::Map> loanDetails, QString name,
        std::optional<QString> notes, QString itemTypeName, double value, std::optional<QString> updateNote) const;

    // One batch: the item's name, type, value and notes (none removes them)
    // with updatedAt, and a history entry of the value noted with
    // `updateNote` (or null).
    QCoro::Task<> updateItem(QString itemId, QString name, std::optional<QString> notes, NetWorthItemType type,
        double currentValue, std::optional<QString> updateNote = std::nullopt) const;
    // Replaces the whole stored loan map, with updatedAt.
    QCoro::Task<> updateLoanDetails(QString itemId, LoanDetails details) const;
    QCoro::Task<> removeLoanDetails(QString itemId) const;
    // Replaces the whole stored details map, with updatedAt.
    QCoro::Task<> updateAssetDetails(AssetDetails details, QString itemId) const;
    QCoro::Task<> removeAssetDetails(QString itemId) const;

    // The signed-in user's newest 24 snapshots, oldest first: each stored
    // map ("recordedAt" as a store timestamp) with "id" added.
    QCoro::Task<std::vector<docstore::Map>> getRecentSnapshots() const;
    // A snapshot of the totals now; netWorth leaves potential liabilities out.
    QCoro::Task<> recordSnapshot(double totalAssets, double totalDebts) const;
    // The totals published on the signed-in user's profile for their
    // partners; fails when the profile does not exist.
    QCoro::Task<> updateNwSummary(double totalAssets, double totalDebts, double totalPotential) const;

    static constexpr const char* kInitialValueNote = "Initial value";
    static constexpr int kRecentSnapshotCount = 24;

    static constexpr const char* kAcceptedUpdateNote = "Accepted update from co-owner";

private:
    CurrentUserId currentUser_;
};

} // namespace orvello
