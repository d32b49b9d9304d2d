/*
 * Draws a trip's bookings as one scrolling page of collapsible cards, the shared group bookings
 * first and then one card per member, and builds the two dialogs that pick members.
 * TripBookingsState holds the data and carries out the actions; the screen reads rows, status and
 * counts from it and reacts to its changed signal. The first draw covers a little more than the
 * window, then timer turns add the rest in batches, with pending_ naming the unfinished sections
 * in page order. sections_ remembers what each card was drawn from, so a later change redraws just
 * the cards that differ. The state is started by the first show event, not by the constructor.
 */
#include "app/features/trip_admin/screens/trip_bookings_screen.h"

#include "app/features/trip_admin/screens/booking_edit_dialog.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/safe_launch_url.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/card.h"
#include "app/shared/widgets/document_viewer.h"
#include "app/shared/widgets/row_actions.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/wrap_row.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

namespace orvello {

namespace {

// Pixels drawn before the first frame beyond the window's own height, so
// that a first scroll finds rows already there.
constexpr int kTripBookingsFirstDrawMargin = 400;
// Rows added per later turn of the event loop.
constexpr int kTripBookingsBatchPixels = 1600;

// The day has no leading zero and the month is its short name, as in "5 Mar 2025".
const QString kTripBookingsDateFormat = QStringLiteral("d MMM yyyy");

// Quotes labels that makeTile() writes, such as "Copy to member" and "Shared", so a label renamed
// there has to be renamed here too.
std::vector<HelpSection> tripBookingsHelp()
{
    return {
        {QStringLiteral("group"), QStringLiteral("Group Bookings"),
            QStringLiteral("The \"Group Bookings\" section at the top holds bookings shared across multiple members — "
                           "for example, a group flight or shared hotel. Select which members the booking applies to "
                           "when creating it. Group bookings appear in each assigned member's section with a "
                           "\"Shared\" badge.")},
        {QStringLiteral("luggage"), QStringLiteral("Individual Bookings"),
            QStringLiteral("Each member's section shows their personal bookings. Tap the ⋮ menu on any booking to "
                           "edit, view a document, copy it to another member, move it to a group booking, or delete "
                           "it.")},
        {QStringLiteral("content_copy"), QStringLiteral("Copying a Booking"),
            QStringLiteral("Use \"Copy to member\" to duplicate a booking for another person — the dialog opens "
                           "pre-filled so you can adjust details such as a different seat number or booking "
                           "reference before saving.")},
        {QStringLiteral("attach_file"), QStringLiteral("Attaching Documents"),
            QStringLiteral("Tap \"Attach document\" when adding or editing a booking to upload a PDF or image "
                           "confirmation. Tap the document icon on a saved booking to view it.")},
    };
}

// One line of text cut with "…" at the label's width rather than widening
// the row.
class TripBookingsElidedLabel : public QLabel {
public:
    // The label keeps the whole text; the cut happens at paint time, so text() still returns the
    // full title and a wider row shows more of it.
    explicit TripBookingsElidedLabel(const QString& text, QWidget* parent = nullptr)
        : QLabel(text, parent)
    {
        // paintEvent() draws the characters as they are, so the size must be measured the same
        // way: a title such as "<b>A</b>" would otherwise be measured as markup.
        setTextFormat(Qt::PlainText);
        // As wide as its text where there is room, narrower (cut) where
        // there is not, so what follows it stays beside it.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setToolTip(text);
    }
    // QLabel's own minimum is as wide as its text and would stop the layout from shrinking the
    // label. 24 pixels lets it shrink until little more than the "…" is left.
    QSize minimumSizeHint() const override { return QSize(24, QLabel::minimumSizeHint().height()); }

protected:
    // Replaces QLabel's painting altogether. The cut is worked out anew from the current width, so
    // resizing needs no extra code.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
            fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

// A booking row: a tap edits (when the viewer may), the rest is in its
// buttons and its right-click menu.
class TripBookingTileFrame : public QFrame {
public:
    // Left empty when the viewer may not edit; clicks and Enter then fall through to QFrame.
    std::function<void()> onActivate;

    explicit TripBookingTileFrame(QWidget* parent)
        : QFrame(parent)
    {
        setObjectName(QStringLiteral("bookingTile"));
        // A QFrame takes no focus by default, and keyPressEvent() would then never be reached by
        // tabbing to or clicking the row.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    // Acts on release rather than press, and just when the pointer is still over the tile, so a
    // press can be called off by dragging away before letting go.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && onActivate && rect().contains(event->position().toPoint())) {
            onActivate();
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }
    // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both are
    // tested. Other keys go to the base class, which lets the parent widgets have them.
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onActivate) {
            onActivate();
            return;
        }
        QFrame::keyPressEvent(event);
    }
};

// The parent owns the label. Plain text shows characters such as "<" as they were typed instead of
// reading them as markup.
QLabel* tripBookingsSmallText(const QString& text, QWidget* parent, TextTone tone = TextTone::muted)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    setTextStyle(label, TextRole::bodySmall);
    setTextTone(label, tone);
    return label;
}

