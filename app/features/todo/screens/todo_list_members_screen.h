#pragma once

#include "app/features/todo/models/todo_list.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace orvello {

// Who shares one list: add, invite as a guest, remove, sync from its group.
class TodoListMembersScreen : public QWidget {
    Q_OBJECT
public:
    explicit TodoListMembersScreen(TodoList list, QWidget* parent = nullptr);
};

} // namespace orvello
