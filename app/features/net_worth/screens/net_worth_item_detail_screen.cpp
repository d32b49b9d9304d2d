/*
 * Shows one net-worth item: its header, value card, details and loan slots, co-owner section and
 * value history. The refresh methods pull texts, colours and permissions from state_ and can run
 * any number of times. Clicks start a coroutine on the state, and its itemChanged and
 * historyChanged signals lead back to the refresh methods. The constructor sets the prompts,
 * builds the page and only then connects those signals, since a refresh needs the widgets in
 * place. The state is started by the first show, not by the constructor.
 */
#include "app/features/net_worth/screens/net_worth_item_detail_screen.h"

#include "app/features/net_worth/screens/net_worth_item_detail_dialogs.h"
#include "app/features/net_worth/screens/net_worth_item_detail_state.h"
#include "app/features/net_worth/widgets/net_worth_asset_details_card.h"
#include "app/features/net_worth/widgets/net_worth_co_owner_section.h"
#include "app/features/net_worth/widgets/net_worth_loan_schedule_card.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/layout_clear.h"
#include "app/shared/widgets/scroll_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

namespace {

// The small circle at the start of a history line: filled in the highlight
// colour for the newest entry, an empty grey ring for the others.
class NetWorthHistoryDot : public QWidget {
public:
    NetWorthHistoryDot(QColor colour, bool filled, QWidget* parent)
        : QWidget(parent)
        , colour_(colour)
        , filled_(filled)
    {
        setFixedSize(14, 14);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the pen, which is drawn half outside the ellipse's edge. In 14
        // pixels the ellipse runs from 1.5 to 12.5, and a pen 2 wide reaches from 0.5 to 13.5, so
        // the ring is not clipped.
        const QRectF ring = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        if (filled_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour_);
        } else {
            painter.setPen(QPen(colour_, 2));
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawEllipse(ring);
    }

private:
    QColor colour_;
    bool filled_ = false;
};

// The text ends in a semicolon so that callers can append further declarations.
QString netWorthDetailColourCss(const QColor& colour) { return QStringLiteral("color: ") + cssColor(colour) + u';'; }

// Builds one history row from a line whose texts and colour the state has already worked out. The
// row has no buttons or connections, and refreshHistory relies on that when it deletes rows at
// once.
QWidget* netWorthDetailHistoryTile(const NetWorthHistoryLine& line, QWidget* parent)
{
    auto* tile = new QWidget(parent);
    tile->setObjectName(QStringLiteral("netWorthHistoryTile"));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(4, 6, 4, 6);
    row->setSpacing(12);
    row->addWidget(new NetWorthHistoryDot(line.circleColour, line.highlighted, tile), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* value = new QLabel(line.valueText, tile);
    value->setObjectName(QStringLiteral("historyValue"));
    setTextStyle(value, TextRole::bodyLarge);
    if (line.highlighted) {
        QFont font = value->font();
        font.setBold(true);
        value->setFont(font);
        // The weight is repeated here because a style sheet rule takes precedence over a font set
        // in code.
        value->setStyleSheet(netWorthDetailColourCss(line.circleColour) + QStringLiteral(" font-weight: 700;"));
    }
    texts->addWidget(value);
    if (!line.notesText.isEmpty()) {
        auto* notes = new QLabel(line.notesText, tile);
        notes->setObjectName(QStringLiteral("historyNotes"));
        // Notes are free text, so characters such as < must show as typed rather than be read as
        // markup.
        notes->setTextFormat(Qt::PlainText);
        notes->setWordWrap(true);
        setTextStyle(notes, TextRole::bodySmall);
        texts->addWidget(notes);
    }
    row->addLayout(texts, 1);

    auto* when = new QLabel(line.timeText, tile);
    when->setObjectName(QStringLiteral("historyTime"));
    setTextStyle(when, TextRole::labelSmall);
    setTextTone(when, TextTone::muted);
    row->addWidget(when, 0, Qt::AlignVCenter);
    return tile;
}

QLabel* netWorthDetailHeading(const QString& text, QWidget* parent)
{
    auto* heading = new QLabel(text, parent);
    setTextStyle(heading, TextRole::titleMedium);
    return heading;
}

} // namespace

NetWorthItemDetailScreen::NetWorthItemDetailScreen(NetWorthItem item, NetWorthRepository repo, QWidget* parent)
    : NetWorthItemDetailScreen(std::move(item), std::move(repo), defaultNetWorthItemDetailBackend(), parent)
{
}

// state_ is created first, as a child of the screen, because build already reads the item, its
// colour and the owner's rights from it. The prompts are set before anything can be clicked.
NetWorthItemDetailScreen::NetWorthItemDetailScreen(
    NetWorthItem item, NetWorthRepository repo, NetWorthItemDetailBackend backend, QWidget* parent)
    : QWidget(parent)
    , state_(new NetWorthItemDetailState(std::move(item), std::move(repo), std::move(backend), this))
{
    setObjectName(QStringLiteral("netWorthItemDetailScreen"));
    state_->setPrompts(defaultNetWorthItemDetailPrompts(this));
    build();
    connect(state_, &NetWorthItemDetailState::itemChanged, this, [this] {
        refreshItem();
        // refreshItem passes the section only the colour, so the changed item has to be handed
        // over here.
        if (coOwner_)
            coOwner_->setItem(state_->item());
    });
    connect(state_, &NetWorthItemDetailState::historyChanged, this, [this] {
        refreshHistory();
        // The change line needs two entries, so it follows the history.
        refreshItem();
    });
}

NetWorthItemDetailScreen::~NetWorthItemDetailScreen() = default;

void NetWorthItemDetailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the screen reappears, for instance after being hidden, but
    // the state is to be started once. The flag is set before the call, so a show event that
    // arrives during start does not begin a second one.
    if (started_)
        return;
    started_ = true;
    state_->start();
}

