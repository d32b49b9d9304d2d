/*
 * Shows one expense report and lets the user work on it, with the data and its rules kept in
 * ExpenseReportDetailState. The widgets are built once; after that the state's changed signal
 * leads to redraw, which picks the loading, message or content page by phase and refreshes the
 * content from the state. User actions go the other way, as background tasks on the state or as
 * dialogs and pages opened from here. The state asks its questions through the prompts made at the
 * end, which tie it to this screen's dialogs without holding the screen alive.
 */
#include "app/features/expense_claims/screens/expense_report_detail_screen.h"

#include "app/features/expense_claims/screens/claim_email_action.h"
#include "app/features/expense_claims/screens/expense_report_view_screen.h"
#include "app/features/expense_claims/services/claim_report_text.h"
#include "app/features/expense_claims/widgets/claim_item_dialog.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/layout_clear.h"
#include "app/shared/widgets/row_actions.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/two_line_menu_row.h"
#include "app/shared/widgets/wrap_row.h"

#include <QBoxLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Alpha, red, green, blue from the top byte down: FF is opaque, then F4, 43 and 36 are 244, 67 and
// 54.
constexpr QRgb kExpenseReportDetailRed = 0xFFF44336;

// A tile that opens its item on Enter while the report is a draft (its
// card takes the clicks); otherwise it only shows.
class ExpenseReportDetailTile : public QFrame {
public:
    // An empty function makes the tile passive: it keeps the normal cursor and takes no keyboard
    // focus, so Tab passes over it.
    ExpenseReportDetailTile(std::function<void()> open, QWidget* parent)
        : QFrame(parent)
        , open_(std::move(open))
    {
        if (open_) {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
        }
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Key_Return is the main key and Key_Enter the keypad one. Returning without the base call
        // leaves the event accepted, so it does not travel on to the parent widgets; other keys go
        // to the base class.
        if (open_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            open_();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    std::function<void()> open_;
};

QLabel* expenseReportDetailText(const QString& text, TextRole role, QWidget* parent, const QString& name = {})
{
    auto* label = new QLabel(text, parent);
    // Titles and notes are free text. Qt's automatic format detection could take something like
    // "<b>Taxi</b>" for markup, whereas plain text shows it letter by letter.
    label->setTextFormat(Qt::PlainText);
    if (!name.isEmpty())
        label->setObjectName(name);
    setTextStyle(label, role);
    return label;
}

// The notes dialog: a field of about four lines.
AppDialog* expenseReportDetailNotesDialog(const QString& notes, QWidget* parent)
{
    auto* dialog = new AppDialog(u"Submission notes"_s, parent);
    dialog->setObjectName(u"expenseReportNotesDialog"_s);
    auto* field = new QPlainTextEdit(dialog);
    field->setObjectName(u"expenseReportNotesField"_s);
    field->setPlaceholderText(u"e.g. project code, approver name…"_s);
    field->setPlainText(notes);
    // Tab moves on to the buttons instead of typing a tab character, so the dialog can be worked
    // from the keyboard.
    field->setTabChangesFocus(true);
    const QFontMetrics metrics(field->font());
    // Four text lines, the document margin above and below, and 8 pixels to spare. With a line
    // spacing of 17 and a margin of 4 that is 68 + 8 + 8 = 84.
    field->setFixedHeight(metrics.lineSpacing() * 4 + 2 * int(field->document()->documentMargin()) + 8);
    field->setMinimumWidth(400);
    dialog->setBody(field);
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt)->setObjectName(u"cancelButton"_s);
    // The text is read at the click, not when the dialog is built. An emptied field finishes with
    // an empty string, while Cancel finishes with no value, so clearing the notes differs from
    // leaving them alone.
    dialog->addButton(u"Save"_s, ButtonVariant::filled, [dialog, field] { dialog->finishWith(field->toPlainText()); })
        ->setObjectName(u"saveButton"_s);
    field->setFocus();
    return dialog;
}

} // namespace

ExpenseReportDetailScreen::ExpenseReportDetailScreen(
    QString reportId, std::vector<ExpenseCategory> categories, QWidget* parent)
    : ExpenseReportDetailScreen(
          std::move(reportId), std::move(categories), defaultExpenseReportDetailBackend(), parent)
{
}

