/*
 * Asks for an export's date range and options in a dialog and turns the answer into the items to
 * export. The dialog's widgets write each change straight into a shared ExportDialogFields, which
 * outlives the dialog, so the answer can be read after it has closed. Dates are picked in a nested
 * picker that runs as a background coroutine and must allow for the dialog vanishing meanwhile.
 * Filtering happens only after the user confirms.
 */
#include "app/features/agenda/export/agenda_export_dialog.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/date_time_pickers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace orvello::agenda {

using namespace Qt::StringLiterals;

namespace {

// English whatever the system's locale, in the same pattern as the PDF's range line, so 3 Mar 2025
// looks alike in both.
QString agendaExportDialogDate(const QDate& date)
{
    return QLocale(QLocale::English, QLocale::UnitedKingdom).toString(date, u"d MMM yyyy"_s);
}

// A row that reads like a list tile: icon, caption, the date on the right.
// A click runs `pick`, which asks for a new date.
QPushButton* agendaExportDateRow(const QString& iconName, const QString& caption, const QString& name, QLabel** value,
    QWidget* parent)
{
    const ColorScheme& c = AppThemes::current().colors;
    auto* row = new QPushButton(parent);
    // The name is also the style sheet's selector, which limits the style to this one button, and
    // with "Value" added it names the date label. It therefore has to be unique within the dialog.
    row->setObjectName(name);
    // The caption is drawn by a child label and the button has no text of its own, so assistive
    // tools need it set here.
    row->setAccessibleName(caption);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(44);
    row->setStyleSheet(u"QPushButton#%1 { text-align: left; border: none; border-radius: 8px; padding: 0; min-height: 44px;"
                       " background: transparent; }"
                       "QPushButton#%1:hover, QPushButton#%1:focus { background: %2; }"
                       "QPushButton#%1 QLabel { color: %3; background: transparent; }"_s.arg(
                           name, cssColor(c.surfaceContainerHigh), cssColor(c.onSurface)));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 4, 8, 4);
    line->setSpacing(12);
    line->addWidget(iconLabel(iconName, 20, c.primary, row));
    auto* label = new QLabel(caption, row);
    setTextStyle(label, TextRole::bodyLarge);
    line->addWidget(label, 1);
    *value = new QLabel(row);
    (*value)->setObjectName(name + u"Value"_s);
    // The label is left empty; the caller fills it through the value pointer and updates it after
    // each pick. The row owns it.
    setTextStyle(*value, TextRole::titleSmall);
    line->addWidget(*value);
    return row;
}

// All arguments are taken by value because they must survive the wait for the picker.
QCoro::Task<> agendaExportPickDate(QPointer<AppDialog> dialog, QDate initial, std::function<void(QDate)> apply)
{
    DatePickerOptions options;
    options.initial = initial;
    options.first = QDate(2020, 1, 1);
    options.last = QDate(2100, 1, 1);
    options.parent = dialog;
    const std::optional<QDate> picked = co_await showAppDatePicker(std::move(options));
    // The dialog may have been deleted while the picker was open, and apply writes to one of its
    // labels, so the guard is tested first. A cancelled picker leaves the date as it was.
    if (dialog && picked)
        apply(*picked);
}

} // namespace