// Makes a new header from the current name and rights, and records the name in headerTitle_ so
// that refreshItem can tell when the header is out of date. It is called again from there, not
// just while building.
AppHeader* NetWorthItemDetailScreen::makeHeader()
{
    AppHeaderOptions options;
    headerTitle_ = state_->item().name;
    options.title = headerTitle_;
    options.helpSections = NetWorthItemDetailState::helpSections();
    // Clears pointers left from an earlier header; they would otherwise stay set when the new
    // header has no buttons.
    editButton_ = nullptr;
    deleteButton_ = nullptr;
    // An invited co-owner who has not answered reads the item only.
    if (state_->isPrimaryOwner()) {
        editButton_ = headerActionButton(QStringLiteral("edit"), QStringLiteral("Edit details"),
            QStringLiteral("editDetailsButton"), {}, this);
        connect(editButton_, &QToolButton::clicked, this,
            [this] { runInBackground(state_->editDialog(), QStringLiteral("NetWorthItemDetailScreen.editDialog")); });
        deleteButton_ = headerActionButton(
            QStringLiteral("delete"), QStringLiteral("Delete"), QStringLiteral("deleteItemButton"), {}, this);
        connect(deleteButton_, &QToolButton::clicked, this, [this] {
            runInBackground(state_->deleteDialog(), QStringLiteral("NetWorthItemDetailScreen.deleteDialog"));
        });
        options.actions = {editButton_, deleteButton_};
    }
    return new AppHeader(std::move(options), this);
}