// The theme's colours are written into the style sheet when the pill is made, so a pill keeps them
// until it is made again.
QLabel* tripBookingsPill(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* pill = new QLabel(text, parent);
    pill->setObjectName(objectName);
    pill->setTextFormat(Qt::PlainText);
    setTextStyle(pill, TextRole::labelSmall);
    const ColorScheme& colors = AppThemes::current().colors;
    pill->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 1px 8px; }")
                            .arg(cssColor(colors.secondaryContainer), cssColor(colors.onSecondaryContainer)));
    return pill;
}

// The section's count after its title; none at 0.
void setTripBookingsCount(QLabel* pill, int count)
{
    pill->setText(QString::number(count));
    pill->setVisible(count > 0);
}

} // namespace

// The prompts are plain functions, so setPrompts() can swap them for others without the state
// knowing about widgets. They share one guarded pointer to the context widget as the dialogs'
// parent.
TripBookingsPrompts defaultTripBookingsPrompts(QWidget* context, TripBookingsBackend backend)
{
    TripBookingsPrompts prompts;
    // Becomes null when the screen is destroyed, so a prompt started after that passes a null
    // parent rather than a dangling pointer.
    const QPointer<QWidget> where(context);
    prompts.editBooking = [where, backend](BookingEditRequest request) -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> id = co_await showBookingEditDialog(where.data(), std::move(request), backend);
        co_return id;
    };
    prompts.confirmDelete = [where](QString title) -> QCoro::Task<bool> {
        ConfirmDialogOptions options;
        options.title = QStringLiteral("Delete booking");
        options.message = QStringLiteral("Delete \"") + title + QStringLiteral("\"?");
        options.confirmText = QStringLiteral("Delete");
        options.destructive = true;
        options.parent = where.data();
        const std::optional<bool> answer = co_await showConfirmDialog(options);
        // No answer counts as "no", so the booking is not reported as confirmed for deletion.
        co_return answer.value_or(false);
    };
    prompts.pickCopyTarget = [where](TripMemberNames candidates) -> QCoro::Task<std::optional<QString>> {
        // The type asked for here must match what the dialog gives finishWith(): a uid as QString.
        // Changing one side means changing the other.
        std::optional<QString> uid = co_await showAppDialog<QString>(buildTripCopyTargetDialog(where.data(), candidates));
        co_return uid;
    };
    prompts.pickMembers = [where](QString title, QString prompt, TripMemberNames members,
                              QStringList selected) -> QCoro::Task<std::optional<QStringList>> {
        // Keeps two results apart: nullopt means the dialog was cancelled, an empty list means it
        // was confirmed with nobody ticked.
        std::optional<QStringList> uids = co_await showAppDialog<QStringList>(
            buildTripMemberPickerDialog(where.data(), title, prompt, members, selected));
        co_return uids;
    };
    prompts.viewDocument = [where, resolve = backend.getDownloadUrl](QString path) -> QCoro::Task<> {
        // Captures live in the lambda object, while locals live in the coroutine's own frame.
        // Copying them before the await keeps them valid while the viewer is open, even if the
        // prompts are replaced meanwhile.
        const QPointer<QWidget> context = where;
        const DocumentAddressResolver resolver = resolve;
        co_await orvello::viewDocument(context, resolver, path);
    };
    prompts.openLink = [](QString link) -> QCoro::Task<> { co_await safeLaunchUrl(link); };
    // Goes to the application-wide banner queue, so it needs no parent widget and does not wait
    // for an answer.
    prompts.showError = [](QString text) {
        BannerRequest request;
        request.text = text;
        request.error = true;
        BannerQueue::instance().show(request);
    };
    return prompts;
}

