/*
 * Builds the dialog in which a recipe's access is changed, as a scrolling view over a
 * RecipeShareDialogState. A click starts a coroutine on the state; the state emits changed, and
 * the view's refresh() redraws itself from what the state then holds. The view keeps no access
 * data of its own beyond a record of what its rows were last built from, which lets it skip
 * needless rebuilds. The view has to exist before the state is started, since it learns of loaded
 * households and contacts through that signal.
 */
#include "app/features/cookbook/screens/recipe_share_dialog.h"

#include "app/features/cookbook/screens/recipe_share_dialog_state.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/elided_line.h"
#include "app/shared/widgets/icon_tool_button.h"
#include "app/shared/widgets/layout_clear.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// The column has this fixed width, so only its height depends on the content and the window.
constexpr int kShareColumnWidth = 400;
// The candidate list scrolls inside the column beyond this height, so a long contact book does not
// push the rest away.
constexpr int kCandidateListMaxHeight = 220;
// The dialog's column scrolls rather than grow past this on a tall list of
// viewers; a smaller window lowers it.
constexpr int kShareColumnMaxHeight = 680;
// Room the window keeps for the dialog's title, its button and margins.
constexpr int kShareDialogChrome = 180;
// Both sides of the initials label; half of it, 14, is the corner radius that makes the square a
// circle.
constexpr int kInitialsDiameter = 28;

// One radio button: the level it stands for and the UTF-8 text beside it.
struct LevelChoice {
    AccessLevel level;
    const char* text;
};

// The order here is the order of the buttons on screen. refresh() walks the same table and looks
// each button up by its level, so an entry has to be in the group before refresh() runs.
constexpr std::array<LevelChoice, 4> kLevelChoices {{
    {AccessLevel::private_, "Private"},
    {AccessLevel::household, "Household"},
    {AccessLevel::specific, "Specific people"},
    {AccessLevel::published, "Published (public)"},
}};

// Shared by the fixed headings and by the viewer and editor headings, which the view hides while
// their lists are empty.
QLabel* sectionHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextStyle(label, TextRole::titleSmall);
    label->setContentsMargins(0, 6, 0, 2);
    return label;
}

// Names and addresses are other people's typing: shown as typed, never as
// markup, in the line and in its tooltip.
ElidedLine* personLine(const QString& text, TextRole role, QWidget* parent)
{
    auto* line = new ElidedLine(parent);
    line->setTextFormat(Qt::PlainText);
    line->setFullText(text);
    // Qt tooltips guess whether their text is markup. A name typed as <b>Ann</b> is therefore
    // escaped and wrapped in a qt tag, which makes the tooltip show the angle brackets instead of
    // bold text.
    if (Qt::mightBeRichText(text))
        line->setToolTip(u"<qt>"_s + text.toHtmlEscaped() + u"</qt>"_s);
    setTextStyle(line, role);
    return line;
}

// The dialog's own background shows through a scrolling column.
void seeThrough(QScrollArea* area)
{
    // The selector names QScrollArea, so the rule does not spread to the labels and buttons
    // inside.
    area->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    area->viewport()->setAutoFillBackground(false);
}

// A row that offers its buttons' actions on a right click as well.
class ShareRow : public QFrame {
public:
    explicit ShareRow(QWidget* parent)
        : QFrame(parent)
    {
        // The column's style sheet selects on this property for the rounded corners and the hover
        // colour; without it a row would look like a plain frame.
        setProperty("shareRow", true);
    }
    // Menu text paired with what it runs. The row builders put the same callables here that they
    // connect to the buttons, so both ways do the same thing.
    std::vector<std::pair<QString, std::function<void()>>> actions;

protected:
    // Builds the menu anew at each right click from the actions, and shows none for a row that has
    // none.
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (actions.empty())
            return;
        QMenu menu(this);
        menu.setObjectName(u"shareRowMenu"_s);
        for (const auto& [text, run] : actions)
            menu.addAction(text, this, run);
        menu.exec(event->globalPos());
    }
};

