/*
 * Builds the trip information page and keeps its widgets in step with a TripGroupInfoState, which
 * holds the texts, the chosen leader, the meeting points and the load and save flags. Edits go
 * from a widget signal into the state and come back through two signals. changed leads to refresh,
 * which picks the page and updates the picker, points and buttons; formReplaced leads to
 * fillFields, which also rewrites the text fields. Reading starts with the first show event.
 * Widgets made for one role only stay null for the other, so the redraw code tests for them first.
 */
#include "app/features/trip_admin/screens/trip_group_info_screen.h"

#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/changed_elsewhere.h"
#include "app/shared/widgets/row_actions.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/user_avatar.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

const QColor kTripInfoRed(0xE5, 0x39, 0x35);

// The arguments addField needs for one form row. The label is a plain literal that addField reads
// as UTF-8, and lines and kind go straight to ProfileField.
struct TripInfoFieldLayout {
    TripInfoField field;
    const char* label;
    int lines;
    ProfileField::Kind kind;
};

// Word wrap lets a long text, such as a meeting point an admin typed, grow downwards instead of
// forcing the form wider.
QLabel* tripInfoLabel(const QString& text, TextRole role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextStyle(label, role);
    label->setWordWrap(true);
    return label;
}

// The member's avatar as a picker icon: the photo once it has loaded, else
// the initials.
QIcon tripInfoAvatarIcon(const User& user)
{
    // A temporary widget that is drawn once and then dropped, so the icon is a snapshot and does
    // not follow later changes of the avatar.
    UserAvatar avatar(user.photoUrl, TripGroupInfoState::memberLabel(user), 14);
    avatar.resize(avatar.sizeHint());
    avatar.setAttribute(Qt::WA_DontShowOnScreen);
    // Twice the pixels at a device pixel ratio of 2 keeps the icon sharp on dense screens: an
    // avatar of 28 by 28 would give a pixmap of 56 by 56 that still paints at 28 by 28.
    QPixmap pixmap(avatar.size() * 2);
    pixmap.setDevicePixelRatio(2);
    // A new QPixmap has undefined contents, so it is cleared before drawing.
    pixmap.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the widget's own background out, so the
    // transparent fill stays visible around the avatar.
    avatar.render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
    return QIcon(pixmap);
}

} // namespace

// The order matters: build asks the state for the role and connects buttons to it, so the state
// comes first, and the two signals are connected only once the widgets their slots touch exist.
// The closing fillFields and refresh draw the state's starting values without waiting for a
// signal.
TripGroupInfoScreen::TripGroupInfoScreen(QString groupId, bool isAdmin, TripGroupInfoBackend backend, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"TripGroupInfoScreen"_s);
    // The state is a child of this widget, so Qt deletes it together with the screen.
    state_ = new TripGroupInfoState(std::move(groupId), isAdmin, std::move(backend), this);
    state_->setPrompts(defaultTripGroupInfoPrompts(this));
    build();
    connect(state_, &TripGroupInfoState::changed, this, &TripGroupInfoScreen::refresh);
    connect(state_, &TripGroupInfoState::formReplaced, this, &TripGroupInfoScreen::fillFields);
    fillFields();
    refresh();
}

TripGroupInfoScreen::~TripGroupInfoScreen() = default;

// Qt sends a show event each time the screen appears again. start returns at once after its first
// call, so showing the page twice does not open a second stream.
void TripGroupInfoScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    state_->start();
}

