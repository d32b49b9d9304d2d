/*
 * Turns one list's item stream and the data read around it into the flat rows, mode flags and
 * suggestions that a screen shows, and carries the user's actions back to storage. start() opens
 * the stream and begins the supporting reads; new items, loaded data and mode toggles all end in
 * rebuild(), which lays rows_ out afresh and emits changed(). AppBackend passes the storage calls
 * on to the repositories. Coroutines hold the backend by shared pointer and watch the state
 * through a QPointer, because a read or a save can finish after the state is destroyed.
 */
#include "app/features/shopping/screens/shopping_list_detail_state.h"

#include "app/features/shopping/models/shopping_period.h"
#include "app/shared/services/household_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/blank_trim.h"
#include "app/shared/utils/log.h"

#include <QHash>

#include <algorithm>
#include <exception>

namespace orvello {

namespace {

// Stands for the bucket without a product group in collapsed_ and in the header rows. The shop's
// saved order marks that same bucket with an empty string instead, see orderEntry().
const QString kOtherKey = QStringLiteral("__other__");

// Forwards to two repositories held by value. Household reads are the exception:
// householdMembers() makes its own repository for the length of the call.
class AppBackend : public ShoppingListDetailBackend {
public:
    AppBackend(ShoppingRepository repository, ProductGroupRepository productGroups)
        : shopping_(std::move(repository))
        , groups_(std::move(productGroups))
    {
    }

