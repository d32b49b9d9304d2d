#pragma once

#include "app/features/ideas/models/idea.h"
#include "app/shared/widgets/row_actions.h"

#include <QFont>
#include <QHash>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRect>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

class QAbstractItemView;

namespace orvello {

// What a card hands back to the screen, which carries it out.
enum class IdeaCardAction { thumbsUp, thumbsDown, convert, edit, remove };

struct IdeaCardHit {
    IdeaCardAction action = IdeaCardAction::edit;
    QRect rect;
    bool enabled = true;
    QString toolTip;
};

// What one card shows, worked out from its row.
struct IdeaCardContent {
    Idea idea;
    bool mineUp = false;
    bool mineDown = false;
    // "3 Mar 2025 · Ana"
    QString metaText;
    bool showsContext = false;
    bool showsTag = false;
};

// Where everything on one card stands, in the row's coordinates: painting
// and hit tests read the same rectangles.
struct IdeaCardLayout {
    QRect card;
    QRect title, badge, context, tag, meta;
    std::vector<IdeaCardHit> controls;

    const IdeaCardHit* find(IdeaCardAction action) const;
    const IdeaCardHit* at(const QPoint& point) const;
};

// Draws each idea row as its card and turns clicks on its buttons into
// actionRequested. Painted, not a widget per row, so a list of thousands
// opens and scrolls at once. The reactions and the convert button stay on
// the card; edit and remove come with the pointer or the focus, and are in
// the right-click menu (Delete asks to remove).
class IdeaCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit IdeaCardDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    static IdeaCardContent contentOf(const QModelIndex& index);
    static IdeaCardLayout layoutFor(const QRect& rect, const IdeaCardContent& content);
    static bool shownAtRest(IdeaCardAction action);
    // The card's buttons as menu entries, in their order.
    std::vector<RowAction> rowActions(const QModelIndex& index);
    void installRowActions(QAbstractItemView* view);

signals:
    void actionRequested(const QModelIndex& index, orvello::IdeaCardAction action);

private:
    struct SizeEntry {
        int width = 0;
        QString idea;
        std::optional<QString> context;
        bool converted = false;
        int height = -1;
    };
    mutable QHash<QString, SizeEntry> sizes_;
    mutable QFont sizesFont_;
    std::optional<IdeaCardAction> pressed_;
    QPersistentModelIndex pressedIndex_;
};

// The text broken into at most `maxLines` lines of `width` px, the last one
// cut with an ellipsis when more would follow; typed line breaks are kept.
QStringList ideaWrappedLines(const QString& text, const QFont& font, int width, int maxLines);

// "d MMM yyyy · author" of the card's last line.
QString ideaMetaText(const Idea& idea);

} // namespace orvello