// The state is a child of the screen and goes with it. The order in the body matters: build reads
// the title from the state, and redraw touches widgets that build makes. The last call draws the
// current phase, since the signal tells only of later changes.
ExpenseReportDetailScreen::ExpenseReportDetailScreen(QString reportId, std::vector<ExpenseCategory> categories,
    ExpenseReportDetailBackend backend, QWidget* parent)
    : QWidget(parent)
    , state_(new ExpenseReportDetailState(std::move(reportId), std::move(categories), std::move(backend), this))
{
    setObjectName(u"expenseReportDetailScreen"_s);
    state_->setPrompts(defaultExpenseReportDetailPrompts(this));
    build();
    connect(state_, &ExpenseReportDetailState::changed, this, &ExpenseReportDetailScreen::redraw);
    redraw();
}

ExpenseReportDetailScreen::~ExpenseReportDetailScreen() = default;

// Follows the same phases as redraw: failed and notFound share the message page and so its header.
// The content header is replaced when the title changes, so a caller should ask again rather than
// keep the pointer.
AppHeader* ExpenseReportDetailScreen::header() const
{
    switch (state_->phase()) {
    case ExpenseReportDetailPhase::loading:
        return nullptr;
    case ExpenseReportDetailPhase::shown:
        return header_;
    case ExpenseReportDetailPhase::failed:
    case ExpenseReportDetailPhase::notFound:
        break;
    }
    return messageHeader_;
}

// Reads the layout rather than a list kept alongside it, so there is nothing to keep in step when
// redrawItems rebuilds the rows. Layout entries without a widget give null and are skipped.
QList<QWidget*> ExpenseReportDetailScreen::itemTiles() const
{
    QList<QWidget*> tiles;
    for (int i = 0; i < listLayout_->count(); ++i) {
        QWidget* tile = listLayout_->itemAt(i)->widget();
        if (tile && tile->objectName() == u"expenseItemTile"_s)
            tiles << tile;
    }
    return tiles;
}

void ExpenseReportDetailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget is shown again each time it returns from being hidden, and started_ limits the
    // first read to one. setStartsOnShow(false) has to come before the first show to hold it back.
    if (!started_ && startsOnShow_) {
        started_ = true;
        state_->start();
    }
    // The add button is in no layout, so it must be placed by hand here, after a resize and at the
    // end of a redraw.
    add_->placeInCorner();
}

void ExpenseReportDetailScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    add_->placeInCorner();
}

