/*
 * Builds the booking form and keeps its widgets in step with a BookingEditState, which holds the
 * booking being edited. Edits and picks go to the state through its setters, and the state's
 * changed signal runs refresh(), which sets captions, tile texts, checked chips, visibility and
 * the busy look from it. The constructor's order matters: the state must exist before buildForm()
 * reads labels and members from it, and the form and the buttons must exist before the first
 * refresh(). Pickers, uploads and the save are coroutines started from button clicks, and those
 * here that touch the dialog after waiting first check that it still exists.
 */
#include "app/features/trip_admin/screens/booking_edit_dialog.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/chip.h"
#include "app/shared/widgets/date_time_pickers.h"
#include "app/shared/widgets/document_viewer.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/wrap_row.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace orvello {

namespace {

// Doubles as a marker: refresh() compares a tile's text with this to decide whether to mute it, so
// a real value must never be shown as this text.
const QString kBookingEditUnset = QStringLiteral("—");

QLabel* bookingEditCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Label text is shown literally, so a caption containing characters such as "<" is not taken
    // for rich text.
    label->setTextFormat(Qt::PlainText);
    setTextStyle(label, TextRole::labelMedium);
    setTextTone(label, TextTone::muted);
    return label;
}

// A caption over an outlined button that shows the value or "—".
QWidget* bookingEditTile(const QString& objectName, QLabel*& caption, QPushButton*& button, QWidget* parent)
{
    auto* tile = new QWidget(parent);
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The caption starts empty. refresh() fills it for the date tiles, whose wording comes from
    // the state, while buildForm() sets the fixed "Departure" and "Arrival".
    caption = bookingEditCaption(QString(), tile);
    button = new QPushButton(kBookingEditUnset, tile);
    button->setObjectName(objectName);
    // Qt lets Enter in a dialog press an auto-default button; with this off, Enter in a text field
    // does not open a picker.
    button->setAutoDefault(false);
    setButtonVariant(button, ButtonVariant::outlined);
    layout->addWidget(caption);
    layout->addWidget(button);
    return tile;
}

// Puts two widgets side by side at equal width. refresh() recognises such a holder by its
// QHBoxLayout, so another layout class here would leave the holder of two hidden fields standing
// in the form as an empty row with its spacing.
QWidget* bookingEditPair(QWidget* left, QWidget* right, QWidget* parent)
{
    auto* pair = new QWidget(parent);
    auto* layout = new QHBoxLayout(pair);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    left->setParent(pair);
    right->setParent(pair);
    layout->addWidget(left, 1);
    layout->addWidget(right, 1);
    return pair;
}

} // namespace

BookingEditPrompts defaultBookingEditPrompts(QWidget* context, TripBookingsBackend backend)
{
    BookingEditPrompts prompts;
    prompts.pickDocument = []() -> QCoro::Task<std::optional<PickedFile>> {
        std::optional<PickedFile> picked = co_await pickFile(BookingEditState::documentExtensions());
        co_return picked;
    };
    prompts.showBanner = [](QString text) { BannerQueue::instance().show(text); };
    // The prompt may be called after the context widget is gone, so it keeps a QPointer, which
    // then reads as null, and its own copy of the resolver.
    prompts.viewDocument = [guard = QPointer<QWidget>(context), resolve = backend.getDownloadUrl](
                               QString path) -> QCoro::Task<> {
        // Captures belong to the lambda object, not to the coroutine's frame. Copying them into
        // locals before the first co_await keeps them valid even if the prompt is replaced while
        // the viewer is open.
        const QPointer<QWidget> where = guard;
        const DocumentAddressResolver resolver = resolve;
        co_await orvello::viewDocument(where, resolver, path);
    };
    return prompts;
}