// Has no confirm button: clicking a name finishes the dialog with that member's uid. The names
// appear in the order given, and an empty list gives an empty body.
AppDialog* buildTripCopyTargetDialog(QWidget* parent, const TripMemberNames& candidates)
{
    auto* dialog = new AppDialog(QStringLiteral("Copy booking to…"), parent);
    dialog->setObjectName(QStringLiteral("copyBookingDialog"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (const auto& [uid, name] : candidates) {
        auto* option = new QPushButton(name, body);
        option->setObjectName(QStringLiteral("copyTarget_") + uid);
        // Push buttons in a QDialog are auto-default, so Enter could otherwise pick a name nobody
        // meant to choose.
        option->setAutoDefault(false);
        setButtonVariant(option, ButtonVariant::text);
        option->setStyleSheet(QStringLiteral("text-align: left;"));
        // The uid is copied into the handler because the loop variable is gone by the time of the
        // click. With the dialog as context, the connection ends with it.
        QObject::connect(option, &QPushButton::clicked, dialog, [dialog, uid = uid] { dialog->finishWith(uid); });
        column->addWidget(option);
    }
    dialog->setBody(body);
    return dialog;
}

// The ticked uids live in one shared list and the checkboxes merely mirror it: a click changes the
// list, then redraw() sets boxes and button from it. Confirm hands back a copy of the list.
AppDialog* buildTripMemberPickerDialog(QWidget* parent, const QString& title, const QString& prompt,
    const TripMemberNames& members, const QStringList& selected)
{
    auto* dialog = new AppDialog(title, parent);
    dialog->setObjectName(QStringLiteral("memberPickerDialog"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(tripBookingsSmallText(prompt, body));
    auto* toggle = new QPushButton(body);
    toggle->setObjectName(QStringLiteral("memberPickerToggleAll"));
    toggle->setAutoDefault(false);
    setButtonVariant(toggle, ButtonVariant::text);
    column->addWidget(toggle, 0, Qt::AlignRight);

    // Shared by the handlers, which outlive this function. It is a copy of the caller's selection,
    // so cancelling leaves the original as it was.
    auto chosen = std::make_shared<QStringList>(selected);
    // Runs parallel to members: boxes[i] belongs to members[i]. The handlers below index both with
    // one i, so a member skipped here would shift the rest.
    std::vector<QCheckBox*> boxes;
    for (const auto& [uid, name] : members) {
        auto* box = new QCheckBox(name, body);
        box->setObjectName(QStringLiteral("memberPick_") + uid);
        box->setChecked(chosen->contains(uid));
        column->addWidget(box);
        boxes.push_back(box);
    }
    // Asked afresh on each use, since the list changes between clicks. With no members it is true,
    // and the button then reads "Deselect all".
    const auto everyone = [members, chosen] {
        return std::all_of(members.begin(), members.end(), [&](const auto& m) { return chosen->contains(m.first); });
    };
    const auto redraw = [toggle, boxes, members, chosen, everyone] {
        toggle->setText(everyone() ? QStringLiteral("Deselect all") : QStringLiteral("Select all"));
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            // setChecked() emits toggled, whose handler edits the list and calls redraw() again.
            // Blocking the signal keeps these mirrored changes from acting like clicks.
            const QSignalBlocker quiet(boxes[i]);
            boxes[i]->setChecked(chosen->contains(members[i].first));
        }
    };
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        QObject::connect(boxes[i], &QCheckBox::toggled, dialog, [chosen, uid = members[i].first, redraw](bool on) {
            // Removing first means a uid is never added twice. From {a, b}, ticking c gives {a, b,
            // c}; unticking a then gives {b, c}.
            chosen->removeAll(uid);
            if (on)
                chosen->append(uid);
            redraw();
        });
    }
    // Any missing member makes the click select everyone, and just a full selection is cleared.
    // With {b} chosen out of a, b and c, the first click gives {b, a, c} and the next one an empty
    // list.
    QObject::connect(toggle, &QPushButton::clicked, dialog, [members, chosen, everyone, redraw] {
        if (everyone()) {
            chosen->clear();
        } else {
            for (const auto& [uid, name] : members)
                if (!chosen->contains(uid))
                    chosen->append(uid);
        }
        redraw();
    });
    // The toggle button has no text until this first call.
    redraw();
    dialog->setBody(body);
    dialog->addResultButton(QStringLiteral("Cancel"), ButtonVariant::text, std::nullopt);
    // The list is read at the time of the click, so it holds the latest ticks. The QVariant
    // carries a QStringList, the type that pickMembers asks for.
    dialog->addButton(QStringLiteral("Confirm"), ButtonVariant::filled,
        [dialog, chosen] { dialog->finishWith(QVariant::fromValue(*chosen)); });
    return dialog;
}

// The order matters: build() reads the group's name from the state, so the state must exist first,
// and stateChanged() uses the pages, so the signal is connected after build().
TripBookingsScreen::TripBookingsScreen(TripBookingsArgs args, TripBookingsBackend backend, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TripBookingsScreen"));
    // args is moved from here, so anything later reads it through state_->args(). As a child of
    // the screen, the state is deleted with it.
    state_ = new TripBookingsState(std::move(args), backend, this);
    state_->setPrompts(defaultTripBookingsPrompts(this, backend));
    // order_ is both the page order and the list of keys into sections_. The group's key sits
    // among the uids, so it must differ from all of them, and the uids must differ from one
    // another.
    order_.push_back(kGroupSection);
    for (const QString& uid : state_->args().memberIds)
        order_.push_back(uid);
    build();
    connect(state_, &TripBookingsState::changed, this, &TripBookingsScreen::stateChanged);
}

TripBookingsScreen::~TripBookingsScreen() = default;

void TripBookingsScreen::setPrompts(TripBookingsPrompts prompts)
{
    state_->setPrompts(std::move(prompts));
}

// Makes the fixed frame: the header, above a stack that shows either the spinner or the scrolling
// page. The cards themselves come later, from createCard().
void TripBookingsScreen::build()
{
    AppHeaderOptions options;
    options.title = state_->args().groupName + QStringLiteral(" — Bookings");
    options.helpSections = tripBookingsHelp();
    // The refresh callback is handed to the header, so it holds the state by a guarded pointer and
    // does nothing once the state is gone.
    QPointer<TripBookingsState> state(state_);
    options.refresh = [state]() -> QCoro::Task<> {
        if (state)
            co_await state->reload();
    };
    header_ = new AppHeader(std::move(options), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);

    auto* body = new QWidget(this);
    pages_ = new QStackedLayout(body);
    loading_ = new QWidget(body);
    loading_->setObjectName(QStringLiteral("tripBookingsLoading"));
    auto* loadingColumn = new QVBoxLayout(loading_);
    loadingColumn->addWidget(new Spinner(loading_), 0, Qt::AlignCenter);
    // Added first, so its index is 0 and the scrolling page below gets 1. rebuildAll() selects
    // that page by number, so the order of the two must stay.
    pages_->addWidget(loading_);

    auto* holder = new QWidget(body);
    ScrollPage page = makeScrollPage(holder, QMargins(16, 12, 16, 24), 12, PageWidth::List);
    scroll_ = page.scroll;
    content_ = page.content;
    column_ = page.column;
    // Takes up the free height so that a few cards sit at the top instead of spreading out.
    // createCard() inserts before it.
    column_->addStretch(1);
    pages_->addWidget(holder);
    layout->addWidget(body, 1);
    connect(page.scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Scrolling ahead of the batches draws what comes into view now.
        if (!pending_.empty())
            buildUntil(scroll_->height() + kTripBookingsFirstDrawMargin);
    });
}

// A widget is shown again after being hidden, so started_ makes sure the state is started just
// once.
void TripBookingsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (started_)
        return;
    started_ = true;
    state_->start();
}

