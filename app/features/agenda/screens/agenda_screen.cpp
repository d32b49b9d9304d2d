/*
 * Lays out the itinerary screen and switches its body between list, days, timeline and calendar.
 * The mode, the tab and the items live in state_; buttons and tabs change the state, and its
 * signals bring control back to showMode and updateBanner, which make the widgets match. Until the
 * state has delivered items the body shows a spinner. The state is started on the first show,
 * after the constructor has connected its signals. Editing a day's location and the two exports
 * are coroutines that check the screen still exists after waiting.
 */
#include "app/features/agenda/screens/agenda_screen.h"

#include "app/features/agenda/export/agenda_export_dialog.h"
#include "app/features/agenda/screens/agenda_calendar_view.h"
#include "app/features/agenda/screens/agenda_days_view.h"
#include "app/features/agenda/screens/agenda_item_list.h"
#include "app/features/agenda/screens/agenda_timeline_view.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/file_share.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/screen_registry.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/floating_action_button.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;
using Mode = AgendaScreenState::Mode;

namespace {

constexpr int kModeStripHeight = 42;

// The buttons start without a parent because the header does not exist yet; they are handed to it
// through its options.
QToolButton* headerAction(const QString& iconName, const QString& tip, const QString& name)
{
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setIcon(icon(iconName, Qt::white));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    return button;
}

} // namespace

std::vector<HelpSection> AgendaScreen::helpSections()
{
    return {
        {u"list"_s, u"View Modes"_s,
            u"Switch between List, Days, Timeline, and Calendar views using the strip at the top. Each mode presents "
            "the same itinerary items in a different layout."_s},
        {u"add_circle_outline"_s, u"Adding Items"_s,
            u"Tap + to add a new itinerary item. Set a title, date, time, duration, and any notes."_s},
        {u"schedule"_s, u"Timeline View"_s,
            u"The timeline shows itinerary items as blocks on an hourly grid. Items whose times overlap are drawn one "
            "over the other, a later one on top. Tap any block to view or edit it."_s},
        {u"check_box"_s, u"Bulk Date Changes"_s,
            u"Long-press an item to enter select mode. Select multiple items and change their dates in one action — "
            "useful for rescheduling a batch of events."_s},
        {u"picture_as_pdf"_s, u"Exporting"_s,
            u"Tap the export icon in the header to export the itinerary as a PDF or Excel file. Choose a date range "
            "to include."_s},
    };
}

