#pragma once

#include "app/shared/widgets/scroll_page.h"

#include <QListView>

namespace orvello {

// A list that scrolls itself but lays its rows out like a page: they sit in a
// centred column bounded by a `PageWidth`, while the view, and so its scroll
// bar, spans the window. The wheel over the margins beside the rows scrolls
// the list too.
class BoundedListView : public QListView {
    Q_OBJECT
public:
    explicit BoundedListView(PageWidth width, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeColumn();

    PageWidth width_;
};

} // namespace orvello
