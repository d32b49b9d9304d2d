#include "app/shared/services/user_repository.h"

#include "app/shared/utils/log.h"

namespace orvello {

QCoro::Task<std::vector<User>> UserRepository::searchColleagues(QString query) const
{
    std::vector<User> colleagues;
    const QString self = signedInUserId();
    if (self.isEmpty())
        co_return colleagues;
    const std::optional<User> me = co_await getCurrentUser();
    if (!me)
        co_return colleagues;
    const QString own = me->email.trimmed().toLower();
    const qsizetype at = own.indexOf(QLatin1Char('@'));
    const QString domain = at < 0 ? QString() : own.mid(at + 1);
    if (domain.isEmpty())
        co_return colleagues;
    // Matched on the whole domain after the "@": a sub-domain is another
    // organisation as far as the book is concerned.
    const QString suffix = QLatin1Char('@') + domain;
    const std::vector<User> hits = co_await searchUsers(query);
    for (const User& hit : hits) {
        if (hit.id == self || hit.isPending)
            continue;
        if (!hit.email.trimmed().toLower().endsWith(suffix))
            continue;
        colleagues.push_back(hit);
    }
    co_return colleagues;
}

} // namespace orvello
