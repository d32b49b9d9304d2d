#pragma once

#include "app/shared/help/help_section.h"
#include "app/shared/models/favourite.h"
#include "app/shared/services/countdown_activity.h"
#include "platform/auth/auth.h"
#include "platform/docstore/document_store.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QMenu;
class QShortcut;
class QTabBar;
class QColor;
class QToolButton;
class QVBoxLayout;

class QBoxLayout;

namespace orvello {

class Badge;
class NetworkStatusService;

// What a screen hands its page header; everything is optional.
struct AppHeaderOptions {
    // The first line; the product name when none.
    std::optional<QString> title;
    // The second line while the countdown is idle.
    std::optional<QString> subtitle;
    // Right-aligned in the action strip; the header takes them.
    QList<QWidget*> actions;
    // Under everything else; the header takes it.
    QTabBar* bottom = nullptr;
    // The menu offers "Help" only when a list is given (an empty one counts).
    std::optional<std::vector<HelpSection>> helpSections;
    // Allows the back arrow; it shows only when the navigator can go back.
    bool showBack = true;
    // A small line under the right-hand icons (the dashboard: the user's name).
    std::optional<QString> caption;
    // Short text shown large before the menu button (a flag emoji).
    std::optional<QString> flag;
    // Offers the screen as a favourite through the star.
    std::optional<FavouriteConfig> favourite;
    // The screen can be reloaded on demand: the strip then has a "Refresh"
    // button and F5 runs the same while the screen is shown. The header
    // waits for the task, so a refresh still running takes no second one.
    std::function<QCoro::Task<>()> refresh;
    // Asked before the header leaves its screen: by the back arrow and, while
    // the screen is on top, by Escape, the keyboard's back keys (Alt+Left,
    // the Back key) and the mouse's back button, which go back only for a
    // screen that gives this hook.
    // Resolving false keeps the screen (a form asking "Discard changes?" gets
    // "Keep editing"). One question at a time: a back request while the hook
    // is still running is dropped. Leaving by other means (a save closing
    // the screen, the menu's Home) does not ask.
    std::function<QCoro::Task<bool>()> beforeBack;
};

// The menu's fixed entries, in the order they appear.
enum class HeaderAction { help, assistant, home, quickTools, settings, signOut };

// One row of the header menu as the state lays it out; the view turns each
// into a menu action.
struct HeaderMenuEntry {
    enum class Kind { user, label, favourite, action, divider };
    Kind kind = Kind::divider;
    QString text;
    QString secondLine;  // the user row: the e-mail address when it adds something
    QString iconName;    // a fixed entry's icon
    int favouriteIndex = -1;
    HeaderAction action = HeaderAction::help;
    bool enabled = true;

    friend bool operator==(const HeaderMenuEntry&, const HeaderMenuEntry&) = default;
};

// The header's data and rules, without widgets: the texts of its lines, its
// height, the menu it opens and the favourites it follows.
class AppHeaderState : public QObject {
    Q_OBJECT
public:
    static constexpr int kMainRowHeight = 69;
    static constexpr int kBaseHeight = 77;
    static constexpr int kActionStripHeight = 40;
    // How long a header made before sign-in waits for a user to follow.
    static constexpr int kSignInWaitMs = 10000;

    explicit AppHeaderState(AppHeaderOptions options, QObject* parent = nullptr);
    ~AppHeaderState() override;

    const AppHeaderOptions& options() const { return options_; }

    // Starts following the signed-in user's favourites, or waits for a
    // sign-in first. Called once.
    void start();

    QString titleText() const { return titleText(options_.title); }
    QString secondLineText(const CountdownActivitySnapshot& activity) const;
    bool hasActionStrip() const
    {
        return !options_.actions.isEmpty() || options_.favourite.has_value() || bool(options_.refresh);
    }
    int preferredHeight(int tabBarHeight) const;

    const std::vector<FavouriteItem>& favourites() const { return favourites_; }
    bool isFavourite() const { return isFavourite(favourites_, options_.favourite); }
    std::vector<HeaderMenuEntry> menuEntries(const std::optional<platform::AuthUser>& user) const
    {
        return menuEntries(user, favourites_, options_.helpSections.has_value());
    }

    // The rules themselves, for the view and for tests.
    static QString titleText(const std::optional<QString>& title);
    // The subtitle; else "Orvello" under a title and "Manage your tasks"
    // under none.
    static QString subtitleText(const std::optional<QString>& title, const std::optional<QString>& subtitle);
    // Empty while the countdown is idle.
    static QString activityText(const CountdownActivitySnapshot& activity);
    // Empty for no unread messages; "99+" from 100.
    static QString bellText(int unreadCount);
    static int preferredHeight(bool hasActionStrip, int tabBarHeight);
    static bool isFavourite(const std::vector<FavouriteItem>& favourites, const std::optional<FavouriteConfig>& favourite);
    // The first line and, when it adds something, the second of the user row.
    static std::pair<QString, QString> userLines(const std::optional<platform::AuthUser>& user);
    static std::vector<HeaderMenuEntry> menuEntries(const std::optional<platform::AuthUser>& user,
        const std::vector<FavouriteItem>& favourites, bool hasHelp);
    // The avatar's letter: the label's first letter in upper case
    // (firstNameMark), "?" for none.
    static QString avatarLetter(const QString& displayLabel);

    // Test seam: the favourites as if the stream had delivered them.
    void setFavourites(std::vector<FavouriteItem> favourites);

signals:
    void favouritesChanged();

private:
    void follow();

