/*
 * Builds a two-tab page for exporting and importing lists and redraws it from a state object. The
 * constructor creates the fixed widgets once, tab by tab, and connects the state's changed signal
 * to refresh, which copies texts, visibility and enabled flags into them. A button press only
 * starts an action on the state in the background; its progress and outcome come back through
 * changed. Preview rows are created later, and are rebuilt only when the previewed array differs
 * from the one last shown. Both tabs must be built before the first refresh, since it uses widgets
 * of either.
 */
#include "app/features/todo/screens/todo_self_export_import_screen.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

namespace orvello {

namespace {

constexpr int kPagePadding = 16;
const QColor kSuccessGreen(0x4C, 0xAF, 0x50);

QLabel* wrappedLabel(const QString& text, QWidget* parent, const QString& objectName = {})
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

// A full-width box in red tones for an error, green tones for success,
// around the label that carries `objectName`.
QLabel* messageBox(const QString& objectName, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(objectName + QStringLiteral("Box"));
    auto* inside = new QVBoxLayout(box);
    inside->setContentsMargins(12, 10, 12, 10);
    QLabel* label = wrappedLabel(QString(), box, objectName);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    inside->addWidget(label);
    // Both start hidden and showMessage switches them together, so an empty message leaves no
    // coloured box behind.
    box->hide();
    label->hide();
    // Callers keep the label and reach the box as its parent widget when they add it to a column.
    return label;
}

// Shows the text in the box around the label, or hides both when the text is empty. The label must
// come from messageBox, because its parent is cast to QFrame without a check. Colours are read
// from the current theme each time a message is shown.
void showMessage(QLabel* label, const QString& text, bool error)
{
    auto* box = static_cast<QFrame*>(label->parentWidget());
    label->setText(text);
    label->setVisible(!text.isEmpty());
    box->setVisible(!text.isEmpty());
    if (text.isEmpty())
        return;
    const ColorScheme& colors = AppThemes::current().colors;
    const QColor tone = error ? colors.error : kSuccessGreen;
    // The id selector keeps the tint and border on the frame; a rule without a selector would also
    // reach the label inside. The fill is the tone at 0.1 opacity and the border the same tone at
    // 0.5.
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                           .arg(box->objectName(), cssColor(withAlpha(tone, 0.1)), cssColor(withAlpha(tone, 0.5))));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                             .arg(cssColor(error ? colors.error : colors.onSurface)));
}

// A full-width button with a small progress circle beside its text while
// the work runs.
QPushButton* busyButton(const QString& objectName, Spinner*& spinner, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setMinimumHeight(44);
    // The button paints its own text. The layout holds only the spinner, which the stretch keeps
    // at the left edge, so showing or hiding it does not move the text.
    auto* inside = new QHBoxLayout(button);
    inside->setContentsMargins(14, 0, 14, 0);
    // Handed back through the reference parameter so that refresh can show it later. As a child of
    // the button it is deleted with it.
    spinner = new Spinner(button, 18);
    spinner->setColor(Qt::white);
    spinner->hide();
    inside->addWidget(spinner, 0, Qt::AlignVCenter);
    inside->addStretch(1);
    return button;
}

// The numbered disc before a step's title.
QWidget* stepHeading(const QString& number, const QString& title, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* disc = new QLabel(number, row);
    disc->setObjectName(QStringLiteral("todoJsonStep") + number);
    disc->setAlignment(Qt::AlignCenter);
    disc->setFixedSize(26, 26);
    const ColorScheme& colors = AppThemes::current().colors;
    // The radius of 13 is half the fixed side of 26, which turns the square label into a circle; a
    // change to one needs a change to the other.
    disc->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 13px; font-weight: 700; }")
                            .arg(cssColor(colors.primary), cssColor(colors.onPrimary)));
    layout->addWidget(disc);
    auto* label = new QLabel(title, row);
    setTextStyle(label, TextRole::titleMedium);
    layout->addWidget(label, 1);
    return row;
}

