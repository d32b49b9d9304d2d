#pragma once

#include "app/shared/widgets/group_picker_dialog.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>

namespace orvello {

// The accent colours a list can take, in the picker's order (ARGB).
inline constexpr std::array<qint64, 8> kListAccentPalette = {
    0xFF2196F3, 0xFF4CAF50, 0xFFFF9800, 0xFFF44336, 0xFF9C27B0, 0xFF009688, 0xFFE91E63, 0xFFFFC107};

// What saving an edit dialog does to its list's group link.
struct ListGroupLinkChange {
    enum class Kind { keep, link, unlink };
    Kind kind = Kind::keep;
    // With `link`: the group picked, and its members.
    QString groupId;
    QStringList members;
};

// What every create or edit dialog of a coloured list, linkable to a group,
// works on without widgets: the chosen colour and group, and the write its
// confirm button runs. A feature's dialog state adds its list and its own
// fields.
class ListDialogState : public QObject {
    Q_OBJECT
public:
    // An edit dialog's, or a create dialog's.
    bool isEdit() const { return editing_; }
    QString confirmText() const;

    qint64 color() const { return color_; }
    const std::optional<QString>& groupId() const { return groupId_; }
    const std::optional<QString>& groupName() const { return groupName_; }
    const std::optional<QStringList>& groupMembers() const { return groupMembers_; }
    // The chip's label: the group's name, or its id while no name is known.
    QString groupChipText() const { return groupName_.value_or(groupId_.value_or(QString())); }

    void setColor(qint64 argb);
    // A group from the picker; none keeps the current choice.
    void pickGroup(const std::optional<PickedGroup>& group);
    void clearGroup();

    // The confirm button: true once written (the dialog then closes); false
    // for a blank name, which writes nothing. A failed write throws, and
    // what was written before it stays.
    QCoro::Task<bool> confirm(QString name, QString description);

signals:
    void changed();

protected:
    // `groupId`: the list's linked group, whose name and members are not
    // known yet.
    ListDialogState(bool editing, qint64 color, std::optional<QString> groupId, QObject* parent);

    // The confirm button's writes: the list created, or the edited one
    // saved, with its name trimmed and not blank and its description
    // trimmed, none when blank.
    virtual QCoro::Task<> write(QString name, std::optional<QString> description) = 0;
    // From the group the list was linked to: the link changes only for
    // another group picked here (its members then known), or a chip
    // removed.
    ListGroupLinkChange groupLinkChange(const std::optional<QString>& linkedGroupId) const;

    bool editing_;
    qint64 color_;
    std::optional<QString> groupId_;
    std::optional<QString> groupName_;
    // Known only for a group picked in this dialog.
    std::optional<QStringList> groupMembers_;
};

} // namespace orvello