    AppHeaderOptions options_;
    std::vector<FavouriteItem> favourites_;
    docstore::ListenerRegistration favouritesListener_;
    bool started_ = false;
};

// The star of the action strip: it keeps its own flag between the moments
// the header hands it a different one, and writes the toggle through the
// user's favourites.
class FavouriteStarState : public QObject {
    Q_OBJECT
public:
    FavouriteStarState(FavouriteConfig config, bool initial, QObject* parent = nullptr);

    bool isFavourite() const { return isFav_; }
    QString toolTip() const;
    // The header's flag; taken only when it differs from the last one given.
    void setHeaderFlag(bool flag);
    // Flips at once, then saves; a failed save is not reported and the star
    // keeps its new look.
    QCoro::Task<> toggle();

signals:
    void changed();

private:
    FavouriteConfig config_;
    bool headerFlag_ = false;
    bool isFav_ = false;
};

// The bar at the top of every feature screen: back arrow, logo, title with
// the offline badge, subtitle or countdown, avatar, unread bell, menu, an
// optional strip with the star and the screen's actions, and an optional
// tab bar, on the brand gradient.
class AppHeader : public QWidget {
    Q_OBJECT
public:
    explicit AppHeader(AppHeaderOptions options = {}, QWidget* parent = nullptr);
    ~AppHeader() override;

    // Test seam: headers made from now on follow these instead of the
    // process-wide monitor and countdown; null gives the process-wide one.
    static void useSourcesForTesting(NetworkStatusService* network, CountdownActivity* countdown);

    AppHeaderState& state() { return *state_; }
    const AppHeaderState& state() const { return *state_; }

    // 77, plus 40 with actions or a favourite, plus the tab bar's height.
    int preferredHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The parts a test (or a screen) reaches.
    QToolButton* backButton() const { return back_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* offlineBadge() const { return offline_; }
    QLabel* secondLineLabel() const { return secondLine_; }
    QWidget* avatar() const { return avatar_; }
    QString avatarLetter() const;
    bool avatarShowsPhoto() const;
    QToolButton* bellButton() const { return bell_; }
    // The count on the bell's disc; empty while it shows none.
    QString bellCountText() const;
    QToolButton* menuButton() const { return menuButton_; }
    QToolButton* starButton() const { return star_; }
    FavouriteStarState* starState() const { return starState_; }
    QWidget* actionStrip() const { return strip_; }
    QTabBar* tabBar() const { return state_->options().bottom; }
    QLabel* captionLabel() const { return caption_; }
    QLabel* flagLabel() const { return flagLabel_; }
    // Null unless the screen gave a refresh.
    QToolButton* refreshButton() const { return refresh_; }
    bool isRefreshing() const { return refreshing_; }

    // What the refresh button and F5 do; nothing while a refresh runs.
    void refresh();
    // What the back arrow, and with a beforeBack hook Escape, do: asks the
    // hook, then closes the header's page.
    void requestBack();
    bool isAskingBeforeBack() const { return askingBeforeBack_; }

    // The menu as it opens now; the caller owns it. The menu button builds
    // one this way each time it is pressed.
    QMenu* buildMenu();
    // What the menu's entries do.
    void triggerAction(HeaderAction action);
    void openFavourite(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The mouse's back button over the screen, for a screen that guards its leaving.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildMainRow(QVBoxLayout* column);
    void buildActionStrip(QVBoxLayout* column);
    void updateBack();
    void updateTitle();
    void updateSecondLine();
    void updateStar();
    void updateRefreshing();
    QCoro::Task<> runRefresh();
    QCoro::Task<> runBack();
    QCoro::Task<> signOut();

    AppHeaderState* state_ = nullptr;
    // The sources it was made with; both outlive it.
    NetworkStatusService* network_ = nullptr;
    CountdownActivity* countdown_ = nullptr;
    QHBoxLayout* mainRow_ = nullptr;
    QToolButton* back_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* offline_ = nullptr;
    QLabel* secondLine_ = nullptr;
    QWidget* avatar_ = nullptr;
    QToolButton* bell_ = nullptr;
    Badge* bellBadge_ = nullptr;
    docstore::ListenerRegistration unreadListener_;
    QToolButton* menuButton_ = nullptr;
    QToolButton* star_ = nullptr;
    FavouriteStarState* starState_ = nullptr;
    QWidget* strip_ = nullptr;
    QLabel* caption_ = nullptr;
    QLabel* flagLabel_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QWidget* refreshSpinner_ = nullptr;
    bool refreshing_ = false;
    bool askingBeforeBack_ = false;
    // Escape and the back keys, while the screen guards its leaving.
    std::vector<QShortcut*> backKeys_;
    bool activityShown_ = false;
};

// Puts `next` where `current` stands in `layout`, or inserts it at `index`
// (-1: at the end) when there is no current header, and returns it. The old
// one is hidden at once and deleted later: its own signal may be what asked
// for the swap.
AppHeader* swapAppHeader(QBoxLayout* layout, AppHeader* current, AppHeader* next, int index = 0);

// A button for the header's action strip. Its hover and pressed looks are
// drawn over the strip's gradient, so a button whose menu just closed never
// keeps the style's light square. `colour` defaults to white.
QToolButton* headerActionButton(const QString& iconName, const QString& toolTip, const QString& objectName = {},
    const QColor& colour = {}, QWidget* parent = nullptr);
// The same with its label in white beside the icon ("Reset", "Done"); the
// label is also its tooltip.
QToolButton* headerTextButton(const QString& iconName, const QString& text, const QString& objectName = {},
    QWidget* parent = nullptr);

} // namespace orvello
