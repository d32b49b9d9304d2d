#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvello {

struct TileLayoutConfig;

// The stored ids that name a tile of `defaults`, each once and in stored
// order, then every default they lack in default order; the defaults when
// nothing is stored. Ids in `excluded` never take part.
QStringList mergedTileOrder(const std::optional<QStringList>& stored, const QStringList& defaults,
    const QStringList& excluded = {});
// A row dragged from `from` and dropped before row `to` of the list as it
// was before the drag (so `to` may be one past the end).
QStringList movedTile(QStringList order, int from, int to);
// "1 tile hidden · tap to restore", "8 tiles hidden · tap to restore".
QString hiddenTilesText(int count);

// The layout a home or hub screen shows, and the working copies its edit
// mode changes until Done or Cancel. The hidden set is kept as stored: an
// id that names no tile still counts, and is written back by Done.
class TileLayout {
public:
    explicit TileLayout(QStringList defaultOrder, QStringList excluded = {});

    void apply(const TileLayoutConfig& stored);

    const QStringList& defaultOrder() const { return defaults_; }
    const QStringList& order() const { return order_; }
    const QSet<QString>& hidden() const { return hidden_; }
    // The ids of the order that are not hidden, in order.
    QStringList visible() const;

    bool editing() const { return editing_; }
    const QStringList& editOrder() const { return editOrder_; }
    const QSet<QString>& editHidden() const { return editHidden_; }

    void startEdit();
    // Drops the working copies; false when not editing.
    bool cancelEdit();
    // Takes over the working copies; false when not editing.
    bool saveEdit();
    // The default order with nothing hidden, editing off.
    void reset();
    // Both change the working copies only, and say whether they did (false
    // when not editing).
    bool toggleHidden(const QString& id);
    bool moveTile(int from, int to);

    // The hidden ids as a list to store: the order's hidden ids in order,
    // then the ones that name no tile.
    QStringList hiddenList() const;

private:
    QStringList defaults_;
    QStringList excluded_;
    QStringList order_;
    QSet<QString> hidden_;
    bool editing_ = false;
    QStringList editOrder_;
    QSet<QString> editHidden_;
};

} // namespace orvello
