#include "app/features/todo/screens/todo_archived_tasks_screen.h"

#include "app/shared/widgets/placeholder_page.h"

#include <QVBoxLayout>

namespace orvello {

TodoArchivedTasksScreen::TodoArchivedTasksScreen(QString, QString, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new PlaceholderPage(QStringLiteral("TodoArchivedTasksScreen"), QStringLiteral("TodoArchivedTasksScreen"), this));
}

} // namespace orvello
