/*
 * Shows one member's trip profile as a page of collapsible section cards, or a refusal when the
 * viewer may not see it. TripMemberDetailState holds the record, the unlock and the rights. The
 * screen builds its widgets once, starts the load when first shown, and on `changed` refresh()
 * picks the page and hands each plain card a new Look and a new content widget. Those cards only
 * emit requests, which the screen turns into coroutines on the state. The medical card and the
 * share banner work on their own and send back a record, which goes into the state through
 * replaceRecord().
 */
#include "app/features/trip_admin/screens/trip_member_detail_screen.h"

#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"
#include "app/features/trip_admin/screens/trip_medical_section.h"
#include "app/features/trip_admin/screens/trip_member_section_editors.h"
#include "app/features/trip_admin/screens/trip_profile_sharing.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// Fixed status colours that do not follow the theme: green for complete or ticked, amber for
// sections an admin entered, orange and blue for the accessibility badges.
const QColor kTripMemberAmber(0xFF, 0xA0, 0x00);
const QColor kTripMemberGreen(0x4C, 0xAF, 0x50);
const QColor kTripMemberOrange(0xFB, 0x8C, 0x00);
const QColor kTripMemberBlue(0x1E, 0x88, 0xE5);

// Gives an empty string for an unset or invalid stamp, which tripMemberDetailKvIf() then leaves
// out, so callers need no check of their own. The day is the one in the viewer's time zone: 23:30
// UTC on 4 May reads as 5 May at UTC+1.
QString tripMemberDetailDate(const std::optional<QDateTime>& stamp)
{
    if (!stamp || !stamp->isValid())
        return {};
    return QLocale().toString(stamp->toLocalTime().date(), u"d MMM yyyy"_s);
}

// The label behind nearly all text on the page: it wraps, so a long value grows downwards instead
// of widening the card, and its text can be selected for copying. `parent` may be null when the
// label is added to a layout at once, since the layout's widget then adopts it.
QLabel* tripMemberDetailText(const QString& text, TextRole role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextStyle(label, role);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A labelled value: the label and ":" in a fixed column, the value beside.
void tripMemberDetailKv(QVBoxLayout* column, const QString& label, const QString& value)
{
    // Made without a parent: addWidget() below gives it to the widget `column` is installed on, so
    // `column` must already belong to one.
    auto* row = new QWidget;
    row->setObjectName(u"tripMemberKv"_s);
    row->setProperty("rowLabel", label);
    // The property holds exactly what the row shows, so a value passed in masked stays masked here
    // too.
    row->setProperty("rowValue", value);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    QLabel* name = tripMemberDetailText(label + u':', TextRole::bodySmall, row);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    // The same width in every row lines the values up in one column across the section; a longer
    // label wraps within it.
    name->setFixedWidth(130);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line->addWidget(name);
    line->addWidget(tripMemberDetailText(value, TextRole::bodySmall, row), 1);
    column->addWidget(row);
}

// Treats unset and empty alike: neither gets a row. Use tripMemberDetailKv() where the row must
// appear whatever the value, as for a masked number.
void tripMemberDetailKvIf(QVBoxLayout* column, const QString& label, const std::optional<QString>& value)
{
    if (value && !value->isEmpty())
        tripMemberDetailKv(column, label, *value);
}

// A ticked box in green for true, an empty muted one for false or unset.
void tripMemberDetailCheck(QVBoxLayout* column, const QString& label, std::optional<bool> value)
{
    auto* row = new QWidget;
    row->setObjectName(u"tripMemberCheck"_s);
    row->setProperty("rowLabel", label);
    row->setProperty("ticked", value.value_or(false));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    const bool ticked = value.value_or(false);
    const QColor muted = AppThemes::current().colors.onSurfaceVariant;
    line->addWidget(iconLabel(ticked ? u"check_box"_s : u"check_box_outline_blank"_s, 18, ticked ? kTripMemberGreen : muted, row));
    line->addWidget(tripMemberDetailText(label, TextRole::bodySmall, row), 1);
    column->addWidget(row);
}

// Unlike tripMemberDetailCheck(), this tells "not answered" from "no": an unset value gets no row,
// while false gets an empty box.
void tripMemberDetailCheckIfSet(QVBoxLayout* column, const QString& label, std::optional<bool> value)
{
    if (value)
        tripMemberDetailCheck(column, label, value);
}

// A pill in one base colour: a faint tint of it behind, a darker shade for the text so that it
// stands out from the tint.
QLabel* tripMemberDetailBadge(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* badge = new QLabel(text, parent);
    badge->setObjectName(u"tripMemberBadge"_s);
    setTextStyle(badge, TextRole::labelSmall);
    // The background goes through cssColor() because QColor::name() gives only #rrggbb and would
    // drop the 0.18 alpha. darker(130) divides the brightness by 1.3, so the orange's 251 becomes
    // about 193.
    badge->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 9px; padding: 2px 8px; }"_s.arg(
        cssColor(withAlpha(colour, 0.18)), colour.darker(130).name()));
    return badge;
}