BookingEditDialog::BookingEditDialog(BookingEditRequest request, TripBookingsBackend backend, QWidget* parent)
    : AppDialog(request.existing ? QStringLiteral("Edit Booking") : QStringLiteral("Add Booking"), parent)
{
    setObjectName(QStringLiteral("bookingEditDialog"));
    // The request can be moved from here because the title above has already read
    // request.existing. The backend is not moved, since the next line still needs it.
    state_ = new BookingEditState(std::move(request), backend, this);
    state_->setPrompts(defaultBookingEditPrompts(this, backend));
    // Together with the minimum below this fixes the width at 480, while the height may vary up to
    // 640; a longer form scrolls.
    setMaximumSize(kMaxWidth, kMaxHeight);
    setMinimumWidth(kMaxWidth);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("bookingForm"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(buildForm());
    scroll->setMinimumHeight(360);
    setBody(scroll);

    cancel_ = addButton(QStringLiteral("Cancel"), ButtonVariant::text, [this] { dismiss(); });
    cancel_->setObjectName(QStringLiteral("bookingCancel"));
    // The caption is read from the state once, here; refresh() later changes the button's icon and
    // enabled state but not its text.
    save_ = addButton(state_->saveText(), ButtonVariant::filled, [this] { runInBackground(save(), {}); });
    save_->setObjectName(QStringLiteral("bookingSave"));
    save_->setIcon(icon(QStringLiteral("save")));
    // Stands where the icon was while a save or an upload runs.
    saving_ = new Spinner(save_, 16);
    saving_->hide();

    // Beside the title, as on any form that closes without saving.
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("bookingClose"));
    close_->setAutoRaise(true);
    close_->setIcon(icon(QStringLiteral("close")));
    close_->setIconSize(QSize(20, 20));
    close_->setToolTip(QStringLiteral("Close"));
    connect(close_, &QToolButton::clicked, this, [this] { dismiss(); });

    // Connected only after the widgets exist, because refresh() uses nearly all of them without
    // null checks. The direct call that follows gives the form its first captions, values and
    // visibility.
    connect(state_, &BookingEditState::changed, this, &BookingEditDialog::refresh);
    refresh();
}

void BookingEditDialog::resizeEvent(QResizeEvent* event)
{
    AppDialog::resizeEvent(event);
    // A resize can arrive while the constructor is still running, before the button has been made.
    if (!close_)
        return;
    close_->resize(close_->sizeHint());
    // The button is outside any layout and has to be placed by hand after each resize. At a dialog
    // width of 480 and a button width of 28, x is 480 - 28 - 16 = 436.
    close_->move(width() - close_->width() - 16, 20);
    // Keeps the button above sibling widgets that would otherwise cover it and take its clicks.
    close_->raise();
}

void BookingEditDialog::setPrompts(BookingEditPrompts prompts)
{
    state_->setPrompts(std::move(prompts));
}

// Makes one captioned input and files its row, label and input under the field's enum value.
// refresh() walks these arrays from 0 to kBookingTextFieldCount without null checks, so a new
// field must also be given a row in buildForm().
QWidget* BookingEditDialog::addTextRow(QWidget* parent, BookingTextField field, bool multiLine)
{
    const int i = static_cast<int>(field);
    auto* row = new QWidget(parent);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    labels_[i] = bookingEditCaption(state_->label(field), row);
    layout->addWidget(labels_[i]);
    if (multiLine) {
        auto* edit = new QPlainTextEdit(row);
        // Tab moves on to the next field, as in the single-line inputs, instead of typing a tab
        // character.
        edit->setTabChangesFocus(true);
        // Room for two lines plus 18 pixels: with a line spacing of 17 the height is 17 * 2 + 18 =
        // 52. Longer text scrolls inside the field.
        edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 2 + 18);
        edit->setPlainText(state_->text(field));
        // textChanged also fires for changes made by code, so it is connected after the initial
        // text is set; otherwise filling the field would write back to the state. The signal
        // carries no text, hence the captured edit.
        connect(edit, &QPlainTextEdit::textChanged, this,
            [this, field, edit] { state_->setText(field, edit->toPlainText()); });
        fields_[i] = edit;
    } else {
        auto* edit = new QLineEdit(state_->text(field), row);
        // textEdited fires only for the user's own edits, so setting the text from code does not
        // reach the state.
        connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) { state_->setText(field, text); });
        fields_[i] = edit;
    }
    fields_[i]->setAccessibleName(state_->label(field));
    layout->addWidget(fields_[i]);
    rows_[i] = row;
    return row;
}

