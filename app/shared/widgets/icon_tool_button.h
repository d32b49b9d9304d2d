#pragma once

class QColor;
class QString;
class QToolButton;
class QWidget;

namespace orvello {

// A flat icon button for a row or a form, its tooltip also its accessible
// name; `colour` tints the icon (none for the theme's).
QToolButton* makeIconToolButton(const char* name, const QString& iconName, const QString& tip, const QColor& colour,
                                QWidget* parent);

} // namespace orvello
