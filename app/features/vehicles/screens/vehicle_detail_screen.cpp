/*
 * Shows one vehicle as three cards and lets the user delete it, edit its insurance or look up its
 * registry data. The page frame is built once; after that each changed() from the state empties
 * the cards and fills them again from what the state then answers. Clicks start coroutines on the
 * state in the background, and the state is given a set of prompts through which it can open
 * dialogs, show banners and close the screen. The insurance dialog works on a shared draft, which
 * is handed back only when the user saves.
 */
#include "app/features/vehicles/screens/vehicle_detail_screen.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/navigator.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/date_time_pickers.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/layout_clear.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/two_line_menu_row.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kVehicleDetailRed = 0xFFF44336;
constexpr int kVehicleDetailLabelWidth = 170;

// The small status circle at the end of a renewal row.
class VehicleDetailDot : public QWidget {
public:
    // The colour is fixed for the dot's life; a changed status gets a new dot when its card is
    // redrawn.
    VehicleDetailDot(QColor colour, QWidget* parent)
        : QWidget(parent)
        , colour_(colour)
    {
        setObjectName(u"vehicleStatusDot"_s);
        setFixedSize(12, 12);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_);
        // The inset of 1 on each side leaves a 10 pixel circle in the 12 pixel widget, so the
        // smoothed edge isn't cut off.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    QColor colour_;
};

// A date row of the insurance editor: the whole row opens the picker, the
// button at its end opens it too while the date is empty and clears it
// once set.
class VehicleDetailDateRow : public QFrame {
public:
    // Both callbacks are called without a check, so neither may be empty. The row keeps no date of
    // its own: show() has to run once after construction and again after each change, or the text
    // and the button's icon stay blank or out of date.
    VehicleDetailDateRow(const QString& name, const QString& label, std::function<void()> pick,
        std::function<void()> clear, QWidget* parent)
        : QFrame(parent)
        , pick_(std::move(pick))
        , clear_(std::move(clear))
    {
        setObjectName(name);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(label);
        const AppTheme& theme = AppThemes::current();
        // The rules name this one object because the labels inside are QFrames as well and would
        // otherwise get a border of their own.
        setStyleSheet(u"QFrame#%1 { border: 1px solid %2; border-radius: %3px; }"
                      "QFrame#%1:focus { border: 2px solid %4; }"_s
                .arg(name, cssColor(theme.components.fieldBorder))
                .arg(theme.components.fieldRadius)
                .arg(cssColor(theme.components.fieldFocusedBorder)));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 6, 6);
        row->setSpacing(8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* title = new QLabel(label, this);
        setTextStyle(title, TextRole::labelMedium);
        setTextTone(title, TextTone::muted);
        texts->addWidget(title);
        value_ = new QLabel(this);
        value_->setObjectName(u"vehicleInsuranceDateValue"_s);
        texts->addWidget(value_);
        row->addLayout(texts, 1);
        button_ = new QToolButton(this);
        button_->setObjectName(u"vehicleInsuranceDateButton"_s);
        button_->setAutoRaise(true);
        button_->setIconSize(QSize(20, 20));
        // set_ is read at the moment of the click, so one connection serves both uses of the
        // button.
        connect(button_, &QToolButton::clicked, this, [this] {
            if (set_)
                clear_();
            else
                pick_();
        });
        row->addWidget(button_);
    }

    // Also sets what the button's next click does. The name hides QWidget::show() for callers
    // holding this type, so a plain show() without a date doesn't compile on it.
    void show(const std::optional<QDateTime>& date)
    {
        set_ = date.has_value();
        value_->setText(date ? VehicleDetailState::dateText(*date) : u"Tap to select"_s);
        setTextTone(value_, date ? TextTone::normal : TextTone::muted);
        button_->setIcon(icon(set_ ? u"clear"_s : u"calendar_today"_s));
        button_->setToolTip(set_ ? u"Clear"_s : u"Select date"_s);
    }

    QLabel* valueLabel() const { return value_; }
    QToolButton* button() const { return button_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Checking the position on release lets the user back out by dragging off the row before
        // letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            pick_();
        QFrame::mouseReleaseEvent(event);
    }
    // The keys handled here stop at the row. The base class would leave the event unaccepted and
    // Qt would offer it to the parent widgets, so Enter could act on the dialog as well as open
    // the picker.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            pick_();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    std::function<void()> pick_;
    std::function<void()> clear_;
    QLabel* value_ = nullptr;
    QToolButton* button_ = nullptr;
    bool set_ = false;
};