QWidget* BookingEditDialog::buildForm()
{
    // Made without a parent because the scroll area takes ownership in setWidget().
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(12);

    column->addWidget(bookingEditCaption(QStringLiteral("Booking type"), form));
    auto* types = new WrapRow(8, form);
    auto* typeGroup = new QButtonGroup(this);
    // Each type the state can report needs an entry here, since refresh() dereferences the chip it
    // looks up for the current type. The same holds for the modes below.
    const std::pair<BookingType, std::pair<QString, QString>> typeChips[] = {
        {BookingType::transport, {QStringLiteral("Transport"), QStringLiteral("commute")}},
        {BookingType::accommodation, {QStringLiteral("Hotel"), QStringLiteral("hotel")}},
        {BookingType::transfer, {QStringLiteral("Transfer"), QStringLiteral("directions_car")}},
        {BookingType::other, {QStringLiteral("Other"), QStringLiteral("more_horiz")}},
    };
    for (const auto& [type, look] : typeChips) {
        auto* chip = new ChoiceChip(look.first, types);
        chip->setIconName(look.second);
        chip->setCheckable(true);
        typeGroup->addButton(chip);
        types->add(chip);
        typeChips_[type] = chip;
        // Uses clicked rather than toggled: refresh() calls setChecked(), which emits toggled but
        // not clicked, so updating the chips does not feed back into the state. The init-capture
        // copies the structured binding, which lambdas could not capture by name before C++20.
        connect(chip, &QAbstractButton::clicked, this, [this, type = type] { state_->setType(type); });
    }
    // Exclusivity lets refresh() check just the current chip; the group unchecks the previous one.
    typeGroup->setExclusive(true);
    column->addWidget(types);

    modeRow_ = new QWidget(form);
    auto* modeLayout = new QVBoxLayout(modeRow_);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->setSpacing(6);
    modeLayout->addWidget(bookingEditCaption(QStringLiteral("Mode of transport"), modeRow_));
    auto* modes = new WrapRow(8, modeRow_);
    auto* modeGroup = new QButtonGroup(this);
    const std::pair<TransportMode, std::pair<QString, QString>> modeChips[] = {
        {TransportMode::flight, {QStringLiteral("Flight"), QStringLiteral("flight")}},
        {TransportMode::train, {QStringLiteral("Train"), QStringLiteral("train")}},
        {TransportMode::bus, {QStringLiteral("Bus"), QStringLiteral("directions_bus")}},
        {TransportMode::coach, {QStringLiteral("Coach"), QStringLiteral("airport_shuttle")}},
        {TransportMode::ferry, {QStringLiteral("Ferry"), QStringLiteral("directions_boat")}},
        {TransportMode::other, {QStringLiteral("Other"), QStringLiteral("commute")}},
    };
    for (const auto& [mode, look] : modeChips) {
        auto* chip = new ChoiceChip(look.first, modes);
        chip->setIconName(look.second);
        chip->setCheckable(true);
        modeGroup->addButton(chip);
        modes->add(chip);
        modeChips_[mode] = chip;
        connect(chip, &QAbstractButton::clicked, this, [this, mode = mode] { state_->setMode(mode); });
    }
    modeGroup->setExclusive(true);
    modeLayout->addWidget(modes);
    column->addWidget(modeRow_);

    column->addWidget(addTextRow(form, BookingTextField::title, false));
    column->addWidget(addTextRow(form, BookingTextField::reference, false));
    column->addWidget(addTextRow(form, BookingTextField::bookingUrl, false));

    QWidget* start = bookingEditTile(QStringLiteral("bookingDate"), dateCaption_, date_, form);
    QWidget* end = bookingEditTile(QStringLiteral("bookingEndDate"), endDateCaption_, endDate_, form);
    column->addWidget(bookingEditPair(start, end, form));
    // The flag passed to pickDate() selects the tile: false for the start date, true for the end
    // date. pickTime() below uses it likewise for departure and arrival.
    connect(date_, &QPushButton::clicked, this, [this] { runInBackground(pickDate(false), {}); });
    connect(endDate_, &QPushButton::clicked, this, [this] { runInBackground(pickDate(true), {}); });

    column->addWidget(addTextRow(form, BookingTextField::vehicleNumber, false));
    column->addWidget(bookingEditPair(
        addTextRow(form, BookingTextField::from, false), addTextRow(form, BookingTextField::to, false), form));
    column->addWidget(bookingEditPair(
        addTextRow(form, BookingTextField::iataFrom, false), addTextRow(form, BookingTextField::iataTo, false), form));
    // These captions stay local because their text is fixed, unlike the date captions, which
    // refresh() rewrites.
    QLabel* departureCaption = nullptr;
    QLabel* arrivalCaption = nullptr;
    QWidget* departure = bookingEditTile(QStringLiteral("bookingDeparture"), departureCaption, departure_, form);
    QWidget* arrival = bookingEditTile(QStringLiteral("bookingArrival"), arrivalCaption, arrival_, form);
    departureCaption->setText(QStringLiteral("Departure"));
    arrivalCaption->setText(QStringLiteral("Arrival"));
    // Kept as a member because this pair holds no text fields, so the loop in refresh() that hides
    // paired fields does not reach it.
    timesRow_ = bookingEditPair(departure, arrival, form);
    column->addWidget(timesRow_);
    connect(departure_, &QPushButton::clicked, this, [this] { runInBackground(pickTime(false), {}); });
    connect(arrival_, &QPushButton::clicked, this, [this] { runInBackground(pickTime(true), {}); });
    column->addWidget(addTextRow(form, BookingTextField::seatNumber, false));
    column->addWidget(addTextRow(form, BookingTextField::hotelName, false));
    column->addWidget(addTextRow(form, BookingTextField::address, true));
    column->addWidget(addTextRow(form, BookingTextField::details, true));

    // Decided once, while the form is built. For a booking that is not in group mode, membersBox_
    // and toggleAll_ stay null and memberChips_ stays empty.
    if (state_->isGroupMode()) {
        membersBox_ = new QWidget(form);
        membersBox_->setObjectName(QStringLiteral("bookingMembers"));
        auto* box = new QVBoxLayout(membersBox_);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(6);
        auto* head = new QHBoxLayout;
        head->addWidget(bookingEditCaption(QStringLiteral("Assign to members"), membersBox_), 1);
        toggleAll_ = new QPushButton(membersBox_);
        toggleAll_->setObjectName(QStringLiteral("bookingToggleAll"));
        toggleAll_->setAutoDefault(false);
        setButtonVariant(toggleAll_, ButtonVariant::text);
        connect(toggleAll_, &QPushButton::clicked, this, [this] { state_->toggleAllMembers(); });
        head->addWidget(toggleAll_);
        box->addLayout(head);
        auto* chips = new WrapRow(8, membersBox_);
        // The member list is read once, so a member who joins while the form is open gets no chip.
        for (const auto& [uid, name] : state_->members()) {
            auto* chip = new FilterChip(name, chips);
            chip->setCheckable(true);
            chips->add(chip);
            memberChips_[uid] = chip;
            connect(chip, &QAbstractButton::clicked, this, [this, uid = uid] { state_->toggleMember(uid); });
        }
        box->addWidget(chips);
        column->addWidget(membersBox_);
    }

    auto* documents = new QHBoxLayout;
    documents->setSpacing(8);
    attach_ = new QPushButton(icon(QStringLiteral("attach_file")), QStringLiteral("Attach document (PDF / image)"), form);
    attach_->setObjectName(QStringLiteral("bookingAttach"));
    view_ = new QPushButton(icon(QStringLiteral("visibility")), QStringLiteral("View document"), form);
    view_->setObjectName(QStringLiteral("bookingViewDocument"));
    replace_ = new QPushButton(icon(QStringLiteral("upload")), QStringLiteral("Replace"), form);
    replace_->setObjectName(QStringLiteral("bookingReplace"));
    for (QPushButton* button : {attach_, view_, replace_}) {
        button->setAutoDefault(false);
        setButtonVariant(button, ButtonVariant::outlined);
        documents->addWidget(button, 1);
    }
    // Attaching and replacing run the same upload; the two buttons differ only in when refresh()
    // shows them.
    connect(attach_, &QPushButton::clicked, this, [this] { runInBackground(state_->uploadDocument(), {}); });
    connect(replace_, &QPushButton::clicked, this, [this] { runInBackground(state_->uploadDocument(), {}); });
    connect(view_, &QPushButton::clicked, this, [this] { runInBackground(state_->viewDocument(), {}); });
    column->addLayout(documents);
    // Takes up the spare height when hidden rows make the form shorter than the scroll area, so
    // the remaining rows stay together at the top.
    column->addStretch(1);
    return form;
}

