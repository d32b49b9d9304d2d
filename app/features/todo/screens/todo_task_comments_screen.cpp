#include "app/features/todo/screens/todo_task_comments_screen.h"

#include "app/shared/widgets/placeholder_page.h"

#include <QVBoxLayout>

namespace orvello {

TodoTaskCommentsScreen::TodoTaskCommentsScreen(TodoCommentsArgs, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new PlaceholderPage(QStringLiteral("Comments"), QStringLiteral("TodoTaskCommentsScreen"), this));
}

} // namespace orvello