// Puts the header above a stack of three pages (loading, failed, form). refresh decides which one
// is on show.
void TripGroupInfoScreen::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    AppHeaderOptions options;
    options.title = u"Trip Information"_s;
    if (state_->isAdmin()) {
        auto* actions = new QWidget;
        auto* row = new QHBoxLayout(actions);
        row->setContentsMargins(0, 0, 0, 0);
        headerSave_ = headerActionButton(u"save"_s, u"Save"_s, u"tripInfoHeaderSave"_s, {}, actions);
        row->addWidget(headerSave_);
        // Shares the container with the header's save button; refresh shows one of the two at a
        // time.
        headerSpinner_ = new Spinner(actions, 20);
        headerSpinner_->setColor(Qt::white);
        headerSpinner_->setToolTip(u"Saving"_s);
        headerSpinner_->hide();
        row->addWidget(headerSpinner_);
        options.actions = {actions};
        connect(headerSave_, &QToolButton::clicked, this, &TripGroupInfoScreen::runSave);
    }
    header_ = new AppHeader(std::move(options), this);
    header_->setObjectName(u"tripInfoHeader"_s);
    layout->addWidget(header_);

    body_ = new QStackedWidget(this);
    loading_ = new QWidget(body_);
    loading_->setObjectName(u"tripInfoLoading"_s);
    auto* loadingColumn = new QVBoxLayout(loading_);
    loadingColumn->addWidget(new Spinner(loading_), 0, Qt::AlignCenter);
    body_->addWidget(loading_);

    failed_ = new QWidget(body_);
    failed_->setObjectName(u"tripInfoFailed"_s);
    auto* failedColumn = new QVBoxLayout(failed_);
    failedColumn->addStretch(1);
    retry_ = new QPushButton(icon(u"refresh"_s), u"Could not load; retry"_s, failed_);
    retry_->setObjectName(u"tripInfoRetry"_s);
    setButtonVariant(retry_, ButtonVariant::text);
    failedColumn->addWidget(retry_, 0, Qt::AlignCenter);
    failedColumn->addStretch(1);
    body_->addWidget(failed_);
    // Goes straight to the state: retry emits changed, and refresh then leaves the failed page.
    connect(retry_, &QPushButton::clicked, state_, &TripGroupInfoState::retry);

    form_ = new QWidget(body_);
    const ScrollPage page = makeScrollPage(form_, QMargins(16, 12, 16, 24), 10, PageWidth::Form);
    scroll_ = page.scroll;
    page.column->addWidget(buildForm(page.content));
    // Takes up the spare height, so a form shorter than the window stays at the top.
    page.column->addStretch(1);
    body_->addWidget(form_);
    layout->addWidget(body_, 1);
}