Chip* BookingEditDialog::typeChip(BookingType type) const
{
    // Looks up with find() because operator[] would insert a null chip for an unknown type and
    // cannot be used in a const method.
    const auto it = typeChips_.find(type);
    return it == typeChips_.end() ? nullptr : it->second;
}

Chip* BookingEditDialog::modeChip(TransportMode mode) const
{
    const auto it = modeChips_.find(mode);
    return it == modeChips_.end() ? nullptr : it->second;
}

// Returns null for an unknown uid, and for any uid when the booking is not in group mode.
Chip* BookingEditDialog::memberChip(const QString& uid) const
{
    const auto it = memberChips_.find(uid);
    return it == memberChips_.end() ? nullptr : it->second;
}

// Brings the widgets in line with the state and can be run repeatedly. It leaves the contents of
// the text inputs alone, because rewriting them during typing would move the cursor; a text
// changed in the state by other code therefore does not appear in its input.
void BookingEditDialog::refresh()
{
    const BookingEditState& s = *state_;
    // operator[] adds a null entry for a missing key, so this line and the next rely on
    // buildForm() having made a chip for the current type and mode.
    typeChips_[s.type()]->setChecked(true);
    modeChips_[s.mode()]->setChecked(true);
    modeRow_->setVisible(s.showsTransportFields());
    for (int i = 0; i < kBookingTextFieldCount; ++i) {
        const auto field = static_cast<BookingTextField>(i);
        rows_[i]->setVisible(s.isShown(field));
        labels_[i]->setText(s.label(field));
        // A pair of fields side by side goes with its fields.
        QWidget* holder = rows_[i]->parentWidget();
        // The layout check separates a pair's holder from the form itself, which is the parent of
        // an unpaired row and has a vertical layout; without it, one hidden field could hide the
        // whole form. Both fields of a pair write to the same holder and the later index wins, so
        // they must be shown or hidden together.
        if (holder && holder->layout() && qobject_cast<QHBoxLayout*>(holder->layout()))
            holder->setVisible(s.isShown(field));
    }
    timesRow_->setVisible(s.showsTransportFields());
    dateCaption_->setText(s.dateLabel());
    endDateCaption_->setText(s.endDateLabel());
    const auto day = [](const std::optional<QDate>& d) {
        return d ? d->toString(QStringLiteral("d MMM yyyy")) : kBookingEditUnset;
    };
    // Times follow the system locale, so half past two in the afternoon may read "14:30" or "2:30
    // PM", while dates keep one fixed pattern.
    const auto time = [](const std::optional<QTime>& t) {
        return t ? QLocale::system().toString(*t, QLocale::ShortFormat) : kBookingEditUnset;
    };
    date_->setText(day(s.date()));
    endDate_->setText(day(s.endDate()));
    departure_->setText(time(s.departure()));
    arrival_->setText(time(s.arrival()));
    // Reads back the texts set just above, so it has to come after them.
    for (QPushButton* tile : {date_, endDate_, departure_, arrival_})
        setTextTone(tile, tile->text() == kBookingEditUnset ? TextTone::muted : TextTone::normal);

    if (membersBox_) {
        toggleAll_->setText(s.allMembersSelected() ? QStringLiteral("Deselect all") : QStringLiteral("Select all"));
        for (const auto& [uid, chip] : memberChips_)
            chip->setChecked(s.selectedMembers().contains(uid));
    }

    // A non-empty path counts as an attached document: the row then offers View and Replace,
    // otherwise only Attach.
    const bool hasDocument = !s.documentPath().isEmpty();
    attach_->setVisible(!hasDocument);
    view_->setVisible(hasDocument);
    replace_->setVisible(hasDocument);
    // Only these four are locked during a save or an upload. Cancel and the close button keep
    // working, so the dialog can go away before the operation ends.
    for (QPushButton* button : {attach_, view_, replace_, save_})
        button->setEnabled(!s.isBusy());
    save_->setIcon(s.isBusy() ? QIcon() : icon(QStringLiteral("save")));
    // Centres the spinner vertically: a 40 pixel button and a 16 pixel spinner give y = (40 - 16)
    // / 2 = 12. The lower bound of 0 keeps it from starting above a button shorter than itself.
    saving_->move(12, std::max(0, (save_->height() - saving_->height()) / 2));
    saving_->setVisible(s.isBusy());
}