// Besides returning the page and filling in text, this sets messageHeader_ and retry_. It is meant
// to run once: a second call would point those members at the newer page.
QWidget* ExpenseReportDetailScreen::buildMessagePage(const QString& name, QLabel*& text)
{
    auto* page = new QWidget(this);
    page->setObjectName(name);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    AppHeaderOptions options;
    options.title = u"Expense Report"_s;
    options.helpSections = ExpenseReportDetailState::helpSections();
    messageHeader_ = new AppHeader(std::move(options), page);
    column->addWidget(messageHeader_);
    column->addStretch(1);
    text = expenseReportDetailText(QString(), TextRole::bodyLarge, page, u"expenseReportMessage"_s);
    column->addWidget(text, 0, Qt::AlignHCenter);
    retry_ = new QPushButton(u"Retry"_s, page);
    retry_->setObjectName(u"expenseReportRetry"_s);
    setButtonVariant(retry_, ButtonVariant::outlined);
    // The guarded pointer turns null when the state is destroyed, so the handler tests it before
    // starting a retry.
    const QPointer<ExpenseReportDetailState> state(state_);
    connect(retry_, &QPushButton::clicked, this, [state] {
        if (state)
            runInBackground(state->retry(), u"ExpenseReportDetailScreen.retry"_s);
    });
    column->addSpacing(12);
    column->addWidget(retry_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

void ExpenseReportDetailScreen::build()
{
    // The stacked layout shows the first page it is given, so loading is what appears until redraw
    // chooses otherwise.
    pages_ = new QStackedLayout(this);

    loadingPage_ = new QWidget(this);
    loadingPage_->setObjectName(u"expenseReportLoading"_s);
    auto* loadingColumn = new QVBoxLayout(loadingPage_);
    auto* spinner = new Spinner(loadingPage_);
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    pages_->addWidget(loadingPage_);

    messagePage_ = buildMessagePage(u"expenseReportMessagePage"_s, messageText_);
    pages_->addWidget(messagePage_);

    contentPage_ = new QWidget(this);
    contentPage_->setObjectName(u"expenseReportContent"_s);
    // This header has no actions and only holds the place. As menuButton_ is still null, the first
    // redraw in the shown phase replaces it with the full one.
    AppHeaderOptions placeholder;
    placeholder.title = state_->title();
    header_ = new AppHeader(std::move(placeholder), contentPage_);
    // The larger bottom margin lets the last tile scroll clear of the add button, which floats
    // over the page.
    const ScrollPage page
        = makeScrollPage(contentPage_, header_, QMargins(16, 16, 16, kFloatingButtonClearance), 12, PageWidth::List);
    pages_->addWidget(contentPage_);

    statusBanner_ = new QFrame(page.content);
    statusBanner_->setObjectName(u"expenseReportStatusBanner"_s);
    auto* bannerRow = new QHBoxLayout(statusBanner_);
    bannerRow->setContentsMargins(16, 10, 16, 10);
    bannerRow->setSpacing(10);
    statusIcon_ = new QLabel(statusBanner_);
    bannerRow->addWidget(statusIcon_);
    statusText_ = expenseReportDetailText(QString(), TextRole::bodyMedium, statusBanner_, u"expenseReportStatusText"_s);
    bannerRow->addWidget(statusText_, 1);
    page.column->addWidget(statusBanner_);

    summary_ = new Card(page.content);
    summary_->setObjectName(u"expenseReportSummary"_s);
    auto* summaryColumn = new QVBoxLayout(summary_);
    summaryColumn->setContentsMargins(20, 16, 20, 16);
    summaryColumn->setSpacing(10);
    auto* summaryRow = new QHBoxLayout;
    summaryCount_ = expenseReportDetailText(QString(), TextRole::bodySmall, summary_, u"expenseReportItemCount"_s);
    setTextTone(summaryCount_, TextTone::muted);
    summaryRow->addWidget(summaryCount_, 1, Qt::AlignVCenter);
    summaryTotal_ = expenseReportDetailText(QString(), TextRole::headlineSmall, summary_, u"expenseReportTotal"_s);
    // In the sheet: the theme's style would put the regular weight back.
    summaryTotal_->setStyleSheet(u"font-weight: 700;"_s);
    summaryRow->addWidget(summaryTotal_, 0, Qt::AlignVCenter);
    summaryColumn->addLayout(summaryRow);
    summaryDivider_ = new Divider(summary_);
    summaryColumn->addWidget(summaryDivider_);
    // A fixed place for the category totals: redrawSummary replaces the row inside it, and the
    // row's position under the divider stays the same.
    summaryCategoriesSlot_ = new QVBoxLayout;
    summaryCategoriesSlot_->setContentsMargins(0, 0, 0, 0);
    summaryColumn->addLayout(summaryCategoriesSlot_);
    page.column->addWidget(summary_);

    list_ = new QWidget(page.content);
    list_->setObjectName(u"expenseReportItems"_s);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(8);
    page.column->addWidget(list_);

    empty_ = new QWidget(page.content);
    empty_->setObjectName(u"expenseReportEmpty"_s);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(0, 64, 0, 0);
    emptyColumn->setSpacing(12);
    QLabel* receipt = iconLabel(u"receipt_long"_s, 64, QColor(), empty_);
    setTextTone(receipt, TextTone::muted);
    emptyColumn->addWidget(receipt, 0, Qt::AlignHCenter);
    auto* none = expenseReportDetailText(u"No expenses yet"_s, TextRole::bodyLarge, empty_, u"expenseReportEmptyText"_s);
    setTextTone(none, TextTone::muted);
    emptyColumn->addWidget(none, 0, Qt::AlignHCenter);
    page.column->addWidget(empty_);
    // Takes up the spare height, so a short report stays at the top instead of spreading down the
    // page.
    page.column->addStretch(1);

    // Its parent is the whole content page, not the scrolled content, so it stays in the corner
    // while the items move beneath it.
    add_ = new FloatingActionButton(u"add"_s, QString(), contentPage_);
    add_->setObjectName(u"expenseReportAddButton"_s);
    add_->setToolTip(u"Add expense"_s);
    // No item means a new expense; a tile passes its own item to the same method to edit it.
    connect(add_, &QAbstractButton::clicked, this, [this] { openItem(std::nullopt); });
}

// Runs after each change of the state and sets everything anew from it, so it can be called at any
// time after build. Only the shown phase goes past the switch; the others pick their page and
// leave the content widgets as they were.
void ExpenseReportDetailScreen::redraw()
{
    switch (state_->phase()) {
    case ExpenseReportDetailPhase::loading:
        pages_->setCurrentWidget(loadingPage_);
        return;
    case ExpenseReportDetailPhase::failed:
    case ExpenseReportDetailPhase::notFound: {
        const bool failed = state_->phase() == ExpenseReportDetailPhase::failed;
        messageText_->setText(failed ? QString::fromLatin1(ExpenseReportDetailState::kLoadFailedText)
                                     : u"Report not found"_s);
        // Trying again is offered after a failed load, not for a report that was not found.
        retry_->setVisible(failed);
        pages_->setCurrentWidget(messagePage_);
        return;
    }
    case ExpenseReportDetailPhase::shown:
        break;
    }
    pages_->setCurrentWidget(contentPage_);
    redrawHeader();

    const ExpenseReportStatusBanner banner = state_->statusBanner();
    // The selector names the banner itself. A QLabel is a QFrame too, so a plain QFrame rule would
    // also paint a tinted, rounded box behind the icon and the text.
    statusBanner_->setStyleSheet(u"QFrame#expenseReportStatusBanner { background: %1; border-radius: 8px; }"_s.arg(
        cssColor(withAlpha(banner.colour, 0.1))));
    statusIcon_->setPixmap(icon(banner.iconName, banner.colour).pixmap(18, 18));
    statusText_->setText(banner.text);
    statusText_->setStyleSheet(u"color: %1;"_s.arg(cssColor(banner.colour)));

    redrawSummary();
    redrawItems();
    // Adding is tied to the same test that openItem makes, so the button is hidden when a press
    // would do nothing.
    add_->setVisible(state_->isEditable());
    add_->placeInCorner();
}

void ExpenseReportDetailScreen::redrawHeader()
{
    // Rebuilding replaces the menu button and its menu, so it is done only for the first header
    // and when the title differs. A change of status alone needs no new header, as the menu reads
    // its entries when it opens.
    if (menuButton_ && headerTitle_ == state_->title())
        return;
    headerTitle_ = state_->title();
    AppHeaderOptions options;
    options.title = headerTitle_;
    options.helpSections = ExpenseReportDetailState::helpSections();
    viewButton_ = headerActionButton(u"visibility"_s, u"View full report"_s, u"expenseReportViewButton"_s);
    connect(viewButton_, &QToolButton::clicked, this, &ExpenseReportDetailScreen::openFullView);
    menuButton_ = headerActionButton(u"more_vert"_s, u"More"_s, u"expenseReportMenuButton"_s);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    // As a child of its button the menu is destroyed with it, which also ends the connection below
    // that captures the menu.
    auto* menu = new QMenu(menuButton_);
    menu->setObjectName(u"expenseReportMenu"_s);
    // Built as it opens: the entries follow the status.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // Without this each opening would add the entries below the earlier ones. The menu owns
        // the actions it made, so clearing deletes them along with their connections.
        menu->clear();
        for (const ExpenseReportMenuEntry& entry : state_->menuEntries()) {
            if (entry.dividerBefore)
                menu->addSeparator();
            QAction* action = nullptr;
            if (entry.green)
                action = addColouredMenuRow(menu, entry.value, entry.iconName, entry.text,
                    ExpenseReportDetailState::statusColour(ExpenseReportStatus::paid));
            else
                action = menu->addAction(icon(entry.iconName), entry.text);
            action->setObjectName(entry.value);
            // Copied because entry refers to an element that lives only as long as the loop, while
            // the action is triggered later.
            const QString value = entry.value;
            connect(action, &QAction::triggered, this, [this, value] { runMenu(value); });
        }
    });
    menuButton_->setMenu(menu);
    options.actions = {viewButton_, menuButton_};
    // Unchecked cast: the content page's top layout, set up through makeScrollPage, has to remain
    // a box layout.
    auto* layout = static_cast<QBoxLayout*>(contentPage_->layout());
    // The result must be stored, as header() returns it and the next swap needs it as the header
    // to take out.
    header_ = swapAppHeader(layout, header_, new AppHeader(std::move(options), contentPage_));
}

