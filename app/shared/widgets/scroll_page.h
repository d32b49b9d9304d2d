#pragma once

#include <QMargins>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace orvello {

// How a desktop screen is laid out. Every screen follows these, so that a
// window from 720 px to 2,560 px wide reads as a desktop page rather than a
// phone column stretched across it:
//
// - Page width. A screen's content sits in a centred column of bounded width
//   inside a scroll area as wide as the window: forms (fields a person fills
//   in) at most `kFormPageWidth`, lists and cards at most `kListPageWidth`,
//   grids of tiles at most `kGridPageWidth`. Narrower windows give the column
//   the whole width less the page margins. Use `makeScrollPage` for a new
//   screen, or `boundedColumn` around a body the screen already builds; a
//   list that scrolls itself is a `BoundedView` (`BoundedListView` for a
//   QListView; bounded_view.h). Bars above or below the page (a search field, a
//   button row) take the page's bound too; a tinted band may span the window
//   while its content keeps the bound.
// - Rows. A row shows its checkbox, title and status; its other actions
//   appear while the pointer is over it or it has the focus, stay in its
//   right-click menu and on the keyboard (see row_actions.h); a reorder
//   handle stays visible.
// - Floating add buttons. A list under a floating button leaves room for it
//   beneath its last row (`kFloatingButtonClearance`), so no row or text is
//   ever covered.
// - Money. Every amount goes through the one money formatter; a negative
//   amount carries its sign in the text, never in the colour alone.
// - First-run guides. A guide shows only where the person has nothing yet,
//   never covers their data and never says there is none when there is.
enum class PageWidth {
    Form,
    List,
    Grid,
    Full,
};

inline constexpr int kFormPageWidth = 640;
inline constexpr int kListPageWidth = 960;
inline constexpr int kGridPageWidth = 1280;
// Room a list leaves beneath its last row for a floating add button.
inline constexpr int kFloatingButtonClearance = 88;

// The widest the column of `width` grows; 0 means unbounded.
int pageWidthLimit(PageWidth width);

// A page that scrolls as a whole: a frameless scroll area filling `owner`,
// whose content is a centred column bounded by `width` and grows downwards.
// `content` is the column itself, so children parented to it and added to
// `column` stay inside the bound.
struct ScrollPage {
    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;
    QVBoxLayout* column = nullptr;
};

ScrollPage makeScrollPage(QWidget* owner, QMargins margins, int spacing, PageWidth width = PageWidth::List);
// The same under a fixed widget (a screen's page header) that does not
// scroll and stays as wide as the window; the owner takes it.
ScrollPage makeScrollPage(
    QWidget* owner, QWidget* header, QMargins margins, int spacing, PageWidth width = PageWidth::List);

// A full-width widget that holds `inner` centred and at most the width of
// `width` (plus `inner`'s own margins): for a screen that builds its own
// scroll area or body. The holder takes `inner`.
QWidget* boundedColumn(QWidget* inner, PageWidth width, QWidget* parent = nullptr);

// The left and right margin that centre a column of `width` in `available`
// px: for a list that scrolls itself (an item view), which sets them as its
// viewport margins on each resize, so that its rows keep the bound while the
// view, and so its scroll bar, spans the window.
int pageSideMargin(int available, PageWidth width);

} // namespace orvello