// Makes a scroll area around one column and hands the column back through the reference. Callers
// use column->parentWidget(), the body the layout was installed on, as the parent of the widgets
// they add.
QScrollArea* scrollingPage(QWidget* parent, QVBoxLayout*& column)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    column = new QVBoxLayout(body);
    column->setContentsMargins(kPagePadding, kPagePadding, kPagePadding, kPagePadding);
    column->setSpacing(12);
    scroll->setWidget(boundedColumn(body, PageWidth::Form));
    return scroll;
}

// Shows its text shortened with an ellipsis when the text is wider than
// the button, so that a long file name never widens the page.
class ElidingButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    void setFullText(const QString& text)
    {
        // The uncut text is kept, so each resize shortens from the original and a wider button
        // regains what a narrower one had lost.
        full_ = text;
        elide();
    }
    const QString& fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QPushButton::resizeEvent(event);
        elide();
    }

private:
    void elide()
    {
        // Takes the icon's width and 40 more pixels off the button's width, but never goes below
        // 40. A 300-pixel button with a 16-pixel icon leaves 244; a 70-pixel one would leave 14
        // and gets 40.
        const int room = std::max(40, width() - iconSize().width() - 40);
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, room));
        // The tooltip carries the whole text only when the visible one was cut; otherwise it is
        // cleared.
        setToolTip(text() == full_ ? QString() : full_);
    }

    QString full_;
};

} // namespace

// Makes a state with the default backend and passes it to the constructor below, which takes
// ownership.
TodoSelfExportImportScreen::TodoSelfExportImportScreen(QWidget* parent)
    : TodoSelfExportImportScreen(new TodoSelfExportImportState(), parent)
{
}

TodoSelfExportImportScreen::TodoSelfExportImportScreen(TodoSelfExportImportState* state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
{
    setObjectName(QStringLiteral("todoSelfExportImportScreen"));
    // Makes the screen the owner, so the state is deleted with it. An action still waiting at that
    // moment later finds its QPointer null and stops.
    state_->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tabs_ = new QTabBar;
    tabs_->setObjectName(QStringLiteral("todoJsonTabs"));
    // The tabs must be added in the same order as the pages below, since the tab index is used
    // directly as the page index: 0 is export, 1 is import.
    tabs_->addTab(icon(QStringLiteral("upload"), Qt::white), QStringLiteral("Export"));
    tabs_->addTab(icon(QStringLiteral("download"), Qt::white), QStringLiteral("Import"));
    tabs_->setExpanding(true);

    AppHeaderOptions options;
    options.title = QStringLiteral("Export / Import Lists");
    options.bottom = tabs_;
    header_ = new AppHeader(std::move(options), this);
    layout->addWidget(header_);

    pages_ = new QStackedWidget(this);
    pages_->addWidget(buildExportTab());
    pages_->addWidget(buildImportTab());
    layout->addWidget(pages_, 1);
    // Adding the first tab already made index 0 current, and the stack also starts on its first
    // page, so the two agree before this connection exists.
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);

    connect(state_, &TodoSelfExportImportState::changed, this, &TodoSelfExportImportScreen::refresh);
    // The build functions leave the action buttons without text and the preview section unhidden;
    // this first call puts both right before any change is signalled.
    refresh();
}

QWidget* TodoSelfExportImportScreen::buildExportTab()
{
    QVBoxLayout* column = nullptr;
    QScrollArea* page = scrollingPage(this, column);
    QWidget* body = column->parentWidget();

    auto* info = new QFrame(body);
    info->setObjectName(QStringLiteral("todoJsonExportInfo"));
    const ColorScheme& colors = AppThemes::current().colors;
    info->setStyleSheet(QStringLiteral("QFrame#todoJsonExportInfo { background: %1; border-radius: 8px; }")
                            .arg(cssColor(colors.primaryContainer)));
    auto* infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(12, 12, 12, 12);
    infoRow->setSpacing(10);
    infoRow->addWidget(iconLabel(QStringLiteral("info_outline"), 22, colors.onPrimaryContainer, info), 0, Qt::AlignTop);
    QLabel* infoText = wrappedLabel(QStringLiteral("Exports all your to-do lists and tasks to a JSON file. You can use "
                                                   "this file to back up your data or import it into another account."),
        info);
    infoText->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(colors.onPrimaryContainer)));
    infoRow->addWidget(infoText, 1);
    column->addWidget(info);

    exportMessage_ = messageBox(QStringLiteral("todoJsonExportMessage"), body);
    column->addWidget(exportMessage_->parentWidget());
    // The stretch takes up spare height, so the button sits at the bottom when the content is
    // short.
    column->addStretch(1);

    exportButton_ = busyButton(QStringLiteral("todoJsonExportButton"), exportSpinner_, body);
    exportButton_->setIcon(icon(QStringLiteral("upload"), Qt::white));
    column->addWidget(exportButton_);
    // Nothing is disabled here: exportLists sets its flag and emits changed before its first wait,
    // and refresh then disables the button.
    connect(exportButton_, &QPushButton::clicked, this, [this] {
        runInBackground(state_->exportLists(), QStringLiteral("TodoSelfExportImportScreen.export"));
    });
    return page;
}