// The dialog's body: the constructor creates each fixed control once, and refresh() afterwards
// only sets their values and visibility. The person and candidate rows are the exception, being
// replaced when their lists change.
class RecipeShareView : public QScrollArea {
public:
    RecipeShareView(RecipeShareDialogState* state, AppDialog* dialog);

protected:
    // Sees the events of the dialog's parent, on which the constructor installs this filter. It
    // only looks at them: the base class decides whether an event is consumed.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A taller window gives the column more room.
        if (event->type() == QEvent::Resize && dialog_ && watched == dialog_->parentWidget())
            fitHeight();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    // The entry point for redrawing. The three methods below it use state_ without a check and
    // rely on this one having made it.
    void refresh();
    void refreshHouseholds();
    void refreshPeople();
    void refreshCandidates();
    void fitHeight();
    ShareRow* personRow(const QString& uid, const QString& iconName, bool editor);
    ShareRow* candidateRow(const Contact& contact);
    // Starts a state coroutine without waiting for it; the outcome comes back through the state's
    // changed signal.
    void run(QCoro::Task<> task, const char16_t* where);

    // Both pointers turn null when their object is destroyed, which callbacks that fire late have
    // to check.
    QPointer<RecipeShareDialogState> state_;
    QPointer<AppDialog> dialog_;
    QWidget* column_ = nullptr;
    QButtonGroup* levels_ = nullptr;
    QLabel* saveError_ = nullptr;
    QWidget* householdField_ = nullptr;
    QComboBox* household_ = nullptr;
    QLabel* viewersHeading_ = nullptr;
    QVBoxLayout* viewerRows_ = nullptr;
    QLabel* editorsHeading_ = nullptr;
    QVBoxLayout* editorRows_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* noContacts_ = nullptr;
    QLabel* noMatch_ = nullptr;
    QScrollArea* candidates_ = nullptr;

    // What the rows were last built from, so that a redraw for an unrelated
    // change (a keystroke that matches the same people) keeps them.
    std::vector<RecipeShareDialogState::Household> shownHouseholds_;
    // Uids in display order; a change of order alone also rebuilds the rows.
    QStringList shownViewers_;
    QStringList shownEditors_;
    QStringList shownCandidates_;
    // Tells rows never built apart from rows built from two empty lists.
    bool peopleShown_ = false;
    // Whether contacts were there when the person rows were built, that is, whether uids could be
    // turned into names.
    bool peopleNamed_ = false;
    // Stays false while there are no contacts, so the first real list is built even if it has no
    // candidate in it.
    bool candidatesShown_ = false;
};

