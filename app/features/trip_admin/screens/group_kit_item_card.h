#pragma once

#include "app/features/trip_admin/models/group_kit_item.h"
#include "app/shared/widgets/card.h"

class QCheckBox;
class QLabel;
class QToolButton;

namespace orvello {

// One item of the group kit list: its provided tick, its title (struck
// through once provided), who brings it and its notes. For the group's
// administrators also a drag handle, which stays shown, and move, edit and
// delete buttons, which come with the pointer or the focus and stay in the
// right-click menu; members get none of these.
class GroupKitItemCard : public Card {
    Q_OBJECT
public:
    explicit GroupKitItemCard(QWidget* parent = nullptr);

    // `assignees`: the names shown, already joined; empty hides the line.
    void setItem(const GroupKitItem& item, const QString& assignees, bool admin, bool first, bool last);
    const GroupKitItem& item() const { return item_; }

    QLabel* dragHandle() const { return handle_; }
    QCheckBox* providedBox() const { return provided_; }
    QLabel* titleLabel() const { return title_; }
    // Hidden without names.
    QLabel* assigneesLabel() const { return assignees_; }
    QWidget* assigneesRow() const { return assigneeRow_; }
    // Hidden without notes.
    QLabel* notesLabel() const { return notes_; }
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }
    QToolButton* editButton() const { return edit_; }
    QToolButton* deleteButton() const { return delete_; }

signals:
    void toggleRequested();
    void moveUpRequested();
    void moveDownRequested();
    void editRequested();
    void deleteRequested();

private:
    GroupKitItem item_;
    QLabel* handle_ = nullptr;
    QCheckBox* provided_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* assigneeRow_ = nullptr;
    QLabel* assignees_ = nullptr;
    QLabel* notes_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    QToolButton* edit_ = nullptr;
    QToolButton* delete_ = nullptr;
    bool admin_ = false;
};

} // namespace orvello
