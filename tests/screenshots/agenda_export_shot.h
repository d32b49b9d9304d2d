#pragma once

// The itinerary's export: the PDF dialog over the Days mode of the three-day
// trip to Rome (colour coding ticked), and the first page of the PDF it
// makes, fitted to the window.

#include "app/features/agenda/export/agenda_export.h"
#include "tests/screenshots/agenda_views_shot.h"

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

// Draws the page again at each size the shot is taken at.
class AgendaExportShotResize : public QObject {
public:
    AgendaExportShotResize(QObject* parent, std::function<void(QSize)> fit)
        : QObject(parent)
        , fit_(std::move(fit))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            fit_(static_cast<QWidget*>(watched)->size());
        return false;
    }

private:
    std::function<void(QSize)> fit_;
};

using shot_support::await;
using shot_support::spinUntil;

inline std::function<QWidget*(platform::HostContext&)> exportDialogShot()
{
    return [](platform::HostContext& ctx) -> QWidget* {
        QWidget* window = agenda_views_shot::agendaViewShot(orvello::AgendaScreenState::Mode::days)(ctx);
        auto* screen = static_cast<orvello::AgendaScreen*>(window);
        screen->header()->findChild<QToolButton*>(QStringLiteral("agendaExportPdf"))->click();
        QWidget* dialog = nullptr;
        spinUntil([&dialog] {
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
        view.today = QDate(2025, 3, 4);
        const orvello::agenda::ExportChoice choice
            = orvello::agenda::chooseExportItems(items, *view.tripStart, *view.tripEnd, true, true);
        const QByteArray bytes = orvello::agenda::itineraryPdf(view.groupName, choice.from, choice.to,
            orvello::agenda::buildPdfSections(view, choice.items), choice.colourBorders);
        // The whole first page, fitted to the window's height on grey, as
        // a viewer shows a page at "fit page".
        auto* window = new QWidget;
        window->setObjectName(QStringLiteral("agendaExportPdfShot"));
        window->setStyleSheet(QStringLiteral("#agendaExportPdfShot { background: #9E9E9E; }"));
        auto* column = new QVBoxLayout(window);
        auto* label = new QLabel(window);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
        auto* document = new QPdfDocument(window);
        auto* buffer = new QBuffer(window);
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        document->load(buffer);
        const auto fit = [label, document](QSize size) {
            const QSizeF points = document->pagePointSize(0);
            const int h = size.height() - 32;
            const QSize pixels(int(points.width() * h / points.height()), h);
            // The page has no paint of its own where nothing is printed.
            QPixmap paper(pixels);
            paper.fill(Qt::white);
            QPainter painter(&paper);
            painter.drawImage(0, 0, document->render(0, pixels));
            painter.end();
            label->setPixmap(paper);
        };
        window->installEventFilter(new AgendaExportShotResize(window, fit));
        window->resize(1280, 800);
        window->show();
        spinUntil([] { return false; }, 300);
        return window;
    };
}

} // namespace agenda_export_shot