// The state must not be null, as its signal is connected at the end. The dialog may be null, in
// which case the height is limited by the constant alone.
RecipeShareView::RecipeShareView(RecipeShareDialogState* state, AppDialog* dialog)
    : state_(state)
    , dialog_(dialog)
{
    setObjectName(u"shareScroll"_s);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    seeThrough(this);
    // Lets the column follow the window's height; the dialog itself is not watched.
    if (dialog && dialog->parentWidget())
        dialog->parentWidget()->installEventFilter(this);

    // The colours are read once here, so the hover colour stays that of the theme in use when the
    // dialog was built.
    const ColorScheme& colors = AppThemes::current().colors;
    column_ = new QWidget;
    column_->setObjectName(u"shareColumn"_s);
    column_->setFixedWidth(kShareColumnWidth);
    column_->setStyleSheet(
        u"QFrame[shareRow=\"true\"] { border-radius: 8px; } QFrame[shareRow=\"true\"]:hover { background: %1; }"_s.arg(
            cssColor(colors.surfaceContainerHigh)));
    auto* layout = new QVBoxLayout(column_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    layout->addWidget(sectionHeading(u"Access level"_s, column_));
    levels_ = new QButtonGroup(this);
    levels_->setExclusive(true);
    for (const LevelChoice& choice : kLevelChoices) {
        auto* radio = new QRadioButton(QString::fromUtf8(choice.text), column_);
        radio->setObjectName(u"shareLevel_"_s + accessLevelName(choice.level));
        // The level's numeric value is the button's id in the group, which is how refresh() finds
        // it again.
        levels_->addButton(radio, static_cast<int>(choice.level));
        layout->addWidget(radio);
        const AccessLevel level = choice.level;
        // The clicked signal comes from the person and not from setChecked(), so refresh() can
        // move the mark without starting another write.
        connect(radio, &QRadioButton::clicked, this, [this, level] {
            if (!state_)
                return;
            run(state_->setLevel(level), u"RecipeShareDialog.setLevel");
            // The choice shows the stored level until the write lands.
            refresh();
        });
    }

    // The text never changes; refresh() shows the label only while the last save counts as failed.
    saveError_ = new QLabel(RecipeShareDialogState::saveFailedText(), column_);
    saveError_->setObjectName(u"shareSaveError"_s);
    setTextStyle(saveError_, TextRole::bodySmall);
    setTextTone(saveError_, TextTone::error);
    layout->addWidget(saveError_);

    // Label and combo box share one widget so that a single setVisible() hides both at levels
    // without a household.
    householdField_ = new QWidget(column_);
    auto* field = new QVBoxLayout(householdField_);
    field->setContentsMargins(0, 4, 0, 4);
    field->setSpacing(4);
    auto* fieldLabel = new QLabel(u"Household"_s, householdField_);
    setTextStyle(fieldLabel, TextRole::labelMedium);
    setTextTone(fieldLabel, TextTone::muted);
    field->addWidget(fieldLabel);
    household_ = new QComboBox(householdField_);
    household_->setObjectName(u"shareHousehold"_s);
    household_->setPlaceholderText(u"Select household"_s);
    fieldLabel->setBuddy(household_);
    field->addWidget(household_);
    layout->addWidget(householdField_);
    // The activated signal is sent for the person's choice only, not when refreshHouseholds() sets
    // the index.
    connect(household_, &QComboBox::activated, this, [this](int index) {
        if (!state_)
            return;
        // The id is copied out before anything else, because a refresh may clear and refill the
        // box.
        const QString id = household_->itemData(index).toString();
        run(state_->chooseHousehold(id), u"RecipeShareDialog.chooseHousehold");
        // Puts the box back on the stored household until the write has landed, as with the levels
        // above.
        refresh();
    });

    layout->addSpacing(4);
    layout->addWidget(new Divider(column_));
    layout->addSpacing(4);

    viewersHeading_ = sectionHeading(u"Viewers"_s, column_);
    viewersHeading_->setObjectName(u"shareViewersHeading"_s);
    layout->addWidget(viewersHeading_);
    // Viewers and editors each get a layout of their own, so their rows can be cleared and rebuilt
    // without disturbing the headings and the controls around them.
    viewerRows_ = new QVBoxLayout;
    viewerRows_->setSpacing(0);
    layout->addLayout(viewerRows_);
    editorsHeading_ = sectionHeading(u"Editors"_s, column_);
    editorsHeading_->setObjectName(u"shareEditorsHeading"_s);
    layout->addWidget(editorsHeading_);
    editorRows_ = new QVBoxLayout;
    editorRows_->setSpacing(0);
    layout->addLayout(editorRows_);

    layout->addWidget(sectionHeading(u"Share with a contact"_s, column_));
    search_ = new QLineEdit(column_);
    search_->setObjectName(u"shareSearchField"_s);
    search_->setPlaceholderText(u"Search contacts…"_s);
    search_->setClearButtonEnabled(true);
    search_->addAction(icon(u"search"_s), QLineEdit::LeadingPosition);
    layout->addWidget(search_);
    // The state normalises the text and emits changed only if the resulting query differs, which
    // then redraws the candidates.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (state_)
            state_->setSearchText(text);
    });

    // Shown when no usable contact is known, which is also the case before the contacts arrive.
    noContacts_ = new QLabel(
        RecipeShareDialogState::noContactsText() + u"\n"_s + RecipeShareDialogState::noContactsHint(), column_);
    noContacts_->setObjectName(u"shareNoContacts"_s);
    noContacts_->setAlignment(Qt::AlignCenter);
    noContacts_->setContentsMargins(0, 12, 0, 12);
    setTextStyle(noContacts_, TextRole::bodyMedium);
    setTextTone(noContacts_, TextTone::muted);
    layout->addWidget(noContacts_);

    noMatch_ = new QLabel(column_);
    noMatch_->setObjectName(u"shareNoMatch"_s);
    // The query is the person's own typing: never markup.
    noMatch_->setTextFormat(Qt::PlainText);
    noMatch_->setWordWrap(true);
    noMatch_->setContentsMargins(0, 8, 0, 8);
    setTextStyle(noMatch_, TextRole::bodyMedium);
    setTextTone(noMatch_, TextTone::muted);
    layout->addWidget(noMatch_);

    // A scroll area within the scrolling column; refreshCandidates() gives it a fixed height to
    // suit its rows.
    candidates_ = new QScrollArea(column_);
    candidates_->setObjectName(u"shareCandidates"_s);
    candidates_->setFrameShape(QFrame::NoFrame);
    candidates_->setWidgetResizable(true);
    candidates_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    candidates_->setMaximumHeight(kCandidateListMaxHeight);
    seeThrough(candidates_);
    layout->addWidget(candidates_);
    layout->addStretch(1);

    setWidget(column_);
    // setWidget paints the column in the window colour; the dialog's shows.
    column_->setAutoFillBackground(false);
    // The view is 412 pixels wide for a column of 400. The horizontal scroll bar is off, so
    // whatever lay beyond the viewport could not be reached.
    setFixedWidth(kShareColumnWidth + 12);

    connect(state, &RecipeShareDialogState::changed, this, [this] { refresh(); });
    // Without this first pass the controls would show their defaults until the state next changed.
    refresh();
}

