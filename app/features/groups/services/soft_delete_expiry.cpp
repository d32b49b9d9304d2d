/*
 * Decides what becomes of soft-deleted groups when the group list opens. Each group's deletion
 * time is compared with the clock: past the window it is deleted or skipped, inside it becomes a
 * record with the days left. The two text functions turn those records into the panel's title and
 * lines. The time functions take the current moment as a parameter, so their results depend on
 * their arguments alone.
 */
#include "app/features/groups/services/soft_delete_expiry.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/log.h"

#include <algorithm>

namespace orvello {

namespace {
constexpr qint64 kMsPerDay = 24LL * 60 * 60 * 1000;
}

int restoreDaysLeft(const QDateTime& deletedAt, const QDateTime& now)
{
    // Integer division truncates toward zero, so a deletion a little ahead of
    // this clock counts 0 days gone.
    const qint64 elapsedDays = deletedAt.msecsTo(now) / kMsPerDay;
    // Deleted 2.5 days ago: 2 whole days gone, 5 left. The clamp holds the result at 7 for a
    // deletion time days ahead of the clock, and at 0 once more than 7 days have gone.
    return int(std::clamp<qint64>(kRestoreWindowDays - elapsedDays, 0, kRestoreWindowDays));
}

bool restoreWindowPassed(const QDateTime& deletedAt, const QDateTime& now)
{
    // Strictly earlier, so a group deleted exactly seven days ago is still inside the window, with
    // 0 days left.
    return deletedAt < now.addSecs(-kRestoreWindowSeconds);
}

std::optional<QDateTime> deletedAtOf(const docstore::Map& data)
{
    const docstore::Value* v = fields::find(data, "deletedAt");
    if (!v)
        return std::nullopt;
    const auto t = v->asTimestamp();
    if (!t)
        return std::nullopt;
    return t->toDateTime();
}

QString pendingDeletionTitle(int count)
{
    return QString::number(count) + QStringLiteral(" group") + (count == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" pending deletion");
}

QString pendingDeletionLine(const PendingDeletion& pending)
{
    const QString when = pending.daysLeft == 0
        ? QStringLiteral("less than a day")
        : QString::number(pending.daysLeft) + QStringLiteral(" day") + (pending.daysLeft == 1 ? QString() : QStringLiteral("s"));
    return QStringLiteral("\"") + pending.name + QStringLiteral("\" will be permanently deleted in ") + when
        + QStringLiteral(". Restore it from Recently Deleted to keep it.");
}

QCoro::Task<std::optional<std::vector<PendingDeletion>>> checkExpiredSoftDeletions(GroupRepository repository, QString myUid)
{
    std::vector<PendingDeletion> pending;
    if (myUid.isEmpty())
        co_return pending;
    try {
        const docstore::QuerySnapshot snapshot = co_await repository.getDeletedGroups();
        for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
            const docstore::Map data = doc.data();
            const std::optional<QDateTime> deletedAt = deletedAtOf(data);
            if (!deletedAt)
                continue;
            // Read anew for each group, since a deletion awaited earlier in the loop takes time;
            // both checks below share the one value and so agree.
            const QDateTime now = Clock::now();
            if (restoreWindowPassed(*deletedAt, now)) {
                if (GroupRepository::isAdmin(data, myUid))
                    co_await repository.permanentlyDeleteGroup(doc.id());
                continue;
            }
            PendingDeletion entry;
            entry.daysLeft = restoreDaysLeft(*deletedAt, now);
            entry.id = doc.id();
            entry.name = fields::optString(data, "name").value_or(QStringLiteral("Group"));
            pending.push_back(std::move(entry));
        }
    } catch (const std::exception& e) {
        log::logFailure(log::ledger(), u"SoftDeleteExpiry.checkExpiredSoftDeletions", e);
        // Drops the records gathered so far. No value means failure, which the caller can tell
        // from an empty list.
        co_return std::nullopt;
    }
    co_return pending;
}

} // namespace orvello
