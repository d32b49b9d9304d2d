#pragma once

#include "app/shared/help/help_section.h"
#include "app/shared/models/favourite.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

class QFrame;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace orvello {

class Spinner;

// The user's favourites as this screen holds them: read once when it
// opens, reordered and trimmed here, each change written whole.
class ManageFavouritesState : public QObject {
    Q_OBJECT
public:
    explicit ManageFavouritesState(QObject* parent = nullptr);

    // Reads the favourites once; a failed read shows an empty list.
    void start();

    bool loading() const { return loading_; }
    const std::vector<FavouriteItem>& items() const { return items_; }

    // Moves the row at `from` so that it lands before the row that stood
    // at `to` (`to` == the count: the end). Shown at once, then saved; a
    // failed save leaves the new order on screen.
    void reorder(int from, int to);
    // Saves the list without every favourite of that id and shows it only
    // once the save went through, so a failed save keeps the row.
    QCoro::Task<> remove(QString id);

    static const QString& emptyText();
    static std::vector<HelpSection> helpSections();

signals:
    void changed();

private:
    QCoro::Task<> load();

    std::vector<FavouriteItem> items_;
    bool loading_ = true;
    bool started_ = false;
};

// Lists the favourites with their icons; a row is dragged by its handle to
// a new place (or moved from its context menu) and removed with its red
// button.
class ManageFavouritesScreen : public QWidget {
    Q_OBJECT
public:
    explicit ManageFavouritesScreen(QWidget* parent = nullptr);

    ManageFavouritesState* state() const { return state_; }
    // The rows in their shown order; each is named "favourite_" + its id.
    std::vector<QWidget*> rows() const;
    QToolButton* removeButton(const QString& id) const;
    QLabel* dragHandle(const QString& id) const;
    QLabel* emptyLabel() const { return empty_; }
    Spinner* spinner() const { return spinner_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    QWidget* makeRow(const FavouriteItem& item, int index);
    // The position a drag released at `y` (in the list's coordinates) drops
    // before: 0 … the count.
    int dropIndexAt(int y) const;
    void showDropLine(int index);
    void showMenu(int index, const QPoint& globalPos);

    ManageFavouritesState* state_ = nullptr;
    QStackedLayout* pages_ = nullptr;
    Spinner* spinner_ = nullptr;
    QLabel* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QFrame* dropLine_ = nullptr;
    std::vector<QWidget*> rows_;
    int dragFrom_ = -1;
    bool started_ = false;
};

} // namespace orvello