// The name identifies the operation, and the task is moved because it has a single owner.
void RecipeShareView::run(QCoro::Task<> task, const char16_t* where)
{
    runInBackground(std::move(task), QString::fromUtf16(where), log::recipes());
}

// Redraws everything from the state, for its changed signal and right after a click. The height is
// fitted last, since the steps before it show, hide and replace what is measured.
void RecipeShareView::refresh()
{
    if (!state_)
        return;
    const RecipeAccess& access = state_->access();
    for (const LevelChoice& choice : kLevelChoices) {
        QAbstractButton* radio = levels_->button(static_cast<int>(choice.level));
        // In an exclusive group a checked button ignores setChecked(false). The mark moves when
        // the stored level's button is set to true, which clears the one the person had just
        // clicked.
        radio->setChecked(access.level == choice.level);
        // A "Published (public)" that may not be chosen still shows when
        // it is the level.
        radio->setEnabled(state_->levelEnabled(choice.level));
    }
    saveError_->setVisible(state_->saveFailed());
    refreshHouseholds();
    refreshPeople();
    refreshCandidates();
    fitHeight();
}

// Brings the combo box in line with the state: visible only when the state asks for it, disabled
// during a save, and refilled only when the list of households differs.
void RecipeShareView::refreshHouseholds()
{
    householdField_->setVisible(state_->showsHouseholdPicker());
    household_->setEnabled(!state_->isSaving());
    // Refilling and reselecting are not choices of the person, so the box sends no signals until
    // this method returns.
    const QSignalBlocker blocker(household_);
    if (state_->households() != shownHouseholds_) {
        // Id and name pairs: the name is what the box shows, the id travels as item data and comes
        // back when an item is activated.
        shownHouseholds_ = state_->households();
        household_->clear();
        for (const auto& [id, name] : shownHouseholds_)
            household_->addItem(name, id);
    }
    const std::optional<QString>& chosen = state_->access().householdId;
    // Has to follow the refill, which resets the index. With households A and B and B stored,
    // findData gives 1; with nothing stored, or an id not in the list, the index is -1 and the
    // placeholder shows.
    household_->setCurrentIndex(chosen ? household_->findData(*chosen) : -1);
}

// Rebuilds the viewer and editor rows when either list changed or when names became available. The
// headings are set before the early return, so they are right even if the rows are kept.
void RecipeShareView::refreshPeople()
{
    const RecipeAccess& access = state_->access();
    viewersHeading_->setVisible(!access.viewerUids.isEmpty());
    editorsHeading_->setVisible(!access.editorUids.isEmpty());
    // Names come from the contacts, which may arrive after the lists.
    const bool named = !state_->contacts().empty();
    if (peopleShown_ && access.viewerUids == shownViewers_ && access.editorUids == shownEditors_
        && named == peopleNamed_)
        return;
    // Recorded before building, so the rows come from the same copies the next comparison uses.
    shownViewers_ = access.viewerUids;
    shownEditors_ = access.editorUids;
    peopleShown_ = true;
    peopleNamed_ = named;
    // The old rows have to go first, or each rebuild would add a second set below them.
    clearLayoutLater(viewerRows_);
    clearLayoutLater(editorRows_);
    for (const QString& uid : shownViewers_)
        viewerRows_->addWidget(personRow(uid, u"visibility"_s, false));
    for (const QString& uid : shownEditors_)
        editorRows_->addWidget(personRow(uid, u"edit"_s, true));
}

