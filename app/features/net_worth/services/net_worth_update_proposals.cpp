#include "app/features/net_worth/services/net_worth_update_proposals.h"

namespace orvello {

NetWorthNoticeSender NetWorthNoticeSender::fromAccount(const std::optional<platform::AuthUser>&)
{
    return {};
}

NetWorthNoticeSender NetWorthNoticeSender::signedIn()
{
    return {};
}

AppNotification netWorthInvitationNotice(const NetWorthItem&, double, Relationship, const NetWorthNoticeSender&)
{
    return {};
}

AppNotification netWorthProposalNotice(const NetWorthItem&, const NetWorthProposalContent&, const NetWorthNoticeSender&)
{
    return {};
}

bool netWorthProposalDue(const NetWorthItem&)
{
    return false;
}

QCoro::Task<> NetWorthUpdateProposals::sendInvitation(NetWorthItem, QString, double, Relationship) const
{
    co_return;
}

QCoro::Task<bool> NetWorthUpdateProposals::sendUpdateProposal(NetWorthItem, NetWorthProposalContent) const
{
    co_return false;
}

} // namespace orvello
