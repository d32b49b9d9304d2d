#pragma once

#include "app/shared/widgets/empty_state_guide.h"

#include <QString>
#include <QWidget>

#include <functional>

class QStackedWidget;

namespace orvello {

class DraggableFab;
class FloatingActionButton;
class GuidePage;

// A home under its header: the welcome guide or the cards, one at a time,
// and the floating add button over them. The button stands in the bottom
// right corner, placed again whenever the body's size changes, until it is
// made draggable.
class HomeBody : public QWidget {
    Q_OBJECT
public:
    // `makeCardsPage` builds the cards' page inside the given stack; the
    // add button comes after it, so it is the last stop of the keyboard.
    explicit HomeBody(const std::function<QWidget*(QWidget* pages)>& makeCardsPage, QWidget* parent = nullptr);
    ~HomeBody() override;

    FloatingActionButton* addButton() const { return fab_; }
    // The guide on show, or null while the cards show.
    EmptyStateGuide* guide() const;

    void showCards();
    // The guide `options` makes, named `objectName`, with a "Continue" that
    // calls `onContinue` when that is given; see GuidePage.
    void showGuide(const std::function<EmptyStateGuideOptions()>& options, std::function<void()> onContinue,
        const QString& objectName);

    // The user may drag the button out of the way (it then starts centred,
    // 16 above the bottom edge); without, it stands in its corner again.
    void setButtonDraggable(bool draggable);
    bool buttonDraggable() const { return draggable_ != nullptr; }
    // To its corner, unless it is draggable (which places it itself).
    void placeButton();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QStackedWidget* pages_ = nullptr;
    GuidePage* guidePage_ = nullptr;
    QWidget* cardsPage_ = nullptr;
    FloatingActionButton* fab_ = nullptr;
    DraggableFab* draggable_ = nullptr;
};

} // namespace orvello