QCoro::Task<> BookingEditDialog::pickDate(bool end)
{
    // The dialog may be destroyed while the picker is open. The pointer is then null, and the
    // check after the wait stops before state_ is touched; a cancelled picker also leaves the date
    // as it was.
    QPointer<BookingEditDialog> self(this);
    const std::optional<QDate> current = end ? state_->endDate() : state_->date();
    DatePickerOptions options;
    options.initial = current.value_or(QDate::currentDate());
    // A booking already dated outside the usual span can still be moved
    // about its own date.
    options.first = std::min(BookingEditState::firstPickableDate(), options.initial);
    // Widening both ends keeps the initial date inside the range. If the usual span ended on 31
    // December 2030 and the booking was dated 5 January 2031, the last pickable day would become 5
    // January 2031.
    options.last = std::max(BookingEditState::lastPickableDate(), options.initial);
    options.parent = this;
    const std::optional<QDate> picked = co_await showAppDatePicker(options);
    if (!self || !picked)
        co_return;
    if (end)
        state_->setEndDate(*picked);
    else
        state_->setDate(*picked);
}

QCoro::Task<> BookingEditDialog::pickTime(bool arrival)
{
    QPointer<BookingEditDialog> self(this);
    const std::optional<QTime> current = arrival ? state_->arrival() : state_->departure();
    TimePickerOptions options;
    // With no time set the picker receives a null QTime, which is distinct from midnight.
    options.initial = current.value_or(QTime());
    options.parent = this;
    const std::optional<QTime> picked = co_await showAppTimePicker(options);
    if (!self || !picked)
        co_return;
    if (arrival)
        state_->setArrival(*picked);
    else
        state_->setDeparture(*picked);
}

QCoro::Task<> BookingEditDialog::save()
{
    QPointer<BookingEditDialog> self(this);
    // No id means that nothing was stored, and the form stays open with its input. The test is on
    // the optional and not on the text, because an empty id is the valid result for a new booking.
    const std::optional<QString> id = co_await state_->save();
    if (self && id)
        finishWith(*id);
}

QCoro::Task<std::optional<QString>> showBookingEditDialog(
    QWidget* parent, BookingEditRequest request, TripBookingsBackend backend)
{
    auto* dialog = new BookingEditDialog(std::move(request), std::move(backend), parent);
    // Asks for a QString, the type save() passes to finishWith(). Closing the form without saving
    // gives an empty optional.
    std::optional<QString> id = co_await showAppDialog<QString>(dialog);
    co_return id;
}

} // namespace orvello