void ExpenseReportDetailScreen::redrawSummary()
{
    const std::vector<claims::ExpenseItem>& items = state_->items();
    // An empty report hides the card and stops here. What the card held stays as it was until
    // there are items again.
    summary_->setVisible(!items.empty());
    if (items.empty())
        return;
    summaryCount_->setText(claimItemCount(int(items.size())));
    summaryTotal_->setText(claimMoney(state_->total()));
    const bool perCategory = state_->showsCategoryTotals();
    summaryDivider_->setVisible(perCategory);
    // A new row each time: the row keeps every child it was given.
    if (summaryCategories_) {
        // deleteLater waits for the event loop, so the old row is hidden at once and its labels
        // lose their names. A search by name then finds the new totals and not the outgoing ones.
        summaryCategories_->hide();
        for (QLabel* old : summaryCategories_->findChildren<QLabel*>())
            old->setObjectName(QString());
        summaryCategories_->deleteLater();
        summaryCategories_ = nullptr;
    }
    // The old row is already gone by now, so a report that no longer shows category totals keeps
    // none from before.
    if (!perCategory)
        return;
    summaryCategories_ = new WrapRow(16, summary_);
    summaryCategories_->setObjectName(u"expenseReportCategoryTotals"_s);
    summaryCategoriesSlot_->addWidget(summaryCategories_);
    // One label for each category, its name before the amount: a category named Travel reads
    // "Travel: " and then the formatted sum.
    for (const auto& [id, amount] : state_->categoryTotals()) {
        auto* entry = expenseReportDetailText(state_->categoryName(id) + u": "_s + claimMoney(amount),
            TextRole::bodySmall, summaryCategories_, u"expenseReportCategoryTotal"_s);
        setTextTone(entry, TextTone::muted);
        summaryCategories_->add(entry);
    }
    // The entries were added after the row joined the layout, so the layout is told to ask for its
    // size again.
    summaryCategories_->updateGeometry();
}

