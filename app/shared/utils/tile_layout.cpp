/*
 * Keeps the order and hidden set of a screen's tiles, plus a working copy of both for edit mode.
 * Stored and default orders alike go through mergedTileOrder, so order_ holds each default tile
 * that is not excluded exactly once. startEdit copies the pair, toggleHidden and moveTile change
 * the copies, and saveEdit or cancelEdit ends the edit.
 */
#include "app/shared/utils/tile_layout.h"

#include "app/shared/services/user_repository.h"

#include <algorithm>

namespace orvello {

using namespace Qt::StringLiterals;

// With defaults a, b, c a stored c, x, a, c gives c, a, b: x names no tile, the second c is
// skipped and the missing b is appended. A default tile that a saved order does not know yet thus
// shows up at its end.
QStringList mergedTileOrder(const std::optional<QStringList>& stored, const QStringList& defaults,
    const QStringList& excluded)
{
    QStringList out;
    if (stored)
        for (const QString& id : *stored)
            if (defaults.contains(id) && !excluded.contains(id) && !out.contains(id))
                out << id;
    for (const QString& id : defaults)
        if (!excluded.contains(id) && !out.contains(id))
            out << id;
    return out;
}

QStringList movedTile(QStringList order, int from, int to)
{
    if (from < 0 || from >= order.size())
        return order;
    // Taking the row out shifts the later ones up by one: moving row 0 of a, b, c before row 2
    // inserts at 1 and gives b, a, c.
    if (from < to)
        --to;
    const QString id = order.takeAt(from);
    order.insert(std::clamp(to, 0, int(order.size())), id);
    return order;
}

QString hiddenTilesText(int count)
{
    return QString::number(count) + u" tile"_s + (count == 1 ? QString() : u"s"_s) + u" hidden \u00b7 tap to restore"_s;
}

TileLayout::TileLayout(QStringList defaultOrder, QStringList excluded)
    : defaults_(std::move(defaultOrder))
    , excluded_(std::move(excluded))
    , order_(mergedTileOrder(std::nullopt, defaults_, excluded_))
{
}

void TileLayout::apply(const TileLayoutConfig& stored)
{
    order_ = mergedTileOrder(stored.order, defaults_, excluded_);
    hidden_ = QSet<QString>(stored.hidden.begin(), stored.hidden.end());
}

QStringList TileLayout::visible() const
{
    QStringList out;
    for (const QString& id : order_)
        if (!hidden_.contains(id))
            out << id;
    return out;
}

void TileLayout::startEdit()
{
    editOrder_ = order_;
    editHidden_ = hidden_;
    editing_ = true;
}

bool TileLayout::cancelEdit()
{
    if (!editing_)
        return false;
    editing_ = false;
    editOrder_.clear();
    editHidden_.clear();
    return true;
}

bool TileLayout::saveEdit()
{
    if (!editing_)
        return false;
    order_ = editOrder_;
    hidden_ = editHidden_;
    // editing_ is still true here, so cancelEdit clears the copies just taken over and returns
    // true.
    return cancelEdit();
}

void TileLayout::reset()
{
    order_ = mergedTileOrder(std::nullopt, defaults_, excluded_);
    hidden_.clear();
    cancelEdit();
}

bool TileLayout::toggleHidden(const QString& id)
{
    if (!editing_)
        return false;
    if (editHidden_.contains(id))
        editHidden_.remove(id);
    else
        editHidden_.insert(id);
    return true;
}

bool TileLayout::moveTile(int from, int to)
{
    if (!editing_)
        return false;
    editOrder_ = movedTile(editOrder_, from, to);
    return true;
}

QStringList TileLayout::hiddenList() const
{
    QStringList out;
    for (const QString& id : order_)
        if (hidden_.contains(id))
            out << id;
    QStringList others;
    for (const QString& id : hidden_)
        if (!out.contains(id))
            others << id;
    // A QSet has no fixed iteration order; sorting gives the same list for the same set.
    others.sort();
    return out + others;
}

} // namespace orvello
