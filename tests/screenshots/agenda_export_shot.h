/*
 * Produces two pictures of the agenda's export. One opens the agenda screen, presses its export
 * button, waits for the dialog and ticks a box in it; the other skips the screen, sets up the
 * sample itinerary, reads the items back and runs them through the export functions into PDF bytes
 * for a page window. Each is returned as a function that does its work when called with a host
 * context.
 */
#pragma once

// The itinerary's export: the PDF dialog over the Days mode of the three-day
// trip to Rome (colour coding ticked), and the first page of the PDF it
// makes, fitted to the window.

#include "app/features/agenda/export/agenda_export.h"
#include "tests/screenshots/agenda_views_shot.h"
#include "tests/screenshots/pdf_page_shot_support.h"

#include <QApplication>
#include <QBuffer>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <QCheckBox>
#include <QPdfDocument>
#include <QToolButton>

namespace agenda_export_shot {

using shot_support::await;
using shot_support::spinUntil;

inline std::function<QWidget*(platform::HostContext&)> exportDialogShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        QWidget* window = agenda_views_shot::agendaViewShot(orvello::AgendaScreenState::Mode::days)(ctx);
        // The cast relies on agendaViewShot() returning the agenda screen itself, not a widget
        // wrapped around it.
        auto* screen = static_cast<orvello::AgendaScreen*>(window);
        screen->header()->findChild<QToolButton*>(QStringLiteral("agendaExportPdf"))->click();
        QWidget* dialog = nullptr;
        spinUntil([&dialog] {
            // The dialog is sought among the application's top-level widgets by object name, and
            // counts once it is visible, not merely created.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("agendaExportDialog") && top->isVisible())
                    dialog = top;
            return dialog != nullptr;
        }, 5000);
        if (dialog)
            if (auto* colour = dialog->findChild<QCheckBox*>(QStringLiteral("agendaExportColour")))
                colour->setChecked(true);
        spinUntil([] { return false; }, 300);
        return window;
    };
}

inline std::function<QWidget*(platform::HostContext&)> exportPdfShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        orvello::PlatformServices::install(ctx.registry);
        orvello::AppThemes::apply(orvello::AppThemeMode::light);
        agenda_views_shot::sampleItinerary(ctx);
        std::vector<orvello::AgendaItem> items;
        // Passed as a parameter, the pointer is copied into the coroutine's frame, whereas a
        // capture would stay in the temporary lambda object. The items must be filled before the
        // export below uses them.
        await([](std::vector<orvello::AgendaItem>* out) -> QCoro::Task<> {
            const orvello::AgendaRepository repo(QStringLiteral("shotRome"));
            *out = co_await orvello::agenda::firstItemsSnapshot(repo);
        }(&items));
        orvello::agenda::ExportView view;
        view.mode = orvello::AgendaScreenState::Mode::days;
        view.groupName = QStringLiteral("Rome");
        view.tripStart = QDate(2025, 3, 3);
        view.tripEnd = QDate(2025, 3, 5);
        view.days = orvello::agenda::buildDays(view.tripStart, view.tripEnd);
        // A fixed day in the middle of the trip, so this field does not follow the clock.
        view.today = QDate(2025, 3, 4);
        const orvello::agenda::ExportChoice choice
            = orvello::agenda::chooseExportItems(items, *view.tripStart, *view.tripEnd, true, true);
        const QByteArray bytes = orvello::agenda::itineraryPdf(view.groupName, choice.from, choice.to,
            orvello::agenda::buildPdfSections(view, choice.items), choice.colourBorders);
        return shot_support::pdfPageWindow(bytes, QStringLiteral("agendaExportPdfShot"));
    };
}

} // namespace agenda_export_shot