// Stands in for the rows of a section that has no data, so that an opened card is not blank.
void tripMemberDetailEmptyHint(QVBoxLayout* column, const QString& text)
{
    QLabel* hint = tripMemberDetailText(text, TextRole::bodySmall, nullptr);
    hint->setObjectName(u"tripMemberEmptyHint"_s);
    QFont italic = hint->font();
    italic.setItalic(true);
    hint->setFont(italic);
    setTextTone(hint, TextTone::muted);
    column->addWidget(hint);
}

// A compact row of a list section: an icon, a title and a second line.
void tripMemberDetailListRow(QVBoxLayout* column, const QString& iconName, const QString& title, const QString& second,
    const QString& third = QString())
{
    // An empty `second` or `third` adds no label at all, so the row keeps no gap for it.
    auto* row = new QWidget;
    row->setObjectName(u"tripMemberListRow"_s);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(10);
    line->addWidget(iconLabel(iconName, 20, QColor(), row), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(tripMemberDetailText(title, TextRole::bodyMedium, row));
    if (!second.isEmpty()) {
        QLabel* below = tripMemberDetailText(second, TextRole::bodySmall, row);
        setTextTone(below, TextTone::muted);
        texts->addWidget(below);
    }
    // The stretch gives the texts all the spare width, which pushes `third` to the right edge.
    line->addLayout(texts, 1);
    if (!third.isEmpty()) {
        QLabel* end = tripMemberDetailText(third, TextRole::bodySmall, row);
        end->setObjectName(u"tripMemberListRowEnd"_s);
        line->addWidget(end, 0, Qt::AlignTop);
    }
    column->addWidget(row);
}

// Used for the review notice in a card and for the pending banner of the screen. `text` may be
// empty and set later through the inner label, which is found by its object name.
QFrame* tripMemberDetailAmberBox(const QString& text, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(u"tripMemberAmberBox"_s);
    // The style sheet selects by this property and not by object name, because build() renames its
    // box. A bare QFrame selector would not do either: QLabel is a QFrame, so the icon and the
    // text inside would get the border and background as well.
    box->setProperty("amberBox", true);
    box->setStyleSheet(u"QFrame[amberBox=\"true\"] { background: %1; border: 1px solid %2; border-radius: 8px; }"_s.arg(
        cssColor(withAlpha(kTripMemberAmber, 0.14)), cssColor(withAlpha(kTripMemberAmber, 0.6))));
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(10, 8, 10, 8);
    line->setSpacing(8);
    line->addWidget(iconLabel(u"warning"_s, 20, kTripMemberAmber.darker(110), box), 0, Qt::AlignTop);
    QLabel* label = tripMemberDetailText(text, TextRole::bodySmall, box);
    label->setObjectName(u"tripMemberAmberText"_s);
    line->addWidget(label, 1);
    return box;
}

} // namespace

// ---- the section card ----