// Creates the form in reading order and stores each editor in fields_ under its enum value.
// Members get the read-only notice; admins get the picker, the add and save buttons and the hidden
// notice about changes made elsewhere. Values are not set here, that is left to fillFields and
// refresh.
QWidget* TripGroupInfoScreen::buildForm(QWidget* parent)
{
    const bool admin = state_->isAdmin();
    const ColorScheme& colors = AppThemes::current().colors;
    auto* form = new QWidget(parent);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    if (!admin) {
        notice_ = tripInfoLabel(u"Only group admins can edit this information."_s, TextRole::bodyMedium, form);
        notice_->setObjectName(u"tripInfoReadOnly"_s);
        notice_->setStyleSheet(u"QLabel { background: %1; border-radius: 8px; padding: 10px 12px; }"_s.arg(
            colors.surfaceContainerHigh.name()));
        column->addWidget(notice_);
    } else {
        changedNotice_ = new QFrame(form);
        changedNotice_->setObjectName(u"tripInfoChangedElsewhere"_s);
        // The selector names the frame itself. A bare QFrame rule would also style the label
        // inside it, because QLabel derives from QFrame.
        changedNotice_->setStyleSheet(u"QFrame#tripInfoChangedElsewhere { background: %1; border-radius: 8px; }"_s.arg(
            colors.secondaryContainer.name()));
        auto* row = new QHBoxLayout(changedNotice_);
        row->setContentsMargins(12, 6, 6, 6);
        row->addWidget(tripInfoLabel(kChangedElsewhereText, TextRole::bodyMedium, changedNotice_), 1);
        auto* reload = new QPushButton(kChangedElsewhereAction, changedNotice_);
        reload->setObjectName(u"tripInfoTakeLatest"_s);
        reload->setToolTip(u"Drop your changes and show what was saved"_s);
        setButtonVariant(reload, ButtonVariant::text);
        row->addWidget(reload);
        connect(reload, &QPushButton::clicked, state_, &TripGroupInfoState::takeLatest);
        // Stays hidden until refresh finds changedElsewhere set in the state.
        changedNotice_->hide();
        column->addWidget(changedNotice_);
    }

    const auto section = [&](const QString& title) { column->addWidget(new ProfileSectionHeader(title, form)); };
    const auto addField = [&](const TripInfoFieldLayout& layout) {
        auto* widget = new ProfileField(QString::fromUtf8(layout.label), layout.lines, layout.kind, form);
        // Read-only rather than disabled, so a member can still read and
        // copy what the admins wrote.
        if (!admin) {
            // QLineEdit and QPlainTextEdit each have their own setReadOnly with no common base
            // that declares it, so the editor is tried as one and then as the other.
            if (auto* line = qobject_cast<QLineEdit*>(widget->editor()))
                line->setReadOnly(true);
            else if (auto* multi = qobject_cast<QPlainTextEdit*>(widget->editor()))
                multi->setReadOnly(true);
        }
        fields_[static_cast<size_t>(layout.field)] = widget;
        // Copied because layout refers to a temporary that is gone by the time the handler below
        // runs.
        const TripInfoField f = layout.field;
        // The state may keep something other than what was typed, or ignore the edit before the
        // record is read, so its text is compared afterwards. Writing back only on a difference
        // spares ordinary typing a setText at each keystroke.
        connect(widget, &ProfileField::textEdited, this, [this, f, widget] {
            state_->editText(f, widget->text());
            // Only digits reach the headcount; a pasted "12 people" shows
            // what is kept.
            if (widget->text() != state_->text(f))
                widget->setText(state_->text(f));
        });
        column->addWidget(widget);
    };
    using Kind = ProfileField::Kind;

    section(u"Group Leader"_s);
    if (admin) {
        auto* pickerLabel = tripInfoLabel(u"Group Lead"_s, TextRole::labelMedium, form);
        column->addWidget(pickerLabel);
        leader_ = new QComboBox(form);
        leader_->setObjectName(u"tripInfoLeaderPicker"_s);
        leader_->setPlaceholderText(u"Select a group member"_s);
        leader_->setAccessibleName(u"Group Lead"_s);
        leader_->setIconSize(QSize(28, 28));
        column->addWidget(leader_);
        // activated fires when the user picks an entry, not when code sets the index. The flag
        // also shuts out anything raised while fillLeaderPicker is at work. The new contact
        // details come back through formReplaced.
        connect(leader_, &QComboBox::activated, this, [this](int index) {
            if (!fillingPicker_ && index >= 0)
                state_->selectLeader(leader_->itemData(index).toString());
        });
        QLabel* hint = tripInfoLabel(
            u"Selecting a member fills in their details below. You can edit them before saving."_s, TextRole::bodySmall, form);
        setTextTone(hint, TextTone::muted);
        column->addWidget(hint);
    }
    addField({TripInfoField::leaderName, "Full name", 1, Kind::Text});
    addField({TripInfoField::leaderPhone, "Phone", 1, Kind::Phone});
    addField({TripInfoField::leaderEmail, "Email", 1, Kind::Email});
    addField({TripInfoField::leaderWhatsApp, "WhatsApp", 1, Kind::Phone});

    section(u"Group Logistics"_s);
    addField({TripInfoField::headcount, "Total headcount", 1, Kind::Text});
    if (auto* line = qobject_cast<QLineEdit*>(field(TripInfoField::headcount)->editor())) {
        // Accepts nothing or up to six digits, so a typed headcount lies between 0 and 999999 and
        // fits an int. The line edit owns the validator.
        line->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d{0,6}"_s), line));
        line->setMaxLength(6);
        line->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    addField({TripInfoField::roomSharing, "Room sharing arrangements", 3, Kind::Text});

    section(u"Communication"_s);
    addField({TripInfoField::whatsappGroup, "WhatsApp group name / link", 1, Kind::Text});
    addField({TripInfoField::communicationPlan, "Communication plan / check-in schedule", 3, Kind::Text});

    section(u"Destination"_s);
    addField({TripInfoField::localEmbassy, "Local embassy / consulate contact", 2, Kind::Text});
    addField({TripInfoField::powerAdapterType, "Power adapter type required", 1, Kind::Text});

    auto* pointsHeader = new QHBoxLayout;
    pointsHeader->setContentsMargins(0, 0, 0, 0);
    pointsHeader->addWidget(new ProfileSectionHeader(u"Emergency Meeting Points"_s, form), 1);
    if (admin) {
        addPoint_ = new QPushButton(icon(u"add"_s), u"Add"_s, form);
        addPoint_->setObjectName(u"tripInfoAddPoint"_s);
        setButtonVariant(addPoint_, ButtonVariant::text);
        pointsHeader->addWidget(addPoint_);
        // A click handler cannot await the dialog's coroutine, so it is run in the background. A
        // new point shows up through changed and fillPoints.
        connect(addPoint_, &QPushButton::clicked, this, [this] {
            runInBackground(state_->addMeetingPointDialog(), u"TripGroupInfoState.addMeetingPointDialog"_s);
        });
    }
    column->addLayout(pointsHeader);
    // The rows have a layout of their own, so fillPoints can add and remove them without
    // disturbing the widgets below. The label for an empty list is its first item and stays there.
    points_ = new QVBoxLayout;
    points_->setContentsMargins(0, 0, 0, 0);
    points_->setSpacing(2);
    noPoints_ = tripInfoLabel(u"No meeting points defined."_s, TextRole::bodyMedium, form);
    noPoints_->setObjectName(u"tripInfoNoPoints"_s);
    setTextTone(noPoints_, TextTone::muted);
    points_->addWidget(noPoints_);
    column->addLayout(points_);

    if (admin) {
        save_ = new QPushButton(icon(u"save"_s, colors.onPrimary), u"Save Group Information"_s, form);
        save_->setObjectName(u"tripInfoSave"_s);
        setButtonVariant(save_, ButtonVariant::filled);
        save_->setMinimumHeight(44);
        // A child of the button but in no layout, so refresh has to place it by hand.
        saveSpinner_ = new Spinner(save_, 18);
        saveSpinner_->setColor(colors.onPrimary);
        saveSpinner_->hide();
        column->addSpacing(8);
        column->addWidget(save_);
        connect(save_, &QPushButton::clicked, this, &TripGroupInfoScreen::runSave);
    }
    return form;
}

// Serves both the header button and the one at the foot of the form. The result of save is dropped
// because the state shows the outcome in a banner.
void TripGroupInfoScreen::runSave()
{
    // The state is passed as a parameter, not captured: parameters are copied into the coroutine
    // frame, while captures would die with the temporary lambda. The QPointer reads as null if the
    // state has been deleted in the meantime.
    runInBackground(
        [](QPointer<TripGroupInfoState> s) -> QCoro::Task<> {
            if (s)
                static_cast<void>(co_await s->save());
        }(state_),
        u"TripGroupInfoScreen.save"_s);
}

// Runs when the state has replaced its texts as a whole, by a record or by picking a leader. Plain
// typing does not come through here, so the field in use is left alone.
void TripGroupInfoScreen::fillFields()
{
    for (int i = 0; i < kTripInfoFieldCount; ++i) {
        const auto f = static_cast<TripInfoField>(i);
        if (ProfileField* widget = field(f))
            widget->setText(state_->text(f));
    }
    fillLeaderPicker();
    fillPoints();
}

// Called on each redraw, but rebuilds the entries, with an avatar drawn for each, only when the
// member ids or their order differ from the last fill. The selection is set again each time.
void TripGroupInfoScreen::fillLeaderPicker()
{
    if (!leader_)
        return;
    QStringList uids;
    for (const User& member : state_->members())
        uids << member.id;
    // Covers the clearing, the adding and the index change, so none of them can be taken for a
    // choice by the user.
    fillingPicker_ = true;
    if (uids != pickerMembers_) {
        leader_->clear();
        for (const User& member : state_->members())
            leader_->addItem(tripInfoAvatarIcon(member), TripGroupInfoState::memberLabel(member), member.id);
        pickerMembers_ = uids;
    }
    // Must follow the refill, which moves the current index. Entries are added in the order of
    // members(), so leaderIndex is also the row. With -1 nothing is selected and the placeholder
    // shows.
    leader_->setCurrentIndex(state_->leaderIndex());
    fillingPicker_ = false;
}

// Rebuilds the rows only when the list differs from the one on show, so typing elsewhere in the
// form does not disturb their focus or selected text. At the start both lists are empty and the
// label for no points simply stays visible.
void TripGroupInfoScreen::fillPoints()
{
    if (state_->meetingPoints() == shownPoints_)
        return;
    // Removing a point arrives here from inside the click of a button in one of these rows, so the
    // rows must outlive the call: deleteLater waits for the event loop. Hiding them keeps the old
    // rows from showing until then.
    for (QWidget* row : pointRows_) {
        points_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    pointRows_.clear();
    shownPoints_ = state_->meetingPoints();
    const ColorScheme& colors = AppThemes::current().colors;
    for (int i = 0; i < shownPoints_.size(); ++i) {
        auto* row = new QWidget(form_);
        row->setObjectName(u"tripInfoPoint"_s);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 2, 0, 2);
        line->setSpacing(10);
        auto* number = new QLabel(QString::number(i + 1), row);
        number->setAlignment(Qt::AlignCenter);
        number->setFixedSize(24, 24);
        setTextStyle(number, TextRole::labelMedium);
        number->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 12px; }"_s.arg(
            colors.primaryContainer.name(), colors.onPrimaryContainer.name()));
        line->addWidget(number, 0, Qt::AlignVCenter);
        QLabel* text = tripInfoLabel(shownPoints_[i], TextRole::bodyMedium, row);
        text->setObjectName(u"tripInfoPointText"_s);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->addWidget(text, 1);
        if (state_->isAdmin()) {
            auto* remove = new QToolButton(row);
            remove->setObjectName(u"tripInfoRemovePoint"_s);
            remove->setIcon(icon(u"remove_circle_outline"_s, kTripInfoRed));
            remove->setAutoRaise(true);
            remove->setToolTip(u"Remove meeting point"_s);
            // The captured index stays right because a removal changes the list and so rebuilds
            // the rows. Taking index 1 out of three points gives the former third one index 1 and
            // the number 2.
            connect(remove, &QToolButton::clicked, this, [this, i] { state_->removeMeetingPoint(i); });
            line->addWidget(remove);
            // A plain QWidget takes no keyboard focus by itself. With this policy Tab can reach
            // the row, whose remove action has Delete as its shortcut.
            row->setFocusPolicy(Qt::TabFocus);
            RowActions::Button bin;
            bin.shortcut = QKeySequence(Qt::Key_Delete);
            bin.destructive = true;
            (new RowActions(row))->addButton(remove, bin);
        }
        points_->addWidget(row);
        pointRows_.push_back(row);
    }
    noPoints_->setVisible(shownPoints_.isEmpty());
}

