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

std::optional<QString> ListDialogState::storedDescription(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

ListGroupLinkChange ListDialogState::groupLinkChange(const std::optional<QString>& linkedGroupId) const
{
    ListGroupLinkChange change;
    if (groupId_ && groupId_ != linkedGroupId && groupMembers_) {
        change.kind = ListGroupLinkChange::Kind::link;
        change.groupId = *groupId_;
        change.members = *groupMembers_;
    } else if (!groupId_ && linkedGroupId) {
        change.kind = ListGroupLinkChange::Kind::unlink;
    }
    return change;
}

} // namespace orvello
