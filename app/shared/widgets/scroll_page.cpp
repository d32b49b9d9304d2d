#include "app/shared/widgets/scroll_page.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace orvello {

ScrollPage makeScrollPage(QWidget* owner, QMargins margins, int spacing)
{
    return makeScrollPage(owner, nullptr, margins, spacing);
}

ScrollPage makeScrollPage(QWidget* owner, QWidget* header, QMargins margins, int spacing)
{
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (header) {
        header->setParent(owner);
        outer->addWidget(header);
    }
    ScrollPage page;
    page.scroll = new QScrollArea(owner);
    page.scroll->setWidgetResizable(true);
    page.scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(page.scroll, 1);
    page.content = new QWidget(page.scroll);
    page.scroll->setWidget(page.content);
    page.column = new QVBoxLayout(page.content);
    page.column->setContentsMargins(margins);
    page.column->setSpacing(spacing);
    return page;
}

} // namespace orvello
