#pragma once

class QLayout;

namespace orvello {

// Empties `layout` before its rows are built again. Its widgets are hidden
// and deleted later, as this may run from one of their own buttons; their
// names go at once, so a test or a style that looks a row up by name finds
// only the new one.
void clearLayoutLater(QLayout* layout);

} // namespace orvello