QLabel* vehicleDetailFieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("role", u"fieldLabel"_s);
    return label;
}

// The text is shown exactly as it is given: with plain text format a nickname such as "<b>Van</b>"
// appears with its brackets instead of turning bold. An empty name leaves the label without an
// object name.
QLabel* vehicleDetailText(const QString& text, TextRole role, QWidget* parent, const QString& name = {})
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    setTextStyle(label, role);
    return label;
}

void vehicleDetailColour(QLabel* label, VehicleStatusColour colour)
{
    // Amber text on a light card is hard to read at this size: the words
    // take a deeper shade of the same hue, the dot keeps the pill's.
    QColor text = vehicleStatusColour(colour);
    // A factor of 125 divides the colour's brightness by 1.25, so a value of 250 becomes 200 while
    // the hue stays the same.
    if (colour == VehicleStatusColour::amber)
        text = text.darker(125);
    label->setStyleSheet(u"color: %1;"_s.arg(cssColor(text)));
}

// Makes the frame shared by the renewal rows and the insurance row, and hands back its two layouts
// through the reference parameters: lines takes further text under the heading, row takes a dot or
// a button. The text column has the stretch, so whatever is added to row afterwards sits at the
// right edge. Both layouts belong to the returned widget.
QWidget* vehicleDetailRowShell(const QString& iconName, const QString& title, QWidget* parent, QVBoxLayout*& lines,
    QHBoxLayout*& row)
{
    auto* shell = new QWidget(parent);
    row = new QHBoxLayout(shell);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(14);
    QLabel* glyph = iconLabel(iconName, 24, QColor(), shell);
    setTextTone(glyph, TextTone::muted);
    row->addWidget(glyph, 0, Qt::AlignTop);
    lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* heading = vehicleDetailText(title, TextRole::titleSmall, shell, u"vehicleRenewalTitle"_s);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    lines->addWidget(heading);
    row->addLayout(lines, 1);
    return shell;
}

// The muted tone and the dot are decided separately: a muted line ignores its colour for the
// words, but a dot beside it still uses that colour.
QWidget* vehicleDetailRenewalRow(const QString& iconName, const QString& title, const VehicleRenewalLine& line,
    QWidget* parent)
{
    QVBoxLayout* lines = nullptr;
    QHBoxLayout* row = nullptr;
    QWidget* shell = vehicleDetailRowShell(iconName, title, parent, lines, row);
    shell->setObjectName(u"vehicleRenewalRow"_s);
    auto* text = vehicleDetailText(line.text, TextRole::bodyMedium, shell, u"vehicleRenewalLine"_s);
    if (line.muted)
        setTextTone(text, TextTone::muted);
    else
        vehicleDetailColour(text, line.colour);
    lines->addWidget(text);
    if (line.showsDot)
        row->addWidget(new VehicleDetailDot(vehicleStatusColour(line.colour), shell), 0, Qt::AlignVCenter);
    return shell;
}

QWidget* vehicleDetailInfoRow(const VehicleInfoRow& info, QWidget* parent)
{
    auto* shell = new QWidget(parent);
    shell->setObjectName(u"vehicleInfoRow"_s);
    auto* row = new QHBoxLayout(shell);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(12);
    auto* label = vehicleDetailText(info.label, TextRole::bodyMedium, shell, u"vehicleInfoLabel"_s);
    setTextTone(label, TextTone::muted);
    // One fixed width for the labels makes the values of all rows start at the same place; a
    // longer label wraps instead of pushing its value along.
    label->setFixedWidth(kVehicleDetailLabelWidth);
    row->addWidget(label, 0, Qt::AlignTop);
    auto* value = vehicleDetailText(info.value, TextRole::bodyMedium, shell, u"vehicleInfoValue"_s);
    // Lets the user mark a value with the mouse and copy it.
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(value, 1);
    return shell;
}

QLabel* vehicleDetailCardTitle(const QString& text, QWidget* parent)
{
    return vehicleDetailText(text, TextRole::titleMedium, parent, u"vehicleCardTitle"_s);
}

} // namespace

