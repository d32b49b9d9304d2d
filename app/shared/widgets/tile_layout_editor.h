#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QFrame;
class QToolButton;
class QVBoxLayout;

namespace orvello {

// The edit view of a tile layout: a strip with the screen's hint, then one
// row per id (hidden ones at 40 % opacity) with a drag handle, the tile's
// picture, its label and an eye button. Rows move only by their handle.
// Rows are "editRow_" + id, with the children "dragHandle" and "eyeButton".
class TileLayoutEditor : public QWidget {
    Q_OBJECT
public:
    using PictureFactory = std::function<QWidget*(const QString& id, QWidget* parent)>;
    using LabelFor = std::function<QString(const QString& id)>;

    TileLayoutEditor(const QString& hint, const QStringList& order, const QSet<QString>& hidden,
        const PictureFactory& picture, const LabelFor& label, QWidget* parent = nullptr);

signals:
    // A row dragged from `from` and dropped before row `to` (movedTile's
    // terms).
    void moveRequested(int from, int to);
    void toggleRequested(const QString& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int dropSlotAt(int y) const;

    QStringList order_;
    QWidget* list_ = nullptr;
    QFrame* dropLine_ = nullptr;
    int dragFrom_ = -1;
};

// The small grey button under a hub's tiles while `count` of them are
// hidden ("3 tiles hidden · tap to restore"), which leads into the editor.
// Named "hiddenTilesLink".
QToolButton* hiddenTilesButton(int count, QWidget* parent = nullptr);

} // namespace orvello