TripMemberSectionCard::TripMemberSectionCard(const TripMemberSectionInfo& info, QWidget* parent)
    : Card(Variant::outlined, parent)
{
    // The section key makes the name unique per card, while the names of the parts inside are the
    // same in all cards and have to be looked up within one card.
    setObjectName(u"tripMemberCard_"_s + info.key);
    setProperty("sectionTitle", info.title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The whole header row is one button, so a click anywhere on it toggles the card.
    header_ = new QPushButton(this);
    header_->setObjectName(u"tripMemberCardHeader"_s);
    header_->setFlat(true);
    header_->setCursor(Qt::PointingHandCursor);
    // The button has no text of its own, the title being a child label, so a screen reader needs
    // the name set here.
    header_->setAccessibleName(info.title);
    // QPushButton computes its size hint from its own text and icon and ignores a layout placed
    // inside it; without a minimum height the row could end up lower than its contents.
    header_->setMinimumHeight(48);
    header_->setStyleSheet(u"QPushButton#tripMemberCardHeader { border: none; background: transparent; text-align: left; }"_s);
    auto* line = new QHBoxLayout(header_);
    line->setContentsMargins(14, 6, 14, 6);
    line->setSpacing(10);
    // Lets clicks pass through the labels to the button beneath them; otherwise a label that
    // accepts the mouse would leave a dead spot in the header.
    const auto passive = [](QWidget* w) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        return w;
    };
    line->addWidget(passive(iconLabel(info.iconName, 22, AppThemes::current().colors.primary, header_)));
    auto* title = new QLabel(info.title, header_);
    setTextStyle(title, TextRole::titleSmall);
    line->addWidget(passive(title));
    // Left blank here, since present() sets its glyph, colour and tooltip; a card must be
    // presented once before it is worth showing.
    dot_ = new QLabel(header_);
    dot_->setObjectName(u"tripMemberDot"_s);
    line->addWidget(passive(dot_));
    warning_ = iconLabel(u"warning"_s, 16, kTripMemberAmber, header_);
    warning_->setObjectName(u"tripMemberWarning"_s);
    warning_->setToolTip(u"Entered by a group admin"_s);
    line->addWidget(passive(warning_));
    line->addStretch(1);
    arrow_ = iconLabel(u"expand_more"_s, 22, QColor(), header_);
    arrow_->setObjectName(u"tripMemberArrow"_s);
    line->addWidget(passive(arrow_));
    column->addWidget(header_);

    body_ = new QWidget(this);
    body_->setObjectName(u"tripMemberCardBody"_s);
    auto* bodyColumn = new QVBoxLayout(body_);
    bodyColumn->setContentsMargins(16, 0, 16, 12);
    bodyColumn->setSpacing(8);
    // A layout of its own for the content keeps the place above the review notice and the edit
    // button, so present() can swap the content without disturbing their order.
    contentSlot_ = new QVBoxLayout;
    contentSlot_->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addLayout(contentSlot_);

    // Notice and button share one widget so that present() shows or hides them together.
    review_ = new QWidget(body_);
    review_->setObjectName(u"tripMemberReview"_s);
    auto* reviewColumn = new QVBoxLayout(review_);
    reviewColumn->setContentsMargins(0, 4, 0, 0);
    reviewColumn->addWidget(
        tripMemberDetailAmberBox(u"This section was entered by a group admin. Please review and validate."_s, review_));
    validate_ = new QPushButton(icon(u"check_circle"_s), u"Mark as validated"_s, review_);
    validate_->setObjectName(u"tripMemberValidate"_s);
    setButtonVariant(validate_, ButtonVariant::outlined);
    reviewColumn->addWidget(validate_, 0, Qt::AlignLeft);
    bodyColumn->addWidget(review_);

    edit_ = new QPushButton(body_);
    edit_->setObjectName(u"tripMemberEdit"_s);
    setButtonVariant(edit_, ButtonVariant::text);
    bodyColumn->addWidget(edit_, 0, Qt::AlignLeft);
    // Cards start collapsed, matching the "expand_more" arrow set above.
    body_->hide();
    column->addWidget(body_);

    connect(header_, &QPushButton::clicked, this, [this] { setExpanded(!isExpanded()); });
    connect(edit_, &QPushButton::clicked, this, &TripMemberSectionCard::editRequested);
    connect(validate_, &QPushButton::clicked, this, &TripMemberSectionCard::validateRequested);
}

// Asks isHidden() and not isVisible(): the latter is also false while a parent is hidden, for
// instance while the loading page is in front, and would report an open card as collapsed.
bool TripMemberSectionCard::isExpanded() const
{
    return !body_->isHidden();
}

// Changes the body and the arrow together; go through here and not through `body_` directly, or
// the arrow shows the wrong direction. The expansion is not part of Look, so a refresh leaves an
// open card open.
void TripMemberSectionCard::setExpanded(bool expanded)
{
    body_->setVisible(expanded);
    arrow_->setText(iconGlyph(expanded ? u"expand_less"_s : u"expand_more"_s));
}

// Brings the card to `look` and takes ownership of `content`, which must not be null and replaces
// the widget of the previous call. May be called any number of times.
void TripMemberSectionCard::present(const Look& look, QWidget* content)
{
    complete_ = look.complete;
    const QColor muted = AppThemes::current().colors.outline;
    dot_->setFont(iconFont(18));
    dot_->setText(iconGlyph(look.complete ? u"check_circle"_s : u"radio_button_unchecked"_s));
    dot_->setStyleSheet(u"color: %1;"_s.arg((look.complete ? kTripMemberGreen : muted).name()));
    dot_->setProperty("complete", look.complete);
    dot_->setToolTip(look.complete ? u"Complete"_s : u"Not complete"_s);
    const bool adminEntered = look.status == ValidationStatus::adminEntered;
    // The warning icon is for every viewer of an admin-entered section, while the review notice
    // with its button also needs `reviewable`, which the screen sets for the member alone.
    warning_->setVisible(adminEntered);
    review_->setVisible(adminEntered && look.reviewable);
    validate_->setEnabled(look.editEnabled);
    // Visibility and enablement are separate: a viewer who may look but not edit just now sees the
    // button greyed out.
    edit_->setVisible(look.showEdit);
    edit_->setEnabled(look.editEnabled);
    edit_->setText(look.onBehalf ? u"Enter on behalf"_s : u"Edit"_s);
    edit_->setIcon(icon(look.onBehalf ? u"edit_note"_s : u"edit"_s));
    // Deferred, because a refresh may be set off by a click on a button inside the old content,
    // such as the unlock button, and deleting that button during its own signal would crash.
    if (content_)
        content_->deleteLater();
    content_ = content;
    content_->setParent(body_);
    contentSlot_->addWidget(content_);
}

