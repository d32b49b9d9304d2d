/*
 * Builds, keeps or removes one guide widget, using kind_ to remember which sort is on show.
 */
#include "app/shared/widgets/guide_page.h"

#include "app/shared/widgets/floating_action_button.h"

#include <QVBoxLayout>

namespace orvello {

GuidePage::GuidePage(QWidget* parent)
    : QWidget(parent)
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, FloatingActionButton::kSize + 24);
}

void GuidePage::showGuide(const std::function<EmptyStateGuideOptions()>& options, std::function<void()> onContinue,
    const QString& objectName)
{
    const Kind kind = onContinue ? Kind::withContinue : Kind::alone;
    // An unchanged kind drops the new options and callback: the guide keeps those it was made
    // with.
    if (kind == kind_)
        return;
    removeGuide();
    EmptyStateGuideOptions made = options();
    made.onContinue = std::move(onContinue);
    guide_ = new EmptyStateGuide(std::move(made), this);
    guide_->setObjectName(objectName);
    layout_->addWidget(guide_);
    kind_ = kind;
}

void GuidePage::removeGuide()
{
    if (guide_) {
        // Deletion waits for the event loop, so hide it now.
        guide_->hide();
        guide_->deleteLater();
        guide_ = nullptr;
    }
    kind_ = Kind::none;
}

} // namespace orvello