// Null for an unknown key and also for a section whose card has not been drawn yet.
Card* TripBookingsScreen::section(const QString& key) const
{
    const auto it = sections_.find(key);
    return it == sections_.end() ? nullptr : it->second.card.data();
}

// Holds just the rows drawn so far. The pointers go stale when the section is redrawn, because
// clearBody() deletes the tiles.
std::vector<QWidget*> TripBookingsScreen::rows(const QString& key) const
{
    const auto it = sections_.find(key);
    return it == sections_.end() ? std::vector<QWidget*> {} : it->second.rowWidgets;
}

// With statusFor() and countFor(), the place where a section key is turned into either the group's
// data or a member's; the drawing code can then treat both kinds alike.
std::vector<TripBookingRow> TripBookingsScreen::rowsFor(const QString& key) const
{
    return key == kGroupSection ? state_->groupRows() : state_->memberRows(key);
}

TripBookingsListStatus TripBookingsScreen::statusFor(const QString& key) const
{
    return key == kGroupSection ? state_->groupStatus() : state_->memberStatus(key);
}

int TripBookingsScreen::countFor(const QString& key) const
{
    return key == kGroupSection ? static_cast<int>(state_->groupBookings().size()) : state_->memberCount(key);
}

void TripBookingsScreen::stateChanged()
{
    // Clearing built_ makes the next change after loading rebuild the whole page instead of
    // comparing against the old cards.
    if (state_->isLoading()) {
        pages_->setCurrentWidget(loading_);
        built_ = false;
        return;
    }
    if (!built_) {
        rebuildAll();
        return;
    }
    // Only the sections whose rows or status moved are drawn again, so a
    // change another account makes leaves the rest (and the scroll) be.
    for (const QString& key : order_) {
        auto it = sections_.find(key);
        // A section without a card is left alone: buildSection() reads the current rows when it
        // first makes the card, so it cannot miss the change.
        if (it == sections_.end() || !it->second.card)
            continue;
        Section& s = it->second;
        // The sizes are compared first, which keeps s.rows[i] below within range. The status
        // counts too, since makeHead() picks the spinner, the error line or the empty text by it.
        if (s.status == statusFor(key) && s.rows.size() == rowsFor(key).size()) {
            const std::vector<TripBookingRow> now = rowsFor(key);
            bool same = true;
            for (std::size_t i = 0; same && i < now.size(); ++i) {
                const TripBookingRow& a = now[i];
                const TripBookingRow& b = s.rows[i];
                // The flags matter as much as the booking, because makeTile() chooses the badge,
                // the buttons and the menu entries by them. A viewer who loses canDelete must lose
                // the button though the booking itself is unchanged.
                same = a.booking == b.booking && a.shared == b.shared && a.canEdit == b.canEdit
                    && a.canDelete == b.canDelete && a.canMove == b.canMove && a.canCopy == b.canCopy
                    && a.canViewDocument == b.canViewDocument;
            }
            if (same)
                continue;
        }
        refreshSection(key);
    }
}