void ExpenseReportDetailScreen::redrawItems()
{
    // The tiles are rebuilt rather than updated, because each one keeps a copy of its item and a
    // fixed choice of being editable or not. The list and the empty notice are then shown in turn,
    // never together.
    clearLayoutLater(listLayout_);
    const std::vector<claims::ExpenseItem>& items = state_->items();
    empty_->setVisible(items.empty());
    list_->setVisible(!items.empty());
    for (const claims::ExpenseItem& item : items)
        listLayout_->addWidget(buildTile(item));
}

// Whether the tile is editable is settled here, once, and a later change of status takes effect
// through the next redraw. The handlers copy the item, since the state's list may have changed by
// the time they run.
QWidget* ExpenseReportDetailScreen::buildTile(const claims::ExpenseItem& item)
{
    const bool editable = state_->isEditable();
    std::function<void()> open;
    if (editable)
        open = [this, item] { openItem(item); };
    auto* tile = new ExpenseReportDetailTile(std::move(open), list_);
    tile->setObjectName(u"expenseItemTile"_s);
    auto* frame = new QHBoxLayout(tile);
    frame->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(tile);
    frame->addWidget(card);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(14);
    const AppTheme& theme = AppThemes::current();
    row->addWidget(iconBadge(ExpenseCategory::iconFor(item.categoryId), 20, theme.colors.primaryContainer,
        theme.colors.primary, card));

    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* title = expenseReportDetailText(state_->itemTitle(item), TextRole::titleSmall, card, u"expenseItemTitle"_s);
    lines->addWidget(title);
    auto* second = new QHBoxLayout;
    second->setSpacing(4);
    auto* subtitle
        = expenseReportDetailText(state_->itemSubtitle(item), TextRole::bodySmall, card, u"expenseItemSubtitle"_s);
    setTextTone(subtitle, TextTone::muted);
    second->addWidget(subtitle);
    // The camera and the number appear only with receipts attached: two receipts show a 2, none
    // show nothing at all.
    if (!item.receiptUrls.isEmpty()) {
        second->addSpacing(6);
        QLabel* camera = iconLabel(u"camera_alt"_s, 14, QColor(), card);
        setTextTone(camera, TextTone::muted);
        second->addWidget(camera);
        auto* count = expenseReportDetailText(
            QString::number(item.receiptUrls.size()), TextRole::bodySmall, card, u"expenseItemReceiptCount"_s);
        setTextTone(count, TextTone::muted);
        second->addWidget(count);
    }
    second->addStretch(1);
    lines->addLayout(second);
    // The stretch gives the text the spare width, which pushes the amount and the bin to the right
    // edge.
    row->addLayout(lines, 1);

    auto* amount = expenseReportDetailText(claimMoney(item.amount), TextRole::titleSmall, card, u"expenseItemAmount"_s);
    amount->setStyleSheet(u"font-weight: 700;"_s);
    row->addWidget(amount, 0, Qt::AlignVCenter);

    if (editable) {
        // The card takes the clicks, the tile the keyboard; the bin its own.
        card->setClickable(true);
        // The tile is the connection's context, so the handler goes when the tile does.
        connect(card, &Card::clicked, tile, [this, item] { openItem(item); });
        auto* bin = new QToolButton(card);
        bin->setObjectName(u"expenseItemDelete"_s);
        bin->setIcon(icon(u"delete"_s, QColor(kExpenseReportDetailRed)));
        bin->setIconSize(QSize(20, 20));
        bin->setToolTip(u"Delete expense"_s);
        bin->setAccessibleName(u"Delete expense"_s);
        bin->setAutoRaise(true);
        bin->setCursor(Qt::PointingHandCursor);
        row->addWidget(bin, 0, Qt::AlignVCenter);
        const QPointer<ExpenseReportDetailState> state(state_);
        // Asks the state to delete rather than removing the tile here; the row goes when the state
        // reports the change and the list is redrawn.
        connect(bin, &QToolButton::clicked, this, [state, item] {
            if (state)
                runInBackground(state->deleteItem(item), u"ExpenseReportDetailScreen.deleteItem"_s);
        });
        // Hands the bin to the tile's row actions as a destructive action with the Delete key as
        // its shortcut, so that deleting does not depend on the mouse.
        RowActions::Button options;
        options.destructive = true;
        options.shortcut = QKeySequence(Qt::Key_Delete);
        (new RowActions(tile))->addButton(bin, options);
    }
    return tile;
}