// Supplies the standard repository and backend and leaves the rest to the constructor below, which
// also accepts others.
VehicleDetailScreen::VehicleDetailScreen(
    VehicleEntry vehicle, bool isNetWorthLinked, std::optional<QString> netWorthItemId, QWidget* parent)
    : VehicleDetailScreen(std::move(vehicle), isNetWorthLinked, std::move(netWorthItemId), VehicleRepository(),
          defaultVehicleDetailBackend(), parent)
{
}

// The order matters: build() makes the three card layouts that redraw() fills, so it has to run
// before the first redraw. That redraw is called by hand because the cards are still empty and no
// signal has arrived yet. The header's title and the delete menu are read once in build(), and
// redraw() doesn't touch them.
VehicleDetailScreen::VehicleDetailScreen(VehicleEntry vehicle, bool isNetWorthLinked,
    std::optional<QString> netWorthItemId, VehicleRepository repo, VehicleDetailBackend backend, QWidget* parent)
    : QWidget(parent)
    , state_(new VehicleDetailState(std::move(vehicle), isNetWorthLinked, std::move(netWorthItemId), std::move(repo),
          std::move(backend), this))
{
    setObjectName(u"vehicleDetailScreen"_s);
    state_->setPrompts(defaultVehicleDetailPrompts(this));
    build();
    connect(state_, &VehicleDetailState::changed, this, &VehicleDetailScreen::redraw);
    redraw();
}

VehicleDetailScreen::~VehicleDetailScreen() = default;

// Missing entries don't fail. Without a usable vehicle the screen gets a default VehicleEntry, a
// missing link flag counts as false, and an item id that is absent, null or empty becomes no id at
// all, so later code has a single case to test for.
VehicleDetailScreen* VehicleDetailScreen::fromParams(const QVariantMap& params)
{
    const QVariant given = params.value(u"vehicle"_s);
    VehicleEntry vehicle;
    if (given.canConvert<VehicleEntry>())
        vehicle = given.value<VehicleEntry>();
    const bool linked = params.value(u"isNetWorthLinked"_s).toBool();
    std::optional<QString> itemId;
    const QVariant item = params.value(u"netWorthItemId"_s);
    if (item.isValid() && !item.isNull() && !item.toString().isEmpty())
        itemId = item.toString();
    return new VehicleDetailScreen(std::move(vehicle), linked, std::move(itemId));
}

void VehicleDetailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again, for instance after being hidden, so
    // started_ limits start() to one run. While startsOnShow_ is off, started_ stays false and a
    // later show can still start the state.
    if (started_ || !startsOnShow_)
        return;
    started_ = true;
    state_->start();
}

void VehicleDetailScreen::build()
{
    AppHeaderOptions options;
    options.title = state_->title();
    options.helpSections = VehicleDetailState::helpSections();
    // When the vehicle can't be deleted there is no menu button at all, so menuButton_ and
    // deleteAction_ are not set here and code using them has to allow for that.
    if (state_->canDelete()) {
        menuButton_ = headerActionButton(u"more_vert"_s, u"More"_s, u"vehicleDetailMenu"_s, {}, this);
        menuButton_->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(menuButton_);
        deleteAction_ = addColouredMenuRow(
            menu, u"deleteVehicleEntry"_s, u"delete"_s, u"Delete vehicle"_s, QColor(kVehicleDetailRed));
        // A guarded pointer turns null by itself when the state is deleted, so a late trigger does
        // nothing.
        const QPointer<VehicleDetailState> state(state_);
        connect(deleteAction_, &QAction::triggered, this, [state] {
            if (state)
                runInBackground(state->deleteVehicle(), u"VehicleDetailScreen.confirmDelete"_s);
        });
        menuButton_->setMenu(menu);
        options.actions = {menuButton_};
    }
    header_ = new AppHeader(std::move(options), this);
    const ScrollPage page = makeScrollPage(this, header_, QMargins(16, 16, 16, 24), 12, PageWidth::List);

    // Returns the card's layout, not the card; the redraw methods get the widget back through
    // parentWidget(). The page is captured by reference, so this helper can't be kept beyond
    // build().
    const auto addCard = [&page](const QString& name) {
        auto* card = new Card(page.content);
        card->setObjectName(name);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(20, 16, 20, 16);
        column->setSpacing(4);
        page.column->addWidget(card);
        return column;
    };
    headerCard_ = addCard(u"vehicleHeaderCard"_s);
    renewalCard_ = addCard(u"vehicleRenewalCard"_s);
    dvlaCard_ = addCard(u"vehicleDvlaCard"_s);
    // Takes up the spare height, so on a tall window the cards stay together at the top instead of
    // being spread out.
    page.column->addStretch(1);
}

