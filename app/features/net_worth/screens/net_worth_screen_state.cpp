/*
 * Works out every figure on the net-worth screen from the user's items and the partners' published
 * totals, and tells the view when to redraw. Item deliveries replace the list, raise signals and
 * publish fresh totals; figures are computed on request rather than cached, so filter, view mode
 * and potential switch take effect at the next read. start() must run for anything to load, and
 * close() ends the item stream after recording a last snapshot where one is due. Member coroutines
 * test a QPointer after each wait, because the state may be destroyed while they are suspended.
 */
#include "app/features/net_worth/screens/net_worth_screen_state.h"

#include "app/shared/models/currency.h"
#include "app/shared/services/contact_repository.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/validators.h"

#include <QPointer>

#include <algorithm>

namespace orvello {

using namespace Qt::StringLiterals;

NetWorthKind netWorthKindOf(NetWorthItemType type)
{
    switch (netWorthItemTypeCategory(type)) {
    case NetWorthCategory::asset:
        return NetWorthKind::asset;
    case NetWorthCategory::debt:
        return NetWorthKind::debt;
    case NetWorthCategory::potentialLiability:
        return NetWorthKind::potential;
    }
    // Reached only if the category is none of the three enumerators; such an item counts as an
    // asset. Having no default in the switch lets a compiler warn when a category is added.
    return NetWorthKind::asset;
}

namespace {

// The linked user id is required as well as the relationship, because loadPartnerSummaries() looks
// the partner's totals up by that id. A spouse without a linked account is therefore left out.
bool netWorthIsPartner(const Contact& contact)
{
    if (!contact.linkedUid || contact.linkedUid->isEmpty() || !contact.relationship)
        return false;
    const Relationship r = *contact.relationship;
    return r == Relationship::spouse || r == Relationship::civilPartner || r == Relationship::partner;
}

// Blank counts as missing: a display name of two spaces falls through to the e-mail. A usable
// display name is returned untrimmed, while the e-mail is trimmed.
QString netWorthContactName(const Contact& contact)
{
    if (!contact.displayName.trimmed().isEmpty())
        return contact.displayName;
    if (contact.email && !contact.email->trimmed().isEmpty())
        return contact.email->trimmed();
    return u"Unknown"_s;
}

// The writes started without waiting own a copy of the repository: the
// state may be gone before they finish (the snapshot on leaving always is).
QCoro::Task<> netWorthRecordSnapshotDetached(NetWorthRepository repository, double assets, double debts)
{
    co_await repository.recordSnapshot(assets, debts);
}

QCoro::Task<> netWorthPublishTotalsDetached(NetWorthRepository repository, double assets, double debts, double potential)
{
    co_await repository.updateNwSummary(assets, debts, potential);
}

} // namespace

NetWorthScreenState::NetWorthScreenState(NetWorthRepository repository, QObject* parent)
    : QObject(parent)
    , repository_(std::move(repository))
{
}

NetWorthScreenState::~NetWorthScreenState() = default;

// The reads below run independently and may finish in any order, so none may rely on another's
// result. Until they arrive, the default currency symbol and number format from the class stand.
void NetWorthScreenState::start()
{
    if (started_)
        return;
    started_ = true;
    const QPointer<NetWorthScreenState> self(this);
    // The pointer is passed as an argument instead of being captured: a coroutine keeps its
    // parameters in its own frame, but captures live in the lambda object, which is gone once this
    // statement ends.
    runInBackground(
        [](QPointer<NetWorthScreenState> state) -> QCoro::Task<> {
            const UserRepository users;
            const QString code = co_await users.getDefaultCurrency();
            if (!state)
                co_return;
            state->currencySymbol_ = currencyFromCodeOrDefault(code).symbol;
            emit state->changed();
            emit state->itemsChanged();
        }(self),
        u"NetWorthScreenState.getDefaultCurrency"_s);
    runInBackground(
        [](QPointer<NetWorthScreenState> state) -> QCoro::Task<> {
            const UserRepository users;
            const QString format = co_await users.getNumberFormat();
            if (!state)
                co_return;
            // createItem() reads this at the moment of the call, so an amount entered before it
            // arrives is parsed with the initial format.
            state->numberFormat_ = format;
        }(self),
        u"NetWorthScreenState.getNumberFormat"_s);
    runInBackground(loadSnapshots(), u"NetWorthScreenState.loadSnapshots"_s);
    runInBackground(loadPartners(), u"NetWorthScreenState.loadPartners"_s);
    // Subscribing can itself throw; that failure takes the same route to a banner as an error
    // reported later by the stream.
    try {
        subscription_ = repository_.streamMyItems(
            [self](const std::vector<NetWorthItem>& items) {
                if (self)
                    self->applyItems(items);
            },
            [self](const docstore::StoreError& error) {
                if (self)
                    self->applyItemsError(QString::fromUtf8(error.what()));
            });
    } catch (const std::exception& e) {
        applyItemsError(QString::fromUtf8(e.what()));
    }
}

// A snapshot is recorded only if there are items and none was saved since the last delivery.
// Example: after a successful saveSnapshot() nothing is written here, but if another delivery
// follows that save, the flag is false again and a new snapshot is recorded. Repeated calls do
// nothing.
void NetWorthScreenState::close()
{
    if (closed_)
        return;
    closed_ = true;
    if (!items_.empty() && !snapshotTaken_) {
        // Both totals are worked out before the task starts, so it carries plain numbers and its
        // own repository copy and needs nothing from this object.
        runInBackground(netWorthRecordSnapshotDetached(
                            repository_, totalFor(NetWorthKind::asset), totalFor(NetWorthKind::debt)),
            u"NetWorthScreenState.recordSnapshot"_s);
    }
    subscription_.cancel();
}

// Deliveries that arrive after close() are dropped, so they neither signal nor publish. An empty
// list is a normal delivery: it clears the screen's items and publishes three zero totals.
void NetWorthScreenState::applyItems(std::vector<NetWorthItem> items)
{
    if (closed_)
        return;
    items_ = std::move(items);
    // An earlier snapshot no longer stands for the new list, so close() must be free to record
    // again.
    snapshotTaken_ = false;
    emit changed();
    emit itemsChanged();
    publishTotals();
}

// Uses totalFor(), which ignores the item filter and leaves out partner sums, so what is published
// does not depend on how the user is viewing the screen.
void NetWorthScreenState::publishTotals()
{
    runInBackground(netWorthPublishTotalsDetached(repository_, totalFor(NetWorthKind::asset),
                        totalFor(NetWorthKind::debt), totalFor(NetWorthKind::potential)),
        u"NetWorthScreenState.updateNwSummary"_s);
}

void NetWorthScreenState::applyItemsError(const QString& message)
{
    if (closed_)
        return;
    emit bannerRequested(u"Error loading items: "_s + message);
}

void NetWorthScreenState::applySnapshots(std::vector<docstore::Map> snapshots)
{
    snapshots_ = std::move(snapshots);
    emit changed();
}

// Clearing first makes a repeated load replace the partners instead of appending them twice. Their
// order follows the contacts.
void NetWorthScreenState::applyContacts(const std::vector<Contact>& contacts)
{
    partners_.clear();
    for (const Contact& contact : contacts) {
        if (netWorthIsPartner(contact))
            partners_.push_back(contact);
    }
    emit changed();
}

// There is no early return for an unchanged mode: choosing household again reads the partners'
// totals again. The signal goes out before that read ends, so the view first shows the summaries
// already held.
void NetWorthScreenState::setViewMode(NetWorthViewMode mode)
{
    viewMode_ = mode;
    emit changed();
    if (mode == NetWorthViewMode::household && !partners_.empty())
        runInBackground(loadPartnerSummaries(), u"NetWorthScreenState.loadPartnerSummaries"_s);
}

// Choosing the current filter again returns early and spares the view a redraw of the item lists.
void NetWorthScreenState::setItemFilter(NetWorthItemFilter filter)
{
    if (filter == itemFilter_)
        return;
    itemFilter_ = filter;
    emit changed();
    emit itemsChanged();
}

// Only the net-worth figure and its caption depend on this switch, so the item lists are not
// signalled.
void NetWorthScreenState::toggleIncludePotential()
{
    includePotential_ = !includePotential_;
    emit changed();
}

QString NetWorthScreenState::uid() const
{
    return signedInUserId();
}

double NetWorthScreenState::valueFor(const NetWorthItem& item) const
{
    return item.effectiveValueFor(uid());
}

// An item is shared when it has a co-owner id at all, whatever the invitation's status. One
// comparison serves both filters: for own, wantShared is false, so an item without the id gives
// false == false and is kept.
std::vector<NetWorthItem> NetWorthScreenState::visibleItems() const
{
    if (itemFilter_ == NetWorthItemFilter::all)
        return items_;
    std::vector<NetWorthItem> out;
    const bool wantShared = itemFilter_ == NetWorthItemFilter::shared;
    for (const NetWorthItem& item : items_) {
        if (item.coOwnerUid.has_value() == wantShared)
            out.push_back(item);
    }
    return out;
}

bool NetWorthScreenState::hasSharedItems() const
{
    return std::any_of(items_.begin(), items_.end(), [](const NetWorthItem& i) { return i.coOwnerUid.has_value(); });
}

// Adds what each item is worth to the signed-in user, as effectiveValueFor() gives it, not the
// item's raw value. The user id is fetched once for the whole loop, and a kind with no items sums
// to 0.
double NetWorthScreenState::sumOver(const std::vector<NetWorthItem>& items, NetWorthKind kind) const
{
    const QString me = uid();
    double sum = 0;
    for (const NetWorthItem& item : items) {
        if (netWorthKindOf(item.type) == kind)
            sum += item.effectiveValueFor(me);
    }
    return sum;
}

double NetWorthScreenState::totalFor(NetWorthKind kind) const
{
    return sumOver(items_, kind);
}

double NetWorthScreenState::visibleFor(NetWorthKind kind) const
{
    if (itemFilter_ == NetWorthItemFilter::all)
        return sumOver(items_, kind);
    return sumOver(visibleItems(), kind);
}

// The filter narrows only the user's own part; in household mode the partners' totals are added
// whole. With 100 of visible assets and partners at 50 and 30, household gives 180 and individual
// gives 100.
double NetWorthScreenState::displayFor(NetWorthKind kind) const
{
    double sum = visibleFor(kind);
    if (viewMode_ != NetWorthViewMode::household)
        return sum;
    for (const NetWorthPartnerEntry& entry : partnerSummaries_) {
        switch (kind) {
        case NetWorthKind::asset:
            sum += entry.summary.assets;
            break;
        case NetWorthKind::debt:
            sum += entry.summary.debts;
            break;
        case NetWorthKind::potential:
            sum += entry.summary.potential;
            break;
        }
    }
    return sum;
}

// Potential liabilities lower the figure only while the switch is on: assets 500, debts 200 and
// potential 50 give 300 with it off and 250 with it on.
double NetWorthScreenState::displayNetWorth() const
{
    double figure = displayFor(NetWorthKind::asset) - displayFor(NetWorthKind::debt);
    if (includePotential_)
        figure -= displayFor(NetWorthKind::potential);
    return figure;
}

// Groups are matched by label, so two types with the same label would share one. Items of types A,
// B, A give group A with two items, then group B with one.
std::vector<NetWorthItemGroup> NetWorthScreenState::grouped(NetWorthKind kind) const
{
    // Groups follow the first appearance of their type in the item list,
    // not the type table.
    std::vector<NetWorthItemGroup> groups;
    const auto add = [&](const NetWorthItem& item) {
        if (netWorthKindOf(item.type) != kind)
            return;
        const QString label = netWorthItemTypeLabel(item.type);
        const auto it = std::find_if(
            groups.begin(), groups.end(), [&](const NetWorthItemGroup& g) { return g.label == label; });
        if (it == groups.end())
            groups.push_back({label, {item}});
        else
            it->items.push_back(item);
    };
    // Without a filter the stored list is walked directly, which spares the copy visibleItems()
    // would make.
    if (itemFilter_ == NetWorthItemFilter::all) {
        for (const NetWorthItem& item : items_)
            add(item);
    } else {
        for (const NetWorthItem& item : visibleItems())
            add(item);
    }
    return groups;
}

QString NetWorthScreenState::summaryCaption() const
{
    if (viewMode_ == NetWorthViewMode::household)
        return includePotential_ ? u"Household Net Worth (inc. potential)"_s : u"Household Net Worth"_s;
    return includePotential_ ? u"Net Worth (inc. potential liabilities)"_s : u"Net Worth"_s;
}

QCoro::Task<> NetWorthScreenState::saveSnapshot()
{
    // With nothing to count there is nothing to record, and no banner.
    if (items_.empty())
        co_return;
    // What the write needs is copied into locals before the first wait; after it, members may be
    // reached only through self once that has been tested.
    QPointer<NetWorthScreenState> self(this);
    const NetWorthRepository repository = repository_;
    const double assets = totalFor(NetWorthKind::asset);
    const double debts = totalFor(NetWorthKind::debt);
    try {
        co_await repository.recordSnapshot(assets, debts);
    } catch (...) {
        // A failed header snapshot shows no banner.
        log::logFailure(log::ui(), u"NetWorthScreenState.saveSnapshot", std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    // Set only after the write succeeded. A failed save leaves the flag as it was, so close() can
    // still record a snapshot.
    self->snapshotTaken_ = true;
    // loadSnapshots() handles its own read failure, so the banner still appears when only the
    // reload fails. The pointer is tested again because this is a second wait.
    co_await self->loadSnapshots();
    if (!self)
        co_return;
    emit self->bannerRequested(u"Net worth snapshot saved"_s);
}

QCoro::Task<> NetWorthScreenState::loadSnapshots()
{
    QPointer<NetWorthScreenState> self(this);
    const NetWorthRepository repository = repository_;
    std::vector<docstore::Map> snapshots;
    try {
        snapshots = co_await repository.getRecentSnapshots();
    } catch (...) {
        // The chart stays as it was.
        log::logFailure(log::ui(), u"NetWorthScreenState.loadSnapshots", std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    self->applySnapshots(std::move(snapshots));
}

QCoro::Task<> NetWorthScreenState::loadPartners()
{
    QPointer<NetWorthScreenState> self(this);
    const ContactRepository contacts;
    std::vector<Contact> all;
    try {
        all = co_await contacts.getContacts();
    } catch (...) {
        log::logFailure(log::ui(), u"NetWorthScreenState.loadPartners", std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    self->applyContacts(all);
}

// Reads the partners one after another into a local list and swaps it in at the end, so household
// figures never include a half-finished round.
QCoro::Task<> NetWorthScreenState::loadPartnerSummaries()
{
    if (partners_.empty())
        co_return;
    QPointer<NetWorthScreenState> self(this);
    loadingPartners_ = true;
    emit changed();
    // A copy, because applyContacts() may rebuild partners_ while this loop is suspended, which
    // would invalidate the iteration.
    const std::vector<Contact> partners = partners_;
    const QString me = uid();
    std::vector<NetWorthPartnerEntry> summaries;
    const UserRepository users;
    for (const Contact& partner : partners) {
        const QString partnerUid = partner.linkedUid.value_or(QString());
        NetWorthPartnerSummary summary;
        summary.name = netWorthContactName(partner);
        try {
            // When no user comes back, the entry keeps its name with zero totals and hasData
            // false. For a user found, hasData follows the assets field alone.
            const std::optional<User> user = co_await users.getVisibleUser(partnerUid, me);
            if (user) {
                summary.hasData = user->nwAssets.has_value();
                summary.assets = user->nwAssets.value_or(0);
                summary.debts = user->nwDebts.value_or(0);
                summary.potential = user->nwPotential.value_or(0);
                summary.lastUpdate = user->nwUpdatedAt;
            }
        } catch (...) {
            // This partner only counts as zero; the others are still read.
            log::logFailure(log::ui(), u"NetWorthScreenState.loadPartnerSummaries", std::current_exception());
            summary = NetWorthPartnerSummary {netWorthContactName(partner)};
        }
        // Tested inside the loop so that no further partners are read once the state is gone.
        if (!self)
            co_return;
        // Two contacts may link to the same account. The entry keeps its first position and takes
        // the later summary, so displayFor() counts that account once.
        const auto it = std::find_if(summaries.begin(), summaries.end(),
            [&](const NetWorthPartnerEntry& e) { return e.uid == partnerUid; });
        if (it == summaries.end())
            summaries.push_back({partnerUid, summary});
        else
            it->summary = summary;
    }
    if (!self)
        co_return;
    self->partnerSummaries_ = std::move(summaries);
    self->loadingPartners_ = false;
    emit self->changed();
}

// The number format and repository are read before the wait, and no member is used after it.
// items_ is not touched here: the list changes only through applyItems(). Notes made only of
// spaces are stored as absent, not as an empty string.
QCoro::Task<> NetWorthScreenState::createItem(QString name, QString notes, NetWorthItemType type, QString amountText)
{
    const double amount = parseAmountInput(amountText, numberFormat_).value_or(0);
    const QString trimmedNotes = notes.trimmed();
    const std::optional<QString> storedNotes
        = trimmedNotes.isEmpty() ? std::nullopt : std::optional<QString>(trimmedNotes);
    const NetWorthRepository repository = repository_;
    const QString trimmedName = name.trimmed();
    static_cast<void>(co_await repository.createItem(trimmedName, storedNotes, type, amount));
}

// The Snapshots text describes what saveSnapshot() and close() do, so a change to either has to be
// carried into it.
std::vector<HelpSection> NetWorthScreenState::helpSections()
{
    return {
        {u"account_balance"_s, u"Adding Assets"_s,
            u"Tap Add in the Assets section. Choose the asset type (property, car, pension, ISA, shares, etc.), enter the current value and an optional note."_s},
        {u"credit_card"_s, u"Adding Debts"_s,
            u"Tap Add in the Debts section. Choose the debt type (mortgage, car finance, credit card, personal loan, etc.) and enter the outstanding balance."_s},
        {u"trending_up"_s, u"Net Worth Figure"_s,
            u"Your net worth (total assets minus total debts) is shown prominently at the top. Green indicates a positive net worth; red indicates you owe more than you own."_s},
        {u"bar_chart"_s, u"Asset / Debt Bar"_s,
            u"The coloured bar shows the proportional split between your assets (green) and debts (red) at a glance."_s},
        {u"camera_alt"_s, u"Snapshots"_s,
            u"Tap the camera icon in the header to manually record a net worth snapshot. Snapshots are also saved automatically when you navigate away from this screen."_s},
        {u"show_chart"_s, u"History Chart"_s,
            u"Once you have two or more snapshots, a sparkline chart appears showing how your net worth has changed over time."_s},
        {u"touch_app"_s, u"Item Detail"_s,
            u"Tap any asset or debt card to open its detail view, where you can update the value, see full history, edit details, or delete the item."_s},
    };
}

FavouriteConfig NetWorthScreenState::favourite()
{
    return favourites::netWorth();
}

} // namespace orvello
