#pragma once

#include "app/features/travel_tracker/models/travel_entry.h"
#include "app/shared/models/favourite.h"
#include "app/shared/services/location_service.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/tile_layout.h"
#include "platform/auth/auth.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace pellmar {
class UpdateBanner;
}

namespace orvello {

class AppHeader;
class ThemeService;

// The signed-in home without widgets: the load sequence, the App Tools
// layout and its edit mode, the household invitation and the travel prompt.
class DashboardScreenState : public QObject {
    Q_OBJECT
public:
    // Where the state gets what lies outside the store; tests hand in their own.
    struct Sources {
        std::shared_ptr<platform::Auth> auth;
        std::function<QCoro::Task<std::optional<LocationData>>()> location;
        // The device locale's two-letter country ("GB" for en-GB).
        std::function<QString()> localeCountry;
        ThemeService* theme = nullptr;
        std::chrono::milliseconds signInWait{10000};
        std::chrono::milliseconds travelEntriesWait{8000};
    };
    static Sources defaultSources();

    explicit DashboardScreenState(Sources sources = defaultSources(), QObject* parent = nullptr);
    ~DashboardScreenState() override;

    // Runs the load sequence once the screen is shown.
    void start();
    // The load sequence; run again after a favourite's screen closes and
    // after an accepted invitation. It keeps its two subscriptions.
    QCoro::Task<> loadConfig();

    bool loading() const { return loading_; }
    const TileLayout& layout() const { return layout_; }
    bool editing() const { return layout_.editing(); }
    const std::vector<FavouriteItem>& favourites() const { return favourites_; }
    const std::optional<QString>& displayName() const { return displayName_; }
    const std::optional<QString>& flag() const { return flag_; }
    const std::optional<QString>& householdId() const { return householdId_; }
    const std::optional<QString>& pendingInviteId() const { return pendingInviteId_; }
    const QString& pendingHouseholdName() const { return pendingHouseholdName_; }

    void startEdit();
    void cancelEdit();
    void toggleHidden(const QString& id);
    void moveTile(int from, int to);
    // The view changes first; the save follows and a failure is not reported.
    QCoro::Task<> saveEdit();
    // Asks first; only "Reset" goes on.
    QCoro::Task<> resetToDefault();
    // The back action never closes the dashboard; while editing it cancels
    // the edit.
    void backRequested();

    QCoro::Task<> acceptDashboardInvite();
    QCoro::Task<> declineDashboardInvite();

    // Offers to record a visit to the country the user is in, at most once
    // per country in a row.
    QCoro::Task<> checkNewCountry(QString iso2, QString countryName);
    // "Record": the stored entry keeps what it has and gains visited.
    static QCoro::Task<> recordVisit(QPointer<DashboardScreenState> state, QString iso2, QString name, QString flag);

    // Texts and rules of the view.
    static QString inviteBannerText(const QString& householdName);
    static std::optional<QString> displayNameFor(const std::optional<User>& user);
    static std::optional<QString> flagFor(const std::optional<LocationData>& location, const QString& localeCountry);
    static QString travelPromptText(const QString& flag, const QString& name);

signals:
    void changed();
    // After a load that found the IP location, once the view has drawn.
    void travelPromptStarted(const QString& iso2);

private:
    QCoro::Task<> runLoad();
    void subscribe();
    QCoro::Task<> saveLayout(QStringList hidden, QStringList order);
    // The first list of entries, or none when none came within the wait;
    // throws when they could not be read.
    QCoro::Task<std::vector<TravelEntry>> firstTravelEntries();

    Sources sources_;
    UserRepository users_;
    TileLayout layout_;
    std::vector<FavouriteItem> favourites_;
    bool loading_ = true;
    bool started_ = false;
    std::optional<QString> displayName_;
    std::optional<QString> flag_;
    std::optional<QString> householdId_;
    std::optional<QString> pendingInviteId_;
    QString pendingHouseholdName_;
    docstore::ListenerRegistration favouritesListener_;
    std::optional<UserRepository::ProfileStream> profileStream_;
};

// The signed-in home screen, the bottom of the navigation stack.
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    explicit DashboardScreen(QWidget* parent = nullptr,
        DashboardScreenState::Sources sources = DashboardScreenState::defaultSources());
    ~DashboardScreen() override;

    DashboardScreenState& state() { return *state_; }
    AppHeader* header() const { return header_; }
    QWidget* body() const { return body_; }
    pellmar::UpdateBanner* updateBanner() const { return updateBanner_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void rebuildHeader();
    QWidget* normalView();
    void updateNormalView();
    QWidget* editView();
    QWidget* tileCard(const QString& id, QWidget* parent);
    QWidget* inviteBanner(QWidget* parent);

    DashboardScreenState* state_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    AppHeader* header_ = nullptr;
    QString headerKey_;
    QWidget* bannerHolder_ = nullptr;
    pellmar::UpdateBanner* updateBanner_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    enum class Mode { none, loading, normal, editing };
    Mode mode_ = Mode::none;
    // Parts of the normal view rebuilt only when what they show changes.
    QVBoxLayout* inviteSlot_ = nullptr;
    QVBoxLayout* householdSlot_ = nullptr;
    QVBoxLayout* favouritesSlot_ = nullptr;
    QVBoxLayout* toolsSlot_ = nullptr;
    std::optional<std::optional<QString>> shownInvite_;
    QString shownInviteName_;
    std::optional<std::optional<QString>> shownHousehold_;
    std::optional<std::vector<FavouriteItem>> shownFavourites_;
    std::optional<std::pair<QStringList, QSet<QString>>> shownTools_;
};

} // namespace orvello
