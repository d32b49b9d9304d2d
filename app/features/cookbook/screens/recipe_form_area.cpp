/*
 * Wraps a widget in a scroll area whose fixed height tracks the content and stops at a cap. A
 * helper object, owned by the area, recomputes the height when the content asks for a new layout
 * or the viewport is resized. The factory runs it once itself, so a height is set before any event
 * arrives.
 */
#include "app/features/cookbook/screens/recipe_form_area.h"

#include <QEvent>
#include <QFrame>
#include <QLayout>
#include <QScrollArea>

#include <algorithm>

namespace orvello {

namespace {

// Follows the content's height: its layout asks for room whenever a row is
// shown, hidden or rewrapped.
class RecipeFormAreaFit : public QObject {
public:
    RecipeFormAreaFit(QScrollArea* area, QWidget* content, int maxHeight)
        : QObject(area), area_(area), content_(content), maxHeight_(maxHeight)
    {
        content->installEventFilter(this);
        area->viewport()->installEventFilter(this);
    }

    void fit()
    {
        const int width = area_->viewport()->width();
        int height = content_->sizeHint().height();
        // Wrapped content can need more height at a narrow width than its size hint tells, so the
        // larger value wins; a width of 0 has nothing to measure.
        if (content_->hasHeightForWidth() && width > 0)
            height = std::max(height, content_->heightForWidth(width));
        if (QLayout* layout = content_->layout(); layout && layout->hasHeightForWidth() && width > 0)
            height = std::max(height, layout->totalHeightForWidth(width));
        const int frame = 2 * area_->frameWidth();
        // With a cap of 300 and no frame, content of 180 gives 180 and content of 420 gives 300,
        // the rest scrolling.
        area_->setFixedHeight(std::min(height + frame, maxHeight_));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((watched == content_ && event->type() == QEvent::LayoutRequest)
            || (watched == area_->viewport() && event->type() == QEvent::Resize))
            fit();
        // The filter only observes; false lets the event go on to its widget.
        return false;
    }

private:
    QScrollArea* area_;
    QWidget* content_;
    int maxHeight_;
};

} // namespace

QScrollArea* makeRecipeFormArea(QWidget* content, int maxHeight, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    auto* fit = new RecipeFormAreaFit(area, content, maxHeight);
    fit->fit();
    return area;
}

} // namespace orvello
