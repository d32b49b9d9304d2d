/*
 * Connects a screen's live reload to the shared banner queue and tells whether a form is open over
 * a screen. A change elsewhere shows a persistent banner, whose action drops the edit and reloads;
 * the banner is found again by its text when it has to go.
 */
#include "app/shared/widgets/changed_elsewhere.h"

#include "app/shared/services/live_reload.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/bottom_sheet.h"

#include <QApplication>

namespace orvello {

void offerReloadOnChangeElsewhere(LiveReload* live, std::function<void()> discardEdit)
{
    if (!live)
        return;
    // The lambda holds a weak pointer because the queued banner can outlive the object it would
    // reload.
    QObject::connect(live, &LiveReload::changedElsewhere, live, [live = QPointer<LiveReload>(live), discardEdit] {
        BannerRequest request;
        request.text = kChangedElsewhereText;
        request.persist = true;
        request.action = BannerAction {kChangedElsewhereAction, [live, discardEdit] {
                                           if (!live)
                                               return;
                                           if (discardEdit)
                                               discardEdit();
                                           // Checked again because discarding the edit may close
                                           // the screen and destroy the object.
                                           if (live)
                                               live->reloadNow();
                                       }};
        BannerQueue::instance().show(std::move(request));
    });
    QObject::connect(live, &LiveReload::reloading, live, [] { BannerQueue::instance().dismiss(kChangedElsewhereText); });
    // A screen going away takes its offer with it.
    QObject::connect(live, &QObject::destroyed, [] { BannerQueue::instance().dismiss(kChangedElsewhereText); });
}

bool formOpenOver(const QWidget* screen)
{
    if (!screen)
        return false;
    // Any modal dialog of the application counts, whichever window it belongs to.
    if (QApplication::activeModalWidget())
        return true;
    const QWidget* window = screen->window();
    const QList<BottomSheet*> sheets = window->findChildren<BottomSheet*>();
    for (const BottomSheet* sheet : sheets) {
        // A sheet can exist while hidden, so finding one isn't enough.
        if (sheet->isVisible())
            return true;
    }
    return false;
}

} // namespace orvello
