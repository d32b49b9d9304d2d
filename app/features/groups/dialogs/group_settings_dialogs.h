#pragma once

#include "app/features/groups/dialogs/group_settings_state.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace orvello {

// "Create group": the name, the type, a trip's dates, the currencies and
// the features the card hides. The new group's id once it is written;
// nothing when cancelled, dismissed or left with a blank name. A failed
// write keeps the dialog open with the reason beneath the form.
QCoro::Task<std::optional<QString>> showCreateGroupDialog(QWidget* parent = nullptr);

struct EditGroupDialogOptions {
    EditGroupArguments group;
    // The editing user's default currency; read from their profile when
    // empty.
    QString defaultCurrency;
    // Runs once every setting is written (the list drops the card's cached
    // summary).
    std::function<void(QString groupId)> onSaved;
    // Opens the category chooser; the groups' own chooser when empty.
    EditGroupDialogState::CategoryEditOpener openCategories;
    QWidget* parent = nullptr;
};

// "Edit Group Settings" of an existing group. True once saved. Someone who
// does not administer the group sees the settings but cannot save them.
QCoro::Task<bool> showEditGroupDialog(EditGroupDialogOptions options);

} // namespace orvello
