/*
 * Keeps the colour and group chosen in a list's dialog and tells listeners of each change through
 * changed(). On confirm it tidies the texts and hands them to the subclass's write(), which can
 * ask groupLinkChange() what to do with the group link.
 */
#include "app/shared/widgets/list_dialog_state.h"

namespace orvello {

using namespace Qt::StringLiterals;

ListDialogState::ListDialogState(bool editing, qint64 color, std::optional<QString> groupId, QObject* parent)
    : QObject(parent)
    , editing_(editing)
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

QString ListDialogState::confirmText() const { return editing_ ? u"Save"_s : u"Create"_s; }

QCoro::Task<bool> ListDialogState::confirm(QString name, QString description)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        co_return false;
    // Named, not a temporary in the co_await (async.h, the GCC 12 faults).
    std::optional<QString> about;
    if (const QString text = description.trimmed(); !text.isEmpty())
        about = text;
    co_await write(trimmed, about);
    co_return true;
}

ListGroupLinkChange ListDialogState::groupLinkChange(const std::optional<QString>& linkedGroupId) const
{
    ListGroupLinkChange change;
    // A group passed to the constructor comes without members, so an untouched dialog yields keep.
    // With g1 linked, picking g2 gives link, picking g1 again gives keep, and removing the chip
    // gives unlink.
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
