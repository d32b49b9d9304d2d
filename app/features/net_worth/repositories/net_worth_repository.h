#pragma once

#include "app/features/net_worth/models/loan_details.h"
#include "app/features/net_worth/models/net_worth_item.h"
#include "app/shared/services/store_access.h"
#include "platform/docstore/value.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace orvello {

// netWorthItems/{id} with their history, and the co-ownership links between
// two users' copies of an item. A light object on the app's store; the
// signed-in user is asked of the account service at every call. Nothing is
// caught: every store failure and refusal reaches the caller, a refusal as
// a store error whose message the screens show as it is.
class NetWorthRepository {
public:
    NetWorthRepository() = default;
    // For tests: `currentUser` names the signed-in user.
    explicit NetWorthRepository(CurrentUserId currentUser)
        : currentUser_(std::move(currentUser))
    {
    }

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

    static constexpr const char* kAcceptedUpdateNote = "Accepted update from co-owner";

private:
    CurrentUserId currentUser_;
};

} // namespace orvello
