/*
 * Turns a pasted ingredient list into recipe ingredients, with a preview that follows the typing.
 * IngredientPasteState holds the text and the chosen section, and a change of either parses the
 * whole text again, so the parsed list depends on nothing typed earlier. The dialog hands widget
 * changes to that state and then calls refresh() to redraw the count, preview and button from it.
 * The add button stores the state's result and accepts; ask() runs the dialog modally and hands
 * that result to the caller, or none when it was not accepted.
 */
#include "app/features/cookbook/screens/ingredient_paste_dialog.h"

#include "app/features/cookbook/screens/recipe_dialog_layout.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace orvello {

namespace {

    // "1 ingredient", "3 ingredients".
    QString pasteDialogIngredientCount(qsizetype count)
    {
        return QString::number(count) + (count == 1 ? QStringLiteral(" ingredient") : QStringLiteral(" ingredients"));
    }

    // The longest line, colon included, that still reads as a heading.
    constexpr qsizetype kPasteHeadingMaxLength = 40;

    // In pixels; refresh() caps the preview box at this height.
    constexpr int kPastePreviewMaxHeight = 220;
    constexpr int kPasteDialogTextWidth = 460;

} // namespace

// Stands for "no section, whatever the text says", as against an option without a value, which
// leaves the section to the headings. A real section with this very name would be read as none.
const QString IngredientPasteState::kNoSection = QStringLiteral("__none__");

// Index 0 is Auto, 1 is None, and the sections start at 2. With choices Sauce and Dough, a form
// section Dough starts at index 3, and an unlisted Icing is appended and starts at 4.
IngredientPasteState::IngredientPasteState(
    int existingCount, const std::optional<QString>& formSection, const QStringList& sectionChoices)
    : existingCount_(existingCount)
{
    options_.push_back({QStringLiteral("Auto (from text)"), std::nullopt});
    options_.push_back({QStringLiteral("None"), kNoSection});
    for (const QString& choice : sectionChoices)
        options_.push_back({choice, choice});
    if (formSection) {
        // The search skips the two fixed options, so a form section is matched against real
        // sections only.
        const auto at = std::find_if(
            options_.begin() + 2, options_.end(), [&formSection](const SectionOption& o) { return o.value == formSection; });
        // A form section the caller left out of the choices is still the
        // one to start at.
        if (at == options_.end()) {
            options_.push_back({*formSection, *formSection});
            sectionIndex_ = static_cast<int>(options_.size()) - 1;
        } else {
            sectionIndex_ = static_cast<int>(at - options_.begin());
        }
    }
}

void IngredientPasteState::chooseSection(int index)
{
    // A combo box reports -1 when it has no current item; such an index leaves the choice as it
    // was.
    if (index < 0 || index >= static_cast<int>(options_.size()))
        return;
    sectionIndex_ = index;
    // The section is stored in each parsed ingredient, so a new choice means parsing again.
    parse();
}

void IngredientPasteState::setText(const QString& text)
{
    text_ = text;
    parse();
}

// A chosen section wins over the headings. For the lines "Sauce:", "3 eggs", ":", "salt", Auto
// passes the eggs to the parser with Sauce and the salt with no section; None passes both without
// one, and a chosen Dough passes both with Dough.
void IngredientPasteState::parse()
{
    parsed_.clear();
    if (text_.trimmed().isEmpty())
        return;
    const std::optional<QString>& chosen = options_.at(sectionIndex_).value;
    QString text = text_;
    // The pair is replaced first, so that it becomes one line break and not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::optional<QString> heading;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // The length is that of the trimmed line. A longer line ending in a colon goes to the
        // parser as an ingredient, while a heading is left out of the ingredients even when a
        // chosen section overrides it.
        if (line.endsWith(QLatin1Char(':')) && line.size() <= kPasteHeadingMaxLength) {
            // A lone ":" ends the heading rather than naming a blank one.
            const QString name = line.chopped(1).trimmed();
            heading = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
            continue;
        }
        std::optional<QString> section = heading;
        if (chosen)
            section = *chosen == kNoSection ? std::nullopt : chosen;
        // A line the parser gives nothing for is dropped, so the count can be lower than the
        // number of lines.
        if (std::optional<ParsedIngredient> ingredient = RecipeParser::parseIngredientLine(line, section))
            parsed_.push_back(std::move(*ingredient));
    }
}

QString IngredientPasteState::parsedCountText() const
{
    return pasteDialogIngredientCount(static_cast<qsizetype>(parsed_.size())) + QStringLiteral(" parsed:");
}