// ---- the screen ----

TripMemberDetailScreen::TripMemberDetailScreen(TripMemberDetailArgs args, TripMemberDetailBackend backend, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"TripMemberDetailScreen"_s);
    // Owned by the screen as its child, so both go together; coroutines that may outlast the
    // screen hold it through a QPointer.
    state_ = new TripMemberDetailState(std::move(args), std::move(backend), this);
    state_->setDialogParent(this);
    // Must come before the first refresh(), which uses the pages and cards without null checks
    // (only the share banner is optional). The refresh() at the end sets the starting page, as no
    // signal has come yet.
    build();
    connect(state_, &TripMemberDetailState::changed, this, &TripMemberDetailScreen::refresh);
    refresh();
}

TripMemberDetailScreen::~TripMemberDetailScreen() = default;

void TripMemberDetailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event comes each time the screen is shown again, for instance on coming back to it,
    // and only the first may load. The flag is set before the load starts, so that a second event
    // during it does nothing.
    if (started_)
        return;
    started_ = true;
    runInBackground(state_->load(), u"TripMemberDetailScreen.load"_s);
}

// Null for a section without a plain card, such as medical, which is kept in `medical_`; callers
// have to check.
TripMemberSectionCard* TripMemberDetailScreen::card(TripMemberSection section) const
{
    const auto it = cards_.find(section);
    return it == cards_.end() ? nullptr : it->second;
}

