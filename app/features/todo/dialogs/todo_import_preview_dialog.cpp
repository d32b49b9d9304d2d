/*
 * Shows what an import would add and asks for a yes or no. The constructor lays out the whole
 * preview once from the parsed result: count and file name, an intro naming the target list, the
 * first titles in a scroll area, and two buttons. No task is stored here; showTodoImportPreview
 * opens the dialog, waits for it to close and hands the caller a bool to act on.
 */
#include "app/features/todo/dialogs/todo_import_preview_dialog.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/chip.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvello {

namespace {

constexpr int kListMaxHeight = 220;
constexpr int kFileNameWidth = 220;

// A chip that only informs: it takes no clicks and no focus.
Chip* infoChip(const QString& text, const QString& iconName, QWidget* parent)
{
    // Disabling focus keeps Tab from stopping on the chip, and mouse transparency lets clicks fall
    // through to the widget beneath, so an ActionChip can serve as a plain label.
    auto* chip = new ActionChip(text, iconName, parent);
    chip->setFocusPolicy(Qt::NoFocus);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    return chip;
}

} // namespace

QString TodoImportPreviewDialog::countText(qsizetype count)
{
    // Only exactly 1 is singular, so 0 gives "0 tasks".
    return QString::number(count) + QStringLiteral(" task") + (count == 1 ? QString() : QStringLiteral("s"));
}

QString TodoImportPreviewDialog::moreText(qsizetype count)
{
    // The limit itself still fits: with kShownTitles at 8, a count of 8 gives an empty text and 10
    // gives "+ 2 more…".
    if (count <= kShownTitles)
        return {};
    return QStringLiteral("+ ") + QString::number(count - kShownTitles) + QStringLiteral(" more\u2026");
}

TodoImportPreviewDialog::TodoImportPreviewDialog(const QString& listName, const TodoImportResult& result, QWidget* parent)
    : AppDialog(QStringLiteral("Import tasks"), parent)
{
    setObjectName(QStringLiteral("todoImportPreviewDialog"));
    setDismissible(true);
    const qsizetype n = result.tasks.size();

    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    countChip_ = infoChip(countText(n), QStringLiteral("list"), body);
    countChip_->setObjectName(QStringLiteral("importCountChip"));
    // Eliding in the middle keeps both the start of the name and its extension readable; the
    // tooltip below carries the full name.
    const QString fileName
        = QFontMetrics(font()).elidedText(result.fileName, Qt::ElideMiddle, kFileNameWidth);
    fileChip_ = infoChip(fileName, QStringLiteral("folder"), body);
    fileChip_->setObjectName(QStringLiteral("importFileChip"));
    fileChip_->setToolTip(result.fileName);
    chips->addWidget(countChip_);
    chips->addWidget(fileChip_);
    chips->addStretch(1);
    layout->addLayout(chips);

    intro_ = new QLabel(QStringLiteral("These tasks will be added to \"") + listName + QStringLiteral("\":"), body);
    intro_->setObjectName(QStringLiteral("importIntro"));
    intro_->setWordWrap(true);
    // The list name is free text; without PlainText, QLabel could detect markup in it and render
    // it as rich text. The titles below get the same setting.
    intro_->setTextFormat(Qt::PlainText);
    layout->addWidget(intro_);

    // Created without a parent because setWidget below hands ownership to the scroll area.
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("importTitleList"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    // The loop stops at the same constant that moreText subtracts, so the rows shown and the
    // number in the "more" line add up to n.
    for (qsizetype i = 0; i < n && i < kShownTitles; ++i) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        QLabel* box = iconLabel(QStringLiteral("check_box_outline_blank"), 18, QColor(), list);
        setTextTone(box, TextTone::muted);
        auto* title = new QLabel(result.tasks[i].title, list);
        title->setTextFormat(Qt::PlainText);
        title->setObjectName(QStringLiteral("importTitle"));
        line->addWidget(box, 0, Qt::AlignVCenter);
        line->addWidget(title, 1);
        rows->addLayout(line);
        titles_ << title;
    }
    const QString more = moreText(n);
    if (!more.isEmpty()) {
        more_ = new QLabel(more, list);
        more_->setObjectName(QStringLiteral("importMore"));
        setTextTone(more_, TextTone::muted);
        rows->addWidget(more_);
    }
    // The stretch absorbs spare height, keeping the rows at the top when the resizable scroll area
    // makes the list taller than its content.
    rows->addStretch(1);

    auto* scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("importTitles"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    // The titles stand on the dialog's own surface, not on a white well.
    scroll->setStyleSheet(QStringLiteral("#importTitles, #importTitles > QWidget, #importTitleList { background: transparent; }"));
    // The minimum set next is capped by the same constant, so it cannot exceed this maximum:
    // titles needing 90 pixels give a minimum of 90, titles needing 400 give 220 and scroll.
    scroll->setMaximumHeight(kListMaxHeight);
    // As tall as the titles, up to the box's limit.
    scroll->setMinimumHeight(std::min(kListMaxHeight, list->sizeHint().height()));
    layout->addWidget(scroll);
    setBody(body);

    cancel_ = addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, QVariant(false));
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    import_ = addResultButton(QStringLiteral("Import ") + QString::number(n), ButtonVariant::filled, QVariant(true));
    import_->setObjectName(QStringLiteral("importButton"));
    import_->setIcon(icon(QStringLiteral("download"), AppThemes::current().components.buttonForeground));
    import_->setFocus();
}

// Name and result are taken by value so that they live in the coroutine frame while it is
// suspended; references could outlive the caller's objects.
QCoro::Task<bool> showTodoImportPreview(QWidget* parent, QString listName, TodoImportResult result)
{
    auto* dialog = new TodoImportPreviewDialog(listName, result, defaultDialogParent(parent));
    // The answer is empty when the dialog closes without a result, and that counts as a cancel.
    const std::optional<bool> answer = co_await showAppDialog<bool>(dialog);
    co_return answer.value_or(false);
}

} // namespace orvello
