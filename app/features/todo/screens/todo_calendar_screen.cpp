#include "app/features/todo/screens/todo_calendar_screen.h"

#include "app/shared/widgets/placeholder_page.h"

#include <QVBoxLayout>

namespace orvello {

TodoCalendarScreen::TodoCalendarScreen(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new PlaceholderPage(QStringLiteral("TodoCalendarScreen"), QStringLiteral("TodoCalendarScreen"), this));
}

} // namespace orvello