QWidget* TodoSelfExportImportScreen::buildImportTab()
{
    QVBoxLayout* column = nullptr;
    QScrollArea* page = scrollingPage(this, column);
    QWidget* body = column->parentWidget();

    column->addWidget(stepHeading(QStringLiteral("1"), QStringLiteral("Choose a JSON export file"), body));
    // Stored as a plain QPushButton because ElidingButton is local to this source file.
    // refreshFileButton and fileButtonFullText cast it back without a check, so no other type may
    // be put here.
    fileButton_ = new ElidingButton(body);
    fileButton_->setObjectName(QStringLiteral("todoJsonFileButton"));
    fileButton_->setIcon(icon(QStringLiteral("file_open")));
    fileButton_->setMinimumHeight(44);
    setButtonVariant(fileButton_, ButtonVariant::outlined);
    column->addWidget(fileButton_);
    connect(fileButton_, &QPushButton::clicked, this, [this] {
        runInBackground(state_->pickFile(), QStringLiteral("TodoSelfExportImportScreen.pickFile"));
    });
    fileError_ = messageBox(QStringLiteral("todoJsonFileError"), body);
    column->addWidget(fileError_->parentWidget());

    // Holds all of step 2 in one widget, so that refresh can hide the heading, the box and the
    // note together while there is no preview.
    previewSection_ = new QWidget(body);
    auto* preview = new QVBoxLayout(previewSection_);
    preview->setContentsMargins(0, 8, 0, 0);
    preview->setSpacing(10);
    preview->addWidget(stepHeading(QStringLiteral("2"), QStringLiteral("Preview"), previewSection_));
    auto* box = new QFrame(previewSection_);
    box->setObjectName(QStringLiteral("todoJsonPreviewBox"));
    const ColorScheme& colors = AppThemes::current().colors;
    box->setStyleSheet(QStringLiteral("QFrame#todoJsonPreviewBox { background: %1; border: 1px solid %2;"
                                      " border-radius: 8px; }")
                           .arg(cssColor(colors.surfaceContainerLow), cssColor(colors.outlineVariant)));
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(12, 12, 12, 12);
    boxColumn->setSpacing(6);
    previewSummary_ = new QLabel(box);
    previewSummary_->setObjectName(QStringLiteral("todoJsonPreviewSummary"));
    setTextStyle(previewSummary_, TextRole::titleSmall);
    boxColumn->addWidget(previewSummary_);
    // Left empty here; refreshPreviewRows fills it with one row widget for each previewed list.
    previewRows_ = new QVBoxLayout;
    previewRows_->setSpacing(4);
    boxColumn->addLayout(previewRows_);
    preview->addWidget(box);
    QLabel* note = wrappedLabel(
        QStringLiteral("Lists will be added to your account. Existing lists are not affected."), previewSection_);
    setTextTone(note, TextTone::muted);
    setTextStyle(note, TextRole::bodySmall);
    preview->addWidget(note);
    column->addWidget(previewSection_);

    importMessage_ = messageBox(QStringLiteral("todoJsonImportMessage"), body);
    column->addWidget(importMessage_->parentWidget());
    column->addStretch(1);

    // This button lies outside previewSection_, so refresh has to show and hide it separately.
    importButton_ = busyButton(QStringLiteral("todoJsonImportButton"), importSpinner_, body);
    importButton_->setIcon(icon(QStringLiteral("download"), Qt::white));
    column->addWidget(importButton_);
    connect(importButton_, &QPushButton::clicked, this, [this] {
        runInBackground(state_->importLists(), QStringLiteral("TodoSelfExportImportScreen.import"));
    });
    return page;
}