void ExpenseReportDetailScreen::openItem(const std::optional<claims::ExpenseItem>& item)
{
    // Asked again here because this method is public, and the status may have changed since a tile
    // or the add button was drawn.
    if (!state_->isEditable())
        return;
    // The dialog gets the report's id, the active categories and the mileage rate from the state
    // as they are now. Its result is not read here; the list is redrawn when the state signals a
    // change.
    runInBackground(openClaimItemDialog(this, state_->reportId(), state_->activeCategories(), item,
                        state_->mileageRate()),
        u"ExpenseReportDetailScreen.openItemDialog"_s);
}

void ExpenseReportDetailScreen::runMenu(const QString& value)
{
    // Emailing is handled by the screen because it needs a widget to work from; the other entries
    // go to the state by their value. The report is tested first, since it is dereferenced below
    // and may be absent.
    if (value == u"emailReport"_s) {
        if (!state_->report())
            return;
        runInBackground(sendClaimEmail(QPointer<QWidget>(this), *state_->report(), state_->items(),
                            state_->categories()),
            u"ExpenseReportDetailScreen.emailReport"_s);
        return;
    }
    runInBackground(state_->runMenu(value), u"ExpenseReportDetailScreen.menu"_s);
}

void ExpenseReportDetailScreen::openFullView()
{
    // The view page is built from the report itself, so there is nothing to open until one is
    // loaded.
    if (!state_->report())
        return;
    runInBackground(
        pushPage(new ExpenseReportViewScreen(*state_->report(), state_->items(), state_->categories())),
        u"ExpenseReportDetailScreen.viewFullReport"_s);
}

