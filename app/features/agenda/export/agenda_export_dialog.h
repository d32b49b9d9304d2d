#pragma once

#include "app/features/agenda/export/agenda_export.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace orvello {

class AppDialog;

namespace agenda {

// What the dialog's fields hold while it is open.
struct ExportDialogFields {
    QDate from;
    QDate to;
    bool includeUnscheduled = false;
    bool colourBorders = false;
};

// The dialog titled `title` starting from `range`: the two date rows, the
// unscheduled box and, when asked, the colour-coding box. "Export" finishes
// it with true once `fields` holds the answer; it deletes itself once
// closed.
AppDialog* buildExportDialog(QWidget* parent, const QString& title, const ExportRange& range, bool showColourOption,
    std::shared_ptr<ExportDialogFields> fields);

// Asks for the range and hands back the items it keeps; none when the
// dialog is cancelled or dismissed.
QCoro::Task<std::optional<ExportChoice>> showExportDialog(QPointer<QWidget> over, std::vector<AgendaItem> items,
    QString title, ExportRange range, bool showColourOption = false);

} // namespace agenda
} // namespace orvello
