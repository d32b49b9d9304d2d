/*
 * Lets a person type or paste many kit items at once, shows live what the text would add, and
 * gives back the parsed items. Each paste function opens the dialog for its own target, waits for
 * the text and passes it to the matching parser; a dialog closed without text yields nullopt.
 * Inside the dialog each edit rebuilds one preview from the whole text, and that preview drives
 * the count, the rows and the Add button. The body is made before the Add button, so the button is
 * handed over afterwards, and that call also does the first refresh.
 */
#include "app/features/trip_admin/screens/kit_paste_dialog.h"

#include "app/features/trip_admin/models/kit_paste_import.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

constexpr int kKitPasteRowsHeight = 200;

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The examples show that later fields may be left out: the passport line has two fields, the
// sleeping bag line three.
const QStringList& kitPasteItemsSampleLines()
{
    static const QStringList lines = {
        u"# One item per line  \u00B7  Fields separated by |"_s,
        u"# Format:  Name | Category | Notes"_s,
        u"# Categories: Essential, First Aid, Clothing, Travel, Vehicles,"_s,
        u"#   Electronics, Documents, Food & Drink, Camping, Other"_s,
        QString(),
        u"Passport | Documents"_s,
        u"First aid kit | First Aid | Include bandages and antiseptic"_s,
        u"Waterproof jacket | Clothing"_s,
        u"Sleeping bag | Camping | Rated to -5 \u00B0C"_s,
        u"Head torch | Essential"_s,
    };
    return lines;
}

// Here the second field is a number: "Rope | 3 | 10 m lengths" uses all three fields, while "First
// aid kit" has only a name.
const QStringList& kitPasteGroupSampleLines()
{
    static const QStringList lines = {
        u"# One item per line  \u00B7  Fields separated by |"_s,
        u"# Format:  Name | Quantity | Notes"_s,
        u"# Quantity and notes are optional"_s,
        QString(),
        u"Tent | 2 | The large blue tent"_s,
        u"First aid kit"_s,
        u"Head torch | 4"_s,
        u"Rope | 3 | 10 m lengths"_s,
        u"Waterproof jacket"_s,
    };
    return lines;
}

// Personal and group dialogs share one title; only the format line and the sample tell them apart.
QString kitPasteTitle(KitPasteTarget target)
{
    return target == KitPasteTarget::suggested ? u"Paste Suggested Items"_s : u"Paste Kit Items"_s;
}

QString kitPasteFormatLine(KitPasteTarget target)
{
    return target == KitPasteTarget::group ? u"Format: Name | Quantity | Notes"_s
                                           : u"Format: Name | Category | Notes"_s;
}

// The preview and the Add button follow the field on every change.
class KitPasteBody : public QWidget {
public:
    // Builds the widgets but does not fill the preview: the count and rows get their first state
    // from setAddButton().
    KitPasteBody(KitPasteTarget target, QWidget* parent)
        : QWidget(parent)
        , target_(target)
    {
        const ColorScheme& colors = AppThemes::current().colors;
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);

        auto* help = new QFrame(this);
        help->setObjectName(u"kitPasteHelp"_s);
        // The selector names this one frame, so the labels inside it do not pick up the background
        // and rounded corners.
        help->setStyleSheet(u"#kitPasteHelp { background: %1; border-radius: 8px; }"_s.arg(
            colors.surfaceContainerHigh.name()));
        auto* helpColumn = new QVBoxLayout(help);
        helpColumn->setContentsMargins(12, 10, 12, 10);
        helpColumn->setSpacing(8);
        auto* formatRow = new QHBoxLayout;
        formatRow->setSpacing(8);
        formatRow->addWidget(iconLabel(u"info_outline"_s, 18, colors.primary, help));
        auto* format = new QLabel(kitPasteFormatLine(target), help);
        format->setObjectName(u"kitPasteFormat"_s);
        setTextStyle(format, TextRole::labelLarge);
        formatRow->addWidget(format, 1);
        helpColumn->addLayout(formatRow);
        auto* sample = new QLabel(kitPasteSample(target), help);
        sample->setObjectName(u"kitPasteSample"_s);
        // Without this Qt guesses the format, and text taken for rich text would lose its line
        // breaks.
        sample->setTextFormat(Qt::PlainText);
        sample->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(12);
        sample->setFont(mono);
        setTextTone(sample, TextTone::muted);
        helpColumn->addWidget(sample);
        column->addWidget(help);

        field_ = new QPlainTextEdit(this);
        field_->setObjectName(u"kitPasteField"_s);
        field_->setAccessibleName(u"Items to add"_s);
        field_->setPlaceholderText(u"Paste or type your items here\u2026"_s);
        // Tab moves on to the next control instead of typing a tab character, so the buttons can
        // be reached by keyboard.
        field_->setTabChangesFocus(true);
        const int line = field_->fontMetrics().lineSpacing();
        // Room for about seven lines plus 16 pixels for the edges: a line spacing of 15 gives 7 *
        // 15 + 16 = 121 pixels.
        field_->setFixedHeight(line * 7 + 16);
        column->addWidget(field_);

        count_ = new QLabel(this);
        count_->setObjectName(u"kitPasteCount"_s);
        setTextStyle(count_, TextRole::titleSmall);
        column->addWidget(count_);
        rows_ = new QListWidget(this);
        rows_->setObjectName(u"kitPasteRows"_s);
        rows_->setTextElideMode(Qt::ElideRight);
        // The rows are for reading only. They can be neither selected nor focused, so Tab passes
        // them by.
        rows_->setSelectionMode(QAbstractItemView::NoSelection);
        rows_->setFocusPolicy(Qt::NoFocus);
        rows_->setFrameShape(QFrame::NoFrame);
        rows_->setIconSize(QSize(10, 10));
        column->addWidget(rows_);

