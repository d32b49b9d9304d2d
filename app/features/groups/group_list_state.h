#pragma once

#include "app/features/groups/services/soft_delete_expiry.h"
#include "app/features/ideas/models/idea_list.h"
#include "app/features/todo/models/todo_list.h"
#include "app/shared/models/currency.h"
#include "app/shared/models/favourite.h"
#include "app/shared/models/group_type.h"
#include "app/shared/services/group_repository.h"
#include "app/shared/services/user_repository.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace orvello {

class LiveReload;

// The money line of a card. Totals are unconverted, per currency, in the
// order the codes first occur among the newest-first expenses.
struct GroupSummary {
    QString currencySymbol;
    std::vector<std::pair<QString, double>> currencyTotals;
    int expenseCount = 0;
    double myBalance = 0;
};

struct LinkedLists {
    std::optional<IdeaList> ideaList;
    int openTaskCount = 0;
    std::optional<TodoList> todoList;
};

// The values a card reads from its group document, each time it is built.
struct GroupCardData {
    QString id;
    QString name;
    GroupType type = GroupType::other;
    int memberCount = 0;
    QStringList memberIds;
    bool archived = false;
    QStringList currencies;
    std::map<QString, double> exchangeRates;
    bool isAdmin = false;
    std::optional<QDateTime> tripStart;
    std::optional<QDateTime> tripEnd;
    QStringList hiddenFeatures;
    std::optional<QStringList> enabledCategories;
    QString balanceDisplay;

    // Never throws: a field of the wrong kind reads as its default, so one
    // member's damaged group document cannot end the list for everyone.
    static GroupCardData read(const docstore::DocumentSnapshot& doc, const QString& uid);

    friend bool operator==(const GroupCardData&, const GroupCardData&) = default;
};

// The group list's state and rules: the opening loads, the kept order, the
// filters, the favourites and the per-card caches. Everything runs on the
// UI thread; each asynchronous completion is applied only while the state
// (which lives as long as its screen) exists.
class GroupListScreenState : public QObject {
    Q_OBJECT
public:
    enum class FilterTag { expenses, todo, ideas };
    enum class Flag { pending, yes, no };
    // One card's cache entry: absent (never asked), pending, or finished
    // (possibly with nothing).
    template <typename T>
    struct Cached {
        bool finished = false;
        std::optional<T> value;
    };

    // The loads the cards start, replaceable in tests. Each resolves with
    // nothing on failure.
    struct Loaders {
        std::function<QCoro::Task<std::optional<GroupSummary>>(QString groupId, std::map<QString, double> rates,
            bool isAdmin, QString myUid, QString defaultCurrency, QString groupCurrency)>
            summary;
        std::function<QCoro::Task<std::optional<LinkedLists>>(QString groupId)> linkedLists;
        // The three filter flags, each read with a one-document limit; throws
        // when a read fails.
        std::function<QCoro::Task<std::array<bool, 3>>(QString groupId)> filterFlags;
    };

    explicit GroupListScreenState(
        GroupRepository repository = GroupRepository(), UserRepository users = UserRepository(), QObject* parent = nullptr);
    ~GroupListScreenState() override;

    static Loaders defaultLoaders();
    void setLoaders(Loaders loaders) { loaders_ = std::move(loaders); }

    // The opening sequence; subscribes to the user's groups.
    void start();

    // The state the screen shows.
    const QString& myUid() const { return myUid_; }
    const QString& defaultCurrency() const { return defaultCurrency_; }
    const QStringList& enabledCurrencies() const { return enabledCurrencies_; }
    const std::vector<Currency>& customCurrencies() const { return customCurrencies_; }
    const std::vector<FavouriteItem>& favourites() const { return favourites_; }
    bool isEmailVerified() const { return isEmailVerified_; }
    void setEmailVerified(bool verified);
    const std::vector<PendingDeletion>& pendingDeletions() const { return pendingDeletions_; }

    // What the list area shows for the latest delivery. The welcome is for
    // a user with no group at all: over a list it would hide the groups
    // (the one the registration wizard has just made among them) and tell
    // the user to create a first one they already have.
    enum class ListView { error, loading, welcome, list };
    ListView listView() const;

    // The kept order and the cards to list, in that order.
    const std::vector<QString>& sortedIds() const { return sortedIds_; }
    std::vector<QString> filteredIds() const;
    // The latest delivery's document of a group; none for an entry of the
    // kept order missing from it (shown as a row of no height).
    std::optional<docstore::DocumentSnapshot> latest(const QString& groupId) const;

    // Filters.
    const std::set<FilterTag>& activeFilters() const { return activeFilters_; }
    void setFilter(FilterTag tag, bool selected);
    Flag flag(FilterTag tag, const QString& groupId) const;

    // Ordering: positions in the kept order.
    void moveGroup(int from, int to);
    // A card dragged from position `from` and dropped at list index `index`.
    void dropCard(int from, int index);

