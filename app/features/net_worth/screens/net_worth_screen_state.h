#pragma once

#include "app/features/net_worth/models/net_worth_item.h"
#include "app/features/net_worth/repositories/net_worth_repository.h"
#include "app/shared/help/help_section.h"
#include "app/shared/models/contact.h"
#include "app/shared/models/favourite.h"
#include "platform/docstore/value.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace orvello {

enum class NetWorthViewMode { individual, household };
enum class NetWorthItemFilter { all, own, shared };
// The three sections of the screen, in the order of the type table.
enum class NetWorthKind { asset, debt, potential };

NetWorthKind netWorthKindOf(NetWorthItemType type);

// One partner's published totals as the household view reads them.
struct NetWorthPartnerSummary {
    QString name {};
    bool hasData = false;
    double assets = 0;
    double debts = 0;
    double potential = 0;
    std::optional<QDateTime> lastUpdate {};
};

// The partner summaries keyed by the partner's user id, in insertion order.
struct NetWorthPartnerEntry {
    QString uid {};
    NetWorthPartnerSummary summary {};
};

// The visible items of one type, headed by its label.
struct NetWorthItemGroup {
    QString label {};
    std::vector<NetWorthItem> items {};
};

// What the net-worth screen holds and works out: the user's live items,
// snapshots, partners and their published totals, the view, filter and
// potential toggle, and every figure drawn from them. The screen draws it.
class NetWorthScreenState : public QObject {
    Q_OBJECT
public:
    explicit NetWorthScreenState(NetWorthRepository repository = {}, QObject* parent = nullptr);
    ~NetWorthScreenState() override;

    // The opening reads and the item subscription; once.
    void start();
    // The snapshot on leaving (not awaited), then the subscription ends.
    void close();

    const NetWorthRepository& repository() const { return repository_; }
    const std::vector<NetWorthItem>& items() const { return items_; }
    const std::vector<docstore::Map>& snapshots() const { return snapshots_; }
    bool snapshotTaken() const { return snapshotTaken_; }
    bool includePotential() const { return includePotential_; }
    const QString& currencySymbol() const { return currencySymbol_; }
    const QString& numberFormat() const { return numberFormat_; }
    NetWorthViewMode viewMode() const { return viewMode_; }
    NetWorthItemFilter itemFilter() const { return itemFilter_; }
    const std::vector<Contact>& partners() const { return partners_; }
    const std::vector<NetWorthPartnerEntry>& partnerSummaries() const { return partnerSummaries_; }
    bool loadingPartners() const { return loadingPartners_; }

    // A delivery of the items stream: replaces the list and publishes the
    // totals. Tests and the benchmark feed it directly.
    void applyItems(std::vector<NetWorthItem> items);
    void applyItemsError(const QString& message);
    void applySnapshots(std::vector<docstore::Map> snapshots);
    // Keeps the partners among `contacts`.
    void applyContacts(const std::vector<Contact>& contacts);

    void setViewMode(NetWorthViewMode mode);
    void setItemFilter(NetWorthItemFilter filter);
    void toggleIncludePotential();

    QString uid() const;
    std::vector<NetWorthItem> visibleItems() const;
    bool hasSharedItems() const;
    double totalFor(NetWorthKind kind) const;
    double visibleFor(NetWorthKind kind) const;
    double displayFor(NetWorthKind kind) const;
    double displayNetWorth() const;
    std::vector<NetWorthItemGroup> grouped(NetWorthKind kind) const;
    QString summaryCaption() const;

    // The header's camera button: a snapshot of the totals, the reload and
    // the banner; nothing at all while the user has no items.
    QCoro::Task<> saveSnapshot();
    QCoro::Task<> loadSnapshots();
    QCoro::Task<> loadPartners();
    QCoro::Task<> loadPartnerSummaries();
    // The add dialog's "Add": the trimmed name and notes, the amount read in
    // the user's number format (0 when empty or unreadable). Failures reach
    // the caller.
    QCoro::Task<> createItem(QString name, QString notes, NetWorthItemType type, QString amountText);

    static std::vector<HelpSection> helpSections();
    static FavouriteConfig favourite();

signals:
    // Any figure, switch or card changed.
    void changed();
    // The item lists need redrawing (a delivery or a filter change).
    void itemsChanged();
    void bannerRequested(const QString& text);

private:
    double valueFor(const NetWorthItem& item) const;
    double sumOver(const std::vector<NetWorthItem>& items, NetWorthKind kind) const;
    void publishTotals();

    NetWorthRepository repository_;
    std::vector<NetWorthItem> items_;
    std::vector<docstore::Map> snapshots_;
    NetWorthItemsStream subscription_;
    bool snapshotTaken_ = false;
    bool includePotential_ = false;
    QString currencySymbol_ = QStringLiteral("£");
    QString numberFormat_ = QStringLiteral("ukUs");
    NetWorthViewMode viewMode_ = NetWorthViewMode::individual;
    NetWorthItemFilter itemFilter_ = NetWorthItemFilter::all;
    std::vector<Contact> partners_;
    std::vector<NetWorthPartnerEntry> partnerSummaries_;
    bool loadingPartners_ = false;
    bool started_ = false;
    bool closed_ = false;
};

} // namespace orvello
