#pragma once

#include "app/shared/help/help_section.h"
#include "app/shared/models/favourite.h"
#include "app/shared/models/household.h"
#include "app/shared/services/household_repository.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/tile_layout.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvello {

class LiveReload;

// One feature of the hub, in the table's fixed order.
struct HubTile {
    QString id;
    QString icon;
    QString label;
    QString subtitle;
};

// The hub's tiles: to-do, shopping, ideas, the two recipe books, budget,
// bill split and games, then location, whose card leads to the location
// map.
const std::vector<HubTile>& householdHubTiles();
const HubTile* householdHubTile(const QString& id);
QStringList defaultHouseholdHubTileOrder();
// The stored ids that name a tile, in their order, then every tile they
// lack in default order; the default order when nothing is stored.
QStringList mergedHouseholdHubOrder(const std::optional<QStringList>& stored);
// "1 member", "7 members".
QString householdMemberCountText(int count);
// The first character of a member's name upper-cased, "?" without one.
QString memberInitial(const QString& name);

// Where the location card leads: the group's map, for the household's
// members.
struct LocationOpening {
    QString groupId;
    QString groupName;
    QString viewerUid;
    bool viewerCreatedHousehold = false;
    QStringList memberUids;
};

// Takes away a location group's saved places and the stored positions of
// its members (and of `memberUids`), as disabling location sharing
// promises. The household's owner's, while the household still names the
// group.
using LocationDataRemoval = std::function<QCoro::Task<>(QString groupId, QStringList memberUids)>;
// The location records' repository doing that.
QCoro::Task<> removeLocationGroupData(QString groupId, QStringList memberUids);

// "My Household" without widgets: the load, the tile order and its editor,
// and linking and unlinking the bill-split and location groups.
class HouseholdHubState : public QObject {
    Q_OBJECT
public:
    struct Navigation {
        // Resolves when the household screen closes.
        std::function<QCoro::Task<>()> openHousehold;
        // A screen of the registry with its params.
        std::function<void(const QString& screen, const QVariantMap& params)> openScreen;
        std::function<void(const LocationOpening&)> openLocation;
    };

    explicit HouseholdHubState(QObject* parent = nullptr);
    ~HouseholdHubState() override;

    void setNavigation(Navigation navigation);
    void setLocationDataRemoval(LocationDataRemoval removal) { removeLocationData_ = std::move(removal); }

    // The first load; later ones follow the hub's own changes and what
    // another member or device changes in the profile or the household.
    void start();
    QCoro::Task<> load();

    bool loading() const { return loading_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& householdId() const { return householdId_; }
    const std::optional<Household>& household() const { return household_; }
    const QMap<QString, QString>& memberNames() const { return memberNames_; }
    QString userId() const { return userId_; }
    // A household that lists the user; otherwise the no-household view,
    // and none of the household's live queries is opened.
    bool showsHub() const;
    bool createdHousehold() const;

    const QStringList& order() const { return layout_.order(); }
    const QSet<QString>& hidden() const { return layout_.hidden(); }
    QStringList visibleTiles() const { return layout_.visible(); }

    // ---- The tile editor ----
    bool editing() const { return layout_.editing(); }
    const QStringList& editOrder() const { return layout_.editOrder(); }
    const QSet<QString>& editHidden() const { return layout_.editHidden(); }
    void startEditing();
    void cancelEditing();
    void toggleHidden(const QString& id);
    void moveTile(int from, int to);
    QCoro::Task<> done();
    QCoro::Task<> resetDialog();
    QCoro::Task<> reset();

    // ---- What the cards open ----
    QCoro::Task<> openHousehold();
    void openTile(const QString& id);
    void openBillSplit();
    void openLocation();

    // ---- The linked groups ----
    QCoro::Task<> enableBillSplit();
    QCoro::Task<> disableBillSplitDialog();
    QCoro::Task<> disableBillSplit();
    QCoro::Task<> enableLocation();
    QCoro::Task<> disableLocationDialog();
    QCoro::Task<> disableLocation();

    static std::vector<HelpSection> helpSections();
    static FavouriteConfig favourite();

signals:
    void changed();

private:
    // load() without the spinner.
    QCoro::Task<> read();
    void followHousehold(const QString& householdId);
    void endEdit();
    QCoro::Task<> saveLayout(QStringList hidden, QStringList order);
    QCoro::Task<> syncMembers(QString householdId);
    // Makes the household's group named after it with `suffix`, holding
    // every member, and links it as its bill-split or location group.
    enum class LinkedGroup { billSplit, location };
    QCoro::Task<> enableLinkedGroup(LinkedGroup which, QString suffix, QString failurePrefix);

    UserRepository users_;
    HouseholdRepository households_;
    Navigation navigation_;
    LocationDataRemoval removeLocationData_;

    bool started_ = false;
    bool loading_ = true;
    bool busy_ = false;
    std::optional<QString> householdId_;
    std::optional<Household> household_;
    QMap<QString, QString> memberNames_;
    QString userId_;
    TileLayout layout_;
    std::unique_ptr<LiveReload> reload_;
    QString watchedHousehold_;
};

} // namespace orvello