ExpenseReportDetailPrompts defaultExpenseReportDetailPrompts(QWidget* screen)
{
    ExpenseReportDetailPrompts prompts;
    // The prompts are kept by the state and may be called late, so they hold a guarded pointer
    // that reads as null once the screen is destroyed.
    const QPointer<QWidget> owner(screen);
    // A coroutine lambda reaches its captures through the lambda object, not through a copy in its
    // own frame. Here owner is read before the wait and not after it, so resuming does not need
    // that object; keep that order when changing these prompts.
    prompts.confirmStatus = [owner](QString title, QString message) -> QCoro::Task<bool> {
        ConfirmDialogOptions options;
        options.title = std::move(title);
        options.message = std::move(message);
        options.confirmText = u"Confirm"_s;
        options.parent = owner.data();
        const std::optional<bool> confirmed = co_await showConfirmDialog(std::move(options));
        // A dialog closed without an answer gives no value, which counts as not confirmed.
        co_return confirmed.value_or(false);
    };
    prompts.rename = [owner](QString title) -> QCoro::Task<std::optional<QString>> {
        TextInputDialogOptions options;
        options.title = u"Rename report"_s;
        options.label = u"Title"_s;
        options.initialText = std::move(title);
        options.confirmText = u"Save"_s;
        options.parent = owner.data();
        // The optional is passed on as it is, so the state can tell a cancelled rename from an
        // entered title.
        co_return co_await showTextInputDialog(std::move(options));
    };
    prompts.editNotes = [owner](QString notes) -> QCoro::Task<std::optional<QString>> {
        AppDialog* dialog = expenseReportDetailNotesDialog(notes, defaultDialogParent(owner.data()));
        co_return co_await showAppDialog<QString>(dialog);
    };
    prompts.confirmDeleteItem = [owner](QString message) -> QCoro::Task<bool> {
        ConfirmDialogOptions options;
        options.title = u"Delete expense"_s;
        options.message = std::move(message);
        options.confirmText = u"Delete"_s;
        // Unlike the status question, this one is marked destructive, and its button says Delete
        // in place of Confirm.
        options.destructive = true;
        options.parent = owner.data();
        const std::optional<bool> confirmed = co_await showConfirmDialog(std::move(options));
        co_return confirmed.value_or(false);
    };
    // Three outcomes: false for without receipts, true for with them, and no value when the dialog
    // is dismissed. Callers must test for a value first, or a dismissal would pass for an answer.
    prompts.askIncludeReceipts = [owner]() -> QCoro::Task<std::optional<bool>> {
        auto* dialog = new AppDialog(u"Export PDF"_s, defaultDialogParent(owner.data()));
        dialog->setObjectName(u"expenseReportPdfDialog"_s);
        dialog->setMessage(u"Include receipt images in the PDF?"_s);
        dialog->addResultButton(u"Without receipts"_s, ButtonVariant::text, QVariant(false))
            ->setObjectName(u"withoutReceipts"_s);
        dialog->addResultButton(u"With receipts"_s, ButtonVariant::filled, QVariant(true))
            ->setObjectName(u"withReceipts"_s);
        co_return co_await showAppDialog<bool>(dialog);
    };
    prompts.showBanner = [owner](BannerRequest request) {
        // The queue is shared by the app and would still take the request, so this test is what
        // drops a banner whose screen has gone.
        if (owner)
            BannerQueue::instance().show(std::move(request));
    };
    return prompts;
}

} // namespace orvello