// The state is a child of the screen and dies with it, which is why the coroutines below test
// their guarded pointer before they touch state_ after a wait.
AgendaScreen::AgendaScreen(AgendaScreenArgs args, QDate today, QWidget* parent)
    : QWidget(parent)
    , state_(new AgendaScreenState(std::move(args), today, this))
{
    setObjectName(u"AgendaScreen"_s);
    const ColorScheme& c = AppThemes::current().colors;

    AppHeaderOptions options;
    options.title = state_->title();
    QToolButton* exportExcelButton = headerAction(u"table_chart"_s, u"Export to Excel"_s, u"agendaExportExcel"_s);
    QToolButton* exportPdfButton = headerAction(u"picture_as_pdf"_s, u"Export to PDF"_s, u"agendaExportPdf"_s);
    connect(exportExcelButton, &QToolButton::clicked, this,
        [this] { runInBackground(exportExcel(), u"AgendaScreen.exportExcel"_s); });
    connect(exportPdfButton, &QToolButton::clicked, this,
        [this] { runInBackground(exportPdf(), u"AgendaScreen.exportPdf"_s); });
    options.actions = {exportExcelButton, exportPdfButton};
    options.helpSections = helpSections();
    // Without tabs the pointer stays null, and later code tests tabs_ before using it. The bar has
    // to be made before the header, which receives it as its bottom part.
    if (state_->hasTabs()) {
        tabs_ = new QTabBar;
        tabs_->setObjectName(u"agendaDayTabs"_s);
        tabs_->setExpanding(false);
        tabs_->setUsesScrollButtons(true);
        tabs_->setDrawBase(false);
        // Tabs are added in the order of days(), so a tab's index is also the index of its day;
        // editDayLocation relies on this.
        for (int i = 0; i < int(state_->days().size()); ++i)
            tabs_->addTab(agenda::tabLabel(state_->days(), i));
        tabs_->setCurrentIndex(state_->tabIndex());
        options.bottom = tabs_;
    }
    header_ = new AppHeader(std::move(options), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);

    banner_ = new QFrame(this);
    banner_->setObjectName(u"agendaDayBanner"_s);
    // The selector names the frame, so the background does not spread to the labels inside it, as
    // a bare rule would.
    banner_->setStyleSheet(u"#agendaDayBanner { background: %1; }"_s.arg(cssColor(c.surfaceContainerLow)));
    auto* bannerRow = new QHBoxLayout(banner_);
    bannerRow->setContentsMargins(16, 8, 16, 8);
    bannerRow->setSpacing(6);
    bannerIcon_ = iconLabel(u"location_on"_s, 15, c.onSurfaceVariant, banner_);
    bannerRow->addWidget(bannerIcon_);
    bannerText_ = new QLabel(banner_);
    bannerText_->setObjectName(u"agendaDayBannerText"_s);
    bannerRow->addWidget(bannerText_, 1);
    bannerEdit_ = iconLabel(u"edit"_s, 15, c.onSurfaceVariant, banner_);
    bannerRow->addWidget(bannerEdit_);
    // A plain frame has no clicked signal, so eventFilter picks up the mouse release on the
    // banner.
    banner_->installEventFilter(this);
    layout->addWidget(banner_);

    auto* strip = new QFrame(this);
    strip->setObjectName(u"agendaModeStrip"_s);
    strip->setFixedHeight(kModeStripHeight);
    strip->setStyleSheet(u"#agendaModeStrip { background: %1; }"_s.arg(cssColor(c.surfaceContainerLow)));
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(0, 0, 0, 0);
    stripRow->setSpacing(0);
    struct ModeEntry {
        Mode mode;
        const char* label;
        const char* iconName;
    };
    const ModeEntry modes[] = {{Mode::list, "List", "view_list"}, {Mode::days, "Days", "view_day"},
        {Mode::timeline, "Timeline", "schedule"}, {Mode::calendar, "Calendar", "calendar_month"}};
    for (const ModeEntry& m : modes) {
        auto* button = new QToolButton(strip);
        button->setObjectName(u"agendaMode"_s + QString::fromLatin1(m.label));
        button->setText(QString::fromLatin1(m.label));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(17, 17));
        button->setAutoRaise(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The icon's name is kept on the button because showMode draws the icon again in another
        // colour whenever the current mode changes.
        button->setProperty("iconName", QString::fromLatin1(m.iconName));
        const Mode mode = m.mode;
        connect(button, &QToolButton::clicked, this, [this, mode] { state_->setMode(mode); });
        stripRow->addWidget(button, 1);
        // The slot is the mode's enum value, not its place in the table above. showMode compares
        // the same value to find the current button, so each mode needs an entry here; a missing
        // one would leave its slot without a button.
        modeButtons_[std::size_t(m.mode)] = button;
    }
    layout->addWidget(strip);

    // The stack starts with two pages, the spinner and the list page; showMode adds the other
    // modes' pages when they are first opened.
    body_ = new QStackedWidget(this);
    auto* waiting = new QWidget(body_);
    auto* waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addWidget(new Spinner(waiting), 0, Qt::AlignCenter);
    spinner_ = waiting;
    body_->addWidget(spinner_);
    listPage_ = new QWidget(body_);
    auto* listColumn = new QVBoxLayout(listPage_);
    listColumn->setContentsMargins(0, 0, 0, 0);
    body_->addWidget(listPage_);
    layout->addWidget(body_, 1);

    fab_ = new FloatingActionButton(u"add"_s, QString(), this);
    fab_->setObjectName(u"agendaAddButton"_s);
    fab_->setToolTip(u"Add itinerary item"_s);
    connect(fab_, &QAbstractButton::clicked, this, &AgendaScreen::addItem);

    // Connected after the bar was filled and its index set, so that building the tabs does not
    // write back into the state.
    if (tabs_)
        connect(tabs_, &QTabBar::currentChanged, state_, &AgendaScreenState::setTabIndex);
    connect(state_, &AgendaScreenState::viewChanged, this, &AgendaScreen::showMode);
    connect(state_, &AgendaScreenState::dayLocationsChanged, this, &AgendaScreen::updateBanner);
    // From here, item changes matter just while the spinner is up: the first delivery replaces it
    // with the mode's page. Later changes do not run showMode again, so the page on screen is not
    // switched or remade for them.
    connect(state_, &AgendaScreenState::itemsChanged, this, [this] {
        if (body_->currentWidget() == spinner_)
            showMode();
    });
    // Comes last because showMode uses the header, banner, mode buttons and body made above.
    showMode();
}

