/*
 * Shows the sheet where a person picks a report kind and whether receipts go in, and hands the
 * choice back to the awaiting caller. PdfReportPickerState holds the choice; clicks change only
 * that state, its changed signal runs refresh, and refresh brings the widgets in line with it.
 * Pressing Export finishes the surrounding bottom sheet with the choice, which showPdfReportPicker
 * unpacks. pdfModeForTab supplies a starting mode from a tab index.
 */
#include "app/features/groups/reports/pdf_report_picker.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/bottom_sheet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace orvello {

namespace {

// The order here is the order of the rows in the sheet. A mode missing from this list gets no row,
// and modeRow returns null for it.
constexpr std::array kModes{PdfExportMode::full, PdfExportMode::expenses, PdfExportMode::balances, PdfExportMode::settlements,
    PdfExportMode::audit};

// Icon of a row that is not selected; refresh puts a check mark in its place on the selected one.
QString iconName(PdfExportMode mode)
{
    switch (mode) {
    case PdfExportMode::full:
        return QStringLiteral("description");
    case PdfExportMode::expenses:
        return QStringLiteral("receipt");
    case PdfExportMode::balances:
        return QStringLiteral("account_balance");
    case PdfExportMode::settlements:
        return QStringLiteral("swap_horiz");
    case PdfExportMode::audit:
        return QStringLiteral("history");
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets the
    // compiler warn when a new mode is not handled.
    return {};
}

} // namespace

// No changed signal is sent for the initial mode, so the picker calls refresh itself once it is
// built.
PdfReportPickerState::PdfReportPickerState(PdfExportMode initial, QObject* parent)
    : QObject(parent)
    , selectedMode_(initial)
{
}

// Names the same two modes as receiptsPrinted in group_report_export.cpp. The two have to change
// together, or the sheet would offer receipts that the export then skips.
bool PdfReportPickerState::receiptsApplicable() const
{
    return selectedMode_ == PdfExportMode::full || selectedMode_ == PdfExportMode::expenses;
}

// The mode is stored first because receiptsApplicable reads it. Moving from Expenses to Balances
// clears the receipts choice, and moving back does not restore it.
void PdfReportPickerState::select(PdfExportMode mode)
{
    selectedMode_ = mode;
    if (!receiptsApplicable())
        includeReceipts_ = false;
    emit changed();
}

// Turning receipts on has no effect in a mode that prints none. The signal is sent even then, so
// refresh can set the checkbox back to the stored value.
void PdfReportPickerState::setIncludeReceipts(bool include)
{
    includeReceipts_ = include && receiptsApplicable();
    emit changed();
}

QString PdfReportPicker::label(PdfExportMode mode)
{
    switch (mode) {
    case PdfExportMode::full:
        return QStringLiteral("Full Report");
    case PdfExportMode::expenses:
        return QStringLiteral("Expenses");
    case PdfExportMode::balances:
        return QStringLiteral("Balances");
    case PdfExportMode::settlements:
        return QStringLiteral("Settlements");
    case PdfExportMode::audit:
        return QStringLiteral("Audit Log");
    }
    return {};
}

// Builds the widgets once; later changes only go through refresh. The state object is a child of
// the picker and is deleted with it.
PdfReportPicker::PdfReportPicker(PdfExportMode initial, QWidget* parent)
    : QWidget(parent)
    , state_(new PdfReportPickerState(initial, this))
{
    setObjectName(QStringLiteral("pdfReportPicker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 8, 20, 20);
    layout->setSpacing(4);

    auto* title = new QLabel(QStringLiteral("Export PDF"), this);
    setTextStyle(title, TextRole::titleMedium);
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    title->setStyleSheet(QStringLiteral("font-weight: 700;"));
    layout->addWidget(title);
    layout->addSpacing(8);

    for (PdfExportMode mode : kModes) {
        auto* rowButton = new QPushButton(label(mode), this);
        // toString gives "PdfExportMode.full", and the part after the dot makes the object name
        // "pdfMode_full". Renaming an enumerator's text therefore also renames its button.
        rowButton->setObjectName(QStringLiteral("pdfMode_") + toString(mode).section(QLatin1Char('.'), 1));
        rowButton->setFlat(true);
        rowButton->setCursor(Qt::PointingHandCursor);
        rowButton->setMinimumHeight(44);
        rowButton->setIconSize(QSize(22, 22));
        // The mode is captured by value, since the loop variable is gone by the time of a click.
        connect(rowButton, &QPushButton::clicked, this, [this, mode] { state_->select(mode); });
        layout->addWidget(rowButton);
        rows_[mode] = rowButton;
    }

    receiptsRow_ = new QWidget(this);
    receiptsRow_->setObjectName(QStringLiteral("pdfReceiptsRow"));
    auto* receiptsLayout = new QHBoxLayout(receiptsRow_);
    receiptsLayout->setContentsMargins(12, 8, 4, 8);
    receiptsLayout->setSpacing(16);
    receiptsLayout->addWidget(iconLabel(QStringLiteral("image"), 22, AppThemes::current().colors.onSurfaceVariant, receiptsRow_));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* switchTitle = new QLabel(QStringLiteral("Include receipt images"), receiptsRow_);
    setTextStyle(switchTitle, TextRole::bodyLarge);
    auto* switchSubtitle = new QLabel(QStringLiteral("Embeds attached receipts in the PDF"), receiptsRow_);
    setTextStyle(switchSubtitle, TextRole::bodySmall);
    setTextTone(switchSubtitle, TextTone::muted);
    texts->addWidget(switchTitle);
    texts->addWidget(switchSubtitle);
    receiptsLayout->addLayout(texts, 1);
    receipts_ = new QCheckBox(receiptsRow_);
    receipts_->setObjectName(QStringLiteral("pdfIncludeReceipts"));
    receipts_->setAccessibleName(QStringLiteral("Include receipt images"));
    receiptsLayout->addWidget(receipts_);
    // The comparison breaks a cycle: refresh calls setChecked, which fires toggled again, and by
    // then the values agree, so nothing more is sent.
    connect(receipts_, &QCheckBox::toggled, this, [this](bool on) {
        if (on != state_->includeReceipts())
            state_->setIncludeReceipts(on);
    });
    layout->addWidget(receiptsRow_);

    layout->addSpacing(12);
    export_ = new QPushButton(QStringLiteral("Export"), this);
    export_->setObjectName(QStringLiteral("pdfExport"));
    setButtonVariant(export_, ButtonVariant::filled);
    export_->setFixedHeight(44);
    connect(export_, &QPushButton::clicked, this, [this] {
        // The choice is copied before the signal goes out, so the listeners and the sheet receive
        // the same values even if a listener changes the state.
        const PdfReportChoice choice = state_->choice();
        emit exportPressed(choice);
        // The picker also works outside a bottom sheet; then the signal is the only result.
        if (BottomSheet* sheet = BottomSheet::of(this))
            sheet->finishWith(QVariant::fromValue(choice));
    });
    layout->addWidget(export_);

    // Connected last because refresh uses the rows, the receipts row and the checkbox, which must
    // all exist by then. The direct call paints the initial mode.
    connect(state_, &PdfReportPickerState::changed, this, &PdfReportPicker::refresh);
    refresh();
}

// Uses find because the index operator of a map would insert a null button for an unknown mode,
// and is not available in a const method.
QPushButton* PdfReportPicker::modeRow(PdfExportMode mode) const
{
    const auto it = rows_.find(mode);
    return it == rows_.end() ? nullptr : it->second;
}

// Derives the look of the rows and the switch from the state alone, so it can run any number of
// times and in any order with the same result.
void PdfReportPicker::refresh()
{
    const ColorScheme& colors = AppThemes::current().colors;
    for (const auto& [mode, rowButton] : rows_) {
        const bool selected = mode == state_->selectedMode();
        const QColor colour = selected ? colors.primary : colors.onSurfaceVariant;
        rowButton->setIcon(icon(selected ? QStringLiteral("check_circle") : iconName(mode), colour));
        // The weight fills %1 on its own; the three strings then fill %2 to %4 in one step, so
        // their order has to follow the text colour, background and hover colour in the template.
        rowButton->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 12px; min-height: 44px; border: none; border-radius: 12px;"
                                                " font-size: 15px; font-weight: %1; color: %2; background: %3; }"
                                                " QPushButton:hover { background: %4; }")
                                     .arg(selected ? 600 : 400)
                                     .arg(selected ? cssColor(colors.primary) : cssColor(colors.onSurface),
                                         selected ? cssColor(withAlpha(colors.primary, 0.08)) : QStringLiteral("transparent"),
                                         cssColor(withAlpha(colors.primary, 0.12))));
    }
    // Only the visibility changes here. The stored choice was already cleared by select, so a
    // hidden switch cannot leave receipts turned on.
    receiptsRow_->setVisible(state_->receiptsApplicable());
    if (receipts_->isChecked() != state_->includeReceipts())
        receipts_->setChecked(state_->includeReceipts());
}

QCoro::Task<std::optional<PdfReportChoice>> showPdfReportPicker(PdfExportMode initial, QWidget* host)
{
    BottomSheet::Options options;
    options.maxHeightFraction = 0.85;
    auto* picker = new PdfReportPicker(initial);
    const std::optional<QVariant> result = co_await showBottomSheet(picker, options, host);
    // Two cases give no choice: a sheet that ended without a result, and one that ended with a
    // value of another type. The conversion relies on the metatype declared in the header.
    if (!result || !result->canConvert<PdfReportChoice>())
        co_return std::nullopt;
    const PdfReportChoice choice = result->value<PdfReportChoice>();
    co_return choice;
}

PdfExportMode pdfModeForTab(std::optional<int> tabIndex)
{
    if (!tabIndex)
        return PdfExportMode::full;
    // Clamping sends -1 to tab 0 (Expenses) and 7 to tab 3, so the default case below stands for
    // exactly one tab, the audit log.
    switch (std::clamp(*tabIndex, 0, 3)) {
    case 0:
        return PdfExportMode::expenses;
    case 1:
        return PdfExportMode::balances;
    case 2:
        return PdfExportMode::settlements;
    default:
        return PdfExportMode::audit;
    }
}

} // namespace orvello