// Overwrites whatever fields held with the proposed range, and colour coding starts off. The
// handlers share ownership of fields, so it lives as long as they do.
AppDialog* buildExportDialog(QWidget* parent, const QString& title, const ExportRange& range, bool showColourOption,
    std::shared_ptr<ExportDialogFields> fields)
{
    *fields = ExportDialogFields {range.from, range.to, range.includeUnscheduled, false};
    auto* dialog = new AppDialog(title, defaultDialogParent(parent));
    dialog->setObjectName(u"agendaExportDialog"_s);
    dialog->setMinimumWidth(380);
    const QPointer<AppDialog> guard(dialog);

    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    QLabel* fromValue = nullptr;
    QLabel* toValue = nullptr;
    QPushButton* fromRow = agendaExportDateRow(u"calendar_today"_s, u"From date"_s, u"agendaExportFrom"_s, &fromValue, body);
    QPushButton* toRow = agendaExportDateRow(u"event"_s, u"To date"_s, u"agendaExportTo"_s, &toValue, body);
    fromValue->setText(agendaExportDialogDate(fields->from));
    toValue->setText(agendaExportDialogDate(fields->to));
    column->addWidget(fromRow);
    column->addWidget(toRow);
    // The pickers leave one date free of the other; the answer mends a to
    // date before the from date.
    QObject::connect(fromRow, &QPushButton::clicked, dialog, [guard, fields, fromValue] {
        // fields->from is read at the click, so a second visit to the picker starts from the date
        // chosen last. The raw label pointer is used only behind the guard in
        // agendaExportPickDate.
        runInBackground(agendaExportPickDate(guard, fields->from,
                            [fields, fromValue](QDate d) {
                                fields->from = d;
                                fromValue->setText(agendaExportDialogDate(d));
                            }),
            u"AgendaExportDialog.pickFrom"_s);
    });
    QObject::connect(toRow, &QPushButton::clicked, dialog, [guard, fields, toValue] {
        runInBackground(agendaExportPickDate(guard, fields->to,
                            [fields, toValue](QDate d) {
                                fields->to = d;
                                toValue->setText(agendaExportDialogDate(d));
                            }),
            u"AgendaExportDialog.pickTo"_s);
    });

    column->addSpacing(4);
    auto* unscheduled = new QCheckBox(u"Include unscheduled items"_s, body);
    unscheduled->setObjectName(u"agendaExportUnscheduled"_s);
    unscheduled->setChecked(fields->includeUnscheduled);
    // Connected after setChecked, so only later changes reach the handler; fields already holds
    // the starting value.
    QObject::connect(unscheduled, &QCheckBox::toggled, body, [fields](bool on) { fields->includeUnscheduled = on; });
    column->addWidget(unscheduled);

    // Without this box colourBorders stays false from the reset above. The legend names the two
    // statuses that pdfStatusBorder colours.
    if (showColourOption) {
        auto* colour = new QCheckBox(u"Colour-code item borders by status"_s, body);
        colour->setObjectName(u"agendaExportColour"_s);
        QObject::connect(colour, &QCheckBox::toggled, body, [fields](bool on) { fields->colourBorders = on; });
        column->addWidget(colour);
        auto* legend = new QLabel(u"Proposed: red  ·  Confirmed: green"_s, body);
        legend->setObjectName(u"agendaExportColourLegend"_s);
        setTextStyle(legend, TextRole::bodySmall);
        legend->setStyleSheet(u"color: %1;"_s.arg(cssColor(AppThemes::current().colors.onSurfaceVariant)));
        legend->setContentsMargins(26, 0, 0, 0);
        column->addWidget(legend);
    }
    dialog->setBody(body);

    // Cancel carries no value and Export carries true; showExportDialog tests only whether there
    // is a value.
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt)->setObjectName(u"cancelButton"_s);
    dialog->addResultButton(u"Export"_s, ButtonVariant::filled, QVariant(true))->setObjectName(u"agendaExportConfirm"_s);
    return dialog;
}

// The items and the range are taken by value, since the coroutine needs them after the caller has
// moved on. If the widget behind over is gone, the dialog is built without it.
QCoro::Task<std::optional<ExportChoice>> showExportDialog(
    QPointer<QWidget> over, std::vector<AgendaItem> items, QString title, ExportRange range, bool showColourOption)
{
    const auto fields = std::make_shared<ExportDialogFields>();
    AppDialog* dialog = buildExportDialog(over ? over->window() : nullptr, title, range, showColourOption, fields);
    const std::optional<QVariant> closed = co_await dialog->showAndWait();
    if (!closed)
        co_return std::nullopt;
    // Reads the shared fields and not the dialog, which deletes itself once closed.
    ExportChoice choice
        = chooseExportItems(items, fields->from, fields->to, fields->includeUnscheduled, fields->colourBorders);
    co_return choice;
}

} // namespace orvello::agenda
