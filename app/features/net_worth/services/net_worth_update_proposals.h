#pragma once

#include "app/features/net_worth/models/net_worth_item.h"
#include "app/shared/models/app_notification.h"
#include "app/shared/models/relationship.h"
#include "platform/auth/auth.h"
#include "platform/docstore/value.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace orvello {

// How a co-ownership notice names the account that sent it: the display
// name when it is not blank, else the e-mail, else "A colleague"; id and
// e-mail empty when the account has none.
struct NetWorthNoticeSender {
    QString uid{};
    QString name{};
    QString email{};

    static NetWorthNoticeSender fromAccount(const std::optional<platform::AuthUser>& account);
    // The signed-in account's.
    static NetWorthNoticeSender signedIn();
};

// What one owner's change to their copy says to the other owner: the item
// after the change, and for a loan change the whole stored loan map.
struct NetWorthProposalContent {
    QString name{};
    std::optional<QString> notes{};
    QString typeName{};
    double value = 0;
    std::optional<docstore::Map> loanDetails{};
    std::optional<QString> updateNote{};
};

// The invitation that tells `coOwnerUid` about `item`, with the inviter's
// share as chosen (`ownerShare`); the message centre reads its data keys.
AppNotification netWorthInvitationNotice(
    const NetWorthItem& item, double ownerShare, Relationship relationship, const NetWorthNoticeSender& sender);
// The proposal for the other owner's copy (`linkedItemId` of the working
// copy). Its data always holds `loanDetails`, null without a map.
AppNotification netWorthProposalNotice(
    const NetWorthItem& workingCopy, const NetWorthProposalContent& content, const NetWorthNoticeSender& sender);
// Only an accepted co-ownership with a linked copy has another copy to keep
// in step: pending, declined and removed co-owners are told nothing.
bool netWorthProposalDue(const NetWorthItem& workingCopy);

// The two notices that cross from one owner's net worth into the other's
// inbox. The detail screen and the loan cards run the proposal step after
// each change they write to a co-owned item, since neither owner ever
// writes the other's copy: the change reaches it only when its owner
// accepts the proposal in the message centre.
class NetWorthUpdateProposals {
public:
    // Sends the invitation for `item` to `coOwnerUid`. Failures reach the
    // caller.
    QCoro::Task<> sendInvitation(
        NetWorthItem item, QString coOwnerUid, double ownerShare, Relationship relationship) const;
    // Sends the proposal when one is due; true when it was sent, false when
    // none was due. A failure to send reaches the caller.
    [[nodiscard]] QCoro::Task<bool> sendUpdateProposal(NetWorthItem workingCopy, NetWorthProposalContent content) const;

    static constexpr const char* kInviteType = "net_worth_coowner_invite";
    static constexpr const char* kProposalType = "net_worth_update_proposal";
};

} // namespace orvello