std::optional<QString> IngredientPasteState::replaceLabel() const
{
    // None tells the dialog to hide the replace box, as there is nothing to replace.
    if (existingCount_ <= 0)
        return std::nullopt;
    return QStringLiteral("Replace existing ") + pasteDialogIngredientCount(existingCount_);
}

QString IngredientPasteState::addButtonText() const
{
    if (parsed_.empty())
        return QStringLiteral("Add");
    return QStringLiteral("Add ") + pasteDialogIngredientCount(static_cast<qsizetype>(parsed_.size()));
}

std::optional<IngredientPasteResult> IngredientPasteState::result() const
{
    if (parsed_.empty())
        return std::nullopt;
    // With 5 existing ingredients and 3 parsed, adding numbers the new ones 5, 6, 7 and replacing
    // numbers them 0, 1, 2. A set replace mark has no effect when none exist.
    const bool replacing = replace_ && existingCount_ > 0;
    const int base = replacing ? 0 : existingCount_;
    IngredientPasteResult result;
    result.replace = replacing;
    for (std::size_t i = 0; i < parsed_.size(); ++i)
        result.toAdd.push_back(parsed_[i].toRecipeIngredient(base + static_cast<int>(i)));
    return result;
}

IngredientPasteDialog::IngredientPasteDialog(
    int existingCount, const std::optional<QString>& formSection, const QStringList& sectionChoices, QWidget* parent)
    : QDialog(defaultDialogParent(parent))
    , state_(existingCount, formSection, sectionChoices)
{
    QVBoxLayout* layout = beginRecipeDialog(this, QStringLiteral("Import ingredients from text"), 12);
    // The dialog fits its content: the text field grows from four lines to
    // seven and the preview with its rows, neither squeezing the other.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* intro = new QLabel(QStringLiteral("Paste an ingredient list \u2014 one per line. Lines ending with \":\" are "
                                            "treated as section headings."),
        this);
    intro->setWordWrap(true);
    setTextStyle(intro, TextRole::bodyMedium);
    layout->addWidget(intro);

    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("pasteText"));
    text_->setPlaceholderText(
        QStringLiteral("2 cups plain flour\n1 tsp baking powder\n3 eggs, beaten\n200 ml milk"));
    text_->setMinimumWidth(kPasteDialogTextWidth);
    fitTextHeight();
    layout->addWidget(text_);

    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("pasteCount"));
    setTextStyle(count_, TextRole::titleSmall);
    count_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(count_);

    // A bordered box around the scrolling rows.
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("pastePreview"));
    // The selector names this one frame. A bare QFrame rule would also draw the border around the
    // labels inside, since QLabel is a QFrame.
    box->setStyleSheet(QStringLiteral("QFrame#pastePreview { border: 1px solid %1; border-radius: 8px; }")
                           .arg(cssColor(AppThemes::current().colors.outlineVariant)));
    auto* boxLayout = new QVBoxLayout(box);
    // Keeps the scroll area off the one-pixel border.
    boxLayout->setContentsMargins(1, 1, 1, 1);
    auto* scroll = new QScrollArea(box);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    auto* rows = new QWidget(scroll);
    rows->setObjectName(QStringLiteral("pastePreviewRows"));
    previewRows_ = new QVBoxLayout(rows);
    previewRows_->setContentsMargins(8, 8, 8, 8);
    previewRows_->setSpacing(4);
    // Qt wants the layout in place before the widget is handed to the scroll area, which then owns
    // it; previewRows_ keeps pointing at that layout.
    scroll->setWidget(rows);
    boxLayout->addWidget(scroll);
    preview_ = box;
    layout->addWidget(preview_);

    auto* sectionRow = new QHBoxLayout;
    sectionRow->setSpacing(12);
    sectionRow->addWidget(new QLabel(QStringLiteral("Section:"), this));
    section_ = new QComboBox(this);
    section_->setObjectName(QStringLiteral("pasteSection"));
    section_->setMinimumWidth(180);
    for (const IngredientPasteState::SectionOption& option : state_.sectionOptions())
        section_->addItem(option.label);
    // Set before the signals are connected below, so it doesn't call refresh() while replace_ and
    // add_ are still null.
    section_->setCurrentIndex(state_.sectionIndex());
    sectionRow->addWidget(section_);
    sectionRow->addStretch(1);
    layout->addLayout(sectionRow);

    // Created even when there is nothing to replace, then hidden, so the connection below needs no
    // null check.
    replace_ = new QCheckBox(state_.replaceLabel().value_or(QString()), this);
    replace_->setObjectName(QStringLiteral("pasteReplace"));
    replace_->setVisible(state_.replaceLabel().has_value());
    layout->addWidget(replace_);

    // Its text follows the count of parsed lines.
    add_ = addRecipeDialogButtons(this, layout, QString(), QStringLiteral("pasteAdd"));
    add_->setAutoDefault(false);

    connect(add_, &QPushButton::clicked, this, [this] {
        // Taken at the click, from the text and section as they stand. Without a result the dialog
        // stays open.
        chosen_ = state_.result();
        if (chosen_)
            accept();
    });
    // No refresh here: neither the preview nor the button text depends on this mark.
    connect(replace_, &QCheckBox::toggled, this, [this](bool on) { state_.setReplace(on); });
    connect(section_, &QComboBox::currentIndexChanged, this, [this](int index) {
        state_.chooseSection(index);
        refresh();
    });
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
        state_.setText(text_->toPlainText());
        refresh();
    });
    text_->setFocus();
    // Brings the widgets in line with the still empty text: count and preview hidden, and the
    // button reading plain "Add".
    refresh();
}