// Refills all three cards whatever has changed, since changed() doesn't say which part is
// affected. Pointers to widgets inside the cards therefore don't outlast a redraw.
void VehicleDetailScreen::redraw()
{
    redrawHeaderCard();
    redrawRenewalCard();
    redrawDvlaCard();
}

void VehicleDetailScreen::redrawHeaderCard()
{
    // Without emptying the card first, each change would add a second plate and name below the old
    // ones.
    clearLayoutLater(headerCard_);
    QWidget* card = headerCard_->parentWidget();
    auto* plate = new QLabel(state_->title(), card);
    plate->setObjectName(u"vehiclePlate"_s);
    plate->setTextFormat(Qt::PlainText);
    QFont mono(u"Courier"_s);
    // The hint makes Qt choose another fixed-width font where Courier isn't installed.
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(32);
    mono.setBold(true);
    // The letter spacing is set only on the font; the sheet below repeats the family, size and
    // weight but not this.
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    plate->setFont(mono);
    // The font in the sheet as well, which would otherwise put the theme's back.
    plate->setStyleSheet(u"font-family: Courier; font-size: 32px; font-weight: 700;"_s);
    headerCard_->addWidget(plate);

    headerCard_->addWidget(vehicleDetailText(state_->nameLine(), TextRole::titleLarge, card, u"vehicleNameLine"_s));
    if (const std::optional<QString> nickname = state_->nicknameLine()) {
        auto* line = vehicleDetailText(*nickname, TextRole::bodySmall, card, u"vehicleNicknameLine"_s);
        setTextTone(line, TextTone::muted);
        headerCard_->addWidget(line);
    }
    if (state_->showsNetWorthBadge()) {
        const AppTheme& theme = AppThemes::current();
        auto* badge = new QLabel(u"Registered in My Net Worth"_s, card);
        badge->setObjectName(u"vehicleNetWorthBadge"_s);
        setTextStyle(badge, TextRole::labelSmall);
        badge->setStyleSheet(u"QLabel#vehicleNetWorthBadge { color: %1; background: %2; border-radius: 8px; padding: 3px 10px; }"_s
                                 .arg(cssColor(theme.colors.onPrimaryContainer), cssColor(theme.colors.primaryContainer)));
        headerCard_->addSpacing(6);
        headerCard_->addWidget(badge, 0, Qt::AlignLeft);
    }
}

