/*
 * Shows the expense reports as cards grouped by year, or a getting-started guide in their place,
 * with a status filter in the header and a floating add button. ExpenseReportsState holds the
 * data: its signals lead to redraw(), which builds the cards anew, and to rebuildFilterMenu().
 * Clicks travel the other way, into the state, and those that create, delete or manage categories
 * pass through runFlow(), which lets one run at a time. Widgets are made once in build(), before
 * anything draws into them, and the state starts loading when the screen is first shown.
 */
#include "app/features/expense_claims/screens/expense_reports_screen.h"

#include "app/features/expense_claims/screens/expense_report_detail_state.h"
#include "app/features/expense_claims/services/claim_report_text.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/layout_clear.h"
#include "app/shared/widgets/row_actions.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/two_line_menu_row.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

    constexpr int kExpenseReportsAvatar = 40;
    constexpr int kExpenseReportsStepRadius = 16;
    // A filter is set: the header's white icon turns yellow.
    const QColor kExpenseReportsFilterOn(0xFFEB3B);

    // Changes just the size and the weight, so family and the other traits still come from the
    // widget's own font.
    QFont expenseReportsFont(const QFont& base, int pixelSize, int weight)
    {
        QFont f = base;
        f.setPixelSize(pixelSize);
        f.setWeight(QFont::Weight(weight));
        return f;
    }

    // "Draft", "Submitted", "Paid" in the status colour on a light wash of it.
    QLabel* expenseReportsBadge(ExpenseReportStatus status, QWidget* parent)
    {
        // The colour comes from the report's detail state, so that a status does not get a second
        // definition here.
        const QColor colour = ExpenseReportDetailState::statusColour(status);
        auto* badge = new QLabel(expenseReportStatusLabel(status), parent);
        badge->setObjectName(u"expenseReportStatusBadge"_s);
        badge->setFont(expenseReportsFont(badge->font(), 11, QFont::DemiBold));
        badge->setAlignment(Qt::AlignCenter);
        // The rule names the object, which keeps the colours and the padding from spreading to
        // tool tips or child widgets.
        badge->setStyleSheet(u"QLabel#expenseReportStatusBadge { color: %1; background: %2; border-radius: 8px;"
                             " padding: 2px 8px; }"_s.arg(cssColor(colour), cssColor(withAlpha(colour, 0.12))));
        return badge;
    }

    // One report: its status avatar, title, month and badge. A click or
    // Enter opens it; the bin comes with the pointer or the focus and stays
    // in the right-click menu, and the Delete key asks the same.
    class ExpenseReportsCard : public Card {
    public:
        ExpenseReportsCard(const ExpenseReport& report, QWidget* parent)
            : Card(parent)
        {
            setObjectName(u"expenseReportCard"_s);
            setClickable(true);
            setFocusPolicy(Qt::StrongFocus);
            setAccessibleName(report.title);
            // redraw() reads this id from the focused card to find the same report among the new
            // cards.
            setProperty("reportId", report.id);
            const AppTheme& theme = AppThemes::current();
            const QColor colour = ExpenseReportDetailState::statusColour(report.status);

            auto* row = new QHBoxLayout(this);
            row->setContentsMargins(16, 12, 12, 12);
            row->setSpacing(14);
            auto* avatar = iconLabel(u"receipt"_s, 20, colour, this);
            avatar->setObjectName(u"expenseReportAvatar"_s);
            avatar->setFixedSize(kExpenseReportsAvatar, kExpenseReportsAvatar);
            avatar->setAlignment(Qt::AlignCenter);
            // A radius of half the side, 20 for a square of 40, makes the background a circle.
            avatar->setStyleSheet(u"QLabel#expenseReportAvatar { background: %1; border-radius: %2px; color: %3; }"_s.arg(
                cssColor(withAlpha(colour, 0.15)), QString::number(kExpenseReportsAvatar / 2), cssColor(colour)));
            row->addWidget(avatar, 0, Qt::AlignVCenter);

            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* title = new QLabel(report.title, this);
            title->setObjectName(u"expenseReportCardTitle"_s);
            // The title is free text, so it must not be taken for markup: "<b>Trip</b>" is shown
            // as written.
            title->setTextFormat(Qt::PlainText);
            title->setFont(expenseReportsFont(title->font(), 15, QFont::DemiBold));
            texts->addWidget(title);
            auto* period = new QLabel(claimPeriod(report), this);
            period->setObjectName(u"expenseReportCardPeriod"_s);
            period->setFont(expenseReportsFont(period->font(), 12, QFont::Normal));
            period->setStyleSheet(u"color: %1;"_s.arg(cssColor(theme.colors.onSurfaceVariant)));
            texts->addWidget(period);
            // The stretch gives the texts all spare width and so holds the badge and the bin at
            // the right edge.
            row->addLayout(texts, 1);

            auto* side = new QVBoxLayout;
            side->setSpacing(2);
            side->addWidget(expenseReportsBadge(report.status, this), 0, Qt::AlignRight);
            bin_ = new QToolButton(this);
            bin_->setObjectName(u"expenseReportDeleteButton"_s);
            bin_->setIcon(icon(u"delete_outline"_s, theme.colors.error));
            bin_->setIconSize(QSize(18, 18));
            bin_->setAutoRaise(true);
            bin_->setCursor(Qt::PointingHandCursor);
            bin_->setToolTip(u"Delete report"_s);
            side->addWidget(bin_, 0, Qt::AlignRight);
            row->addLayout(side);
            RowActions::Button options;
            options.destructive = true;
            options.shortcut = QKeySequence(Qt::Key_Delete);
            (new RowActions(this))->addButton(bin_, options);
        }

        // The card only builds the button; redraw() connects its click to the delete dialog, as it
        // does with the click on the card itself.
        QToolButton* bin() const { return bin_; }

    private:
        QToolButton* bin_ = nullptr;
    };

    // The circle with the step's number and, but for the last step, the
    // line down to the next one.
    class ExpenseReportsStepMarker : public QWidget {
    public:
        ExpenseReportsStepMarker(QString number, bool last, QWidget* parent)
            : QWidget(parent)
            , number_(std::move(number))
            , last_(last)
        {
            setFixedWidth(2 * kExpenseReportsStepRadius);
            setMinimumHeight(2 * kExpenseReportsStepRadius);
            // Expanding in height makes the marker as tall as its step's text, however many lines
            // that wraps to. The connecting line depends on it, since it is drawn down to the
            // widget's bottom edge.
            setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            // Read at each paint and not kept, so a repaint after a theme change uses the new
            // colours.
            const ColorScheme& c = AppThemes::current().colors;
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const int d = 2 * kExpenseReportsStepRadius;
            // With a radius of 16 the line starts at x 15 and is 2 wide, which centres it under
            // the circle. It runs from y 32 to the bottom: in a marker 100 high it is 68 long.
            if (!last_)
                painter.fillRect(QRect(kExpenseReportsStepRadius - 1, d, 2, height() - d), withAlpha(c.primary, 0.3));
            // Without a pen the circle has no outline; the pen is set again below because the
            // number needs one.
            painter.setPen(Qt::NoPen);
            painter.setBrush(c.primary);
            painter.drawEllipse(QRect(0, 0, d, d));
            painter.setPen(c.onPrimary);
            painter.setFont(expenseReportsFont(font(), 13, QFont::Bold));
            painter.drawText(QRect(0, 0, d, d), Qt::AlignCenter, number_);
        }

    private:
        QString number_;
        bool last_;
    };

    // Holds pointers to string literals, which live as long as the program, so nothing here has to
    // be freed or copied.
    struct ExpenseReportsStep {
        const char* number;
        const char* iconName;
        const char* title;
        const char* text;
    };

    // Shown in this order. The numbers are written out and not counted, so a step put in between
    // means renumbering those after it; which one is last follows from the position. The texts
    // contain characters beyond Latin-1, such as the dash and the menu dots, and have to be read
    // as UTF-8.
    const ExpenseReportsStep kExpenseReportsSteps[] = {
        {"1", "create_new_folder", "Create a Report",
            "A report is a container for one month (or trip) worth of expenses. Tap the + button below to create your "
            "first one — give it a title and pick the month."},
        {"2", "add_card", "Add Expenses",
            "Inside the report, tap + to add individual items. Choose a category, enter the date, a description and "
            "the amount. Add as many items as you need."},
        {"3", "directions_car", "Log Mileage",
            "Select the Car Mileage category on any item to enter miles driven instead of an amount. The "
            "reimbursement total is calculated automatically using the HMRC rate."},
        {"4", "camera_alt", "Attach Receipts",
            "Photograph receipts directly from the expense item. Multiple receipts per item are supported and are "
            "stored securely in the cloud."},
        {"5", "send", "Submit & Track Payment",
            "When the report is complete, mark it Submitted from the ⋮ menu. Export a PDF or email it directly to "
            "your accounts team. Once reimbursed, mark it Paid."},
    };

    // Puts the marker on the left and the icon, title and text on the right. The space below a
    // step is a margin inside its own text column, so it counts towards the row's height and the
    // marker's line covers it.
    QWidget* expenseReportsStep(const ExpenseReportsStep& step, bool last, QWidget* parent)
    {
        const ColorScheme& c = AppThemes::current().colors;
        auto* widget = new QWidget(parent);
        widget->setObjectName(u"expenseReportsGuideStep"_s);
        auto* row = new QHBoxLayout(widget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        row->addWidget(new ExpenseReportsStepMarker(QString::fromUtf8(step.number), last, widget));
        // The top margin of 6 set below brings the 18 pixel icon about level with the middle of
        // the 32 pixel circle.
        auto* column = new QVBoxLayout;
        // The line runs on through the gap to the next step.
        column->setContentsMargins(0, 6, 0, last ? 0 : 20);
        column->setSpacing(4);
        auto* head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(iconLabel(QString::fromLatin1(step.iconName), 18, c.primary, widget));
        auto* title = new QLabel(QString::fromUtf8(step.title), widget);
        title->setObjectName(u"expenseReportsGuideStepTitle"_s);
        title->setFont(expenseReportsFont(title->font(), 15, QFont::DemiBold));
        head->addWidget(title, 1);
        column->addLayout(head);
        // Line height 1.5 times the size through the rich-text engine, which
        // counts from the font's own line spacing (about 1.36 for Noto Sans).
        auto* text = new QLabel(u"<p style=\"line-height: 110%\">"_s + QString::fromUtf8(step.text).toHtmlEscaped()
                + u"</p>"_s,
            widget);
        text->setObjectName(u"expenseReportsGuideStepText"_s);
        text->setTextFormat(Qt::RichText);
        // Wrapping makes the height depend on the width, so in a narrow window the step grows and
        // its marker's line grows along.
        text->setWordWrap(true);
        text->setFont(expenseReportsFont(text->font(), 13, QFont::Normal));
        column->addWidget(text);
        row->addLayout(column, 1);
        return widget;
    }

    // An entry of the filter's menu: 48 high, the tick at its right end on
    // the chosen one. Enter chooses it as a click does.
    class ExpenseReportsFilterRow : public MenuRowWidget {
    public:
        ExpenseReportsFilterRow(QAction* action, const QString& text, bool ticked, QWidget* parent)
            : MenuRowWidget(action, u"expenseReportsFilterRow"_s, parent)
            , action_(action)
        {
            setFixedHeight(48);
            setMinimumWidth(200);
            // Lets the keyboard focus land on the entry, without which keyPressEvent() would get
            // no keys.
            setFocusPolicy(Qt::StrongFocus);
            auto* row = new QHBoxLayout(this);
            row->setContentsMargins(16, 0, 12, 0);
            row->setSpacing(12);
            auto* label = new QLabel(text, this);
            label->setObjectName(u"expenseReportsFilterText"_s);
            // Lets what the row paints behind the label show through.
            label->setStyleSheet(u"background: transparent;"_s);
            row->addWidget(label, 1);
            auto* tick = iconLabel(u"check"_s, 16, AppThemes::current().colors.primary, this);
            tick->setObjectName(u"expenseReportsFilterTick"_s);
            tick->setFixedWidth(16);
            // Keeps its room when hidden, so the entries line up.
            QSizePolicy keep = tick->sizePolicy();
            keep.setRetainSizeWhenHidden(true);
            tick->setSizePolicy(keep);
            tick->setVisible(ticked);
            row->addWidget(tick);
        }

    protected:
        // Space counts like Enter. Other keys, and these three once the action is gone, go to the
        // base class.
        void keyPressEvent(QKeyEvent* event) override
        {
            if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
                && action_) {
                // The row is a widget inside the menu, so its key press has to close the menu
                // itself. It looks upwards for the nearest QMenu instead of relying on being its
                // direct child.
                for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
                    if (auto* menu = qobject_cast<QMenu*>(w)) {
                        menu->close();
                        break;
                    }
                }
                // Triggered after the menu has closed, because choosing a filter can lead to
                // rebuildFilterMenu(), which swaps the whole menu for a new one.
                action_->trigger();
                return;
            }
            MenuRowWidget::keyPressEvent(event);
        }

    private:
        // Guarded because the action belongs to the menu and can be deleted apart from this row.
        QPointer<QAction> action_;
    };

} // namespace

