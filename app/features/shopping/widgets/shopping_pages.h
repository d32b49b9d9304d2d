#pragma once

#include <QString>

class QWidget;

namespace orvello {

// The pages the shopping screens show in place of their content: a
// centred spinner while the first result is awaited, and an empty state of
// a large grey icon, a title and an optional grey hint. Whatever the
// screen adds to an empty page goes below them with addToShoppingPage.
QWidget* makeShoppingSpinnerPage(QWidget* parent);
QWidget* makeShoppingEmptyPage(
    const QString& objectName, const QString& iconName, int iconSize, const QString& title, const QString& hint, QWidget* parent);
void addToShoppingPage(QWidget* page, QWidget* widget);

} // namespace orvello