void TripMemberDetailScreen::build()
{
    // The constructor moved its arguments into the state, so they are read back from there.
    const TripMemberDetailArgs& args = state_->args();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    AppHeaderOptions options;
    options.title = args.memberName;
    options.subtitle = state_->isMember() ? u"Your trip profile"_s : u"Trip profile"_s;
    // The refresh handler is handed to the header, so it holds the state weakly and does nothing
    // once the state is gone.
    const QPointer<TripMemberDetailState> state(state_);
    // Without the right to view there is no refresh action, as there would be nothing to reload.
    if (state_->mayView()) {
        // A coroutine lambda reads its captures from the closure object, not from its own frame,
        // so nothing captured may be used after the co_await in case the closure has gone by then.
        options.refresh = [state]() -> QCoro::Task<> {
            if (state)
                co_await state->load();
        };
    }
    header_ = new AppHeader(std::move(options), this);
    header_->setObjectName(u"tripMemberHeader"_s);
    layout->addWidget(header_);

    // Three pages, loading, refusal and record, of which refresh() brings one to the front. All
    // are built now, whatever the rights, so refresh() can switch without creating anything.
    body_ = new QStackedWidget(this);
    loading_ = new QWidget(body_);
    loading_->setObjectName(u"tripMemberLoading"_s);
    auto* loadingColumn = new QVBoxLayout(loading_);
    loadingColumn->addWidget(new Spinner(loading_), 0, Qt::AlignCenter);
    body_->addWidget(loading_);

    refusal_ = new QWidget(body_);
    refusal_->setObjectName(u"tripMemberRefusal"_s);
    auto* refusalColumn = new QVBoxLayout(refusal_);
    refusalColumn->setContentsMargins(32, 32, 32, 32);
    // Stretches of 1 above and 2 below place the message above the middle: with 300 pixels to
    // spare, 100 go above it and 200 below.
    refusalColumn->addStretch(1);
    refusalColumn->addWidget(iconLabel(u"lock"_s, 40, AppThemes::current().colors.onSurfaceVariant, refusal_), 0, Qt::AlignCenter);
    QLabel* refusalText = tripMemberDetailText(kRefusalText, TextRole::bodyLarge, refusal_);
    refusalText->setObjectName(u"tripMemberRefusalText"_s);
    refusalText->setAlignment(Qt::AlignCenter);
    refusalColumn->addWidget(refusalText);
    refusalColumn->addStretch(2);
    body_->addWidget(refusal_);

    record_ = new QWidget(body_);
    record_->setObjectName(u"tripMemberRecord"_s);
    const ScrollPage page = makeScrollPage(record_, QMargins(16, 12, 16, 24), 10, PageWidth::List);

    // Sits on the record page above the cards, so a failed load still leaves whatever record the
    // state holds in view.
    failedRow_ = new QWidget(page.content);
    failedRow_->setObjectName(u"tripMemberFailedRow"_s);
    auto* failedLine = new QHBoxLayout(failedRow_);
    failedLine->setContentsMargins(0, 0, 0, 0);
    retry_ = new QPushButton(icon(u"refresh"_s), u"Could not load; retry"_s, failedRow_);
    retry_->setObjectName(u"tripMemberRetry"_s);
    setButtonVariant(retry_, ButtonVariant::tonal);
    failedLine->addWidget(retry_, 0, Qt::AlignLeft);
    page.column->addWidget(failedRow_);
    connect(retry_, &QPushButton::clicked, this, [this] { runInBackground(state_->load(), u"TripMemberDetailScreen.load"_s); });

    // Only the member gets the share banner; for anyone else `share_` stays null, which refresh()
    // checks.
    if (state_->isMember()) {
        share_ = new TripShareBanner(args.groupId, args.memberUid, page.content);
        share_->setObjectName(u"tripMemberShareBanner"_s);
        page.column->addWidget(share_);
        // The banner hands over the record together with the list of values that could not be
        // read; both must go into the state as a pair, or masked() would judge the new record by
        // the old list.
        connect(share_, &TripShareBanner::recordShared, this,
            [this](DecryptedRecord<TripProfile> read) { state_->replaceRecord(read.record, read.unreadable); });
    }

    // Made empty and worded below. The text depends only on the viewer's role, so it is set once
    // and refresh() merely shows or hides the box.
    pending_ = tripMemberDetailAmberBox(QString(), page.content);
    pending_->setObjectName(u"tripMemberPending"_s);
    // Depends on the object name that tripMemberDetailAmberBox() gives its label; renaming it
    // there would make this null and the next line crash.
    pendingText_ = pending_->findChild<QLabel*>(u"tripMemberAmberText"_s);
    pendingText_->setText(state_->isMember()
            ? u"Sections entered by an admin are awaiting your review."_s
            : u"Your sections have been added and are awaiting "_s + args.memberName + u"'s review."_s);
    page.column->addWidget(pending_);

    TripMedicalViewer viewer;
    viewer.groupId = args.groupId;
    viewer.groupName = args.groupName;
    viewer.memberUid = args.memberUid;
    viewer.memberName = args.memberName;
    viewer.viewerIsAdmin = args.viewerIsAdmin;
    viewer.viewerIsMember = args.viewerIsMember;
    // The order of this list is the order of the cards on the page, the medical card included.
    for (const TripMemberSectionInfo& info : tripMemberSectionInfos()) {
        if (info.section == TripMemberSection::medical) {
            medical_ = new TripMedicalSection(viewer, page.content);
            medical_->setObjectName(u"tripMemberMedical"_s);
            page.column->addWidget(medical_);
            connect(medical_, &TripMedicalSection::unlockRequested, this, &TripMemberDetailScreen::runUnlock);
            // The medical card reads the trip record again after a save; passing it on keeps the
            // state from holding an older record than the card.
            connect(medical_, &TripMedicalSection::recordChanged, this,
                [this](DecryptedRecord<TripProfile> read) { state_->replaceRecord(read.record, read.unreadable); });
            // The medical card does not go into `cards_`, so refresh() feeds it separately and
            // never gives it a Look.
            continue;
        }
        auto* card = new TripMemberSectionCard(info, page.content);
        cards_[info.section] = card;
        page.column->addWidget(card);
        // Copied, like the key below, because the handlers run long after this loop and must not
        // refer to its variables.
        const TripMemberSection section = info.section;
        connect(card, &TripMemberSectionCard::editRequested, this,
            [this, section] { runInBackground(openEditor(section), u"TripMemberDetailScreen.openEditor"_s); });
        const QString key = info.key;
        connect(card, &TripMemberSectionCard::validateRequested, this, [this, key] { runValidate(key); });
    }
    // Takes up the height left over, so that collapsed cards stay at the top instead of spreading
    // out.
    page.column->addStretch(1);
    body_->addWidget(record_);
    layout->addWidget(body_, 1);
}

// Brings all widgets in line with the state. It runs after every `changed`, so it must stay
// repeatable and must not itself cause a change of the state.
void TripMemberDetailScreen::refresh()
{
    // Checked before anything else, so that a viewer without the right never reaches the code that
    // puts the record into the cards.
    if (!state_->mayView()) {
        body_->setCurrentWidget(refusal_);
        return;
    }
    if (state_->isLoading()) {
        body_->setCurrentWidget(loading_);
        return;
    }
    // Also reached after a failed load: the retry row shows, and without a record each plain card
    // shows its "absent" hint.
    body_->setCurrentWidget(record_);
    const bool failed = state_->loadFailed();
    failedRow_->setVisible(failed);
    pending_->setVisible(state_->showsPendingBanner());
    const std::optional<TripProfile>& record = state_->record();
    if (share_) {
        share_->setLoadFailed(failed);
        share_->setRecord(record, state_->unreadable());
    }
    // The medical card is only handed new values and draws itself, whereas the plain cards below
    // get a freshly built content widget each time.
    medical_->setLoadFailed(failed);
    medical_->setUnlocked(state_->isUnlocked());
    medical_->setRecord(record);
    for (const auto& [section, card] : cards_) {
        const QString key = tripMemberSectionInfo(section).key;
        TripMemberSectionCard::Look look;
        look.complete = tripMemberSectionComplete(record, section);
        look.status = state_->status(key);
        look.reviewable = state_->isMember();
        // Always true at this point, since refresh() has returned above for a viewer who may not
        // view.
        look.showEdit = state_->mayView();
        look.onBehalf = state_->actsOnBehalf();
        look.editEnabled = state_->mayEdit();
        card->present(look, sectionContent(section));
    }
}