ExpenseReportsScreen::ExpenseReportsScreen(QWidget* parent)
    : ExpenseReportsScreen(expenseReportsBackend(), parent)
{
}

ExpenseReportsScreen::ExpenseReportsScreen(ExpenseReportsBackend backend, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"expenseReportsScreen"_s);
    // A child of the screen, so it is deleted along with it and needs no delete in the destructor.
    state_ = new ExpenseReportsState(std::move(backend), this);
    state_->setPrompts(defaultExpenseReportsPrompts(this));
    // Has to come before the connections and the first drawing: redraw() and rebuildFilterMenu()
    // use the filter button, the guide and the list without testing them for null.
    build();
    connect(state_, &ExpenseReportsState::reportsChanged, this, &ExpenseReportsScreen::redraw);
    // The tick and the icon's colour are fixed when the menu is built, so a new filter needs a new
    // menu as well as new cards.
    connect(state_, &ExpenseReportsState::filterChanged, this, [this] {
        rebuildFilterMenu();
        redraw();
    });
    // Called by hand the first time, since the state has not been started and no signal has asked
    // for a drawing.
    rebuildFilterMenu();
    redraw();
}

ExpenseReportsScreen::~ExpenseReportsScreen() = default;

void ExpenseReportsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event comes again whenever the screen returns to view, so the flag keeps the state
    // from being started twice. With startsOnShow_ off, showing the screen does not start it at
    // all.
    if (!started_ && startsOnShow_) {
        started_ = true;
        state_->start();
    }
    // The button is in no layout, so it has to be put in its corner by hand here and after every
    // resize.
    add_->placeInCorner();
}

void ExpenseReportsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    add_->placeInCorner();
}

void ExpenseReportsScreen::build()
{
    filter_ = headerActionButton(u"filter_list"_s, u"Filter by status"_s, u"expenseReportsFilterButton"_s);
    // A press opens the menu directly, so the button needs no click handler. The menu itself is
    // attached by rebuildFilterMenu().
    filter_->setPopupMode(QToolButton::InstantPopup);
    categories_ = headerActionButton(u"category"_s, u"Manage categories"_s, u"expenseReportsCategoriesButton"_s);
    connect(categories_, &QToolButton::clicked, this, &ExpenseReportsScreen::openCategories);

    AppHeaderOptions options;
    options.title = u"Expense Claims"_s;
    options.actions = {filter_, categories_};
    options.helpSections = ExpenseReportsState::helpSections();
    options.favourite = ExpenseReportsState::favourite();
    header_ = new AppHeader(std::move(options), this);
    header_->setObjectName(u"expenseReportsHeader"_s);
    // The bottom margin leaves room for the floating button, so the last card can be scrolled
    // clear of it.
    const ScrollPage page = makeScrollPage(this, header_, QMargins(16, 16, 16, kFloatingButtonClearance), 8, PageWidth::List);

    // This is the holder around the guide, not the guide itself. It and the list both stay in the
    // column, and redraw() shows one of them at a time.
    guide_ = buildGettingStarted(page.content);
    page.column->addWidget(guide_);

    list_ = new QWidget(page.content);
    list_->setObjectName(u"expenseReportsList"_s);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(8);
    page.column->addWidget(list_);
    // Takes up the spare height, so that a short list stays at the top instead of being spread
    // out.
    page.column->addStretch(1);

    // A child of the screen and not of the page's content, so it stays in place while the list
    // scrolls. Being created after the page, it lies on top of it.
    add_ = new FloatingActionButton(u"add"_s, QString(), this);
    add_->setObjectName(u"expenseReportsAddButton"_s);
    add_->setToolTip(u"New Expense Report"_s);
    // The button shows just an icon, so a screen reader needs the name from here.
    add_->setAccessibleName(u"New Expense Report"_s);
    connect(add_, &QAbstractButton::clicked, this, &ExpenseReportsScreen::openCreateDialog);
}

