#include "app/features/net_worth/repositories/net_worth_repository.h"

#include "platform/docstore/errors.h"

namespace orvello {

QCoro::Task<> NetWorthRepository::acceptCoOwnership(QString, QString, QString) const
{
    throw docstore::StoreError::internal(QStringLiteral("Not available yet"));
    co_return;
}
QCoro::Task<> NetWorthRepository::rejectCoOwnership(QString) const
{
    throw docstore::StoreError::internal(QStringLiteral("Not available yet"));
    co_return;
}
QCoro::Task<> NetWorthRepository::applyUpdateProposal(QString, std::optional<docstore::Map>, QString,
    std::optional<QString>, QString, double, std::optional<QString>) const
{
    throw docstore::StoreError::internal(QStringLiteral("Not available yet"));
    co_return;
}

} // namespace orvello
