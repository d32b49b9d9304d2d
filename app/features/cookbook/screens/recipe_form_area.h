#pragma once

class QScrollArea;
class QWidget;

namespace orvello {

// The entry form under a recipe tab's list: as tall as its content, up to
// `maxHeight`, scrolling beyond it, so that the list above keeps the rest of
// the height and a form that grows (the link chips) is never cut off.
// `content` becomes the area's widget.
QScrollArea* makeRecipeFormArea(QWidget* content, int maxHeight, QWidget* parent);

} // namespace orvello