QWidget* ExpenseReportsScreen::buildGettingStarted(QWidget* parent)
{
    const ColorScheme& c = AppThemes::current().colors;
    auto* guide = new QWidget(parent);
    guide->setObjectName(u"expenseReportsGuide"_s);
    // A reading width, centred in the list's column.
    guide->setMaximumWidth(kFormPageWidth);
    auto* column = new QVBoxLayout(guide);
    // The page adds 16 of its own on every side.
    column->setContentsMargins(8, 16, 8, 120 - kFloatingButtonClearance);
    // No spacing between the entries: a gap between two steps would break the line that joins
    // their circles. Gaps elsewhere are added one by one.
    column->setSpacing(0);
    column->addWidget(iconLabel(u"receipt_long"_s, 72, withAlpha(c.primary, 0.4), guide), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* heading = new QLabel(u"How Expense Claims work"_s, guide);
    heading->setObjectName(u"expenseReportsGuideHeading"_s);
    heading->setFont(expenseReportsFont(heading->font(), 20, QFont::Bold));
    column->addWidget(heading, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* line = new QLabel(u"Track, submit and manage your work expenses in one place."_s, guide);
    line->setObjectName(u"expenseReportsGuideLine"_s);
    line->setFont(expenseReportsFont(line->font(), 14, QFont::Normal));
    line->setStyleSheet(u"color: %1;"_s.arg(cssColor(c.onSurfaceVariant)));
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    column->addSpacing(32);
    // Counted from the table, so a new step shows up without a change here. With five steps, the
    // one at index 4 is the last and gets no line.
    const int count = int(std::size(kExpenseReportsSteps));
    for (int i = 0; i < count; ++i)
        column->addWidget(expenseReportsStep(kExpenseReportsSteps[i], i == count - 1, guide));
    column->addSpacing(32);
    guideCreate_ = new QPushButton(icon(u"add"_s, c.onPrimary), u"Create your first report"_s, guide);
    guideCreate_->setObjectName(u"expenseReportsGuideCreate"_s);
    guideCreate_->setCursor(Qt::PointingHandCursor);
    setButtonVariant(guideCreate_, ButtonVariant::filled);
    connect(guideCreate_, &QPushButton::clicked, this, &ExpenseReportsScreen::openCreateDialog);
    column->addWidget(guideCreate_, 0, Qt::AlignHCenter);

    // The holder fills the column's width, and its layout centres the guide once that has reached
    // its maximum width. Adding the guide to this layout also makes it the holder's child, so
    // hiding the holder hides both.
    auto* holder = new QWidget(parent);
    holder->setObjectName(u"expenseReportsGuideHolder"_s);
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(guide);
    return holder;
}

void ExpenseReportsScreen::rebuildFilterMenu()
{
    const std::optional<ExpenseReportStatus> current = state_->statusFilter();
    // No filter set means white, any status means yellow.
    filterColour_ = current ? kExpenseReportsFilterOn : QColor(Qt::white);
    filter_->setIcon(icon(u"filter_list"_s, filterColour_));
    QMenu* old = filterMenu_;
    // QToolButton::setMenu() does not take ownership, so the button is made the parent here to
    // have the menu deleted with it.
    filterMenu_ = new QMenu(filter_);
    filterMenu_->setObjectName(u"expenseReportsFilterMenu"_s);
    const QPointer<ExpenseReportsState> state(state_);
    // An empty status stands for no filter. Two empty optionals compare equal, so "All reports"
    // gets the tick when nothing is filtered; with Paid chosen, just the Paid entry matches.
    const auto addEntry = [&](const QString& text, std::optional<ExpenseReportStatus> status) {
        auto* action = new QWidgetAction(filterMenu_);
        action->setText(text);
        action->setDefaultWidget(new ExpenseReportsFilterRow(action, text, current == status, filterMenu_));
        connect(action, &QAction::triggered, state_, [state, status] {
            if (state)
                state->setStatusFilter(status);
        });
        filterMenu_->addAction(action);
    };
    addEntry(u"All reports"_s, std::nullopt);
    addEntry(u"Draft"_s, ExpenseReportStatus::draft);
    addEntry(u"Submitted"_s, ExpenseReportStatus::submitted);
    addEntry(u"Paid"_s, ExpenseReportStatus::paid);
    filter_->setMenu(filterMenu_);
    // The old menu may be the one whose entry is being chosen right now.
    if (old)
        old->deleteLater();
}

void ExpenseReportsScreen::redraw()
{
    const bool guide = state_->showsGuide();
    // Every delivery draws the cards anew; the focus stays on the report
    // it was on.
    QString focusedId;
    // Has to run before the list is hidden or cleared, because both take the focus away from the
    // card. The id stays empty if no card has it.
    for (const Card* card : cards())
        if (card->hasFocus())
            focusedId = card->property("reportId").toString();
    guide_->setVisible(guide);
    list_->setVisible(!guide);
    // Emptied before the new cards go in, since cards() and yearHeadings() report whatever this
    // layout holds.
    clearLayoutLater(listLayout_);
    if (guide)
        return;
    const ColorScheme& c = AppThemes::current().colors;
    const QPointer<ExpenseReportsScreen> self(this);
    bool first = true;
    for (const ExpenseReportYear& year : state_->groupedByYear()) {
        // The extra gap separates a year from the one before it, so the first year gets none.
        if (!first)
            listLayout_->addSpacing(8);
        first = false;
        auto* heading = new QLabel(QString::number(year.year), list_);
        heading->setObjectName(u"expenseReportsYear"_s);
        QFont f = expenseReportsFont(heading->font(), 13, QFont::Bold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        heading->setFont(f);
        heading->setStyleSheet(u"color: %1;"_s.arg(cssColor(c.onSurfaceVariant)));
        heading->setContentsMargins(4, 8, 0, 2);
        listLayout_->addWidget(heading);
        for (const ExpenseReport& report : year.reports) {
            auto* card = new ExpenseReportsCard(report, list_);
            // Captures its own copy of the report, because the grouped list exists just for this
            // loop while the click comes later.
            connect(card, &Card::clicked, this, [self, report] {
                if (self)
                    self->state_->openReport(report);
            });
            connect(card->bin(), &QToolButton::clicked, this, [self, report] {
                if (self)
                    self->openDeleteDialog(report);
            });
            listLayout_->addWidget(card);
            // Done once the card is in the layout. A report that has been deleted or filtered out
            // matches no card, and the focus is then not set here.
            if (!focusedId.isEmpty() && report.id == focusedId)
                card->setFocus(Qt::OtherFocusReason);
        }
    }
}

QStringList ExpenseReportsScreen::yearHeadings() const
{
    QStringList out;
    for (int i = 0; i < listLayout_->count(); ++i) {
        // The gaps between years are layout items without a widget; the cast turns their null
        // pointer into null again, and the test below skips them.
        auto* label = qobject_cast<QLabel*>(listLayout_->itemAt(i)->widget());
        if (label && label->objectName() == u"expenseReportsYear"_s)
            out << label->text();
    }
    return out;
}

// Returns the cards from top to bottom as plain Card pointers, passing over headings and gaps.
// Reading them from the layout means there is no second list to keep in step with redraw().
std::vector<Card*> ExpenseReportsScreen::cards() const
{
    std::vector<Card*> out;
    for (int i = 0; i < listLayout_->count(); ++i)
        if (auto* card = qobject_cast<Card*>(listLayout_->itemAt(i)->widget()))
            out.push_back(card);
    return out;
}

namespace {

    // Clears the screen's flag when the flow ends, unless the screen went
    // first.
    struct ExpenseReportsFlowFlag {
        QPointer<ExpenseReportsScreen> screen;
        // A member of the screen, so it may be written only while the screen still exists.
        bool* flag;
        ~ExpenseReportsFlowFlag()
        {
            if (screen)
                *flag = false;
        }
    };

    // The flow is taken by value on purpose: a coroutine lambda reaches its captures through the
    // function object, which therefore has to stay alive until the flow ends. Here it lives in
    // this coroutine's frame.
    QCoro::Task<> expenseReportsRunFlow(
        QPointer<ExpenseReportsScreen> screen, bool* flag, std::function<QCoro::Task<>()> flow)
    {
        *flag = true;
        // Lowers the flag on a normal end as well as on an exception, so a failed flow does not
        // block the next one.
        const ExpenseReportsFlowFlag reset {screen, flag};
        co_await flow();
    }

} // namespace

void ExpenseReportsScreen::runFlow(std::function<QCoro::Task<>()> flow, QString where)
{
    // A request made while another flow runs is dropped, not queued. The flag is shared, so an
    // open create dialog also holds back deleting and the categories page.
    if (flowRunning_)
        return;
    // The coroutine starts running within this call and raises the flag before its first wait, so
    // a second click already finds it set.
    runInBackground(expenseReportsRunFlow(this, &flowRunning_, std::move(flow)), std::move(where));
}

void ExpenseReportsScreen::openCreateDialog()
{
    const QPointer<ExpenseReportsState> state(state_);
    runFlow(
        [state]() -> QCoro::Task<> {
            if (state)
                co_await state->createReport();
        },
        u"ExpenseReportsState.createReport"_s);
}

void ExpenseReportsScreen::openDeleteDialog(const ExpenseReport& report)
{
    const QPointer<ExpenseReportsState> state(state_);
    // The flow keeps a copy of the report, because the reference belongs to the clicked card's
    // handler and that card can be replaced by a redraw while the dialog is open.
    runFlow(
        [state, report]() -> QCoro::Task<> {
            if (state)
                co_await state->confirmDelete(report);
        },
        u"ExpenseReportsState.confirmDelete"_s);
}

void ExpenseReportsScreen::openCategories()
{
    // One at a time too: a double click would push the page twice.
    const QPointer<ExpenseReportsState> state(state_);
    runFlow(
        [state]() -> QCoro::Task<> {
            if (state)
                co_await state->manageCategories();
        },
        u"ExpenseReportsState.manageCategories"_s);
}

} // namespace orvello