void VehicleDetailScreen::redrawRenewalCard()
{
    clearLayoutLater(renewalCard_);
    // The old button goes with the row just cleared, and the new row may have none. Resetting the
    // pointer keeps it from referring to a removed widget.
    insuranceButton_ = nullptr;
    QWidget* card = renewalCard_->parentWidget();
    renewalCard_->addWidget(vehicleDetailCardTitle(u"Renewal Status"_s, card));
    renewalCard_->addWidget(vehicleDetailRenewalRow(u"build"_s, u"MOT"_s, state_->motLine(), card));
    renewalCard_->addWidget(new Divider(card));
    renewalCard_->addWidget(vehicleDetailRenewalRow(u"receipt"_s, u"Road Tax"_s, state_->taxLine(), card));
    renewalCard_->addWidget(new Divider(card));

    // Read once, so the texts, the dot and the button of this row all come from the same answer.
    const VehicleInsuranceLines insurance = state_->insuranceLines();
    QVBoxLayout* lines = nullptr;
    QHBoxLayout* row = nullptr;
    QWidget* shell = vehicleDetailRowShell(u"shield"_s, u"Insurance"_s, card, lines, row);
    shell->setObjectName(u"vehicleInsuranceRow"_s);
    // An empty line gets no label, so it leaves no gap in the column. The details, the terms and
    // the "Not set" text are tested one by one and can appear in different combinations.
    if (!insurance.detailsLine.isEmpty()) {
        auto* details = vehicleDetailText(insurance.detailsLine, TextRole::bodyMedium, shell, u"vehicleInsuranceDetails"_s);
        setTextTone(details, TextTone::muted);
        lines->addWidget(details);
    }
    if (!insurance.termsLine.isEmpty()) {
        auto* terms = vehicleDetailText(insurance.termsLine, TextRole::bodyMedium, shell, u"vehicleInsuranceTerms"_s);
        if (insurance.termsMuted)
            setTextTone(terms, TextTone::muted);
        else
            vehicleDetailColour(terms, insurance.colour);
        lines->addWidget(terms);
    }
    if (insurance.notSet) {
        auto* none = vehicleDetailText(u"Not set"_s, TextRole::bodyMedium, shell, u"vehicleInsuranceNotSet"_s);
        setTextTone(none, TextTone::muted);
        lines->addWidget(none);
    }
    if (insurance.showsDot)
        row->addWidget(new VehicleDetailDot(vehicleStatusColour(insurance.colour), shell), 0, Qt::AlignVCenter);
    if (insurance.showsButton) {
        insuranceButton_ = new QPushButton(insurance.buttonText, shell);
        insuranceButton_->setObjectName(u"vehicleInsuranceButton"_s);
        setButtonVariant(insuranceButton_, ButtonVariant::text);
        const QPointer<VehicleDetailState> state(state_);
        // Shared by the button and the menu entry, so both start the same edit. The guarded
        // pointer is tested at the time of the click.
        const auto edit = [state] {
            if (state)
                runInBackground(state->editInsurance(), u"VehicleDetailScreen.editInsurance"_s);
        };
        connect(insuranceButton_, &QPushButton::clicked, this, edit);
        row->addWidget(insuranceButton_, 0, Qt::AlignVCenter);
        // The same from the row's right-click menu.
        auto* action = new QAction(icon(u"edit"_s), insurance.buttonText, shell);
        connect(action, &QAction::triggered, this, edit);
        // With the policy set below, Qt builds the context menu from the actions added to the
        // widget. The action is a child of the row and is deleted with it.
        shell->addAction(action);
        shell->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    renewalCard_->addWidget(shell);
}

void VehicleDetailScreen::redrawDvlaCard()
{
    clearLayoutLater(dvlaCard_);
    // The switch below makes one control at most, so after a redraw no more than one of these
    // three is set and the others stay null.
    lookUpButton_ = nullptr;
    refreshButton_ = nullptr;
    spinner_ = nullptr;
    QWidget* card = dvlaCard_->parentWidget();

    auto* top = new QWidget(card);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 4);
    topRow->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(vehicleDetailCardTitle(u"DVLA Data"_s, top));
    if (const std::optional<QString> updated = state_->lastUpdatedText()) {
        auto* line = vehicleDetailText(*updated, TextRole::bodySmall, top, u"vehicleDvlaUpdated"_s);
        setTextTone(line, TextTone::muted);
        titles->addWidget(line);
    }
    topRow->addLayout(titles, 1);
    const QPointer<VehicleDetailState> state(state_);
    // The first look-up and a refresh make the same call; only the button's text and style differ.
    const auto lookUp = [state] {
        if (state)
            runInBackground(state->lookUp(), u"VehicleDetailScreen.lookUp"_s);
    };
    switch (state_->dvlaControl()) {
    // The spinner takes the button's place, so this card offers no way to start a second look-up
    // while one is running.
    case VehicleDvlaControl::busy:
        spinner_ = new Spinner(top, 22);
        spinner_->setObjectName(u"vehicleDvlaBusy"_s);
        topRow->addWidget(spinner_, 0, Qt::AlignVCenter);
        break;
    case VehicleDvlaControl::lookUp:
        lookUpButton_ = new QPushButton(icon(u"search"_s, Qt::white), u"Look up DVLA data"_s, top);
        lookUpButton_->setObjectName(u"vehicleDvlaLookUp"_s);
        setButtonVariant(lookUpButton_, ButtonVariant::filled);
        connect(lookUpButton_, &QPushButton::clicked, this, lookUp);
        topRow->addWidget(lookUpButton_, 0, Qt::AlignVCenter);
        break;
    case VehicleDvlaControl::refresh:
        refreshButton_ = new QPushButton(icon(u"refresh"_s), u"Refresh"_s, top);
        refreshButton_->setObjectName(u"vehicleDvlaRefresh"_s);
        setButtonVariant(refreshButton_, ButtonVariant::outlined);
        connect(refreshButton_, &QPushButton::clicked, this, lookUp);
        topRow->addWidget(refreshButton_, 0, Qt::AlignVCenter);
        break;
    }
    dvlaCard_->addWidget(top);

    if (state_->showsDvlaHint()) {
        auto* hint = vehicleDetailText(u"Look up the DVLA database to get MOT, tax status, make, and more."_s,
            TextRole::bodyMedium, card, u"vehicleDvlaHint"_s);
        setTextTone(hint, TextTone::muted);
        dvlaCard_->addWidget(hint);
    }
    for (const VehicleInfoRow& info : state_->infoRows())
        dvlaCard_->addWidget(vehicleDetailInfoRow(info, card));
}

