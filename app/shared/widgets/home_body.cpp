/*
 * Stacks a guide page and a cards page and floats an add button over both. showGuide() and
 * showCards() switch pages, and show and resize events put the button back in its corner unless a
 * DraggableFab has taken over its position.
 */
#include "app/shared/widgets/home_body.h"

#include "app/shared/widgets/draggable_fab.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/guide_page.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

HomeBody::HomeBody(const std::function<QWidget*(QWidget* pages)>& makeCardsPage, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    guidePage_ = new GuidePage(pages_);
    pages_->addWidget(guidePage_);
    cardsPage_ = makeCardsPage(pages_);
    pages_->addWidget(cardsPage_);
    layout->addWidget(pages_);
    // Made last so that it stacks above the pages; addButton() is therefore still null while
    // makeCardsPage runs.
    fab_ = new FloatingActionButton(u"add"_s, QString(), this);
}

HomeBody::~HomeBody() = default;

EmptyStateGuide* HomeBody::guide() const { return guidePage_->guide(); }

void HomeBody::showCards()
{
    // Removed, not just covered, so that guide() returns null while the cards show.
    guidePage_->removeGuide();
    pages_->setCurrentWidget(cardsPage_);
}

void HomeBody::showGuide(const std::function<EmptyStateGuideOptions()>& options, std::function<void()> onContinue,
    const QString& objectName)
{
    guidePage_->showGuide(options, std::move(onContinue), objectName);
    pages_->setCurrentWidget(guidePage_);
}

void HomeBody::setButtonDraggable(bool draggable)
{
    // Acts only on a change, so repeated calls never attach a second DraggableFab.
    if (draggable && !draggable_) {
        draggable_ = new DraggableFab(fab_, 16, this);
    } else if (!draggable && draggable_) {
        delete draggable_;
        draggable_ = nullptr;
    }
}

void HomeBody::placeButton()
{
    if (!draggable_)
        fab_->placeInCorner();
}

void HomeBody::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeButton();
}

void HomeBody::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButton();
}

} // namespace orvello
