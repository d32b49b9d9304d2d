#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace orvello {

// How the list screen names the people of a list (its members and the
// linked group's): display name, else address, else id; the signed-in
// user's label ends in " (You)". Kept in the order the screen loaded them.
struct TodoMemberLabel {
    QString uid;
    QString label;
    friend bool operator==(const TodoMemberLabel&, const TodoMemberLabel&) = default;
};
using TodoMemberLabels = QList<TodoMemberLabel>;

inline std::optional<QString> labelOf(const TodoMemberLabels& labels, const QString& uid)
{
    for (const TodoMemberLabel& entry : labels)
        if (entry.uid == uid)
            return entry.label;
    return std::nullopt;
}

} // namespace orvello
