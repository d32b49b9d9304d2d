/*
 * Takes items off the front until none is left; deleting a widget's item leaves the widget itself
 * alone.
 */
#include "app/shared/widgets/layout_clear.h"

#include <QLayout>
#include <QWidget>

namespace orvello {

void clearLayoutLater(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace orvello