    docstore::ListenerRegistration streamListItems(
        QString listId, ShoppingRepository::ItemsHandler onItems, ShoppingRepository::ErrorHandler onError) override
    {
        return shopping_.streamListItems(std::move(listId), std::move(onItems), std::move(onError));
    }
    QCoro::Task<QStringList> getMyAllItems() override { return groups_.getMyAllItems(); }
    QCoro::Task<std::vector<ProductGroup>> getMyGroups() override { return groups_.getMyGroups(); }
    QCoro::Task<std::vector<ShoppingList>> getMyAllLists() override { return shopping_.getMyAllLists(); }
    QCoro::Task<QStringList> getShopLayout(QString shopName) override { return shopping_.getShopLayout(std::move(shopName)); }
    QCoro::Task<> saveShopLayout(QString shopName, QStringList groupOrder) override
    {
        return shopping_.saveShopLayout(std::move(shopName), std::move(groupOrder));
    }
    // An unknown household gives nullopt rather than an empty list, so the caller can tell "not
    // found" from "no members" and keep the members it already has.
    QCoro::Task<std::optional<QStringList>> householdMembers(QString householdId) override
    {
        const HouseholdRepository households;
        const std::optional<Household> household = co_await households.getHousehold(householdId);
        if (!household)
            co_return std::nullopt;
        QStringList members = household->members;
        co_return members;
    }
    QCoro::Task<std::vector<ShoppingTemplate>> getTemplatesForContext(std::optional<QString> householdId) override
    {
        return shopping_.getTemplatesForContext(std::move(householdId));
    }
    QCoro::Task<std::vector<ShoppingTemplateItem>> getTemplateItems(QString templateId) override
    {
        return shopping_.getTemplateItems(std::move(templateId));
    }
    QCoro::Task<QString> addListItem(QString listId, ShoppingItemFields fields) override
    {
        return shopping_.addListItem(std::move(listId), std::move(fields));
    }
    QCoro::Task<> tickListItem(QString itemId, QString listId, bool ticked) override
    {
        return shopping_.tickListItem(std::move(itemId), std::move(listId), ticked);
    }
    QCoro::Task<std::optional<QByteArray>> loadItemImage(QString imageUrl) override
    {
        return shopping_.loadItemImage(std::move(imageUrl));
    }
    ShoppingRepository repository() const override { return shopping_; }
    ProductGroupRepository productGroups() const override { return groups_; }

private:
    ShoppingRepository shopping_;
    ProductGroupRepository groups_;
};

// A template item's names, each spelling once (case kept apart), ordered
// by their lower-cased forms.
QStringList distinctSortedNames(const std::vector<std::vector<ShoppingTemplateItem>>& perTemplate)
{
    QStringList names;
    QSet<QString> seen;
    for (const auto& items : perTemplate)
        for (const ShoppingTemplateItem& item : items)
            if (!seen.contains(item.name)) {
                seen.insert(item.name);
                names << item.name;
            }
    // Spellings that differ only in case compare equal here, and the stable sort keeps them in the
    // order they were first met: "milk", "Bread", "Milk" becomes "Bread", "milk", "Milk".
    std::stable_sort(names.begin(), names.end(),
        [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    return names;
}

// Reads the items of all templates side by side: QCoro tasks start when they are created, so the
// reads are under way before the first one is awaited. A failed read is thrown on to the caller,
// which then goes without template names.
QCoro::Task<QStringList> readTemplateNames(
    std::shared_ptr<ShoppingListDetailBackend> backend, std::optional<QString> householdId)
{
    const std::vector<ShoppingTemplate> templates = co_await backend->getTemplatesForContext(householdId);
    if (templates.empty())
        co_return QStringList();
    // Sized once, before the reads start, because each read is handed its own slot by index;
    // growing the vector later would move the slots from under them.
    std::vector<std::vector<ShoppingTemplateItem>> items(templates.size());
    std::exception_ptr failure;
    std::vector<QCoro::Task<>> reads;
    reads.reserve(templates.size());
    for (size_t i = 0; i < templates.size(); ++i)
        reads.push_back(collect(backend->getTemplateItems(templates[i].id), items[i], failure));
    // The reads write into items and failure, which live in this frame, so each one is awaited
    // before failure is looked at and the frame may end.
    for (QCoro::Task<>& read : reads)
        co_await std::move(read);
    if (failure)
        std::rethrow_exception(failure);
    QStringList names = distinctSortedNames(items);
    co_return names;
}

} // namespace

std::unique_ptr<ShoppingListDetailBackend> makeShoppingListDetailBackend(
    ShoppingRepository repository, ProductGroupRepository productGroups)
{
    return std::make_unique<AppBackend>(std::move(repository), std::move(productGroups));
}

// The key identifies a bucket for collapsing; it is not what the shop order stores.
QString ShoppingGroupBucket::key() const { return group ? group->id : kOtherKey; }
// The bucket without a group is written to the order as an empty string, so it can be placed
// between real groups like any other.
QString ShoppingGroupBucket::orderEntry() const { return group ? group->id : QString(); }
QString ShoppingGroupBucket::label() const { return group ? group->name : QStringLiteral("Other"); }

// Rows are laid out once here so that they match the state before any data arrives. No reading
// begins until start() is called.
ShoppingListDetailState::ShoppingListDetailState(
    ShoppingListArgs args, std::unique_ptr<ShoppingListDetailBackend> backend, QObject* parent)
    : QObject(parent)
    , args_(std::move(args))
    , backend_(std::move(backend))
{
    rebuild();
}

ShoppingListDetailState::~ShoppingListDetailState() = default;

// Opens the item stream and starts the supporting reads independently of each other, so items can
// appear before their groups are known; the rows are regrouped when the groups arrive. Both stream
// callbacks check the QPointer first, as they may run once the state is gone.
void ShoppingListDetailState::start()
{
    QPointer<ShoppingListDetailState> self(this);
    itemsListener_ = backend_->streamListItems(
        args_.listId,
        [self](const std::vector<ShoppingListItem>& items) {
            if (self)
                self->applyItems(items);
        },
        [self](const docstore::StoreError& error) {
            log::logFailure(log::ui(), u"ShoppingListDetailState.streamListItems", error);
            if (self)
                self->applyItemsError();
        });
    runInBackground(loadSupportingData(), QStringLiteral("ShoppingListDetailState.loadSupportingData"));
}

QString ShoppingListDetailState::subtitle() const
{
    return args_.shopName + QStringLiteral(" · ") + shoppingPeriodLabel(args_.period);
}

// Does nothing while a load is under way, so a repeated refresh cannot start a second set of reads
// whose results would race the first.
QCoro::Task<> ShoppingListDetailState::refreshSupportingData()
{
    if (loading_)
        co_return;
    co_await loadSupportingData();
}

// Works in two stages. The history, groups, lists, layout and household reads run together, and
// one failure among them discards them all and leaves the fields as they were. The template names
// come after, and their failure costs nothing but those names. loading_ stays true through both
// stages.
QCoro::Task<> ShoppingListDetailState::loadSupportingData()
{
    QPointer<ShoppingListDetailState> self(this);
    // The frame keeps the backend alive should the screen close while it waits.
    std::shared_ptr<ShoppingListDetailBackend> backend = backend_;
    // Copied out of args_ because the code after the first co_await may run when this object no
    // longer exists; until self has been checked, only locals are used.
    const std::optional<QString> householdId = args_.householdId;
    const QString shopName = args_.shopName;
    const QString listId = args_.listId;
    loading_ = true;
    emit loadingChanged(true);

    std::exception_ptr failure;
    // The outer optional says whether a household was asked for at all, the inner one whether it
    // was found.
    std::optional<std::optional<QStringList>> members;
    std::optional<QCoro::Task<>> householdRead;
    if (householdId) {
        members.emplace();
        householdRead.emplace(collect(backend->householdMembers(*householdId), *members, failure));
    }
    QStringList history;
    std::vector<ProductGroup> groups;
    std::vector<ShoppingList> lists;
    QStringList layout;
    QCoro::Task<> historyRead = collect(backend->getMyAllItems(), history, failure);
    QCoro::Task<> groupsRead = collect(backend->getMyGroups(), groups, failure);
    QCoro::Task<> listsRead = collect(backend->getMyAllLists(), lists, failure);
    QCoro::Task<> layoutRead = collect(backend->getShopLayout(shopName), layout, failure);
    // The tasks already run side by side, so awaiting them in turn takes about as long as the
    // slowest. All of them, the household read included, are awaited before failure is examined,
    // since they write into locals of this frame.
    co_await std::move(historyRead);
    co_await std::move(groupsRead);
    co_await std::move(listsRead);
    co_await std::move(layoutRead);
    if (householdRead)
        co_await std::move(*householdRead);

    if (failure) {
        log::logFailure(log::ui(), u"ShoppingListDetailState.loadSupportingData", failure);
        if (!self)
            co_return;
        loading_ = false;
        emit loadingChanged(false);
        // The template form ends quietly here: the failure is logged and the loading flag cleared,
        // but no banner is shown.
        if (templateForm_)
            co_return;
        BannerRequest banner;
        banner.text = QStringLiteral("Failed to load product data — press F5 to retry.");
        showBanner(std::move(banner));
        co_return;
    }

    QStringList names;
    try {
        names = co_await readTemplateNames(backend, householdId);
    } catch (...) {
        // Suggestions simply go without template names.
        names.clear();
    }
    // The last suspension is behind, so this one check covers all the member writes below.
    if (!self)
        co_return;
    productHistory_ = std::move(history);
    templateNames_ = std::move(names);
    groups_ = std::move(groups);
    // The list on screen is left out, so otherLists_ holds just the user's remaining lists.
    otherLists_.clear();
    for (ShoppingList& list : lists)
        if (list.id != listId)
            otherLists_.push_back(std::move(list));
    groupOrder_ = std::move(layout);
    // Without a household, or with one that was not found, the members from an earlier load stay
    // in place.
    if (members && *members)
        members_ = **members;
    loading_ = false;
    emit loadingChanged(false);
    rebuild();
}

// Also reached from the item dialogs through the callback set up in dialogContext(). Open items
// are regrouped at once, as a changed group may claim names that were in "Other".
void ShoppingListDetailState::replaceGroups(std::vector<ProductGroup> groups)
{
    groups_ = std::move(groups);
    rebuild();
}

// ---- items ----

void ShoppingListDetailState::applyItems(const std::vector<ShoppingListItem>& items)
{
    // Each delivery is the full list, not a change to it, so the open items and the basket are
    // cleared and split anew by the ticked flag.
    items_ = items;
    open_.clear();
    basket_.clear();
    for (const ShoppingListItem& item : items)
        (item.ticked ? basket_ : open_).push_back(item);
    // Items with equal sortOrder keep the order in which the stream delivered them, so they do not
    // swap places between updates that deliver them alike.
    const auto bySortOrder = [](const ShoppingListItem& a, const ShoppingListItem& b) { return a.sortOrder < b.sortOrder; };
    std::stable_sort(open_.begin(), open_.end(), bySortOrder);
    std::stable_sort(basket_.begin(), basket_.end(), bySortOrder);
    // A selected item another member ticked or deleted can no longer be acted on.
    if (selectionMode_) {
        QSet<QString> openIds;
        for (const ShoppingListItem& item : open_)
            openIds.insert(item.id);
        // The sizes are compared so that modesChanged() goes out just when something dropped out
        // of the selection. Losing the last selected item also ends selection mode, as
        // toggleSelection() does.
        const qsizetype before = selected_.size();
        selected_.removeIf([&openIds](const QString& id) { return !openIds.contains(id); });
        if (selected_.size() != before) {
            if (selected_.isEmpty())
                selectionMode_ = false;
            emit modesChanged();
        }
    }
    rebuild();
}

void ShoppingListDetailState::applyItemsError()
{
    // Unset rather than set to an empty vector, which keeps "no items known" apart from a list
    // that has none.
    items_.reset();
    open_.clear();
    basket_.clear();
    rebuild();
}

QString ShoppingListDetailState::progressText() const
{
    return QString::number(basket_.size()) + QStringLiteral(" / ") + QString::number(totalCount());
}

double ShoppingListDetailState::progressFraction() const
{
    // The zero check avoids a division by zero on an empty list, and the casts avoid integer
    // division: 3 of 8 gives 0.375, not 0.
    return totalCount() == 0 ? 0.0 : double(basket_.size()) / double(totalCount());
}

std::vector<ShoppingGroupBucket> ShoppingListDetailState::groupData() const
{
    return buildGroupData(open_, groups_, groupOrder_, sortAZ_);
}

// Sorts open items into one bucket per product group by name. With a group Dairy naming "milk" and
// "cheese", the items Milk, Nails, Cheese give Dairy with Milk and Cheese, and a bucket without a
// group with Nails. A group that matches no open item gets no bucket, and so no header.
std::vector<ShoppingGroupBucket> ShoppingListDetailState::buildGroupData(const std::vector<ShoppingListItem>& openItems,
    const std::vector<ProductGroup>& groups, const QStringList& groupOrder, bool sortAZ)
{
    // Both sides are lower-cased, so "MILK" on the list finds "milk" in a group. A name listed in
    // groups 0 and 2 goes to group 2.
    QHash<QString, int> groupOfName;
    for (int g = 0; g < int(groups.size()); ++g)
        for (const QString& name : groups[size_t(g)].items)
            groupOfName.insert(name.toLower(), g); // a later group overwrites
    std::vector<ShoppingGroupBucket> buckets;
    // Holds positions rather than pointers, because buckets may reallocate as it grows.
    QHash<int, size_t> bucketOf; // group index (-1: Other) -> bucket
    for (const ShoppingListItem& item : openItems) {
        const int g = groupOfName.value(item.name.toLower(), -1);
        auto found = bucketOf.find(g);
        if (found == bucketOf.end()) {
            ShoppingGroupBucket bucket;
            if (g >= 0)
                bucket.group = groups[size_t(g)];
            buckets.push_back(std::move(bucket));
            found = bucketOf.insert(g, buckets.size() - 1);
        }
        buckets[*found].items.push_back(item);
    }
    // Reorders items inside their buckets and leaves the order of the buckets alone. When it is
    // off, items keep the order of openItems.
    if (sortAZ)
        for (ShoppingGroupBucket& bucket : buckets)
            std::stable_sort(bucket.items.begin(), bucket.items.end(),
                [](const ShoppingListItem& a, const ShoppingListItem& b) { return a.name.toLower() < b.name.toLower(); });
    // Buckets that compare equal stay in the order in which their first item appeared.
    std::stable_sort(buckets.begin(), buckets.end(), [&groupOrder](const ShoppingGroupBucket& a, const ShoppingGroupBucket& b) {
        return groupComesBefore(a, b, groupOrder);
    });
    return buckets;
}

// The shop's own order decides first, the groups' sortOrder second. With the order "dairy", "",
// "bakery", the bucket without a group stands at 1 and so comes before bakery at 2. Two buckets
// missing from the order share one position and fall through to sortOrder.
bool ShoppingListDetailState::groupComesBefore(
    const ShoppingGroupBucket& a, const ShoppingGroupBucket& b, const QStringList& groupOrder)
{
    // A shop without a saved order skips straight to sortOrder.
    if (!groupOrder.isEmpty()) {
        const auto position = [&groupOrder](const ShoppingGroupBucket& bucket) {
            const qsizetype at = groupOrder.indexOf(bucket.orderEntry());
            return at < 0 ? qsizetype(kUnlistedPosition) : at;
        };
        const qsizetype pa = position(a);
        const qsizetype pb = position(b);
        if (pa != pb)
            return pa < pb;
    }
    const int sa = a.group ? a.group->sortOrder : kOtherSortOrder;
    const int sb = b.group ? b.group->sortOrder : kOtherSortOrder;
    return sa < sb;
}

QString ShoppingListDetailState::headerLabel(const ShoppingGroupBucket& bucket, bool collapsed)
{
    if (!collapsed)
        return bucket.label();
    // The count stands in for the hidden items: a collapsed Dairy with three open items reads
    // "Dairy (3)".
    return bucket.label() + QStringLiteral(" (") + QString::number(bucket.items.size()) + QStringLiteral(")");
}

QString ShoppingListDetailState::azToolTip(bool on)
{
    return on ? QStringLiteral("Sorted A–Z (tap to turn off)") : QStringLiteral("Sort A–Z within groups");
}

QString ShoppingListDetailState::reorderToolTip(bool on, const QString& shopName)
{
    return on ? QStringLiteral("Reordering groups (tap to finish)") : QStringLiteral("Reorder groups for ") + shopName;
}

// Builds all rows from scratch out of the current items, groups and modes; nothing is patched in
// place, so whoever changes one of these must call it afterwards. While waiting or with an empty
// list rows_ stays empty, but changed() is still emitted.
void ShoppingListDetailState::rebuild()
{
    rows_.clear();
    if (!isWaiting() && !isEmpty()) {
        // The returned pointer is good only until the next push, which may reallocate rows_. The
        // callers fill in the header straight away and then let go of it.
        const auto push = [this](ShoppingRow::Kind kind) {
            ShoppingRow row;
            row.kind = kind;
            rows_.push_back(std::move(row));
            return &rows_.back();
        };
        // A block of -1 marks an item that belongs to no group block, as in the basket or in a
        // list without groups.
        const auto pushItem = [this](const ShoppingListItem& item, bool basket, int block) {
            ShoppingRow row;
            row.kind = ShoppingRow::Kind::item;
            row.item = item;
            row.inBasket = basket;
            row.block = block;
            rows_.push_back(std::move(row));
        };
        // Room for the items plus some for headers and fixed rows. It is a hint, not a limit: a
        // longer layout simply makes the vector grow.
        rows_.reserve(open_.size() + basket_.size() + 80);
        if (!templateForm_)
            push(ShoppingRow::Kind::progress);
        if (allTicked())
            push(ShoppingRow::Kind::allTicked);
        if (reorder_)
            push(ShoppingRow::Kind::reorderHint);
        if (!templateForm_)
            push(ShoppingRow::Kind::divider);
        if (groups_.empty()) {
            // Nothing to group by: the items as they are, and nothing to drag.
            for (const ShoppingListItem& item : open_)
                pushItem(item, false, -1);
        } else {
            const std::vector<ShoppingGroupBucket> buckets = groupData();
            // b is the bucket's position in groupData(), the same numbering that dropGroup() takes
            // for its indexes, so the rows and a drop must be worked out from the same state.
            for (int b = 0; b < int(buckets.size()); ++b) {
                const ShoppingGroupBucket& bucket = buckets[size_t(b)];
                const bool collapsed = collapsed_.contains(bucket.key());
                ShoppingRow* header = push(ShoppingRow::Kind::groupHeader);
                header->block = b;
                header->groupKey = bucket.key();
                header->text = headerLabel(bucket, collapsed);
                header->collapsed = collapsed;
                // While reordering, a block carries all its items so it is seen whole.
                if (collapsed && !reorder_)
                    continue;
                for (const ShoppingListItem& item : bucket.items)
                    pushItem(item, false, b);
            }
        }
        // The basket is one flat run in sortOrder, neither grouped nor affected by the A–Z mode.
        if (!basket_.empty()) {
            ShoppingRow* heading = push(ShoppingRow::Kind::basketHeader);
            heading->text = QStringLiteral("In basket (") + QString::number(basket_.size()) + QStringLiteral(")");
            for (const ShoppingListItem& item : basket_)
                pushItem(item, true, -1);
        }
    }
    emit changed();
}

// ---- modes ----

QString ShoppingListDetailState::selectionTitle() const
{
    return QString::number(selected_.size()) + QStringLiteral(" selected");
}

// modesChanged() goes out before the rows are rebuilt, so a directly connected slot sees the new
// flag with the old rows. The other mode changes keep the same order.
void ShoppingListDetailState::toggleSortAZ()
{
    sortAZ_ = !sortAZ_;
    emit modesChanged();
    rebuild();
}

// collapsed_ is left untouched: rebuild() merely ignores it for the items while reordering, and
// the groups fold up again when the mode ends.
void ShoppingListDetailState::toggleReorder()
{
    reorder_ = !reorder_;
    emit modesChanged();
    rebuild();
}

void ShoppingListDetailState::toggleCollapsed(const QString& groupKey)
{
    // remove() reports whether the key was there, so one call both tests and unfolds; the insert
    // runs only for a group that was open.
    if (!collapsed_.remove(groupKey))
        collapsed_.insert(groupKey);
    rebuild();
}

// Rearranges the visible buckets and writes the result as the shop's order. With the stored order
// dairy, meat, bakery and no open meat, a move that leaves bakery before dairy stores bakery,
// dairy, meat.
void ShoppingListDetailState::dropGroup(int oldIndex, int newIndex)
{
    // Without groups rebuild() makes no blocks, so there is nothing to move and no order worth
    // saving.
    if (groups_.empty())
        return;
    const std::vector<ShoppingGroupBucket> moved = movedBlock(groupData(), oldIndex, newIndex);
    QStringList order;
    for (const ShoppingGroupBucket& bucket : moved)
        order << bucket.orderEntry();
    // Groups with nothing open on this list keep their places for the shop's
    // other lists, after the ones just arranged.
    for (const QString& entry : groupOrder_)
        if (!order.contains(entry))
            order << entry;
    groupOrder_ = order;
    rebuild();
    // The lambda below takes what it needs as parameters, which are copied into the coroutine
    // frame. Captures would live in the temporary lambda and be gone once the coroutine resumes
    // after a suspension.
    std::shared_ptr<ShoppingListDetailBackend> backend = backend_;
    // Shown at once; a save that fails leaves the stored order for the next visit.
    runInBackground([](std::shared_ptr<ShoppingListDetailBackend> b, QString shop, QStringList o) -> QCoro::Task<> {
        co_await b->saveShopLayout(shop, o);
    }(backend, args_.shopName, order), QString());
}

// Starts the mode with one item. Ticked or unknown ids are refused, so the selection holds open
// items only; further items go through toggleSelection().
void ShoppingListDetailState::enterSelection(const QString& itemId)
{
    if (selectionMode_)
        return;
    const bool open = std::any_of(open_.begin(), open_.end(), [&itemId](const ShoppingListItem& i) { return i.id == itemId; });
    if (!open)
        return;
    selectionMode_ = true;
    selected_ = {itemId};
    emit modesChanged();
    rebuild();
}

void ShoppingListDetailState::toggleSelection(const QString& itemId)
{
    if (!selectionMode_)
        return;
    if (selected_.contains(itemId)) {
        selected_.removeAll(itemId);
        // Taking away the last item ends the mode, so there is no selection mode with nothing
        // selected.
        if (selected_.isEmpty())
            selectionMode_ = false;
    } else {
        // An item that is not open is turned down before any signal, leaving the mode and the rows
        // as they are.
        const bool open = std::any_of(open_.begin(), open_.end(), [&itemId](const ShoppingListItem& i) { return i.id == itemId; });
        if (!open)
            return;
        selected_ << itemId;
    }
    emit modesChanged();
    rebuild();
}

void ShoppingListDetailState::exitSelection()
{
    // Nothing to leave means no signals and no rebuild.
    if (!selectionMode_ && selected_.isEmpty())
        return;
    selectionMode_ = false;
    selected_.clear();
    emit modesChanged();
    rebuild();
}

// ---- item actions ----

QCoro::Task<> ShoppingListDetailState::tick(ShoppingListItem item)
{
    // Nothing changes locally on a tick: the item moves between the open rows and the basket when
    // the stream delivers it to applyItems(). After a failure the rows therefore need no undoing,
    // just the banner.
    std::shared_ptr<ShoppingListDetailBackend> backend = backend_;
    QPointer<ShoppingListDetailState> self(this);
    const QString listId = args_.listId;
    try {
        co_await backend->tickListItem(item.id, listId, !item.ticked);
    } catch (...) {
        log::logFailure(log::ui(), u"ShoppingListDetailState.tick", std::current_exception());
        if (!self)
            co_return;
        BannerRequest banner;
        banner.text = QStringLiteral("Could not update ") + item.name;
        banner.error = true;
        showBanner(std::move(banner));
    }
}

void ShoppingListDetailState::setQuickAddText(const QString& text)
{
    quickAddText_ = text;
    // Recomputed from the names loaded so far; names that arrive later count from the next change
    // of the text.
    suggestions_ = buildShoppingSuggestions(text, templateNames_, productHistory_);
    emit suggestionsChanged();
}

// Empties the field before the save so that the next entry can be typed while this one is still on
// its way. The item itself appears through the stream, not from here.
QCoro::Task<> ShoppingListDetailState::quickAdd(QString text)
{
    // The trimmed name is what is stored and named in the banner, while a failed add restores the
    // text exactly as it was typed. Blank input returns before anything is cleared.
    const QString name = trimBlanks(text);
    if (name.isEmpty())
        co_return;
    QPointer<ShoppingListDetailState> self(this);
    std::shared_ptr<ShoppingListDetailBackend> backend = backend_;
    const QString listId = args_.listId;
    quickAddText_.clear();
    suggestions_.clear();
    emit quickAddCleared();
    emit suggestionsChanged();
    ShoppingItemFields fields;
    fields.name = name;
    try {
        co_await backend->addListItem(listId, fields);
    } catch (...) {
        log::logFailure(log::ui(), u"ShoppingListDetailState.quickAdd", std::current_exception());
        if (!self)
            co_return;
        // The person gets their words back instead of retyping them; an
        // entry begun since is not overwritten.
        if (quickAddText_.isEmpty()) {
            quickAddText_ = text;
            emit quickAddRestored(text);
        }
        BannerRequest banner;
        banner.text = QStringLiteral("Could not add ") + name;
        banner.error = true;
        showBanner(std::move(banner));
    }
}

// Gathers what the add, edit and delete dialogs need as it stands at the time of opening. Changes
// to the groups come back through the replaceGroups callback.
ShoppingItemDialogContext ShoppingListDetailState::dialogContext(QWidget* screen) const
{
    ShoppingItemDialogContext context;
    context.screen = screen;
    context.repository = backend_->repository();
    context.productGroups = backend_->productGroups();
    context.containerId = args_.listId;
    context.householdId = args_.householdId;
    context.householdMembers = members_;
    context.groups = groups_;
    context.groupItemNames = productHistory_;
    context.templateNames = templateNames_;
    // The method is const but the callback has to change the state later, hence the cast. The
    // QPointer turns the callback into a no-op if the dialog outlasts the state.
    QPointer<ShoppingListDetailState> self(const_cast<ShoppingListDetailState*>(this));
    context.replaceGroups = [self](std::vector<ProductGroup> groups) {
        if (self)
            self->replaceGroups(std::move(groups));
    };
    return context;
}

QCoro::Task<> ShoppingListDetailState::openAddDialog()
{
    // Only the suggestions are closed; the text in quickAddText_ stays.
    suggestions_.clear();
    emit suggestionsChanged();
    ShoppingItemDialogContext context = dialogContext(dialogScreen_);
    if (prompts_.addItem) {
        // A local copy keeps the callable alive across the co_await, even if the state and its
        // prompts_ are destroyed meanwhile. The edit and delete dialogs do the same.
        const auto prompt = prompts_.addItem;
        co_await prompt(std::move(context));
    } else {
        co_await showAddListItemDialog(std::move(context));
    }
}

// The item is taken by value, so the dialog works on it as it was when opened, whatever the stream
// delivers to items_ in the meantime.
QCoro::Task<> ShoppingListDetailState::openEditDialog(ShoppingListItem item)
{
    ShoppingItemDialogContext context = dialogContext(dialogScreen_);
    if (prompts_.editItem) {
        const auto prompt = prompts_.editItem;
        co_await prompt(std::move(context), std::move(item));
    } else {
        co_await showEditListItemDialog(std::move(context), std::move(item));
    }
}

QCoro::Task<> ShoppingListDetailState::openDeleteDialog(ShoppingListItem item)
{
    ShoppingItemDialogContext context = dialogContext(dialogScreen_);
    if (prompts_.deleteItem) {
        const auto prompt = prompts_.deleteItem;
        co_await prompt(std::move(context), std::move(item));
    } else {
        co_await showDeleteListItemDialog(std::move(context), std::move(item));
    }
}

void ShoppingListDetailState::showBanner(BannerRequest request)
{
    // A prompt that has been set takes the banner instead of the shared queue, so it is shown in
    // one place, not both.
    if (prompts_.showBanner)
        prompts_.showBanner(std::move(request));
    else
        BannerQueue::instance().show(std::move(request));
}

// ---- thumbnails ----

ShoppingListDetailState::ImageState ShoppingListDetailState::imageState(const QString& url) const
{
    // A url that has not been requested has no entry and reads as none.
    return imageStates_.value(url, ImageState::none);
}

void ShoppingListDetailState::requestImage(const QString& url)
{
    // An entry in any state blocks a new request, so repeated calls for one url start a single
    // load, and a url that failed is not tried again here.
    if (url.isEmpty() || imageStates_.contains(url))
        return;
    // Entered before the load starts, so that a second call made while it runs finds the url
    // taken.
    imageStates_.insert(url, ImageState::loading);
    QPointer<ShoppingListDetailState> self(this);
    runInBackground([](QPointer<ShoppingListDetailState> s, QString u) -> QCoro::Task<> {
        const std::optional<QImage> loaded = co_await s->loadImage(u);
        if (!s)
            co_return;
        // The state and the picture are stored before imageReady() is emitted, so a slot that asks
        // for them gets the finished result.
        s->imageStates_.insert(u, loaded ? ImageState::loaded : ImageState::failed);
        if (loaded)
            s->images_.insert(u, *loaded);
        emit s->imageReady(u);
    }(self, url), QStringLiteral("ShoppingListDetailState.requestImage"));
}

// Folds a failed read, a missing image and bytes that cannot be decoded into nullopt, so the
// caller has one failure case to handle.
QCoro::Task<std::optional<QImage>> ShoppingListDetailState::loadImage(QString url)
{
    // Taken before the first suspension; after it the coroutine uses only locals and its
    // parameter, so the state may be destroyed while the bytes load.
    std::shared_ptr<ShoppingListDetailBackend> backend = backend_;
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await backend->loadItemImage(url);
    } catch (...) {
        log::logFailure(log::ui(), u"ShoppingListDetailState.loadImage", std::current_exception());
        co_return std::nullopt;
    }
    if (!bytes)
        co_return std::nullopt;
    // fromData() does not throw on bytes it cannot decode but returns a null image, which is why
    // the result is checked below.
    QImage image = QImage::fromData(*bytes);
    if (image.isNull())
        co_return std::nullopt;
    co_return image;
}

} // namespace orvello
