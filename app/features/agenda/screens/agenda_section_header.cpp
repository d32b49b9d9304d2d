/*
 * Builds a section heading whose text is shown literally, even if it contains markup, and whose
 * primary colour is read once, when the label is made.
 */
#include "app/features/agenda/screens/agenda_section_header.h"

#include "app/shared/themes/app_themes.h"

#include <QLabel>

namespace orvello {

QLabel* makeAgendaSectionHeader(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("agendaSectionHeader"));
    label->setTextFormat(Qt::PlainText);
    setTextStyle(label, TextRole::labelLarge);
    label->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 700;").arg(cssColor(AppThemes::current().colors.primary)));
    return label;
}

} // namespace orvello