// Runs on each changed signal, which includes single keystrokes, so it leaves the text fields
// alone. Loading wins over failed, and the form shows only when neither holds.
void TripGroupInfoScreen::refresh()
{
    if (state_->isLoading())
        body_->setCurrentWidget(loading_);
    else if (state_->loadFailed())
        body_->setCurrentWidget(failed_);
    else
        body_->setCurrentWidget(form_);

    // Done whichever page is on show, so members that arrive before the record are already in the
    // picker when the form appears.
    fillLeaderPicker();
    fillPoints();
    if (changedNotice_)
        changedNotice_->setVisible(state_->changedElsewhere());

    const bool saving = state_->isSaving();
    if (save_) {
        save_->setEnabled(state_->canSave());
        // The icon makes way for the spinner while a save is running.
        save_->setIcon(saving ? QIcon() : icon(u"save"_s, AppThemes::current().colors.onPrimary));
        // Worked out on each refresh because the button's height can change. With a button 44 high
        // and a spinner 18 high, the spinner sits at y = 13.
        saveSpinner_->move(14, (save_->height() - saveSpinner_->height()) / 2);
        saveSpinner_->setVisible(saving);
    }
    if (headerSave_) {
        headerSave_->setVisible(!saving);
        headerSave_->setEnabled(state_->canSave());
        headerSpinner_->setVisible(saving);
    }
}

} // namespace orvello
