/*
 * Builds and sends the two notices that pass between co-owners of an item: an invitation, and a
 * proposal to update the other owner's copy. Plain functions turn an item and a sender into a
 * notice, and the class adds the signed-in account and hands the result to the notification
 * repository. The data map's keys are what the receiving side reads, so renaming one here breaks
 * that side.
 */
#include "app/features/net_worth/services/net_worth_update_proposals.h"

#include "app/shared/services/app_notification_repository.h"
#include "app/shared/services/store_access.h"

namespace orvello {

namespace {

QString netWorthNoticeQuoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

// Without an account, uid and e-mail stay empty and the name becomes "A colleague". A display name
// of only spaces counts as missing, but a usable one is kept untrimmed.
NetWorthNoticeSender NetWorthNoticeSender::fromAccount(const std::optional<platform::AuthUser>& account)
{
    NetWorthNoticeSender sender;
    if (account) {
        sender.uid = account->uid;
        sender.email = account->email;
    }
    if (account && !account->displayName.trimmed().isEmpty())
        sender.name = account->displayName;
    else if (!sender.email.isEmpty())
        sender.name = sender.email;
    else
        sender.name = QStringLiteral("A colleague");
    return sender;
}

NetWorthNoticeSender NetWorthNoticeSender::signedIn()
{
    return fromAccount(signedInAccount());
}

AppNotification netWorthInvitationNotice(
    const NetWorthItem& item, double ownerShare, Relationship relationship, const NetWorthNoticeSender& sender)
{
    AppNotification notice;
    notice.type = QString::fromLatin1(NetWorthUpdateProposals::kInviteType);
    notice.title = QStringLiteral("Co-ownership invitation");
    notice.body = sender.name + QStringLiteral(" has invited you to co-own ") + netWorthNoticeQuoted(item.name)
        + QStringLiteral(".");
    docstore::Map& data = notice.data;
    data[QStringLiteral("itemId")] = item.id;
    data[QStringLiteral("itemName")] = item.name;
    data[QStringLiteral("itemType")] = netWorthItemTypeName(item.type);
    data[QStringLiteral("currentValue")] = item.currentValue;
    data[QStringLiteral("ownerShare")] = ownerShare;
    // The shares are percentages that add up to 100: an owner share of 60 leaves 40 for the
    // co-owner.
    data[QStringLiteral("coOwnerShare")] = 100 - ownerShare;
    data[QStringLiteral("ownerUid")] = sender.uid;
    data[QStringLiteral("ownerName")] = sender.name;
    data[QStringLiteral("ownerEmail")] = sender.email;
    data[QStringLiteral("coOwnerRelationship")] = relationshipName(relationship);
    // Absent and empty notes are treated alike: the key is left out.
    if (item.notes && !item.notes->isEmpty())
        data[QStringLiteral("notes")] = *item.notes;
    return notice;
}

// Name, type and value come from the content, which holds the item after the change; the working
// copy supplies only the link to the other copy.
AppNotification netWorthProposalNotice(
    const NetWorthItem& workingCopy, const NetWorthProposalContent& content, const NetWorthNoticeSender& sender)
{
    AppNotification notice;
    notice.type = QString::fromLatin1(NetWorthUpdateProposals::kProposalType);
    notice.title = QStringLiteral("Update proposed: ") + content.name;
    notice.body = sender.name + QStringLiteral(" has updated ") + netWorthNoticeQuoted(content.name)
        + QStringLiteral(".");
    docstore::Map& data = notice.data;
    // This is the id of the recipient's copy, not the sender's. The empty fallback is not reached
    // through sendUpdateProposal(), which first checks that the link is set.
    data[QStringLiteral("itemId")] = workingCopy.linkedItemId.value_or(QString());
    data[QStringLiteral("proposerName")] = sender.name;
    data[QStringLiteral("proposerUid")] = sender.uid;
    data[QStringLiteral("name")] = content.name;
    data[QStringLiteral("type")] = content.typeName;
    data[QStringLiteral("currentValue")] = content.value;
    if (content.notes && !content.notes->isEmpty())
        data[QStringLiteral("notes")] = *content.notes;
    if (content.updateNote && !content.updateNote->isEmpty())
        data[QStringLiteral("updateNote")] = *content.updateNote;
    // Both branches are wrapped in Value so that the conditional has one type.
    data[QStringLiteral("loanDetails")]
        = content.loanDetails ? docstore::Value(*content.loanDetails) : docstore::Value(nullptr);
    return notice;
}

// Each id must be both present and non-empty, and the status must match exactly. With both ids set
// but the status "pending", the result is false.
bool netWorthProposalDue(const NetWorthItem& workingCopy)
{
    return workingCopy.coOwnerUid && !workingCopy.coOwnerUid->isEmpty()
        && workingCopy.coOwnerStatus == QStringLiteral("accepted") && workingCopy.linkedItemId
        && !workingCopy.linkedItemId->isEmpty();
}

// The arguments are taken by value because the coroutine may still be running after the caller's
// own objects are gone.
QCoro::Task<> NetWorthUpdateProposals::sendInvitation(
    NetWorthItem item, QString coOwnerUid, double ownerShare, Relationship relationship) const
{
    const AppNotification notice
        = netWorthInvitationNotice(item, ownerShare, relationship, NetWorthNoticeSender::signedIn());
    const AppNotificationRepository notifications;
    co_await notifications.sendTo(coOwnerUid, notice);
}

QCoro::Task<bool> NetWorthUpdateProposals::sendUpdateProposal(
    NetWorthItem workingCopy, NetWorthProposalContent content) const
{
    // This test must stay ahead of the send: it establishes that coOwnerUid holds a value before
    // it is dereferenced below.
    if (!netWorthProposalDue(workingCopy))
        co_return false;
    const AppNotification notice = netWorthProposalNotice(workingCopy, content, NetWorthNoticeSender::signedIn());
    const AppNotificationRepository notifications;
    co_await notifications.sendTo(*workingCopy.coOwnerUid, notice);
    // Reached only once sendTo() has finished without throwing, so true is never returned for a
    // failed send.
    co_return true;
}

} // namespace orvello