// The draft is shared with the caller and changes at two different times: a picked or cleared date
// is written at once, the three text fields only on Save. After a cancel the draft may therefore
// hold changed dates, and the caller has to discard it.
AppDialog* buildVehicleInsuranceDialog(std::shared_ptr<VehicleInsuranceDraft> draft, QWidget* parent)
{
    auto* dialog = new AppDialog(u"Insurance Details"_s, parent);
    dialog->setObjectName(u"vehicleInsuranceDialog"_s);
    auto* body = new QWidget(dialog);
    body->setMinimumWidth(400);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    // Each row redraws both: picking a start can fill the expiry.
    auto rows = std::make_shared<std::pair<VehicleDetailDateRow*, VehicleDetailDateRow*>>(nullptr, nullptr);
    // The rows' callbacks need this function before the rows exist, so the pair starts with nulls
    // and is shared. Both pointers must be filled before the first call, as they aren't checked.
    // They are plain pointers: the rows belong to the dialog's body, and no ownership cycle
    // arises.
    const auto redraw = [rows, draft] {
        rows->first->show(draft->startDate);
        rows->second->show(draft->expiryDate);
    };
    const QPointer<AppDialog> guard(dialog);
    // Opens the picker for the start date when given true, for the expiry date when given false.
    // Both use the same selectable range, worked out from today's date at the moment of the click.
    const auto pick = [guard, draft, redraw](bool start) {
        const QDate today = Clock::now().date();
        DatePickerOptions options;
        options.initial = start ? draft->startPickerDate(today) : draft->expiryPickerDate(today);
        options.first = VehicleInsuranceDraft::firstSelectable(today);
        options.last = VehicleInsuranceDraft::lastSelectable(today);
        options.parent = guard.data();
        // The coroutine receives its values as parameters, not captures. The lambda is a temporary
        // that is gone after this statement, while parameters are moved into the coroutine's own
        // frame and live through the wait.
        runInBackground(
            [](DatePickerOptions asked, QPointer<AppDialog> owner, std::shared_ptr<VehicleInsuranceDraft> values,
                bool isStart, std::function<void()> show) -> QCoro::Task<> {
                const std::optional<QDate> picked = co_await showAppDatePicker(std::move(asked));
                // A dismissed picker changes nothing. If the dialog was deleted during the wait,
                // its rows went with it, and calling show() would use dangling pointers.
                if (!picked || !owner)
                    co_return;
                if (isStart)
                    values->pickStart(*picked);
                else
                    values->pickExpiry(*picked);
                show();
            }(std::move(options), guard, draft, start, redraw),
            u"VehicleDetailScreen.pickInsuranceDate"_s);
    };
    // Clearing a date resets only that one; the other keeps its value.
    rows->first = new VehicleDetailDateRow(u"vehicleInsuranceStart"_s, u"Start date"_s, [pick] { pick(true); },
        [draft, redraw] {
            draft->startDate.reset();
            redraw();
        },
        body);
    rows->second = new VehicleDetailDateRow(u"vehicleInsuranceExpiry"_s, u"Expiry date"_s, [pick] { pick(false); },
        [draft, redraw] {
            draft->expiryDate.reset();
            redraw();
        },
        body);
    redraw();
    column->addWidget(rows->first);
    column->addWidget(rows->second);

    // Adds the label but returns the field without placing it, so the cost field can share a line
    // with its pound sign while the other two go straight into the column.
    const auto field = [body, column](const QString& label, const QString& name, const QString& text) {
        column->addSpacing(6);
        column->addWidget(vehicleDetailFieldLabel(label, body));
        auto* edit = new QLineEdit(text, body);
        edit->setObjectName(name);
        edit->setAccessibleName(label);
        return edit;
    };
    QLineEdit* company = field(u"Insurance company (optional)"_s, u"vehicleInsuranceCompany"_s, draft->company);
    column->addWidget(company);
    QLineEdit* policy = field(u"Policy number (optional)"_s, u"vehicleInsurancePolicy"_s, draft->policyNumber);
    column->addWidget(policy);
    QLineEdit* cost = field(u"Annual cost (optional)"_s, u"vehicleInsuranceCost"_s, draft->costText);
    // The hint only suggests a keyboard to input methods. Nothing is checked here: the text goes
    // into the draft as typed.
    cost->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* costRow = new QHBoxLayout;
    costRow->setSpacing(4);
    costRow->addWidget(new QLabel(u"£ "_s, body));
    costRow->addWidget(cost, 1);
    column->addLayout(costRow);
    dialog->setBody(body);

    // The texts have to be copied before finishWith(), because whoever waits for the dialog reads
    // the draft once the result is in.
    const auto save = [dialog, draft, company, policy, cost] {
        draft->company = company->text();
        draft->policyNumber = policy->text();
        draft->costText = cost->text();
        dialog->finishWith(true);
    };
    // Cancel carries no value, which the prompt below takes as a wish to drop the draft.
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt)->setObjectName(u"cancelButton"_s);
    dialog->addButton(u"Save"_s, ButtonVariant::filled, save)->setObjectName(u"saveButton"_s);
    // Enter in any of the three text fields saves, just like the button.
    for (QLineEdit* edit : {company, policy, cost})
        QObject::connect(edit, &QLineEdit::returnPressed, dialog, save);
    company->setFocus();
    return dialog;
}

