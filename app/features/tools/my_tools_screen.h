#pragma once

#include "app/shared/help/help_section.h"
#include "app/shared/models/favourite.h"
#include "app/shared/services/user_repository.h"
#include "app/shared/utils/tile_layout.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class QKeyEvent;
class QMouseEvent;
class QScrollArea;
class QShowEvent;
class QVBoxLayout;

namespace orvello {

class AppHeader;

// One tool of the hub: the stored id, its card's texts and icon, and the
// registry screen it opens (without arguments).
struct ToolDef {
    QString id;
    QString icon;
    QString title;
    QString subtitle;
    QString screen;
};

// The eight tools in their fixed order, which is also the default order.
const std::vector<ToolDef>& myTools();
// The entry with `id`, or null for an id the table does not hold.
const ToolDef* toolById(const QString& id);
QStringList defaultMyToolsOrder();

// "My Tools" without widgets: the stored layout, its edit mode and what a
// card opens.
class MyToolsScreenState : public QObject {
    Q_OBJECT
public:
    // Opens a registry screen on top of the hub.
    using OpenScreen = std::function<void(const QString& screen)>;

    explicit MyToolsScreenState(QObject* parent = nullptr);

    // Where a tapped card leads; by default the app's navigator.
    void setOpenScreen(OpenScreen open) { openScreen_ = std::move(open); }

    // Loads once; later calls do nothing.
    void start();
    QCoro::Task<> loadConfig();

    bool loading() const { return loading_; }
    const QStringList& order() const { return layout_.order(); }
    const QSet<QString>& hidden() const { return layout_.hidden(); }
    // The cards of normal mode, in order.
    QStringList visibleTools() const { return layout_.visible(); }
    // Empty while nothing is hidden.
    QString hiddenText() const;

    bool editing() const { return layout_.editing(); }
    const QStringList& editOrder() const { return layout_.editOrder(); }
    const QSet<QString>& editHidden() const { return layout_.editHidden(); }
    void startEdit();
    void cancelEdit();
    void toggleHidden(const QString& id);
    void moveTile(int from, int to);
    QCoro::Task<> saveEdit();
    // Asks first; only a confirmed dialog restores and stores the defaults.
    QCoro::Task<> resetToDefault();
    // A system back request: true when it was taken to leave edit mode,
    // false when the screen should close.
    bool handleBackRequest();

    void openTool(const QString& id);

    static std::vector<HelpSection> helpSections();
    static FavouriteConfig favourite();

signals:
    void changed();

private:
    QCoro::Task<> store(QStringList hidden, QStringList order);

    UserRepository users_;
    OpenScreen openScreen_;
    TileLayout layout_;
    bool started_ = false;
    bool loading_ = true;
};

// "My Tools": a card per shown tool, live counts on five of them, and the
// editor that reorders and hides them.
class MyToolsScreen : public QWidget {
    Q_OBJECT
public:
    explicit MyToolsScreen(QWidget* parent = nullptr);
    ~MyToolsScreen() override;

    MyToolsScreenState& state() { return *state_; }
    AppHeader* header() const { return header_; }
    QWidget* content() const { return content_; }
    // The card of a shown tool, or null.
    QWidget* card(const QString& id) const;

    // What Escape, the system back key and the mouse's back button do.
    void requestBack();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();
    void rebuildHeader();
    QWidget* toolsView(QWidget* parent);
    QWidget* editorView(QWidget* parent);

    MyToolsScreenState* state_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    AppHeader* header_ = nullptr;
    int headerMode_ = -1;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    bool started_ = false;
};

} // namespace orvello