        connect(field_, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
    }

    QPlainTextEdit* field() const { return field_; }
    // Call this once the button exists; the refresh brings the button and the still empty preview
    // in line with the field.
    void setAddButton(QPushButton* button)
    {
        add_ = button;
        refresh();
    }

private:
    // Starts again from the full text each time, so no row can be left over from an earlier edit.
    void refresh()
    {
        const KitPastePreview preview = kitPastePreview(target_, field_->toPlainText());
        count_->setText(preview.countLine());
        // With no items the count and the list are both hidden, which leaves no gap between the
        // field and the buttons.
        count_->setVisible(preview.canAdd());
        rows_->clear();
        const QIcon rowIcon = icon(target_ == KitPasteTarget::group ? u"check_box_outline_blank"_s : u"lens"_s);
        for (const QString& row : preview.rows)
            rows_->addItem(new QListWidgetItem(rowIcon, row));
        rows_->setVisible(preview.canAdd());
        // As tall as its rows, up to a fixed height from which it scrolls.
        const int rowHeight = std::max(rows_->sizeHintForRow(0), rows_->fontMetrics().height() + 4);
        // Each row is taken to be as tall as the first; with no rows the size hint is -1 and the
        // font height is used. At 20 pixels a row, three rows give 64 pixels, while ten would give
        // 204 and are held at 200.
        rows_->setFixedHeight(std::min(kKitPasteRowsHeight, rowHeight * int(preview.rows.size()) + 4));
        // Null until setAddButton() is called, and again once the button is deleted.
        if (add_) {
            add_->setText(preview.addText());
            add_->setEnabled(preview.canAdd());
        }
    }

    KitPasteTarget target_;
    QPlainTextEdit* field_ = nullptr;
    QLabel* count_ = nullptr;
    QListWidget* rows_ = nullptr;
    QPointer<QPushButton> add_;
};

QCoro::Task<std::optional<QString>> kitPasteText(KitPasteTarget target, QWidget* parent)
{
    co_return co_await showAppDialog<QString>(buildKitPasteDialog(target, parent));
}

} // namespace

QString KitPastePreview::countLine() const
{
    if (rows.isEmpty())
        return {};
    return kitItemCount(rows.size()) + u" ready to add:"_s;
}

QString KitPastePreview::addText() const
{
    if (rows.isEmpty())
        return u"Add items"_s;
    return u"Add "_s + kitItemCount(rows.size());
}

// Reads the second field only for a group list, as a quantity; for the other targets the category
// is left out of the row. The items themselves come from the parse functions, so a change to how
// lines are split must keep both in agreement, or the count shown will differ from what is added.
KitPastePreview kitPastePreview(KitPasteTarget target, const QString& text)
{
    KitPastePreview preview;
    for (const KitPasteLine& line : splitKitPaste(text)) {
        if (target == KitPasteTarget::group)
            preview.rows << kitQuantityTitleLine(line.name, readKitQuantity(line.second));
        else
            preview.rows << line.name;
    }
    return preview;
}

QString kitPasteSample(KitPasteTarget target)
{
    return (target == KitPasteTarget::group ? kitPasteGroupSampleLines() : kitPasteItemsSampleLines())
        .join(u'\n');
}

AppDialog* buildKitPasteDialog(KitPasteTarget target, QWidget* parent)
{
    auto* dialog = new AppDialog(kitPasteTitle(target), parent);
    dialog->setObjectName(u"kitPasteDialog"_s);
    dialog->setMinimumWidth(520);
    auto* body = new KitPasteBody(target, dialog);
    dialog->setBody(body);
    // Cancel carries an empty result, which the paste functions pass on as nullopt.
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt)->setObjectName(u"kitPasteCancelButton"_s);
    // The click handler lives on after this function returns, so it holds the field through a
    // guarded pointer and checks it before reading.
    QPointer<QPlainTextEdit> field = body->field();
    QPushButton* add = dialog->addButton(u"Add items"_s, ButtonVariant::filled, [dialog, field, target] {
        // The text, not the preview, is handed back: the items come from
        // exactly what is in the field when Add is pressed.
        if (field && kitPastePreview(target, field->toPlainText()).canAdd())
            dialog->finishWith(field->toPlainText());
    });
    add->setObjectName(u"kitPasteAddButton"_s);
    // Has to come after addButton(). It replaces the starting label with the preview's text and
    // disables the button while there is nothing to add.
    body->setAddButton(add);
    body->field()->setFocus();
    return dialog;
}

// Parsing happens after the dialog has closed, on the text it handed back.
QCoro::Task<std::optional<std::vector<PersonalKitItem>>> pastePersonalKitItems(QWidget* parent)
{
    const std::optional<QString> text = co_await kitPasteText(KitPasteTarget::personal, parent);
    if (!text)
        co_return std::nullopt;
    co_return parsePersonalPaste(*text);
}

QCoro::Task<std::optional<std::vector<SuggestedKitItem>>> pasteSuggestedKitItems(QWidget* parent)
{
    const std::optional<QString> text = co_await kitPasteText(KitPasteTarget::suggested, parent);
    if (!text)
        co_return std::nullopt;
    co_return parseSuggestedPaste(*text);
}

// userId is taken by value so that the coroutine has its own copy while the dialog is open; a
// reference could be gone by the time the text is parsed.
QCoro::Task<std::optional<std::vector<GroupKitItem>>> pasteGroupKitItems(QWidget* parent, QString userId)
{
    const std::optional<QString> text = co_await kitPasteText(KitPasteTarget::group, parent);
    if (!text)
        co_return std::nullopt;
    co_return parseGroupKitPaste(*text, userId);
}

} // namespace orvello
