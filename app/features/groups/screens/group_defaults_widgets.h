#pragma once

#include "app/features/groups/models/group_type.h"

#include <QPushButton>

class QLabel;

namespace orvello {

class Spinner;

// The kind's icon in a filled circle, as both defaults screens start their
// rows with it.
QLabel* groupTypeBadge(GroupType type, QWidget* parent);

// The full-width "Save changes" button of the defaults screens: while
// saving it shows a small progress ring in place of its text.
class SaveChangesButton : public QPushButton {
    Q_OBJECT
public:
    explicit SaveChangesButton(QWidget* parent = nullptr);

    void setSaving(bool saving);
    bool isSaving() const { return saving_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Spinner* spinner_ = nullptr;
    bool saving_ = false;
};

} // namespace orvello
