#include "app/features/todo/screens/todo_home_screen.h"

#include "app/shared/widgets/placeholder_page.h"

#include <QVBoxLayout>

namespace orvello {

ToDoHomeScreen::ToDoHomeScreen(std::optional<QString>, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new PlaceholderPage(QStringLiteral("ToDoHomeScreen"), QStringLiteral("ToDoHomeScreen"), this));
}

} // namespace orvello
