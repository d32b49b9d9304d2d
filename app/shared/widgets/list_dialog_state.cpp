#include "app/shared/widgets/list_dialog_state.h"

namespace orvello {

ListDialogState::ListDialogState(qint64 color, std::optional<QString> groupId, QObject* parent)
    : QObject(parent)
    , color_(color)
    , groupId_(std::move(groupId))
{
}

void ListDialogState::setColor(qint64 argb)
{
    color_ = argb;
    emit changed();
}

void ListDialogState::pickGroup(const std::optional<PickedGroup>& group)
{
    if (!group)
        return;
    groupId_ = group->id;
    groupName_ = group->name;
    groupMembers_ = group->members;
    emit changed();
}

void ListDialogState::clearGroup()
{
    groupId_.reset();
    groupName_.reset();
    groupMembers_.reset();
    emit changed();
}

} // namespace orvello