AgendaScreen::~AgendaScreen() = default;

// Makes the page for a mode that has a single view for all days; the caller keeps it in views_.
QWidget* AgendaScreen::makeModeView(Mode mode)
{
    switch (mode) {
    case Mode::list:
        return nullptr; // one list per tab, made by showList
    case Mode::days:
        return new AgendaDaysView(state_, body_);
    case Mode::timeline:
        return new AgendaTimelineView(state_, body_);
    case Mode::calendar:
        return new AgendaCalendarView(state_, body_);
    }
    return nullptr;
}

QWidget* AgendaScreen::currentView() const
{
    return body_->currentWidget();
}

// Brings the whole screen in line with the state: button colours, tabs, banner, then the body. It
// can be called repeatedly, since existing pages are reused where they are still valid.
void AgendaScreen::showMode()
{
    const Mode mode = state_->mode();
    const ColorScheme& c = AppThemes::current().colors;
    for (std::size_t i = 0; i < modeButtons_.size(); ++i) {
        QToolButton* button = modeButtons_[i];
        const bool current = i == std::size_t(mode);
        const QColor colour = current ? c.primary : c.onSurfaceVariant;
        button->setIcon(icon(button->property("iconName").toString(), colour));
        button->setChecked(current);
        button->setStyleSheet(u"QToolButton { color: %1; font-size: 9px; font-weight: %2; border: none; }"_s.arg(
            cssColor(colour), current ? u"600"_s : u"400"_s));
    }
    if (tabs_) {
        tabs_->setVisible(mode == Mode::list);
        // Follows a tab change that did not come from the bar itself. Setting the index makes the
        // bar report it to the state, which by then already holds the same value.
        if (tabs_->currentIndex() != state_->tabIndex())
            tabs_->setCurrentIndex(state_->tabIndex());
        // Showing or hiding the tabs can change the height the header wants, so it is asked for
        // again after the visibility is set.
        header_->setFixedHeight(header_->preferredHeight());
    }
    updateBanner();
    // Returns before any view is made. The itemsChanged handler finds the spinner still current
    // and calls this method again.
    if (!state_->delivered()) {
        body_->setCurrentWidget(spinner_);
        return;
    }
    if (mode == Mode::list) {
        showList();
        body_->setCurrentWidget(listPage_);
        return;
    }
    // A list leaving the screen takes its selection with it.
    if (list_) {
        list_->deleteLater();
        // Cleared at once because deleteLater leaves the object alive for a while; with the old
        // pointer, showList could take the outgoing list for a usable one when the user comes back
        // to the same tab.
        list_ = nullptr;
    }
    const std::size_t index = std::size_t(mode);
    // A page is made on the first visit. Timeline and calendar then stay in the stack, so
    // returning to them finds the same widget; the Days page is dropped below.
    if (!views_[index]) {
        views_[index] = makeModeView(mode);
        body_->addWidget(views_[index]);
        views_[index]->show();
    }
    body_->setCurrentWidget(views_[index]);
    // Leaving the Days mode starts it afresh next time, at the top.
    if (mode != Mode::days && views_[std::size_t(Mode::days)]) {
        views_[std::size_t(Mode::days)]->deleteLater();
        views_[std::size_t(Mode::days)] = nullptr;
    }
}

// Makes the list for the current tab, or keeps the present one if it already belongs to that tab,
// so calling showMode again does not lose the list's state. Going from tab 2 to tab 3 replaces the
// list, and its selection goes with it.
void AgendaScreen::showList()
{
    const int tab = state_->tabIndex();
    if (list_ && list_->property("tab").toInt() == tab)
        return;
    if (list_)
        list_->deleteLater();
    // The tab is captured by value, so this list goes on asking for its own day's items even after
    // the state has moved to another tab.
    list_ = new AgendaItemList(state_, [state = state_, tab] { return state->listItems(tab); }, listPage_);
    list_->setProperty("tab", tab);
    listPage_->layout()->addWidget(list_);
    list_->show();
    // showMode returns early in list mode and never reaches its own discarding of the Days page,
    // so the same is done here.
    if (views_[std::size_t(Mode::days)]) {
        views_[std::size_t(Mode::days)]->deleteLater();
        views_[std::size_t(Mode::days)] = nullptr;
    }
}