// Creates the labels and their layout only; refreshItem gives them their colours and visibility
// and, apart from the fixed "Auto-calculated", their texts.
QWidget* NetWorthItemDetailScreen::buildValueCard(QWidget* parent)
{
    auto* card = new QFrame(parent);
    // The style sheet in refreshItem selects the card by this name; changing one without the other
    // loses the tinted background.
    card->setObjectName(QStringLiteral("netWorthValueCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(6);
    column->setAlignment(Qt::AlignHCenter);

    auto* typeLine = new QHBoxLayout;
    typeLine->setSpacing(6);
    typeLine->addStretch();
    typeIcon_ = new QLabel(card);
    typeIcon_->setObjectName(QStringLiteral("typeIcon"));
    typeLine->addWidget(typeIcon_);
    typeText_ = new QLabel(card);
    typeText_->setObjectName(QStringLiteral("typeLabel"));
    setTextStyle(typeText_, TextRole::titleSmall);
    typeLine->addWidget(typeText_);
    typeLine->addStretch();
    column->addLayout(typeLine);

    value_ = new QLabel(card);
    value_->setObjectName(QStringLiteral("valueLabel"));
    value_->setAlignment(Qt::AlignCenter);
    column->addWidget(value_);

    // Icon and text share a wrapper widget, here and in the change line below, so that one
    // setVisible hides both and the card closes the gap.
    autoLine_ = new QWidget(card);
    auto* autoRow = new QHBoxLayout(autoLine_);
    autoRow->setContentsMargins(0, 0, 0, 0);
    autoRow->setSpacing(4);
    autoRow->addStretch();
    autoIcon_ = new QLabel(autoLine_);
    autoRow->addWidget(autoIcon_);
    autoText_ = new QLabel(QStringLiteral("Auto-calculated"), autoLine_);
    autoText_->setObjectName(QStringLiteral("autoCalculatedLabel"));
    setTextStyle(autoText_, TextRole::labelSmall);
    autoRow->addWidget(autoText_);
    autoRow->addStretch();
    column->addWidget(autoLine_);

    deltaLine_ = new QWidget(card);
    auto* deltaRow = new QHBoxLayout(deltaLine_);
    deltaRow->setContentsMargins(0, 0, 0, 0);
    deltaRow->setSpacing(4);
    deltaRow->addStretch();
    deltaIcon_ = new QLabel(deltaLine_);
    deltaRow->addWidget(deltaIcon_);
    deltaText_ = new QLabel(deltaLine_);
    deltaText_->setObjectName(QStringLiteral("deltaLabel"));
    setTextStyle(deltaText_, TextRole::labelLarge);
    deltaRow->addWidget(deltaText_);
    deltaRow->addStretch();
    column->addWidget(deltaLine_);

    notes_ = new QLabel(card);
    notes_->setObjectName(QStringLiteral("notesLabel"));
    notes_->setTextFormat(Qt::PlainText);
    notes_->setAlignment(Qt::AlignCenter);
    notes_->setWordWrap(true);
    setTextStyle(notes_, TextRole::bodyMedium);
    column->addWidget(notes_);
    return card;
}

// Lays the page out from top to bottom in the order the blocks are added, then fills it. The
// constructor calls it once; later changes go through the refresh methods.
void NetWorthItemDetailScreen::build()
{
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    outer_->setSpacing(0);
    header_ = makeHeader();
    outer_->addWidget(header_);

    auto* body = new QWidget(this);
    outer_->addWidget(body, 1);
    const ScrollPage page = makeScrollPage(body, QMargins(16, 16, 16, 24), 14, PageWidth::List);
    QVBoxLayout* column = page.column;
    QWidget* content = page.content;

    valueCard_ = buildValueCard(content);
    column->addWidget(valueCard_);

    if (state_->isPrimaryOwner()) {
        // The label stays empty until refreshItem sets it at the end of this method. The button is
        // created for the primary owner alone, which is why refreshItem tests the pointer first.
        updateButton_ = new QPushButton(icon(QStringLiteral("update"), Qt::white), QString(), content);
        updateButton_->setObjectName(QStringLiteral("updateValueButton"));
        setButtonVariant(updateButton_, ButtonVariant::filled);
        connect(updateButton_, &QPushButton::clicked, this, [this] {
            runInBackground(state_->updateValueDialog(), QStringLiteral("NetWorthItemDetailScreen.updateValueDialog"));
        });
        column->addWidget(updateButton_);
    }

    // The details card or its add button is redrawn into this holder with
    // every change of the working copy; the loan schedule card fills the
    // next one, which stays empty and takes no room until it does.
    assetSlot_ = new QWidget(content);
    assetSlot_->setObjectName(QStringLiteral("assetDetailsSlot"));
    (new QVBoxLayout(assetSlot_))->setContentsMargins(0, 0, 0, 0);
    assetSlot_->setVisible(false);
    column->addWidget(assetSlot_);
    loanSlot_ = new QWidget(content);
    loanSlot_->setObjectName(QStringLiteral("loanScheduleSlot"));
    (new QVBoxLayout(loanSlot_))->setContentsMargins(0, 0, 0, 0);
    loanSlot_->setVisible(false);
    column->addWidget(loanSlot_);

    // The callback is handed to another widget and may be called while the screen is being torn
    // down. The guarded pointer makes such a late call do nothing instead of reaching a deleted
    // state.
    QPointer<NetWorthItemDetailState> state(state_);
    coOwner_ = new NetWorthCoOwnerSection(state_->item(), state_->repository(), state_->itemColour(),
        [state](const NetWorthItem& changed) {
            if (state)
                state->replaceItem(changed);
        },
        content);
    column->addWidget(coOwner_);

    column->addSpacing(6);
    column->addWidget(netWorthDetailHeading(QStringLiteral("Value History"), content));
    historyList_ = new QWidget(content);
    historyList_->setObjectName(QStringLiteral("historyList"));
    historyRows_ = new QVBoxLayout(historyList_);
    historyRows_->setContentsMargins(0, 0, 0, 0);
    historyRows_->setSpacing(0);
    column->addWidget(historyList_);
    emptyHistory_ = new QLabel(QStringLiteral("No history yet"), content);
    emptyHistory_->setObjectName(QStringLiteral("emptyHistoryLabel"));
    emptyHistory_->setStyleSheet(netWorthDetailColourCss(QColor(0xFF9E9E9E)));
    column->addWidget(emptyHistory_);
    // A short item leaves the room below its history empty rather than
    // spreading its blocks down a tall window.
    column->addStretch(1);

    // The change signals are not connected until build has returned, so the first fill is asked
    // for here. Neither call may move above the creation of the widgets it writes to.
    refreshItem();
    refreshHistory();
}

// Redraws what depends on the item, and runs for a changed history too. Visibility is set both
// ways each time, so a line hidden for one value comes back for the next.
void NetWorthItemDetailScreen::refreshItem()
{
    const NetWorthItem& item = state_->item();
    const QColor colour = state_->itemColour();
    const QString colourCss = netWorthDetailColourCss(colour);
    QColor faded = colour;
    // The notes and the auto-calculated line use the item's colour at 70 per cent opacity, which
    // sets them back from the value.
    faded.setAlphaF(0.7F);
    const QString fadedCss = netWorthDetailColourCss(faded);

    // The header is replaced rather than edited, so this happens only for a changed name, and
    // other refreshes leave its buttons alone. makeHeader stores the new name, so the next refresh
    // finds the two equal.
    if (item.name != headerTitle_)
        header_ = swapAppHeader(outer_, header_, makeHeader());

    // The id selector limits the background to the card; a bare declaration would reach the labels
    // inside it as well.
    valueCard_->setStyleSheet(QStringLiteral("#netWorthValueCard { background: ") + cssColor(state_->valueCardTint())
        + QStringLiteral("; border-radius: 16px; }"));
    typeIcon_->setText(iconGlyph(state_->typeIcon()));
    typeIcon_->setFont(iconFont(20));
    typeIcon_->setStyleSheet(colourCss);
    typeText_->setText(state_->typeLabel());
    typeText_->setStyleSheet(colourCss);

    value_->setText(state_->valueText());
    QFont big = value_->font();
    big.setPixelSize(36);
    big.setWeight(QFont::ExtraBold);
    value_->setFont(big);
    value_->setStyleSheet(colourCss + QStringLiteral(" font-size: 36px; font-weight: 800;"));

    autoLine_->setVisible(state_->showsAutoCalculated());
    autoIcon_->setText(iconGlyph(QStringLiteral("auto_awesome")));
    autoIcon_->setFont(iconFont(14));
    autoIcon_->setStyleSheet(fadedCss);
    autoText_->setStyleSheet(fadedCss);

    const std::optional<NetWorthDeltaLine> delta = state_->deltaLine();
    // Without a change to report the row is hidden and its old text simply stays in it until the
    // next one is written.
    deltaLine_->setVisible(delta.has_value());
    if (delta) {
        const QString deltaCss = netWorthDetailColourCss(delta->colour);
        deltaIcon_->setText(iconGlyph(delta->iconName));
        deltaIcon_->setFont(iconFont(18));
        deltaIcon_->setStyleSheet(deltaCss);
        deltaText_->setText(delta->text);
        deltaText_->setStyleSheet(deltaCss);
    }

    notes_->setText(state_->notesText());
    // An empty label would still take up a line and its spacing, so it is hidden.
    notes_->setVisible(!state_->notesText().isEmpty());
    notes_->setStyleSheet(fadedCss);

    if (updateButton_)
        updateButton_->setText(state_->updateButtonLabel());
    if (coOwner_)
        coOwner_->setItemColour(colour);
    refreshAssetDetails();
    refreshLoanSchedule();
}

// Empties the slot and fills it again with one of three outcomes: the details card, a button to
// add details, or nothing, in which case the slot is hidden. The state decides which; the card and
// the button both lead to the same sheet.
void NetWorthItemDetailScreen::refreshAssetDetails()
{
    // The cast is unchecked and relies on build having given the slot a QVBoxLayout.
    auto* slotLayout = static_cast<QVBoxLayout*>(assetSlot_->layout());
    // Later, not now: the card may be redrawn from within its own button's
    // click.
    clearLayoutLater(slotLayout);
    // From here the pointers name only what this run creates, and the visibility at the end is
    // decided by them.
    assetCard_ = nullptr;
    addAssetDetailsButton_ = nullptr;
    const auto openSheet = [this] {
        runInBackground(state_->editAssetDetailsSheet(), QStringLiteral("NetWorthItemDetailScreen.editAssetDetails"));
    };
    if (state_->showsAssetDetailsCard()) {
        assetCard_ = new NetWorthAssetDetailsCard(state_->item(), state_->canEditAssetDetails(), assetSlot_);
        connect(assetCard_, &NetWorthAssetDetailsCard::editRequested, this, openSheet);
        connect(assetCard_, &NetWorthAssetDetailsCard::removeRequested, this, [this] {
            runInBackground(
                state_->removeAssetDetailsDialog(), QStringLiteral("NetWorthItemDetailScreen.removeAssetDetails"));
        });
        slotLayout->addWidget(assetCard_);
    } else if (state_->hasAssetDetailsSlot() && state_->canEditAssetDetails()) {
        // There is no card to show, but the item can have details and the user may edit them.
        // Without that right the slot stays empty.
        addAssetDetailsButton_ = new QPushButton(icon(QStringLiteral("info"), QColor(0xFF757575)),
            asset_details::addLabel(state_->item().type), assetSlot_);
        addAssetDetailsButton_->setObjectName(QStringLiteral("addAssetDetailsButton"));
        setButtonVariant(addAssetDetailsButton_, ButtonVariant::outlined);
        connect(addAssetDetailsButton_, &QPushButton::clicked, this, openSheet);
        slotLayout->addWidget(addAssetDetailsButton_);
    }
    // The page layout skips a hidden slot together with its spacing, so no gap is left between the
    // neighbours.
    assetSlot_->setVisible(assetCard_ || addAssetDetailsButton_);
}

// Follows the same three outcomes as the details slot, with more requests to wire up: each signal
// of the card starts the matching coroutine on the state, and the card itself changes nothing in
// the item here.
void NetWorthItemDetailScreen::refreshLoanSchedule()
{
    auto* slotLayout = static_cast<QVBoxLayout*>(loanSlot_->layout());
    // Later, not now, as for the details card: a click on the card's own
    // button may be what redraws it.
    clearLayoutLater(slotLayout);
    loanCard_ = nullptr;
    addLoanScheduleButton_ = nullptr;
    // Puts the screen's name in front of the short one, so each connection below names only its
    // own step. The task is moved along, as it has a single owner.
    const auto run = [this](QCoro::Task<> task, const char* where) {
        runInBackground(std::move(task), QStringLiteral("NetWorthItemDetailScreen.") + QLatin1String(where));
    };
    // run is captured by value because the connections outlive this function; a reference to the
    // local would dangle at the first click.
    const auto openSheet = [this, run] { run(state_->editLoanDetailsSheet(), "editLoanDetails"); };
    if (state_->showsLoanScheduleCard()) {
        // The card gets its item, colour and rights when it is made and is not updated from here
        // afterwards, so a change means a new card.
        loanCard_ = new NetWorthLoanScheduleCard(
            state_->item(), state_->itemColour(), state_->canEditLoanSchedule(), loanSlot_);
        connect(loanCard_, &NetWorthLoanScheduleCard::editRequested, this, openSheet);
        connect(loanCard_, &NetWorthLoanScheduleCard::removeRequested, this,
            [this, run] { run(state_->removeLoanDetailsDialog(), "removeLoanDetails"); });
        connect(loanCard_, &NetWorthLoanScheduleCard::syncRequested, this,
            [this, run] { run(state_->syncCalculatedBalance(), "syncCalculatedBalance"); });
        connect(loanCard_, &NetWorthLoanScheduleCard::addOverpaymentRequested, this,
            [this, run] { run(state_->addOverpaymentDialog(), "addOverpayment"); });
        // The id tells the state which of the overpayments to delete.
        connect(loanCard_, &NetWorthLoanScheduleCard::deleteOverpaymentRequested, this,
            [this, run](const QString& id) { run(state_->deleteOverpayment(id), "deleteOverpayment"); });
        slotLayout->addWidget(loanCard_);
    } else if (state_->hasLoanScheduleSlot() && state_->canEditLoanSchedule()) {
        addLoanScheduleButton_ = new QPushButton(
            icon(QStringLiteral("schedule"), QColor(0xFF757575)), QStringLiteral("Add loan schedule"), loanSlot_);
        addLoanScheduleButton_->setObjectName(QStringLiteral("addLoanScheduleButton"));
        setButtonVariant(addLoanScheduleButton_, ButtonVariant::outlined);
        connect(addLoanScheduleButton_, &QPushButton::clicked, this, openSheet);
        slotLayout->addWidget(addLoanScheduleButton_);
    }
    loanSlot_->setVisible(loanCard_ || addLoanScheduleButton_);
}

void NetWorthItemDetailScreen::refreshHistory()
{
    // The list is replaced as a whole, as the live query delivers it.
    while (QLayoutItem* row = historyRows_->takeAt(0)) {
        // takeAt gives up the layout item, but the tile it points to still belongs to
        // historyList_, so both are deleted. This can happen at once, unlike in the slots, because
        // a tile has no button whose click could still be running. The loop ends when takeAt
        // returns null for an empty layout.
        delete row->widget();
        delete row;
    }
    const std::vector<NetWorthHistoryLine> lines = state_->historyLines();
    for (const NetWorthHistoryLine& line : lines)
        historyRows_->addWidget(netWorthDetailHistoryTile(line, historyList_));
    // Exactly one of the two is visible: the rows, or the line saying there are none.
    historyList_->setVisible(!lines.empty());
    emptyHistory_->setVisible(lines.empty());
}

} // namespace orvello