// Makes one row with icon, name and a remove button. The kind and uid go into the object names:
// viewer u1 gives shareViewerRow_u1 and removeViewer_u1.
ShareRow* RecipeShareView::personRow(const QString& uid, const QString& iconName, bool editor)
{
    const QString kind = editor ? u"Editor"_s : u"Viewer"_s;
    auto* row = new ShareRow(column_);
    row->setObjectName(u"share"_s + kind + u"Row_"_s + uid);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 2, 2, 2);
    layout->setSpacing(8);
    layout->addWidget(iconLabel(iconName, 18, QColor(), row));
    // Until contacts are known, and for a person not among them, this is the bare uid.
    ElidedLine* name = personLine(state_->nameFor(uid), TextRole::bodyMedium, row);
    name->setObjectName(u"shareName"_s);
    layout->addWidget(name, 1);
    QToolButton* remove = makeIconToolButton("shareRemove", u"close"_s, u"Remove"_s, QColor(), row);
    remove->setObjectName(u"remove"_s + kind + u"_"_s + uid);
    remove->setIconSize(QSize(16, 16));
    layout->addWidget(remove);

    QPointer<RecipeShareView> self(this);
    // Used by both the button and the menu. It holds its own copy of the uid and a guarded
    // pointer, because neither the view nor the state is certain to exist when it runs. The row
    // stays until the removal is stored and changed rebuilds the list.
    const auto removeIt = [self, uid, editor] {
        if (!self || !self->state_)
            return;
        if (editor)
            self->run(self->state_->removeEditor(uid), u"RecipeShareDialog.removeEditor");
        else
            self->run(self->state_->removeViewer(uid), u"RecipeShareDialog.removeViewer");
    };
    connect(remove, &QToolButton::clicked, this, removeIt);
    row->actions.emplace_back(u"Remove"_s, removeIt);
    return row;
}

// Shows one of three things: the hint that there are no contacts, the line saying nothing matches,
// or the list of people who can be added. The visibilities are updated before the early return;
// only the rows are skipped when the same people are listed.
void RecipeShareView::refreshCandidates()
{
    const bool noContacts = state_->contacts().empty();
    noContacts_->setVisible(noContacts);
    const std::optional<QString> noMatch = state_->noMatchText();
    noMatch_->setVisible(noMatch.has_value());
    if (noMatch)
        noMatch_->setText(*noMatch);

    const std::vector<Contact> candidates = noContacts ? std::vector<Contact>() : state_->candidates();
    QStringList ids;
    // linkedUid is set for each of them, since the state keeps only contacts that have one.
    for (const Contact& c : candidates)
        ids << *c.linkedUid;
    candidates_->setVisible(!candidates.empty());
    // Comparing uids is enough, because the state takes the contact list only once and names
    // cannot change under the same uid.
    if (candidatesShown_ && ids == shownCandidates_)
        return;
    candidatesShown_ = !noContacts;
    shownCandidates_ = ids;

    auto* list = new QWidget;
    list->setObjectName(u"shareCandidateList"_s);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const Contact& contact : candidates)
        rows->addWidget(candidateRow(contact));
    rows->addStretch(1);
    // The scroll area deletes the previous list here, and its rows with it.
    candidates_->setWidget(list);
    // Has to come after setWidget(), which turns the background fill on.
    list->setAutoFillBackground(false);
    // A list that wants 130 pixels gets 130; one that wants 600 gets 220 and scrolls.
    candidates_->setFixedHeight(std::min(list->sizeHint().height(), kCandidateListMaxHeight));
}

// Makes one row with initials, name, address if there is one, and two add buttons. It has no
// parent at first; the list's layout adopts it when it is added.
ShareRow* RecipeShareView::candidateRow(const Contact& contact)
{
    const ColorScheme& colors = AppThemes::current().colors;
    const QString uid = *contact.linkedUid;
    auto* row = new ShareRow(nullptr);
    row->setObjectName(u"shareCandidate_"_s + uid);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 4, 2, 4);
    layout->setSpacing(10);

    auto* initials = new QLabel(contact.initials(), row);
    initials->setObjectName(u"shareInitials"_s);
    initials->setTextFormat(Qt::PlainText);
    initials->setAlignment(Qt::AlignCenter);
    // Width and height must stay equal for the radius below to give a circle.
    initials->setFixedSize(kInitialsDiameter, kInitialsDiameter);
    initials->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: %3px; font-size: 11px; font-weight: 600; }"_s.arg(
        cssColor(colors.primaryContainer), cssColor(colors.onPrimaryContainer), QString::number(kInitialsDiameter / 2)));
    layout->addWidget(initials);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    ElidedLine* name = personLine(contact.displayName, TextRole::bodyMedium, row);
    name->setObjectName(u"shareName"_s);
    texts->addWidget(name);
    // Without an address the name stands alone, rather than above an empty line.
    if (contact.email && !contact.email->isEmpty()) {
        ElidedLine* email = personLine(*contact.email, TextRole::bodySmall, row);
        email->setObjectName(u"shareEmail"_s);
        setTextTone(email, TextTone::muted);
        texts->addWidget(email);
    }
    // The texts take the spare width, which keeps the two buttons at the right edge.
    layout->addLayout(texts, 1);

    QToolButton* asViewer = makeIconToolButton("addViewer", u"visibility"_s, u"Add as viewer"_s, QColor(), row);
    asViewer->setObjectName(u"addViewer_"_s + uid);
    QToolButton* asEditor = makeIconToolButton("addEditor", u"edit"_s, u"Add as editor"_s, QColor(), row);
    asEditor->setObjectName(u"addEditor_"_s + uid);
    layout->addWidget(asViewer);
    layout->addWidget(asEditor);

    QPointer<RecipeShareView> self(this);
    // Both callables are guarded like the one in personRow(). Once the addition is stored, the
    // state leaves this uid out of the candidates, so the row disappears with the next refresh.
    const auto addViewer = [self, uid] {
        if (self && self->state_)
            self->run(self->state_->addViewer(uid), u"RecipeShareDialog.addViewer");
    };
    const auto addEditor = [self, uid] {
        if (self && self->state_)
            self->run(self->state_->addEditor(uid), u"RecipeShareDialog.addEditor");
    };
    connect(asViewer, &QToolButton::clicked, this, addViewer);
    connect(asEditor, &QToolButton::clicked, this, addEditor);
    row->actions.emplace_back(u"Add as viewer"_s, addViewer);
    row->actions.emplace_back(u"Add as editor"_s, addEditor);
    return row;
}