// The prompts may be called after the screen is gone, so they hold it through a guarded pointer.
// Showing a banner goes through the shared queue and needs no screen at all.
VehicleDetailPrompts defaultVehicleDetailPrompts(QWidget* screen)
{
    VehicleDetailPrompts prompts;
    const QPointer<QWidget> owner(screen);
    // The owner is read only before the first co_await. Captures live in the lambda object and not
    // in the coroutine's frame, so reading one after the wait would rely on the prompts still
    // existing.
    prompts.editInsurance = [owner](VehicleInsuranceDraft draft) -> QCoro::Task<std::optional<VehicleInsuranceDraft>> {
        // The dialog's callbacks and this coroutine hold the same draft, so what the dialog writes
        // can be read here after it has closed.
        auto values = std::make_shared<VehicleInsuranceDraft>(std::move(draft));
        AppDialog* dialog = buildVehicleInsuranceDialog(values, defaultDialogParent(owner.data()));
        const std::optional<QVariant> result = co_await dialog->showAndWait();
        // Without a true result the values are dropped, including dates already picked in the
        // dialog.
        if (!result || !result->toBool())
            co_return std::nullopt;
        co_return *values;
    };
    prompts.confirmDelete = [owner](QString message) -> QCoro::Task<bool> {
        ConfirmDialogOptions options;
        options.title = u"Delete vehicle"_s;
        options.message = std::move(message);
        options.confirmText = u"Delete"_s;
        options.destructive = true;
        options.parent = owner.data();
        const std::optional<bool> confirmed = co_await showConfirmDialog(std::move(options));
        // Closing the question without an answer counts as no, so nothing is deleted by default.
        co_return confirmed.value_or(false);
    };
    prompts.showBanner = [](BannerRequest request) { BannerQueue::instance().show(std::move(request)); };
    prompts.closeScreen = [owner] {
        // The wish to close can come after the user has already left; then there is nothing to
        // close.
        if (owner)
            Navigator::instance().close(owner.data());
    };
    return prompts;
}

} // namespace orvello