// Starts the page from nothing. Dropping the sections also drops which ones were collapsed, unlike
// refreshSection(), which keeps that.
void TripBookingsScreen::rebuildAll()
{
    // Tells a batch timer still queued for the old page to stop; see scheduleRest().
    ++generation_;
    for (auto& [key, s] : sections_)
        if (s.card)
            delete s.card.data();
    sections_.clear();
    pending_.assign(order_.begin(), order_.end());
    built_ = true;
    pages_->setCurrentIndex(1);
    // The scroll area may not have been laid out yet and report a small height, so the screen's
    // own height serves as a floor. On a screen 900 high this draws to at least 1300 pixels.
    buildUntil(std::max(scroll_->height(), height()) + kTripBookingsFirstDrawMargin);
    // The page was hidden until now: size it before the first frame rather
    // than one frame late.
    if (QLayout* page = pages_->currentWidget()->layout())
        page->activate();
    // Sent rather than posted, so the scroll area has handled it before this function returns.
    // pageGrew() can afford to wait a turn; the first frame cannot.
    QEvent settle(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(scroll_, &settle);
    scheduleRest();
}

// Draws the remaining sections at once and does nothing while the page is loading. A batch timer
// still queued then finds pending_ empty and ends.
void TripBookingsScreen::buildAll()
{
    if (!built_)
        return;
    buildUntil(INT_MAX);
}

// The budget is a height for the whole page, not an amount to add: with 1000 pixels drawn and a
// budget of 1300, about 300 more are built. Size hints are used because new cards have no real
// height yet.
void TripBookingsScreen::buildUntil(int budget)
{
    // Measured from the page's top: what is drawn already counts.
    int used = 0;
    for (const auto& [key, s] : sections_)
        if (s.card)
            used += s.card->sizeHint().height();
    // Cannot spin: buildSection() either finishes the section, which removes it here, or stops
    // because it has used up the budget it was given.
    while (!pending_.empty() && used < budget) {
        bool done = false;
        used += buildSection(pending_.front(), budget - used, done);
        if (done)
            pending_.pop_front();
    }
    pageGrew();
}

void TripBookingsScreen::pageGrew()
{
    // The page's height comes from its height-for-width, which the scroll
    // area reads again only on a layout request of its own; rows added to a
    // page already shown send it none. Posted ones are merged.
    QCoreApplication::postEvent(scroll_, new QEvent(QEvent::LayoutRequest));
}

// Draws one batch per turn of the event loop, so input and painting get their chance in between,
// and queues itself again until pending_ is empty.
void TripBookingsScreen::scheduleRest()
{
    if (pending_.empty())
        return;
    const int generation = generation_;
    // A rebuild raises generation_ and starts its own chain. A timer that captured 3 finds 4 and
    // returns, so two chains never fill the same page. With this as context, the timer dies with
    // the screen.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != generation_ || pending_.empty())
            return;
        // Starts at 0, unlike in buildUntil(): the limit is on what this turn adds, however long
        // the page already is.
        int used = 0;
        while (!pending_.empty() && used < kTripBookingsBatchPixels) {
            bool done = false;
            used += buildSection(pending_.front(), kTripBookingsBatchPixels - used, done);
            if (done)
                pending_.pop_front();
        }
        pageGrew();
        scheduleRest();
    });
}

