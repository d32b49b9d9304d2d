#pragma once

#include "app/shared/models/household.h"
#include "platform/docstore/document_store.h"

#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// The outcome of inviting one person into a household.
enum class InviteResult { added, pending, pendingEmailSent, alreadyMember, inAnotherHousehold };

// households/{id}, its budget history and the household fields it writes
// into users' documents (householdId, pendingHouseholdInviteId), and the
// "household_invite" notice. A light object on the app's store: make one
// where it is needed. The signed-in user is asked of the account service at
// every call, and every operation fails without one.
//
// Who may do what is checked here and again by the server's rules: rename,
// removal of others, revoking and deleting are the owner's (createdBy);
// inviting, the linked groups and the budget store need a member. A refusal
// throws a "permission-denied" store error whose text the screens show.
class HouseholdRepository {
public:
    HouseholdRepository() = default;

    // Writes a new household with the signed-in user as its creator and only
    // member, then links it from users/{uid}.householdId (merged, with
    // updatedAt). The name is stored as given. Returns the new id. Refused
    // while the user is listed in another household.
    QCoro::Task<QString> createHousehold(QString name) const;

    // None when the document does not exist. A read failure, a malformed id
    // and a field stored with the wrong type are thrown as store errors.
    QCoro::Task<std::optional<Household>> getHousehold(QString id) const;
    // Live: none while the document does not exist. A document that cannot
    // be read is reported through onError (with one log line).
    docstore::ListenerRegistration streamHousehold(QString id,
        std::function<void(const std::optional<Household>&)> onChange,
        std::function<void(const QString&)> onError = {}) const;

    // The address is trimmed and lower-cased; "Invalid email address" when
    // it is not one; "Not authorised to invite members to this household"
    // for a caller who is not a member (or a missing household).
    QCoro::Task<InviteResult> inviteByEmail(QString email, QString householdId) const;
    QCoro::Task<InviteResult> inviteContactByUid(QString householdId, QString uid) const;

    // Fails ("failed-precondition") and writes nothing without an open
    // invitation for the signed-in user; joins the household's location
    // group after the household.
    QCoro::Task<> acceptHouseholdInvite(QString householdId) const;
    // The invitee's link (pendingHouseholdInviteId) is cleared only while it
    // still names this household; the notice stays.
    QCoro::Task<> rejectHouseholdInvite(QString householdId) const;
    // Owner only.
    QCoro::Task<> revokeInvite(QString email, QString householdId) const;
    QCoro::Task<> revokePendingUidInvite(QString householdId, QString uid) const;

    // The owner cannot leave while others remain; the last member to leave
    // deletes the household.
    QCoro::Task<> leaveHousehold(QString householdId) const;
    // Owner (or sole member) only; nothing for a household that is gone.
    // Clears every member's householdId and every invitee's
    // pendingHouseholdInviteId that still name it, removes the budget
    // history and the household in one batch; groups and lists stay.
    QCoro::Task<> deleteHousehold(QString householdId) const;
    // Owner only; never the owner's own row.
    QCoro::Task<> removeMember(QString householdId, QString uid) const;
    // Owner only.
    QCoro::Task<> renameHousehold(QString householdId, QString name) const;

    QCoro::Task<> setLocationGroup(QString householdId, std::optional<QString> groupId) const;
    QCoro::Task<> setBillSplitGroup(QString householdId, std::optional<QString> groupId) const;

    // Newest first, at most 24; empty on any failure.
    // The household's shared budget: the `budgetLimits` and `plannedSpend`
    // of households/{id}, each limited to the 13 parent categories, numbers
    // read as doubles. None when the document is missing. A member's only;
    // a failed read reaches the caller.
    struct BudgetPlan {
        QMap<QString, double> limits;
        QMap<QString, double> planned;
        friend bool operator==(const BudgetPlan&, const BudgetPlan&) = default;
    };
    QCoro::Task<std::optional<BudgetPlan>> getBudgetPlan(QString householdId) const;
    // Replaces both maps whole, so a category left out is gone; the
    // document's other fields stay. A member's only; a failure reaches the
    // caller.
    QCoro::Task<> saveBudgetPlan(QString householdId, QMap<QString, double> limits, QMap<QString, double> planned) const;
    QCoro::Task<std::vector<docstore::Map>> getBudgetHistory(QString householdId) const;
    QCoro::Task<> saveBudgetHistoryMonth(QString householdId, QString month, docstore::Map data) const;
    QCoro::Task<> saveSpendingCache(QString householdId, docstore::Map cache) const;
    QCoro::Task<std::optional<docstore::Map>> getSpendingCache(QString householdId) const;

    // Turns the e-mail invitations waiting for `email` (households whose
    // invitedEmails hold it) into in-app invitations of the signed-in user,
    // with their notices. Refused unless `email` is the account's verified
    // address. A household that cannot be changed is logged and skipped.
    // Returns how many.
    QCoro::Task<int> claimEmailInvitations(QString email) const;
};

} // namespace orvello