// The banner belongs to the list mode of a trip with tabs, and the state decides per tab. When it
// is hidden, the texts and colours are left as they were, since the next showing sets them again.
void AgendaScreen::updateBanner()
{
    const int tab = state_->tabIndex();
    const bool shows = state_->hasTabs() && state_->mode() == Mode::list && state_->showsDayBanner(tab);
    banner_->setVisible(shows);
    if (!shows)
        return;
    const ColorScheme& c = AppThemes::current().colors;
    const QString location = state_->dayLocation(tab);
    bannerIcon_->setStyleSheet(u"color: %1;"_s.arg(cssColor(location.isEmpty() ? c.onSurfaceVariant : c.primary)));
    bannerText_->setText(location.isEmpty() ? u"Add day location…"_s : location);
    bannerText_->setStyleSheet(location.isEmpty() ? u"font-size: 12px; font-style: italic;"_s : u"font-size: 12px;"_s);
    const bool admin = state_->args().isAdmin;
    bannerEdit_->setVisible(admin);
    banner_->setCursor(admin ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Acts for administrators alone and consumes the release; for other users the event takes its
// normal course.
bool AgendaScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == banner_ && event->type() == QEvent::MouseButtonRelease && state_->args().isAdmin) {
        runInBackground(editDayLocation(), u"AgendaScreen.editDayLocation"_s);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> AgendaScreen::editDayLocation()
{
    QPointer<AgendaScreen> self(this);
    const int tab = state_->tabIndex();
    // A tab past the end of days() gives an empty day, and a listed entry can be empty too; in
    // both cases there is no date to save a location under, so the dialog is not opened.
    const agenda::Day day = tab < int(state_->days().size()) ? state_->days()[std::size_t(tab)] : agenda::Day();
    if (!state_->args().isAdmin || !day)
        co_return;
    auto* dialog = new AppDialog(u"Day location — "_s + QLocale(QLocale::English).toString(*day, u"ddd d MMM"_s), this);
    auto* field = new QLineEdit(state_->dayLocation(tab));
    field->setObjectName(u"agendaDayLocationField"_s);
    field->setPlaceholderText(u"e.g. Dover, UK"_s);
    field->addAction(icon(u"location_on"_s), QLineEdit::LeadingPosition);
    dialog->setBody(field);
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt);
    // Save and the Enter key finish with the field's text, while Cancel finishes with nothing. An
    // emptied field is therefore still an answer and is written as an empty location; cancelling
    // writes nothing.
    QPushButton* save = dialog->addButton(
        u"Save"_s, ButtonVariant::filled, [dialog, field] { dialog->finishWith(field->text()); });
    save->setObjectName(u"agendaDayLocationSave"_s);
    connect(field, &QLineEdit::returnPressed, dialog, [dialog, field] { dialog->finishWith(field->text()); });
    field->setFocus();
    const std::optional<QString> text = co_await showAppDialog<QString>(dialog);
    // state_ is read again below, so a screen closed while the dialog was open must end the task
    // here.
    if (!self || !text)
        co_return;
    // The repository and the date are local copies, so the write can finish even if the screen
    // closes meanwhile; the guarded pointer then just suppresses the failure banner.
    const AgendaRepository repo = state_->repository();
    const QDate date = *day;
    try {
        co_await repo.setDayLocation(date, *text);
    } catch (const std::exception& error) {
        if (self)
            BannerQueue::instance().show(u"Could not save location: "_s + QString::fromUtf8(error.what()));
    }
}

void AgendaScreen::addItem()
{
    const AgendaScreenArgs& a = state_->args();
    QVariantMap params {{u"groupId"_s, a.groupId}, {u"currencies"_s, a.currencies}, {u"memberIds"_s, a.memberIds}};
    // The key is left out altogether when the state suggests no date, so the form is not given an
    // invalid one.
    if (const agenda::Day day = state_->initialAddDate())
        params.insert(u"initialDate"_s, *day);
    // The lambda captures nothing and takes the map as a parameter on purpose. Parameters are
    // moved into the coroutine's frame, whereas captures would live in the temporary lambda, which
    // is gone before a suspended push resumes.
    runInBackground(
        [](QVariantMap p) -> QCoro::Task<> {
            static_cast<void>(co_await ScreenRegistry::instance().push(screens::kAddEditAgendaItem, std::move(p)));
        }(std::move(params)),
        u"AgendaScreen.addItem"_s);
}

// Takes one snapshot of the items, lets the user choose the range, then builds the PDF in memory
// and shares it. Cancelling the dialog ends the export silently, while a choice without items says
// so in a banner.
QCoro::Task<> AgendaScreen::exportPdf()
{
    QPointer<AgendaScreen> self(this);
    const AgendaRepository repo = state_->repository();
    std::vector<AgendaItem> items = co_await agenda::firstItemsSnapshot(repo);
    if (!self)
        co_return;
    const agenda::ExportView view = agenda::ExportView::of(*state_);
    // The default range is worked out before the dialog call moves `items` away; after that the
    // list must not be read.
    const agenda::ExportRange range = agenda::defaultExportRange(view, items);
    const QPointer<QWidget> over(this);
    std::optional<agenda::ExportChoice> choice
        = co_await agenda::showExportDialog(over, std::move(items), u"Export to PDF"_s, range, true);
    if (!self || !choice)
        co_return;
    if (choice->items.empty()) {
        BannerQueue::instance().show(u"No items to export for the selected dates."_s);
        co_return;
    }
    // From here on just local values are used, `view` among them, so sharing does not need the
    // screen to stay open.
    const std::vector<agenda::PdfSection> sections = agenda::buildPdfSections(view, choice->items);
    QByteArray bytes = agenda::itineraryPdf(view.groupName, choice->from, choice->to, sections, choice->colourBorders);
    const QString fileName = agenda::exportFileName(view.groupName, u"pdf"_s);
    static_cast<void>(co_await shareBytes(std::move(bytes), fileName, u"application/pdf"_s));
}

// Follows the same steps as exportPdf up to the choice, but shares a file: shareFile is given a
// path, so the sheet is written to disk first.
QCoro::Task<> AgendaScreen::exportExcel()
{
    QPointer<AgendaScreen> self(this);
    const AgendaRepository repo = state_->repository();
    std::vector<AgendaItem> items = co_await agenda::firstItemsSnapshot(repo);
    if (!self)
        co_return;
    const agenda::ExportView view = agenda::ExportView::of(*state_);
    const agenda::ExportRange range = agenda::defaultExportRange(view, items);
    const QPointer<QWidget> over(this);
    std::optional<agenda::ExportChoice> choice
        = co_await agenda::showExportDialog(over, std::move(items), u"Export to Excel"_s, range, false);
    if (!self || !choice)
        co_return;
    if (choice->items.empty()) {
        BannerQueue::instance().show(u"No items to export for the selected dates."_s);
        co_return;
    }
    const QString fileName = agenda::exportFileName(view.groupName, u"xlsx"_s);
    ShareRequest request;
    request.path = writeShareFile(fileName, agenda::itinerarySheet(choice->items));
    request.mimeType = u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"_s;
    request.subject = fileName;
    if (!self)
        co_return;
    static_cast<void>(co_await shareFile(std::move(request)));
}

// The button floats over the body outside any layout, so its place is worked out by hand, 16 from
// the right and bottom edges. On a 400 by 700 screen a 56 by 56 button goes to x = 400 - 56 - 16 =
// 328 and y = 628. Raising it keeps it above pages added to the body later.
void AgendaScreen::placeFab()
{
    const QSize size = fab_->sizeHint();
    fab_->setGeometry(width() - size.width() - 16, height() - size.height() - 16, size.width(), size.height());
    fab_->raise();
}

void AgendaScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeFab();
    // A widget gets a show event every time it reappears, so the flag makes sure the state is
    // started once.
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

void AgendaScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The bands span the window; what they hold lines up with the cards.
    const int side = pageSideMargin(width(), PageWidth::List);
    // The banner keeps its own inset of 16 on top of the page margin: a side of 40 gives 56 left
    // and right, while the strip gets 40.
    banner_->layout()->setContentsMargins(16 + side, 8, 16 + side, 8);
    // The strip is not kept as a member and is found by its object name; if the name is changed in
    // the constructor alone, its margins silently stop following the window.
    if (auto* strip = findChild<QWidget*>(u"agendaModeStrip"_s))
        strip->layout()->setContentsMargins(side, 0, side, 0);
    placeFab();
}

} // namespace orvello