// The text for an encrypted value. `where` is the path under which the state lists values it could
// not decrypt, such as "visa.number"; a path spelt differently here would show a failed decryption
// as a plain mask.
QString TripMemberDetailScreen::masked(const std::optional<QString>& value, const QString& where) const
{
    // Comes first, so that while locked nothing shows whether a value is present, missing or
    // undecryptable.
    if (!state_->isUnlocked())
        return kMaskedValue;
    if (value && !value->isEmpty())
        return *value;
    // After the unlock an empty value has two causes: listed as unreadable it shows the decryption
    // text, otherwise the mask remains. A visa number never entered therefore still reads as
    // masked.
    return state_->isUnreadable(where) ? kCouldNotDecryptText : kMaskedValue;
}

// A new button each time, living in the content widget and going with it at the next refresh;
// sectionContent() adds it only while the state is locked.
QWidget* TripMemberDetailScreen::unlockHint(QWidget* parent)
{
    auto* button = new QPushButton(icon(u"lock_open"_s), u"Authenticate to view encrypted fields"_s, parent);
    button->setObjectName(u"tripMemberUnlock"_s);
    setButtonVariant(button, ButtonVariant::outlined);
    connect(button, &QPushButton::clicked, this, &TripMemberDetailScreen::runUnlock);
    return button;
}

