#include "app/features/todo/screens/todo_list_members_screen.h"

#include "app/shared/widgets/placeholder_page.h"

#include <QVBoxLayout>

namespace orvello {

TodoListMembersScreen::TodoListMembersScreen(TodoList, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new PlaceholderPage(QStringLiteral("TodoListMembersScreen"), QStringLiteral("TodoListMembersScreen"), this));
}

} // namespace orvello
