#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace orvello {

// A circle holding the label's first letter upper-cased (firstNameMark),
// "?" for a label without one.
QLabel* letterAvatar(const QString& label, int diameter, QWidget* parent);
// The small orange tag of a guest profile.
QLabel* guestTag(QWidget* parent);

} // namespace orvello