void IngredientPasteDialog::fitTextHeight()
{
    // Measured in the font the style sheet gives it.
    text_->ensurePolished();
    const int lineHeight = QFontMetrics(text_->font()).lineSpacing();
    const QMargins margins = text_->contentsMargins();
    // The document margin counts twice, for top and bottom.
    const int frame = margins.top() + margins.bottom() + int(2 * text_->document()->documentMargin()) + 12;
    // Two lines get the height of four, five get five, and twelve get seven and scroll. Blocks are
    // lines ended by a break, so a long wrapped line counts once.
    const int lines = std::clamp(text_->document()->blockCount(), 4, 7);
    text_->setFixedHeight(lines * lineHeight + frame);
}

// Rebuilds the preview from nothing each time instead of matching old rows to new ones. The height
// is taken last, once the rows are in place.
void IngredientPasteDialog::refresh()
{
    fitTextHeight();
    const std::vector<ParsedIngredient>& parsed = state_.parsed();
    const bool any = !parsed.empty();
    count_->setText(state_.parsedCountText());
    count_->setVisible(any);
    preview_->setVisible(any);
    // takeAt() gives up ownership, so both the item and its row widget are deleted here. The
    // stretch added at the end has no widget, and deleting null does nothing.
    while (QLayoutItem* item = previewRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* rows = previewRows_->parentWidget();
    for (const ParsedIngredient& ingredient : parsed) {
        auto* row = new QWidget(rows);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(iconLabel(QStringLiteral("check"), 16, AppThemes::current().colors.primary, row));
        auto* summary = new QLabel(ingredient.displaySummary(), row);
        // Pasted text may hold something like "<b>", which automatic detection could render as
        // markup instead of showing it.
        summary->setTextFormat(Qt::PlainText);
        summary->setWordWrap(true);
        setTextStyle(summary, TextRole::bodyMedium);
        // The stretch gives the summary the spare width, so a section name sits at the right edge.
        line->addWidget(summary, 1);
        if (ingredient.section) {
            auto* section = new QLabel(*ingredient.section, row);
            section->setTextFormat(Qt::PlainText);
            setTextStyle(section, TextRole::bodySmall);
            setTextTone(section, TextTone::muted);
            line->addWidget(section);
        }
        previewRows_->addWidget(row);
        // A row added to a shown dialog is shown only later, and until then
        // counts for nothing in the height taken below.
        row->show();
    }
    // Keeps the rows at the top if the box is taller than they need; the next refresh removes it
    // with them.
    previewRows_->addStretch(1);
    // As tall as its rows, up to about eight of them; more scroll.
    preview_->setFixedHeight(std::min(kPastePreviewMaxHeight, rows->sizeHint().height() + 4));
    add_->setText(state_.addButtonText());
    add_->setEnabled(state_.canAdd());
}

std::optional<IngredientPasteResult> IngredientPasteDialog::ask(
    QWidget* parent, int existingCount, const std::optional<QString>& formSection, const QStringList& sectionChoices)
{
    // The dialog lives only for this call: exec() blocks until it closes, and the choice is read
    // before it is destroyed.
    IngredientPasteDialog dialog(existingCount, formSection, sectionChoices, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosen();
}

} // namespace orvello
