#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QMenu;
class QWidgetAction;

namespace orvello {

// A widget that stands for a menu entry (the menu's own entries cannot
// wrap or colour their text): it tints under the pointer, and a click
// closes the whole menu, then triggers the action, as a plain entry does.
class MenuRowWidget : public QWidget {
public:
    MenuRowWidget(QAction* action, const QString& objectName, QWidget* parent);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<QAction> action_;
};

// One entry of a menu whose rows say what they do before they are chosen:
// a title over a smaller second line, after an icon. Plain menu entries
// have one line only.
struct TwoLineMenuEntry {
    // The row widget's object name, for tests and style sheets.
    QString objectName;
    QString iconName;
    QString title;
    QString secondLine;
    // Both lines and the icon in the theme's error colour.
    bool destructive = false;
    // The icon's colour when not destructive; the theme's icon colour when
    // invalid.
    QColor iconColor;
};

// Adds the row to `menu`. Its action is triggered by a click on the row,
// after the menu closed, as a plain entry's is.
QWidgetAction* addTwoLineMenuRow(QMenu* menu, const TwoLineMenuEntry& entry);

// A one-line entry whose icon and text take `colour` (the red of a
// destructive entry), lined up with the plain entries around it.
QWidgetAction* addColouredMenuRow(QMenu* menu, const QString& objectName, const QString& iconName, const QString& text,
    const QColor& colour);

} // namespace orvello