// Copies the whole state into the widgets on each change signal, so an action need not say what it
// changed.
void TodoSelfExportImportScreen::refresh()
{
    const TodoSelfExportImportState& s = *state_;
    exportButton_->setText(s.exportButtonText());
    exportButton_->setEnabled(!s.exporting());
    exportSpinner_->setVisible(s.exporting());
    showMessage(exportMessage_, s.exportMessage(), s.exportIsError());

    refreshFileButton();
    showMessage(fileError_, s.fileError(), true);
    // An empty array still counts as a preview: the section then appears with 0 lists and 0 tasks,
    // while a missing value hides it.
    const bool hasPreview = s.preview().has_value();
    previewSection_->setVisible(hasPreview);
    previewSummary_->setText(s.previewSummary());
    // Export progress and messages arrive here too, so the rows are left alone unless the preview
    // itself is different.
    if (shownPreview_ != s.preview())
        refreshPreviewRows();
    showMessage(importMessage_, s.importMessage(), s.importIsError());
    importButton_->setVisible(hasPreview);
    importButton_->setText(s.importButtonText());
    importButton_->setEnabled(!s.importing());
    importSpinner_->setVisible(s.importing());
}

// Remembers the preview it builds from, for the comparison in refresh, then replaces all rows.
// Without a preview it only clears them.
void TodoSelfExportImportScreen::refreshPreviewRows()
{
    shownPreview_ = state_->preview();
    // takeAt hands over the layout item, and deleting that does not delete its widget, so both are
    // deleted. The loop ends when index 0 gives null.
    while (QLayoutItem* item = previewRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!shownPreview_)
        return;
    QWidget* box = previewSummary_->parentWidget();
    for (const QJsonValue& element : *shownPreview_) {
        auto* row = new QWidget(box);
        row->setObjectName(QStringLiteral("todoJsonPreviewRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(iconLabel(QStringLiteral("list"), 18, QColor(), row));
        auto* name = new QLabel(todoPreviewListName(element), row);
        name->setObjectName(QStringLiteral("todoJsonPreviewName"));
        line->addWidget(name, 1);
        auto* count = new QLabel(
            TodoSelfExportImportState::counted(todoPreviewTaskCount(element), QStringLiteral("task")), row);
        count->setObjectName(QStringLiteral("todoJsonPreviewCount"));
        setTextTone(count, TextTone::muted);
        line->addWidget(count);
        previewRows_->addWidget(row);
        // refresh has made the section visible before the rows are built, and a child added to a
        // visible parent is not shown along with it, so each row is shown explicitly.
        row->show();
    }
}

// Finds the labels by the object names set in refreshPreviewRows, so those names must stay the
// same in both places. It relies on each item of previewRows_ being such a row.
QStringList TodoSelfExportImportScreen::previewRowTexts() const
{
    QStringList rows;
    for (int i = 0; i < previewRows_->count(); ++i) {
        QWidget* row = previewRows_->itemAt(i)->widget();
        const auto* name = row->findChild<QLabel*>(QStringLiteral("todoJsonPreviewName"));
        const auto* count = row->findChild<QLabel*>(QStringLiteral("todoJsonPreviewCount"));
        rows << name->text() + QStringLiteral(" | ") + count->text();
    }
    return rows;
}

QString TodoSelfExportImportScreen::fileButtonFullText() const
{
    // The cast holds because buildImportTab creates fileButton_ as an ElidingButton.
    return static_cast<ElidingButton*>(fileButton_)->fullText();
}

void TodoSelfExportImportScreen::refreshFileButton()
{
    static_cast<ElidingButton*>(fileButton_)->setFullText(state_->fileButtonText());
}

} // namespace orvello
