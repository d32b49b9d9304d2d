#pragma once

#include "app/features/trip_admin/models/group_kit_item.h"
#include "app/shared/widgets/elided_line.h"
#include "app/shared/widgets/reorderable_card.h"

class QCheckBox;
class QLabel;

namespace orvello {

// One item of the group kit list: its provided tick, its title (struck
// through once provided), who brings it and its notes. For the group's
// administrators also a drag handle, which stays shown, and move, edit and
// delete buttons, which come with the pointer or the focus and stay in the
// right-click menu; members get none of these.
class GroupKitItemCard : public ReorderableCard {
    Q_OBJECT
public:
    explicit GroupKitItemCard(QWidget* parent = nullptr);

    // `assignees`: the names shown, already joined; empty hides the line.
    void setItem(const GroupKitItem& item, const QString& assignees, bool admin, bool first, bool last);
    const GroupKitItem& item() const { return item_; }

    QCheckBox* providedBox() const { return provided_; }
    QLabel* titleLabel() const { return title_; }
    // Hidden without names.
    QLabel* assigneesLabel() const { return assignees_; }
    QWidget* assigneesRow() const { return assigneeRow_; }
    // Hidden without notes.
    QLabel* notesLabel() const { return notes_; }

signals:
    void toggleRequested();

private:
    GroupKitItem item_;
    QCheckBox* provided_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* assigneeRow_ = nullptr;
    ElidedLine* assignees_ = nullptr;
    QLabel* notes_ = nullptr;
    bool admin_ = false;
};

} // namespace orvello
