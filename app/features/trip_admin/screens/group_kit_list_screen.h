#pragma once

#include "app/features/trip_admin/screens/group_kit_list_state.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace orvello {

class AppHeader;
class FloatingActionButton;
class GroupKitItemCard;
class KeyedCardColumn;
class Spinner;

// A trip group's shared kit list: how much of it is provided, then one card
// per item in the list's order.
class GroupKitListScreen : public QWidget {
    Q_OBJECT
public:
    GroupKitListScreen(QString groupId, QString groupName,
        std::unique_ptr<GroupKitListBackend> backend = makeGroupKitListBackend(), QWidget* parent = nullptr);
    ~GroupKitListScreen() override;

    GroupKitListState* state() const { return state_; }
    AppHeader* header() const { return header_; }
    QToolButton* pasteButton() const { return paste_; }
    FloatingActionButton* addButton() const { return fab_; }
    Spinner* spinner() const { return spinner_; }
    QStackedWidget* pages() const { return pages_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* retryButton() const { return retry_; }
    QLabel* emptyLabel() const { return empty_; }
    QProgressBar* progressBar() const { return bar_; }
    QLabel* progressLabel() const { return progressText_; }
    // In the order shown.
    std::vector<GroupKitItemCard*> cards() const;
    GroupKitItemCard* cardAt(int row) const;

    // The view's answers to the state's questions (dialogs, banners).
    GroupKitListPrompts prompts();
    // A drag by row `from`'s handle let go at `y` in the list's column.
    void dropAt(int from, int y);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void placeHeader(bool admin);
    void updateView();
    void updateCards();
    void placeFab();
    GroupKitItemCard* makeCard(const QString& itemId);

    GroupKitListState* state_ = nullptr;
    AppHeader* header_ = nullptr;
    QToolButton* paste_ = nullptr;
    QWidget* body_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* loadingPage_ = nullptr;
    Spinner* spinner_ = nullptr;
    QWidget* errorPage_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* retry_ = nullptr;
    QWidget* emptyPage_ = nullptr;
    QLabel* empty_ = nullptr;
    QWidget* listPage_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* progressText_ = nullptr;
    // Keyed by item id, so a card lives as long as its item is listed.
    KeyedCardColumn* cardColumn_ = nullptr;
    FloatingActionButton* fab_ = nullptr;
    bool headerForAdmin_ = false;
    bool started_ = false;
};

} // namespace orvello
