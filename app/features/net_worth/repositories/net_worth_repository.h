#pragma once

#include "platform/docstore/value.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace orvello {

// netWorthItems/{id} with their history, and the co-ownership links between
// two users' copies of an item. A light object on the app's store; the
// signed-in user is asked of the account service at every call. Nothing is
// caught: every store failure and refusal reaches the caller.
class NetWorthRepository {
public:
    NetWorthRepository() = default;

    // Fails with "Item not found" when the item is missing and with "Not
    // authorised to accept this co-ownership invitation" unless it names the
    // signed-in user as its co-owner; otherwise adds the user's mirrored copy
    // and marks the owner's item accepted and linked, in one batch.
    QCoro::Task<> acceptCoOwnership(QString itemId, QString ownerEmail, QString ownerUid) const;
    // Only for the item's co-owner: coOwnerStatus "rejected" and updatedAt.
    QCoro::Task<> rejectCoOwnership(QString itemId) const;
    // Updates the user's own item with a co-owner's proposal and a history
    // note (the update note, else "Accepted update from co-owner"), then
    // replaces its loan details when a map is given.
    QCoro::Task<> applyUpdateProposal(QString itemId, std::optional<docstore::Map> loanDetails, QString name,
        std::optional<QString> notes, QString itemTypeName, double value, std::optional<QString> updateNote) const;
};

} // namespace orvello
