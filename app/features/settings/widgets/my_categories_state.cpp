/*
 * Holds the enabled category ids and the search text, and turns taps into new id lists. load()
 * fills the list from the repository, and until it has done so loading_ stops both toggles. They
 * edit a copy of enabled_ and pass it to apply(), which takes it over, emits changed() and then
 * starts the write. Counts and check states are worked out from enabled_ and CategoryService at
 * each call, so there is no second copy to keep in step.
 */
#include "app/features/settings/widgets/my_categories_state.h"

#include "app/shared/services/category_service.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"

#include <QPointer>

#include <algorithm>

namespace orvello {

namespace {

// The write owns its repository, so that one still under way when the
// section closes touches nothing of it.
QCoro::Task<> saveEnabled(QStringList ids)
{
    const UserRepository repository;
    QCoro::Task<> write = repository.saveEnabledCategories(std::move(ids));
    co_await std::move(write);
}

QStringList childIds(const QString& parentId)
{
    QStringList ids;
    for (const SpendingCategory& row : CategoryService::childrenOf(parentId))
        ids << row.id;
    return ids;
}

} // namespace

MyCategoriesState::MyCategoriesState(QObject* parent)
    : QObject(parent)
{
}

void MyCategoriesState::start()
{
    runInBackground(load(), QStringLiteral("MyCategoriesState.load"));
}

QCoro::Task<> MyCategoriesState::load()
{
    // The object can be destroyed while the read is pending; self is then null, and no member may
    // be touched after the wait.
    QPointer<MyCategoriesState> self(this);
    const UserRepository repository;
    const QStringList stored = co_await repository.getEnabledCategories();
    if (!self)
        co_return;
    // Stored a, b, a becomes a, b. summary() and the last-one test in toggleOne() count entries,
    // so a repeat would falsify both.
    QStringList unique;
    for (const QString& id : stored) {
        if (!unique.contains(id))
            unique << id;
    }
    enabled_ = unique;
    loading_ = false;
    emit changed();
}

void MyCategoriesState::setSearchText(const QString& text)
{
    if (text == search_)
        return;
    search_ = text;
    emit changed();
}

QString MyCategoriesState::summary() const
{
    if (loading_)
        return QStringLiteral("Loading…");
    return QStringLiteral("%1 of %2 enabled").arg(enabled_.size()).arg(CategoryService::all().size());
}

std::vector<SpendingCategory> MyCategoriesState::flatResults() const
{
    std::vector<SpendingCategory> out;
    const QString q = query();
    for (const SpendingCategory& row : CategoryService::all()) {
        // An empty query matches every row, as every string contains the empty one.
        if (row.label.toLower().contains(q) || row.parentName.toLower().contains(q) || row.altName4.toLower().contains(q))
            out.push_back(row);
    }
    return out;
}

int MyCategoriesState::enabledCount(const QString& parentId) const
{
    int n = 0;
    for (const QString& id : childIds(parentId)) {
        if (enabled_.contains(id))
            ++n;
    }
    return n;
}

int MyCategoriesState::childCount(const QString& parentId) const
{
    return int(CategoryService::childrenOf(parentId).size());
}

MyCategoriesState::ParentCheck MyCategoriesState::parentCheck(const QString& parentId) const
{
    const int on = enabledCount(parentId);
    // Zero is tested first, so a parent without children counts as none, not as all (0 == 0).
    if (on == 0)
        return ParentCheck::none;
    return on == childCount(parentId) ? ParentCheck::all : ParentCheck::some;
}

void MyCategoriesState::tapParentRow(const QString& parentId)
{
    toggleParent(parentId, parentCheck(parentId) != ParentCheck::all);
}

void MyCategoriesState::tapParentBox(const QString& parentId)
{
    toggleParent(parentId, parentCheck(parentId) == ParentCheck::none);
}

void MyCategoriesState::toggleParent(const QString& parentId, bool enable)
{
    // Before the choice arrives there is nothing on show, and writing the
    // empty set would wipe the stored one.
    if (loading_)
        return;
    const QStringList children = childIds(parentId);
    QStringList next = enabled_;
    if (enable) {
        for (const QString& id : children) {
            if (!next.contains(id))
                next << id;
        }
    } else {
        // With a1 and b1 enabled, group a may go off because b1 remains; with only a1 enabled the
        // call ends here. An enabled id that the table lacks also counts as remaining.
        const bool othersRemain = std::any_of(next.cbegin(), next.cend(), [&](const QString& id) { return !children.contains(id); });
        if (!othersRemain)
            return;
        for (const QString& id : children)
            next.removeAll(id);
    }
    apply(next);
}

void MyCategoriesState::toggleOne(const QString& id)
{
    if (loading_)
        return;
    QStringList next = enabled_;
    if (next.contains(id)) {
        if (next.size() <= 1)
            return;
        next.removeAll(id);
    } else {
        next << id;
    }
    apply(next);
}

void MyCategoriesState::apply(QStringList enabled)
{
    // enabled_ takes a copy because the argument is moved into the write, so later taps cannot
    // alter the ids being saved.
    enabled_ = enabled;
    emit changed();
    runInBackground(saveEnabled(std::move(enabled)), QStringLiteral("MyCategoriesState.saveEnabledCategories"));
}

} // namespace orvello
