#pragma once

#include "app/features/cookbook/models/recipe.h"
#include "app/features/cookbook/screens/recipe_book_home_state.h"
#include "app/shared/widgets/row_actions.h"

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QPersistentModelIndex>
#include <QRect>
#include <QSet>
#include <QStyledItemDelegate>

#include <memory>
#include <vector>

class QAbstractItemView;

namespace orvello {

// Cover pictures by address, read once each in the background and kept
// small (scaled for the card) for every home that shows the same covers. An
// address that fails to load is remembered, so its card keeps the
// placeholder without asking again.
class RecipeCoverCache : public QObject {
    Q_OBJECT
public:
    // The side of the square a cover is kept at, in device pixels.
    static constexpr int kKeptSide = 224;

    static RecipeCoverCache& instance();
    explicit RecipeCoverCache(QObject* parent = nullptr);

    // The picture when it is here; otherwise starts its read (once) and
    // gives a null image, and coverReady follows when it came.
    QImage cover(const QString& address);
    bool hasFailed(const QString& address) const { return failed_.contains(address); }
    // Tests and screenshots: a picture as if it had been read.
    void insert(const QString& address, const QImage& image);
    void clear();

signals:
    void coverReady(const QString& address);

private:
    QCache<QString, QImage> images_;
    QSet<QString> loading_;
    QSet<QString> failed_;
};

// One tab's cards: the recipes as the tab shows them, with what decides a
// card's marks.
class RecipeCardModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RecipeRole = Qt::UserRole + 1 };

    RecipeCardModel(RecipeBook book, QObject* parent = nullptr);

    // The list is shared with the home's state, never copied.
    void setRecipes(std::shared_ptr<const std::vector<Recipe>> recipes, RecipeBookTab tab, QString userId);
    const Recipe* recipeAt(int row) const;
    RecipeBook book() const { return book_; }
    RecipeBookTab tab() const { return tab_; }
    const QString& userId() const { return userId_; }
    bool showsShareButton(int row) const;
    // The row showing this cover, for a repaint when it arrives.
    std::vector<int> rowsWithCover(const QString& address) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    RecipeBook book_;
    RecipeBookTab tab_ = RecipeBookTab::all;
    QString userId_;
    std::shared_ptr<const std::vector<Recipe>> recipes_;
};

// Where everything on one card stands, in the row's coordinates: painting
// and the hit test read the same rectangles.
struct RecipeCardLayout {
    QRect card {};
    QRect cover {};
    QRect title {};
    // The title as it fits beside its marks.
    QString titleText {};
    QRect share {};
    QRect people {};
    QRect globe {};
    QRect description {};
    QRect meta {};
    QRect tags {};
};

// Paints each recipe as its card: a painted row rather than a widget per
// card, so a book of thousands opens and scrolls at once. A click on the
// share button asks for sharing, a click anywhere else on the card opens
// the recipe; the right-click menu offers the same.
class RecipeCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Every card has the same height, so the list lays out thousands of rows
    // without measuring them.
    static constexpr int kRowHeight = 132;
    static constexpr int kCoverSide = 104;

    explicit RecipeCardDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    // A mark that does not show has an invalid rectangle.
    static RecipeCardLayout layoutFor(const QRect& rect, const Recipe& recipe, bool sharable, bool owned);
    static RecipeCardLayout layoutOf(const QRect& rect, const RecipeCardModel& model, int row);
    // "Open" and, where the card offers it, "Share".
    std::vector<RowAction> rowActions(const QModelIndex& index);
    void installRowActions(QAbstractItemView* view);

signals:
    void openRequested(const orvello::Recipe& recipe);
    void shareRequested(const orvello::Recipe& recipe);

private:
    QPersistentModelIndex pressedIndex_;
    bool pressedShare_ = false;
};

// The chips under a card's title: "25m", "4 servings", "Easy".
struct RecipeMetaChip {
    QString iconName {};
    QString text {};
};
std::vector<RecipeMetaChip> recipeMetaChips(const Recipe& recipe, RecipeBook book);

} // namespace orvello
