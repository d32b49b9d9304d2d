/*
 * Sets one dynamic property and leaves the look to style rules.
 */
#include "app/shared/widgets/divider.h"

namespace orvello {

Divider::Divider(QWidget* parent)
    : QFrame(parent)
{
    setProperty("role", QStringLiteral("divider"));
}

} // namespace orvello