// Builds the body of one card from the current record. The result has no parent, so the caller
// must hand it on, as refresh() does to present(), or it leaks. It holds copies of the values and
// does not follow later changes; a new one is built instead.
QWidget* TripMemberDetailScreen::sectionContent(TripMemberSection section)
{
    auto* content = new QWidget;
    content->setObjectName(u"tripMemberContent"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const TripMemberSectionInfo& info = tripMemberSectionInfo(section);
    const std::optional<TripProfile>& record = state_->record();
    const bool locked = !state_->isUnlocked();
    const auto absent = [&] { tripMemberDetailEmptyHint(column, info.absentText); };
    const auto unlockRow = [&] {
        if (locked)
            column->addWidget(unlockHint(content), 0, Qt::AlignLeft);
    };
    // Without a record, whether none exists or the load failed, every section falls back to its
    // own hint.
    if (!record) {
        absent();
        return content;
    }
    const TripProfile& r = *record;
    // In the cases below, `return absent(), content;` uses the comma operator: it adds the hint,
    // then returns the widget that holds it.
    switch (section) {
    case TripMemberSection::personalId:
        if (!r.personalId)
            return absent(), content;
        // The name row appears even when empty, while the optional fields after it drop out.
        tripMemberDetailKv(column, u"Name"_s, r.personalId->fullLegalName);
        tripMemberDetailKvIf(column, u"Nationality"_s, r.personalId->nationality);
        tripMemberDetailKvIf(column, u"Date of birth"_s, tripMemberDetailDate(r.personalId->dateOfBirth));
        tripMemberDetailKvIf(column, u"Phone"_s, r.personalId->phone);
        tripMemberDetailKvIf(column, u"Email"_s, r.personalId->email);
        break;
    case TripMemberSection::passport:
        if (!r.passport)
            return absent(), content;
        // The number row is unconditional, so a passport without a number still shows a mask in
        // its place.
        tripMemberDetailKv(column, u"Number"_s, masked(r.passport->number, u"passport.number"_s));
        // The row also appears when the value is unset but listed as unreadable; testing the value
        // alone would hide a failed decryption from the viewer.
        if (r.passport->mrz || state_->isUnreadable(u"passport.mrz"_s))
            tripMemberDetailKv(column, u"MRZ"_s, masked(r.passport->mrz, u"passport.mrz"_s));
        tripMemberDetailKvIf(column, u"Country of issue"_s, r.passport->countryOfIssue);
        tripMemberDetailKvIf(column, u"Expiry"_s, tripMemberDetailDate(r.passport->expiryDate));
        unlockRow();
        break;
    case TripMemberSection::emergencyContacts:
        if (r.emergencyContacts.empty())
            return absent(), content;
        for (qsizetype c = 0; c < qsizetype(r.emergencyContacts.size()); ++c) {
            const EmergencyContact& contact = r.emergencyContacts[std::size_t(c)];
            QString second = contact.relationship;
            if (contact.country && !contact.country->isEmpty())
                second += u" · "_s + *contact.country;
            // While locked, one mask stands for all the numbers, so their count is not shown
            // either.
            QString phones = kMaskedValue;
            if (!locked) {
                // Builds the path of the contact's numbers from its id, or from "#" and its
                // position when it has none. The second number of an id-less contact at position 1
                // is "emergencyContacts.#1.phoneNumbers.1".
                const QString base = u"emergencyContacts."_s + (contact.id.isEmpty() ? u'#' + QString::number(c) : contact.id)
                    + u".phoneNumbers."_s;
                QStringList shown;
                // Each number is judged alone, so one that failed to decrypt is replaced in its
                // place and the readable ones beside it still show. With no numbers the joined
                // text is empty and the row leaves out its end label.
                for (qsizetype i = 0; i < contact.phoneNumbers.size(); ++i)
                    shown << (contact.phoneNumbers[i].isEmpty() && state_->isUnreadable(base + QString::number(i))
                            ? kCouldNotDecryptText
                            : contact.phoneNumbers[i]);
                phones = shown.join(u", "_s);
            }
            tripMemberDetailListRow(column, u"person"_s, contact.fullName, second, phones);
        }
        break;
    case TripMemberSection::insurance:
        if (r.insurance.empty())
            return absent(), content;
        for (qsizetype p = 0; p < qsizetype(r.insurance.size()); ++p) {
            const TravelInsurance& policy = r.insurance[std::size_t(p)];
            // Same scheme as for contacts: a policy without an id at position 0 is looked up as
            // "insurance.#0.policyNumber".
            const QString where = u"insurance."_s + (policy.id.isEmpty() ? u'#' + QString::number(p) : policy.id)
                + u".policyNumber"_s;
            tripMemberDetailListRow(column, u"shield"_s, policy.provider, masked(policy.policyNumber, where));
        }
        break;
    case TripMemberSection::accessibility: {
        if (!r.accessibility)
            return absent(), content;
        const AccessibilityInfo& a = *r.accessibility;
        // The badge line is added only if one of the flags is set; an empty layout would still
        // take up spacing in the column.
        if (a.mobilityAssistanceRequired || a.medicationInHandLuggage) {
            auto* badges = new QHBoxLayout;
            badges->setSpacing(6);
            if (a.mobilityAssistanceRequired)
                badges->addWidget(tripMemberDetailBadge(u"Mobility assistance required"_s, kTripMemberOrange, content));
            if (a.medicationInHandLuggage)
                badges->addWidget(tripMemberDetailBadge(u"Medication in hand luggage"_s, kTripMemberBlue, content));
            badges->addStretch(1);
            column->addLayout(badges);
        }
        if (!a.dietaryRequirements.isEmpty())
            tripMemberDetailKv(column, u"Dietary"_s, a.dietaryRequirements.join(u", "_s));
        tripMemberDetailKvIf(column, u"Language needs"_s, a.languageNeeds);
        tripMemberDetailKvIf(column, u"Other"_s, a.other);
        break;
    }
    // build() makes no plain card for this section, so refresh() does not ask for it; the case
    // keeps the switch complete over the sections.
    case TripMemberSection::medical:
        break;
    case TripMemberSection::visa:
        if (!r.visa)
            return absent(), content;
        tripMemberDetailKvIf(column, u"Type"_s, r.visa->type);
        tripMemberDetailKv(column, u"Number"_s, masked(r.visa->number, u"visa.number"_s));
        tripMemberDetailKvIf(column, u"Expiry"_s, tripMemberDetailDate(r.visa->expiryDate));
        tripMemberDetailKvIf(column, u"Entry/exit"_s, r.visa->entryExitRequirements);
        unlockRow();
        break;
    case TripMemberSection::financials:
        if (!r.financials)
            return absent(), content;
        // Always drawn, so funds never answered look the same as funds not confirmed.
        tripMemberDetailCheck(column, u"Emergency funds confirmed"_s, r.financials->emergencyFundsConfirmed);
        if (r.financials->travelCards || state_->isUnreadable(u"financials.travelCards"_s))
            tripMemberDetailKv(column, u"Travel cards"_s, masked(r.financials->travelCards, u"financials.travelCards"_s));
        if (r.financials->currencyArrangements || state_->isUnreadable(u"financials.currencyArrangements"_s))
            tripMemberDetailKv(column, u"Currency"_s,
                masked(r.financials->currencyArrangements, u"financials.currencyArrangements"_s));
        unlockRow();
        break;
    case TripMemberSection::legalForms:
        if (!r.legalForms)
            return absent(), content;
        // Unanswered forms are left out here, so an empty box in this section means an explicit
        // "no".
        tripMemberDetailCheckIfSet(column, u"Consent forms signed"_s, r.legalForms->consentFormsSigned);
        tripMemberDetailCheckIfSet(column, u"Liability waiver signed"_s, r.legalForms->liabilityWaiverSigned);
        tripMemberDetailCheckIfSet(column, u"Data protection consent"_s, r.legalForms->dataProtectionConsentGiven);
        tripMemberDetailCheckIfSet(column, u"Travel permission granted"_s, r.legalForms->travelPermissionGranted);
        if (r.legalForms->notes || state_->isUnreadable(u"legalForms.notes"_s))
            tripMemberDetailKv(column, u"Notes"_s, masked(r.legalForms->notes, u"legalForms.notes"_s));
        break;
    case TripMemberSection::communication:
        if (!r.communication)
            return absent(), content;
        tripMemberDetailKvIf(column, u"Local SIM"_s, r.communication->localSimDetails);
        tripMemberDetailKvIf(column, u"Messaging group"_s, r.communication->messagingGroupLink);
        tripMemberDetailKvIf(column, u"Emergency plan"_s, r.communication->emergencyPlan);
        break;
    case TripMemberSection::documents:
        if (!r.documents)
            return absent(), content;
        // A checklist: all five rows always show, and an item nobody has answered appears as still
        // to do.
        tripMemberDetailCheck(column, u"Passport copy stored"_s, r.documents->passportCopyStored);
        tripMemberDetailCheck(column, u"Visa copy stored"_s, r.documents->visaCopyStored);
        tripMemberDetailCheck(column, u"Insurance certificate stored"_s, r.documents->insuranceCopyStored);
        tripMemberDetailCheck(column, u"Tickets/bookings stored"_s, r.documents->ticketsCopyStored);
        tripMemberDetailCheck(column, u"Physical backup prepared"_s, r.documents->physicalBackupPrepared);
        break;
    case TripMemberSection::destinationRequirements:
        if (!r.destinationRequirements)
            return absent(), content;
        tripMemberDetailCheckIfSet(column, u"Entry form completed"_s, r.destinationRequirements->entryFormCompleted);
        tripMemberDetailCheckIfSet(column, u"Customs declaration"_s, r.destinationRequirements->customsDeclarationCompleted);
        tripMemberDetailCheckIfSet(column, u"Health declaration"_s, r.destinationRequirements->healthDeclarationCompleted);
        tripMemberDetailCheckIfSet(column, u"Local laws acknowledged"_s, r.destinationRequirements->localLawsAcknowledged);
        tripMemberDetailKvIf(column, u"Power adapter"_s, r.destinationRequirements->powerAdapterType);
        tripMemberDetailKvIf(column, u"Notes"_s, r.destinationRequirements->notes);
        break;
    }
    return content;
}

// Makes the dialog without showing it. Its parent is the top-level window and not the screen, and
// it works on the screen's own state.
AppDialog* TripMemberDetailScreen::buildEditor(TripMemberSection section)
{
    return buildTripMemberEditDialog(window(), state_, section);
}

// Lets the state get ready for the section first and opens the dialog only if that succeeded.
QCoro::Task<> TripMemberDetailScreen::openEditor(TripMemberSection section)
{
    // The screen may be closed while prepareEditor() is awaited. `section` is a by-value parameter
    // and so lives in the coroutine frame, but `this` is a bare pointer there and needs the guard.
    const QPointer<TripMemberDetailScreen> self(this);
    const bool ready = co_await state_->prepareEditor(section);
    if (!self || !ready)
        co_return;
    AppDialog* dialog = buildEditor(section);
    // Nothing of the screen is used after this wait, so `self` need not be checked a second time.
    static_cast<void>(co_await dialog->showAndWait());
}

// Shared by the unlock buttons in the plain cards and by the medical card's request, so one unlock
// serves the whole page.
void TripMemberDetailScreen::runUnlock()
{
    // The state is passed as a parameter and not captured: the lambda is a temporary that dies at
    // the end of this statement, while parameters are copied into the coroutine frame and last
    // until it ends.
    runInBackground(
        [](QPointer<TripMemberDetailState> state) -> QCoro::Task<> {
            if (state)
                static_cast<void>(co_await state->unlock());
        }(state_),
        u"TripMemberDetailScreen.unlock"_s);
}

// Marks the section named by `key` as reviewed through the state, which takes the key and not the
// enum value.
void TripMemberDetailScreen::runValidate(const QString& key)
{
    runInBackground(
        [](QPointer<TripMemberDetailState> state, QString section) -> QCoro::Task<> {
            if (!state)
                co_return;
            // An empty answer means success and shows nothing. After the wait only this local text
            // and the global banner queue are used, so a failure is still reported if the screen
            // has closed meanwhile.
            const QString failure = co_await state->validate(std::move(section));
            if (!failure.isEmpty())
                BannerQueue::instance().show(u"Error saving: "_s + failure);
        }(state_, key),
        u"TripMemberDetailScreen.validate"_s);
}

} // namespace orvello
