#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace orvello {

// The heading of a section of an item's page ("Your vote", "Comments"): a
// short text in the primary colour, small and bold.
QLabel* makeAgendaSectionHeader(const QString& text, QWidget* parent);

} // namespace orvello