// Makes an empty card with its clickable header and stores its parts in s. The entry for key must
// already be in sections_; the caller sets the count and adds the rows.
void TripBookingsScreen::createCard(const QString& key, Section& s)
{
    const bool group = key == kGroupSection;
    auto* card = new Card(Card::Variant::outlined, content_);
    card->setObjectName(group ? QStringLiteral("groupBookingsSection") : QStringLiteral("memberBookingsSection"));
    card->setProperty("sectionKey", key);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 8, 12, 12);
    layout->setSpacing(6);

    auto* head = new QToolButton(card);
    head->setObjectName(QStringLiteral("sectionHeader"));
    head->setAutoRaise(true);
    head->setCursor(Qt::PointingHandCursor);
    head->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(4, 4, 4, 4);
    headRow->setSpacing(8);
    headRow->addWidget(iconLabel(group ? QStringLiteral("group") : QStringLiteral("person"), 20, QColor(), head));
    const QString title = group ? QStringLiteral("Group Bookings") : state_->memberName(key);
    auto* titleLabel = new TripBookingsElidedLabel(title, head);
    titleLabel->setObjectName(QStringLiteral("sectionTitle"));
    setTextStyle(titleLabel, TextRole::titleMedium);
    headRow->addWidget(titleLabel);
    s.badge = tripBookingsPill(QString(), QStringLiteral("sectionCount"), head);
    headRow->addWidget(s.badge);
    // Keeps the count beside the title and pushes the arrow to the right edge.
    headRow->addStretch(1);
    auto* arrow = iconLabel(QStringLiteral("expand_less"), 20, QColor(), head);
    headRow->addWidget(arrow);
    // A tool button works out its size from its own text and icon, not from a layout placed inside
    // it, so the header's height has to be given.
    head->setMinimumHeight(40);
    layout->addWidget(head);

    s.body = new QWidget(card);
    s.body->setObjectName(QStringLiteral("sectionBody"));
    s.bodyLayout = new QVBoxLayout(s.body);
    s.bodyLayout->setContentsMargins(0, 0, 0, 0);
    s.bodyLayout->setSpacing(2);
    s.body->setVisible(s.expanded);
    layout->addWidget(s.body);
    // Looks the section up by key on each click, since rebuildAll() clears sections_ and a kept
    // reference would dangle. Hiding the body leaves its rows in place, so opening it again builds
    // nothing.
    connect(head, &QToolButton::clicked, this, [this, key, arrow] {
        auto it = sections_.find(key);
        if (it == sections_.end())
            return;
        it->second.expanded = !it->second.expanded;
        it->second.body->setVisible(it->second.expanded);
        arrow->setText(iconGlyph(it->second.expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more")));
    });
    s.header = head;
    s.card = card;
    // Before the stretch that closes the column, in the sections' order.
    const auto index = std::find(order_.begin(), order_.end(), key) - order_.begin();
    // Counts the cards already drawn for the sections that come earlier. With order group, a, b, c
    // and cards for group and b, section a goes in at 1 and c at 2.
    int at = 0;
    for (auto it = order_.begin(); it != order_.begin() + index; ++it) {
        const auto found = sections_.find(*it);
        if (found != sections_.end() && found->second.card)
            ++at;
    }
    column_->insertWidget(at, card);
    // A layout shows what is added to a shown page only a turn of the event
    // loop later: the first frame would miss it.
    card->show();
}

// Empties the body and resets the progress marks, so the next buildSection() starts again from the
// head. The card, its header and the expanded flag stay.
void TripBookingsScreen::clearBody(Section& s)
{
    // takeAt() gives up the item, and deleting an item does not delete its widget, so each is
    // deleted on its own.
    while (QLayoutItem* item = s.bodyLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            delete w;
        delete item;
    }
    s.rowWidgets.clear();
    s.builtRows = 0;
    s.headBuilt = false;
    s.tailBuilt = false;
}

// Redraws one card where it stands. A section not drawn yet is skipped, as it will be built from
// fresh data anyway.
void TripBookingsScreen::refreshSection(const QString& key)
{
    auto it = sections_.find(key);
    if (it == sections_.end() || !it->second.card)
        return;
    Section& s = it->second;
    clearBody(s);
    s.rows = rowsFor(key);
    s.status = statusFor(key);
    setTripBookingsCount(s.badge, countFor(key));
    bool done = false;
    // Without a limit the section is finished in this one call, even if it was half drawn before.
    // That is why it can leave pending_ on the next line.
    buildSection(key, INT_MAX, done);
    pending_.erase(std::remove(pending_.begin(), pending_.end(), key), pending_.end());
    pageGrew();
}

// Builds a section in steps that can be broken off and resumed: card, head, rows, tail. The
// Section's marks say how far it got, done tells whether it is complete, and the result is the
// height added by this call.
int TripBookingsScreen::buildSection(const QString& key, int budget, bool& done)
{
    Section& s = sections_[key];
    int used = 0;
    if (!s.card) {
        // The rows are kept as a snapshot: later batches go on from the same list, and
        // stateChanged() compares against it to see whether the card is out of date.
        s.rows = rowsFor(key);
        s.status = statusFor(key);
        createCard(key, s);
        setTripBookingsCount(s.badge, countFor(key));
        // The card's frame and header are counted at a flat 56 pixels instead of being measured.
        used += 56;
    }
    if (!s.headBuilt) {
        // Set even if makeHead() returns null, so a resumed section does not ask again and put a
        // head below its rows.
        s.headBuilt = true;
        if (QWidget* head = makeHead(key, s)) {
            s.bodyLayout->addWidget(head);
            head->show();
            used += head->sizeHint().height();
        }
    }
    // The budget is checked before each row, so the last one may overshoot it. With a budget of
    // 300, a new card at 56 and rows of 60, used goes 116, 176, 236, 296, 356: five rows.
    while (s.builtRows < s.rows.size() && used < budget) {
        QWidget* tile = makeTile(key, s.rows[s.builtRows]);
        s.bodyLayout->addWidget(tile);
        tile->show();
        s.rowWidgets.push_back(tile);
        ++s.builtRows;
        used += tile->sizeHint().height();
    }
    // Waits for the last row so that the add button ends up below them all. The budget is not
    // checked here, and a null tail still marks the section complete.
    if (s.builtRows == s.rows.size() && !s.tailBuilt) {
        s.tailBuilt = true;
        if (QWidget* tail = makeTail(key, s)) {
            s.bodyLayout->addWidget(tail);
            tail->show();
            used += tail->sizeHint().height();
        }
    }
    done = s.tailBuilt;
    return used;
}

// Gives the line above the rows, or null when the list has loaded and has rows. Loading and
// failure are tested before emptiness, so an empty list is not called "No bookings entered." while
// its content is still unknown.
QWidget* TripBookingsScreen::makeHead(const QString& key, const Section& s)
{
    const bool group = key == kGroupSection;
    if (s.status == TripBookingsListStatus::loading) {
        auto* spinner = new Spinner(s.body, 20);
        spinner->setObjectName(QStringLiteral("sectionLoading"));
        return spinner;
    }
    if (s.status == TripBookingsListStatus::failed) {
        auto* line = new QWidget(s.body);
        line->setObjectName(QStringLiteral("sectionFailed"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 4, 0, 4);
        row->addWidget(tripBookingsSmallText(QStringLiteral("Could not load these bookings."), line, TextTone::error), 1);
        auto* retry = new QPushButton(icon(QStringLiteral("refresh")), QStringLiteral("Retry"), line);
        retry->setObjectName(QStringLiteral("sectionRetry"));
        setButtonVariant(retry, ButtonVariant::text);
        connect(retry, &QPushButton::clicked, this, [this, key, group] {
            if (group)
                state_->retryGroup();
            else
                state_->retryMember(key);
        });
        row->addWidget(retry);
        return line;
    }
    if (!s.rows.empty())
        return nullptr;
    const QString text = group ? QStringLiteral("No group bookings. Add one to share a booking across multiple members.")
                               : QStringLiteral("No bookings entered.");
    auto* empty = tripBookingsSmallText(text, s.body);
    empty->setObjectName(QStringLiteral("sectionEmpty"));
    empty->setWordWrap(true);
    empty->setContentsMargins(4, 4, 4, 4);
    return empty;
}

// Gives the add button, or null when the viewer may not add: the group section needs an admin, a
// member's section needs mayChange() for that member.
QWidget* TripBookingsScreen::makeTail(const QString& key, const Section& s)
{
    const bool group = key == kGroupSection;
    if (group ? !state_->isAdmin() : !state_->mayChange(key))
        return nullptr;
    auto* add = new QPushButton(icon(QStringLiteral("add")),
        group ? QStringLiteral("Add group booking") : QStringLiteral("Add booking"), s.body);
    add->setObjectName(QStringLiteral("sectionAdd"));
    setButtonVariant(add, ButtonVariant::outlined);
    QPointer<TripBookingsState> state(state_);
    connect(add, &QPushButton::clicked, this, [state, key, group] {
        if (!state)
            return;
        // A click handler cannot await, so the task is handed to runInBackground() with a name for
        // it.
        runInBackground(group ? state->addGroupBooking() : state->addIndividualBooking(key),
            QStringLiteral("TripBookingsScreen.add"));
    });
    // The holder's stretch keeps the button at its natural width; put straight into the body's
    // column it would fill the whole row.
    auto* holder = new QWidget(s.body);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 6, 0, 0);
    row->addWidget(add);
    row->addStretch(1);
    return holder;
}

// Builds one row: icon, text column, then actions. Group rows carry their actions as buttons,
// member rows in a "⋮" menu. It has no parent until buildSection() adds it to the body's layout.
QWidget* TripBookingsScreen::makeTile(const QString& key, const TripBookingRow& row)
{
    const bool groupTile = key == kGroupSection;
    const TripBooking& booking = row.booking;
    QPointer<TripBookingsState> state(state_);
    // Each action runs on the booking as it was drawn; a later change
    // redraws the row with the new one.
    const auto run = [state](std::function<QCoro::Task<>(TripBookingsState&)> action) {
        // Wraps an action as a plain callback without arguments, so the same one can serve the
        // tile, a button or a menu entry. The state is checked at the time of the click, not when
        // the row is drawn.
        return [state, action = std::move(action)] {
            if (state)
                runInBackground(action(*state), QStringLiteral("TripBookingsScreen.action"));
        };
    };
    // A shared row in a member's section stands for a group booking, so it is edited as one: a
    // shared hotel listed under member a opens through editGroupBooking(), not as a's own.
    const bool editsGroup = groupTile || row.shared;
    // Stays empty without canEdit. The tile's tap, its hand cursor and the menu's "Edit" entry all
    // depend on that emptiness.
    std::function<void()> edit;
    if (row.canEdit)
        edit = editsGroup ? run([booking](TripBookingsState& s) { return s.editGroupBooking(booking); })
                          : run([booking, key](TripBookingsState& s) { return s.editIndividualBooking(key, booking); });
    std::function<void()> view = run([booking](TripBookingsState& s) { return s.viewDocument(booking); });
    std::function<void()> remove = groupTile
        ? run([booking](TripBookingsState& s) { return s.deleteGroupBooking(booking); })
        : run([booking, key](TripBookingsState& s) { return s.deleteIndividualBooking(key, booking); });

    auto* tile = new TripBookingTileFrame(nullptr);
    tile->setProperty("bookingId", booking.id);
    tile->setProperty("shared", row.shared);
    tile->onActivate = edit;
    if (edit)
        tile->setCursor(Qt::PointingHandCursor);
    auto* actions = new RowActions(tile);
    auto* line = new QHBoxLayout(tile);
    line->setContentsMargins(8, 6, 4, 6);
    line->setSpacing(10);
    const QColor primary = AppThemes::current().colors.primary;
    line->addWidget(iconLabel(TripBookingsState::kindIcon(booking), 22, groupTile ? primary : QColor(), tile), 0,
        Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto* title = new TripBookingsElidedLabel(booking.title, tile);
    title->setObjectName(QStringLiteral("bookingTitle"));
    setTextStyle(title, TextRole::bodyLarge);
    if (groupTile) {
        // Starts from the label's own font so that just the weight changes.
        QFont bold = title->font();
        bold.setWeight(QFont::DemiBold);
        title->setFont(bold);
    }
    titleRow->addWidget(title);
    if (row.shared)
        titleRow->addWidget(tripBookingsPill(QStringLiteral("Shared"), QStringLiteral("sharedBadge"), tile));
    titleRow->addStretch(1);
    text->addLayout(titleRow);

    // A missing link and an empty one are treated alike: neither gets a button.
    const QString link = booking.bookingUrl.value_or(QString());
    // With neither date nor link the line is left out altogether, so the row stays one line high.
    if (booking.date || !link.isEmpty()) {
        auto* sub = new QHBoxLayout;
        sub->setSpacing(8);
        if (booking.date) {
            // The day is taken after conversion to local time, so it is the viewer's: 23:30 UTC on
            // 4 March shows as 5 Mar for someone at UTC+1.
            auto* date = tripBookingsSmallText(booking.date->toLocalTime().date().toString(kTripBookingsDateFormat), tile);
            date->setObjectName(QStringLiteral("bookingDate"));
            sub->addWidget(date);
        }
        if (!link.isEmpty()) {
            auto* open = new QToolButton(tile);
            open->setObjectName(QStringLiteral("bookingLink"));
            open->setAutoRaise(true);
            open->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            open->setIcon(icon(QStringLiteral("open_in_new"), primary));
            open->setIconSize(QSize(14, 14));
            open->setText(TripBookingsState::urlLabel(link));
            // The button's text is what urlLabel() makes of the link, so the tooltip gives the
            // address in full.
            open->setToolTip(link);
            open->setCursor(Qt::PointingHandCursor);
            QFont font = open->font();
            font.setUnderline(true);
            open->setFont(font);
            setTextTone(open, TextTone::primary);
            connect(open, &QToolButton::clicked, this,
                run([booking](TripBookingsState& s) { return s.openLink(booking); }));
            sub->addWidget(open);
        }
        sub->addStretch(1);
        text->addLayout(sub);
    }
    // Just the group section lists who a booking applies to; in a member's section the "Shared"
    // badge stands in for this.
    if (groupTile && !booking.memberUids.isEmpty()) {
        auto* chips = new WrapRow(4, tile);
        chips->setObjectName(QStringLiteral("bookingMembers"));
        for (const QString& uid : booking.memberUids)
            chips->add(tripBookingsPill(state_->chipName(uid), QStringLiteral("memberChip"), chips));
        text->addWidget(chips);
    }
    // The text column takes the spare width, so the buttons added to the line after it sit at the
    // right edge.
    line->addLayout(text, 1);

    // Group rows end here with at most two buttons; editing is by tapping the row. Copying and
    // moving exist for member rows alone, which is why those have a menu.
    if (groupTile) {
        if (row.canViewDocument) {
            auto* document = new QToolButton(tile);
            document->setObjectName(QStringLiteral("bookingViewDocument"));
            document->setAutoRaise(true);
            document->setIcon(icon(QStringLiteral("description")));
            document->setToolTip(QStringLiteral("View document"));
            connect(document, &QToolButton::clicked, this, view);
            line->addWidget(document, 0, Qt::AlignVCenter);
            // It also says there is a document, so it stays at rest.
            RowActions::Button options;
            options.hiddenAtRest = false;
            actions->addButton(document, options);
        }
        if (row.canDelete) {
            auto* bin = new QToolButton(tile);
            bin->setObjectName(QStringLiteral("bookingDelete"));
            bin->setAutoRaise(true);
            bin->setIcon(icon(QStringLiteral("delete"), AppThemes::current().colors.error));
            bin->setToolTip(QStringLiteral("Delete"));
            connect(bin, &QToolButton::clicked, this, remove);
            line->addWidget(bin, 0, Qt::AlignVCenter);
            RowActions::Button options;
            options.destructive = true;
            options.shortcut = QKeySequence(Qt::Key_Delete);
            actions->addButton(bin, options);
        }
        return tile;
    }

    if (row.hasMenu()) {
        auto* more = new QToolButton(tile);
        more->setObjectName(QStringLiteral("bookingMenu"));
        more->setAutoRaise(true);
        more->setText(QStringLiteral("⋮"));
        more->setToolTip(QStringLiteral("More"));
        // Opens the menu on a plain press; the button has no action of its own.
        more->setPopupMode(QToolButton::InstantPopup);
        // The "⋮" already says it opens a menu.
        more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        // setMenu() does not take ownership, so the menu is made a child of its button and is
        // deleted along with the row.
        auto* menu = new QMenu(more);
        if (edit)
            menu->addAction(icon(QStringLiteral("edit")), QStringLiteral("Edit"), this, edit);
        if (row.canViewDocument)
            menu->addAction(icon(QStringLiteral("description")), QStringLiteral("View document"), this, view);
        // key names the member whose section the row is in, so the state knows whose booking is
        // being copied; moving passes it for the same reason.
        if (row.canCopy)
            menu->addAction(icon(QStringLiteral("content_copy")), QStringLiteral("Copy to member"), this,
                run([booking, key](TripBookingsState& s) { return s.copyToMember(key, booking); }));
        if (row.canMove)
            menu->addAction(icon(QStringLiteral("group_add")), QStringLiteral("Move to group booking"), this,
                run([booking, key](TripBookingsState& s) { return s.moveToGroup(key, booking); }));
        if (row.canDelete) {
            QAction* del = menu->addAction(
                icon(QStringLiteral("delete"), AppThemes::current().colors.error), QStringLiteral("Delete"), this, remove);
            del->setObjectName(QStringLiteral("bookingMenuDelete"));
        }
        more->setMenu(menu);
        line->addWidget(more, 0, Qt::AlignVCenter);
        actions->addButton(more);
    }
    return tile;
}

} // namespace orvello
