#pragma once

#include "app/shared/widgets/card.h"

#include <QString>

#include <array>

class QLabel;
class QToolButton;

namespace orvello {

class RowActions;

// A card in a list its user puts in order: a drag handle, which stays
// shown, and buttons to move the card up or down, edit it and delete it,
// which come with the pointer or the focus and stay in its right-click menu
// (see RowActions). The card makes each piece where its layout puts it, so
// that the keyboard meets them in the card's own order.
class ReorderableCard : public Card {
    Q_OBJECT
public:
    explicit ReorderableCard(QWidget* parent = nullptr);

    QLabel* dragHandle() const { return handle_; }
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }
    QToolButton* editButton() const { return edit_; }
    QToolButton* deleteButton() const { return delete_; }

signals:
    void moveUpRequested();
    void moveDownRequested();
    void editRequested();
    void deleteRequested();

protected:
    // What the edit button and the bin are called and say.
    struct RowButtonNames {
        QString editName;
        QString editTip;
        QString deleteName;
        QString deleteTip;
    };

    // Named "dragHandle", drawn with the icon `iconName`.
    QLabel* makeDragHandle(const QString& iconName);
    // Up ("moveUpButton"), down ("moveDownButton"), edit and a red bin, in
    // that order, each emitting its signal when clicked.
    std::array<QToolButton*, 4> makeRowButtons(const RowButtonNames& names);
    // Offers the four buttons through `actions`, the bin also on Delete.
    void offerRowButtons(RowActions* actions) const;
    // The arrows that would move the card past an end are off; a disabled
    // arrow is drawn pale by its icon.
    void setEnds(bool first, bool last);

private:
    QLabel* handle_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    QToolButton* edit_ = nullptr;
    QToolButton* delete_ = nullptr;
};

} // namespace orvello