// Sets the view's height to what the column wants, within a cap taken from the window. In a window
// 700 high the cap is 520; at 300 it would be 120 and is raised to 240; without a parent it is
// 680.
void RecipeShareView::fitHeight()
{
    int cap = kShareColumnMaxHeight;
    if (dialog_ && dialog_->parentWidget())
        cap = std::max(240, std::min(cap, dialog_->parentWidget()->height() - kShareDialogChrome));
    column_->adjustSize();
    int height = std::min(column_->sizeHint().height(), cap);
    // While shown the dialog only grows: narrowing the candidates with each
    // keystroke must not make it jump under the pointer.
    const bool shown = dialog_ && dialog_->isVisible();
    // With a height of 500, a cap of 680 and a column now wanting 420, the view stays at 500. If
    // the window shrinks and the cap falls to 450, it goes down to 450.
    if (shown)
        height = std::min(std::max(height, this->height()), cap);
    // The dialog is adjusted after this, since its own size follows from the body's.
    setFixedHeight(height);
    if (shown)
        dialog_->adjustSize();
}

} // namespace

// Puts the parts together in an order that matters: dialog, state, view, and only then the reads.
AppDialog* RecipeShareDialog::build(
    Recipe recipe, RecipeRepository repo, bool canPublish, AccessChanged onAccess, QWidget* parent)
{
    auto* dialog = new AppDialog(u"Share recipe"_s, parent);
    dialog->setObjectName(u"recipeShareDialog"_s);
    dialog->setDismissible(true);
    // The state is the dialog's: its reads and its display end with it,
    // while writes already sent still complete.
    auto* state = new RecipeShareDialogState(std::move(recipe), std::move(repo), canPublish, std::move(onAccess), dialog);
    // stateOf() finds the state by this name, so the two must stay the same.
    state->setObjectName(u"recipeShareDialogState"_s);
    dialog->setBody(new RecipeShareView(state, dialog));
    dialog->addResultButton(u"Done"_s, ButtonVariant::text, std::nullopt)->setObjectName(u"shareDoneButton"_s);
    // Last, so that the view is already listening however soon a read delivers.
    state->start();
    return dialog;
}

// Gives null for a null dialog and for one without such a child. Only direct children are
// searched, which suits a state that build() parents to the dialog itself.
RecipeShareDialogState* RecipeShareDialog::stateOf(const AppDialog* dialog)
{
    return dialog ? dialog->findChild<RecipeShareDialogState*>(u"recipeShareDialogState"_s, Qt::FindDirectChildrenOnly)
                  : nullptr;
}

// The arguments are taken by value because a coroutine's reference parameters could dangle while
// it is suspended. The dialog's result is dropped: changes are written as they are made, so
// closing has nothing to report.
QCoro::Task<> RecipeShareDialog::open(
    Recipe recipe, RecipeRepository repo, bool canPublish, AccessChanged onAccess, QWidget* parent)
{
    AppDialog* dialog = build(std::move(recipe), std::move(repo), canPublish, std::move(onAccess), parent);
    static_cast<void>(co_await dialog->showAndWait());
}

} // namespace orvello