    // Favourites.
    static QString favouriteId(const QString& groupId);
    bool isFavourite(const QString& groupId) const;
    QCoro::Task<> toggleExpenseFavourite(QString groupId, QString groupName, GroupType type, bool archived);

    // The card caches: asking starts the load once.
    // groupCurrency: the group's first currency, in which a payment that
    // records none was made.
    const Cached<GroupSummary>& summaryFor(const QString& groupId, const std::map<QString, double>& rates, bool isAdmin,
        const QString& groupCurrency = {});
    const Cached<LinkedLists>& linkedListsFor(const QString& groupId);
    void dropSummary(const QString& groupId);
    // Loads the summary again and keeps showing the one there until the new
    // one is in: for a change another device made.
    void refreshSummary(const QString& groupId);
    // Follows the listed groups' expenses and payments, keyed by group id.
    LiveReload* liveReload() const { return live_; }
    void dropLinkedLists(const QString& groupId);
    void markLinked(FilterTag tag, const QString& groupId);

    // The texts of a card.
    static QString infoLine(const GroupCardData& card);
    static QString summaryText(const GroupSummary& summary);
    // Whether the summary's balance shows green (rounded to zero or above).
    static bool summaryPositive(const GroupSummary& summary);
    static QString formatTripDates(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end);
    static QString todoRowTitle(const LinkedLists& lists);
    static QString kitListTitle(int count);

    // The list's loads, for the defaults and for tests.
    static QCoro::Task<std::optional<GroupSummary>> loadGroupSummary(
        QString groupId, std::map<QString, double> rates, bool isAdmin, QString myUid, QString defaultCurrency,
        QString groupCurrency);
    static QCoro::Task<std::optional<LinkedLists>> loadLinkedFeatures(QString groupId);

    // A list named after the group, with the group's members, linked to it;
    // the new list's id, or nothing when it could not be made (logged).
    static QCoro::Task<std::optional<QString>> createTodoList(QString groupId, QString groupName, QStringList memberIds);
    static QCoro::Task<std::optional<IdeaList>> createIdeaList(QString groupId, QString groupName, QStringList memberIds);

    // Test seam: a delivery as the live query would give it.
    void take(const docstore::QuerySnapshot& snapshot);
    void takeError();

signals:
    // Anything the screen shows changed.
    void changed();
    // A card's summary or linked lists finished loading.
    void cardChanged(const QString& groupId);

private:
    void updateSortedDocs(const std::vector<docstore::DocumentSnapshot>& docs);
    void followListedGroups();
    void loadFilterDataIfNeeded(const QString& groupId);
    QCoro::Task<> runFilterLoad(QString groupId);
    // Reads the group's filter flags again, if they were read before.
    void refreshFilterFlags(const QString& groupId);
    QCoro::Task<> runSummaryLoad(QString groupId, std::map<QString, double> rates, bool isAdmin, QString groupCurrency);
    QCoro::Task<> runLinkedListsLoad(QString groupId);
    QCoro::Task<> loadStartup();
    QCoro::Task<> loadCurrencies();
    QCoro::Task<> checkExpiry();
    void saveOrder();
    std::map<QString, Flag>& flags(FilterTag tag);
    const std::map<QString, Flag>& flags(FilterTag tag) const;

    GroupRepository repository_;
    UserRepository users_;
    Loaders loaders_;
    docstore::ListenerRegistration listener_;

    QString myUid_;
    QString defaultCurrency_ = QStringLiteral("GBP");
    QStringList enabledCurrencies_;
    std::vector<Currency> customCurrencies_;
    std::vector<FavouriteItem> favourites_;
    bool isEmailVerified_ = true;
    std::vector<PendingDeletion> pendingDeletions_;

    bool delivered_ = false;
    bool failed_ = false;
    // The latest delivery, deleted groups dropped, by id.
    QHash<QString, docstore::DocumentSnapshot> latest_;
    std::vector<QString> sortedIds_;
    bool rebuildQueued_ = false;
    std::vector<docstore::DocumentSnapshot> pendingRebuild_;

    std::map<QString, Cached<GroupSummary>> summaries_;
    std::map<QString, Cached<LinkedLists>> linkedLists_;
    std::set<FilterTag> activeFilters_;
    std::map<QString, Flag> hasExpenses_;
    std::map<QString, Flag> hasTodoList_;
    std::map<QString, Flag> hasIdeaList_;
    // Bumped when a cache entry is dropped, so that a load started before
    // the drop does not fill the new entry.
    std::map<QString, int> summaryGeneration_;
    std::map<QString, int> linkedGeneration_;
    std::map<QString, int> filterGeneration_;
    // What each summary was asked with, to ask again.
    struct SummaryArgs {
        std::map<QString, double> rates;
        bool isAdmin = false;
        QString groupCurrency;
    };
    std::map<QString, SummaryArgs> summaryArgs_;
    LiveReload* live_ = nullptr;
};

} // namespace orvello
