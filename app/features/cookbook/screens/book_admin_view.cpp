/*
 * Draws the page where a recipe book's admins and editors are listed, added and removed, and keeps
 * it in step with a BookAdminState. The constructor hands the state its prompts, builds the
 * widgets once and connects the signals; from then on refresh reads the state on every change,
 * picks one of three stacked pages and rebuilds the role rows when their content differs. User
 * actions go the other way: a button or key starts one of the state's coroutines through
 * runInBackground, and the lists are redrawn only from what the state then reports. Loading begins
 * when the page is first shown, not when it is constructed.
 */
#include "app/features/cookbook/screens/book_admin_view.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/divider.h"
#include "app/shared/widgets/layout_clear.h"
#include "app/shared/widgets/member_tags.h"
#include "app/shared/widgets/row_actions.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

using BookAdminRole = BookAdminState::Role;

QWidget* bookAdminSectionHeading(const QString& iconName, const QString& title, const QString& line, QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* heading = new QWidget(parent);
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(12);
    // Aligned to the top so that the icon stays beside the title when the line below it wraps.
    row->addWidget(iconLabel(iconName, 24, colors.primary, heading), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* titleLabel = new QLabel(title, heading);
    setTextStyle(titleLabel, TextRole::titleMedium);
    texts->addWidget(titleLabel);
    auto* lineLabel = new QLabel(line, heading);
    lineLabel->setWordWrap(true);
    setTextStyle(lineLabel, TextRole::bodySmall);
    setTextTone(lineLabel, TextTone::muted);
    texts->addWidget(lineLabel);
    row->addLayout(texts, 1);
    return heading;
}

QLabel* bookAdminHint(const QString& text, const QString& name, QWidget* parent)
{
    auto* hint = new QLabel(text, parent);
    hint->setObjectName(name);
    setTextStyle(hint, TextRole::bodyMedium);
    setTextTone(hint, TextTone::muted);
    hint->setContentsMargins(4, 4, 4, 4);
    return hint;
}

QLabel* bookAdminYouChip(QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* chip = new QLabel(u"You"_s, parent);
    chip->setObjectName(u"youChip"_s);
    chip->setStyleSheet(u"background: %1; color: %2; border-radius: 8px; padding: 2px 10px;"_s.arg(
        cssColor(colors.secondaryContainer), cssColor(colors.onSecondaryContainer)));
    // Fixed both ways, so the chip keeps the size of its text and padding and the taller row does
    // not stretch it.
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return chip;
}

} // namespace

// The order of the steps matters: refresh reads the page stack and the busy layer without checking
// them for null, so build must run before the first refresh and before a signal can trigger one.
// `look` is moved into look_ first, and build takes its texts from there.
BookAdminView::BookAdminView(BookAdminState* state, BookAdminLook look, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , look_(std::move(look))
{
    setObjectName(look_.screenObjectName);
    // The view takes ownership: the state is deleted with it as its child, so it must come from
    // new and belong to one view only.
    state_->setParent(this);
    BookAdminPrompts prompts;
    prompts.showBanner = [](QString text) {
        BannerRequest request;
        request.text = std::move(text);
        BannerQueue::instance().show(std::move(request));
    };
    // Turns null when the view is destroyed, so a late question is asked without a parent window
    // instead of reaching into a dead widget.
    QPointer<BookAdminView> self(this);
    prompts.confirmImport = [self]() -> QCoro::Task<bool> {
        QWidget* parent = self ? self->window() : nullptr;
        // The task is returned, not awaited. This lambda is therefore no coroutine, and its
        // capture need not outlive the call.
        return askToImportSamples(parent);
    };
    state_->setPrompts(std::move(prompts));
    build();
    connect(state_, &BookAdminState::changed, this, &BookAdminView::refresh);
    // Empties only the field of the role that was granted; an address half typed in the other one
    // stays.
    connect(state_, &BookAdminState::fieldCleared, this, [this](BookAdminRole role) {
        (role == BookAdminRole::admin ? adminField_ : editorField_)->clear();
    });
    // Shows the progress ring until the opening load reports: no load has finished and none has
    // failed yet.
    refresh();
}

BookAdminView::~BookAdminView() = default;

// Static and given its parent as an argument, so the waiting coroutine holds no reference to a
// view that may close meanwhile.
QCoro::Task<bool> BookAdminView::askToImportSamples(QWidget* parent)
{
    ConfirmDialogOptions options;
    options.title = u"Import sample cocktails?"_s;
    options.message = u"This will add 10 sample cocktails to your account. They will be private and owned by you. Run this once "
                      u"— it does not check for duplicates."_s;
    options.confirmText = u"Import"_s;
    options.cancelText = u"Cancel"_s;
    options.parent = parent;
    const std::optional<bool> answer = co_await showConfirmDialog(std::move(options));
    // An answer without a value counts as no, so the import goes ahead only on an explicit true.
    co_return answer.value_or(false);
}

// Qt sends a show event each time the page comes back into sight; the flag lets only the first one
// start the opening load.
void BookAdminView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!started_) {
        started_ = true;
        state_->start();
    }
}

void BookAdminView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the busy layer, so it has to follow the size by hand. Qt lets the widget's
    // layout handle the event before this method, so body_ already has its new size here.
    placeBusyLayer();
}

QWidget* BookAdminView::currentBody() const { return pages_->currentWidget(); }

// Builds one e-mail field with its Add button and hands the field back through `field`, which must
// not be null. The view needs it later to empty it after a successful add.
QWidget* BookAdminView::addRow(BookAdminRole role, const QString& hint, QLineEdit** field, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* edit = new QLineEdit(holder);
    edit->setObjectName(role == BookAdminRole::admin ? u"adminEmailField"_s : u"editorEmailField"_s);
    edit->setPlaceholderText(hint);
    // These only guide input methods such as an on-screen keyboard; they validate nothing, and the
    // text goes to the state as typed.
    edit->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    row->addWidget(edit, 1);
    auto* add = new QPushButton(u"Add"_s, holder);
    add->setObjectName(role == BookAdminRole::admin ? u"addAdminButton"_s : u"addEditorButton"_s);
    setButtonVariant(add, ButtonVariant::filled);
    row->addWidget(add);
    // Shared by the button and the Return key. The text is read at each press, not when the
    // connection is made.
    const auto run = [this, role, edit] {
        const char* where = role == BookAdminRole::admin ? "BookAdminState.addAdmin" : "BookAdminState.addEditor";
        runInBackground(state_->add(role, edit->text()), QString::fromLatin1(where));
    };
    connect(add, &QPushButton::clicked, this, run);
    connect(edit, &QLineEdit::returnPressed, this, run);
    *field = edit;
    return holder;
}

void BookAdminView::build()
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    AppHeaderOptions options;
    options.title = look_.title;
    options.helpSections = look_.helpSections;
    auto* header = new AppHeader(std::move(options), this);
    header->setObjectName(u"bookAdminHeader"_s);
    layout->addWidget(header);

    // Holds the page stack and, above it, the busy layer. The header lies outside, so it stays
    // uncovered while a change runs.
    body_ = new QWidget(this);
    pages_ = new QStackedLayout(body_);
    progressPage_ = new QWidget(body_);
    progressPage_->setObjectName(u"bookAdminProgress"_s);
    auto* progressLayout = new QVBoxLayout(progressPage_);
    progressLayout->addWidget(new Spinner(progressPage_), 0, Qt::AlignCenter);
    // The first page added to a stacked layout becomes its current one, so the ring is what shows
    // before any switch.
    pages_->addWidget(progressPage_);

    failedPage_ = new QWidget(body_);
    failedPage_->setObjectName(u"bookAdminLoadFailed"_s);
    auto* failedLayout = new QVBoxLayout(failedPage_);
    failedLayout->addStretch(1);
    auto* failedText = new QLabel(u"Could not load roles"_s, failedPage_);
    failedText->setAlignment(Qt::AlignCenter);
    setTextStyle(failedText, TextRole::bodyLarge);
    setTextTone(failedText, TextTone::muted);
    failedLayout->addWidget(failedText);
    auto* retry = new QPushButton(u"Retry"_s, failedPage_);
    retry->setObjectName(u"bookAdminRetry"_s);
    setButtonVariant(retry, ButtonVariant::tonal);
    connect(retry, &QPushButton::clicked, this, [this] { runInBackground(state_->load(), u"BookAdminState.load"_s); });
    failedLayout->addWidget(retry, 0, Qt::AlignCenter);
    failedLayout->addStretch(1);
    pages_->addWidget(failedPage_);

    // The lists' page is a widget of its own: the body's layout is the stack.
    listPage_ = new QWidget(body_);
    const ScrollPage page = makeScrollPage(listPage_, QMargins(16, 12, 16, 24), 8, PageWidth::Form);
    scroll_ = page.scroll;
    QWidget* content = page.content;
    QVBoxLayout* column = page.column;

    column->addWidget(bookAdminSectionHeading(u"admin_panel_settings"_s, u"Admins"_s, look_.adminsLine, content));
    // The rows get a holder of their own, so that rebuildRows can empty its layout and hide it
    // without touching the heading, the hint or the add row.
    auto* adminList = new QWidget(content);
    adminList->setObjectName(u"adminRows"_s);
    adminRows_ = new QVBoxLayout(adminList);
    adminRows_->setContentsMargins(0, 0, 0, 0);
    adminRows_->setSpacing(2);
    column->addWidget(adminList);
    noAdmins_ = bookAdminHint(u"No admins assigned yet."_s, u"noAdminsHint"_s, content);
    column->addWidget(noAdmins_);
    column->addWidget(addRow(BookAdminRole::admin, u"Add admin by email"_s, &adminField_, content));
    column->addSpacing(8);

    column->addWidget(bookAdminSectionHeading(u"edit"_s, u"Editors"_s, look_.editorsLine, content));
    auto* editorList = new QWidget(content);
    editorList->setObjectName(u"editorRows"_s);
    editorRows_ = new QVBoxLayout(editorList);
    editorRows_->setContentsMargins(0, 0, 0, 0);
    editorRows_->setSpacing(2);
    column->addWidget(editorList);
    noEditors_ = bookAdminHint(u"No editors assigned yet."_s, u"noEditorsHint"_s, content);
    column->addWidget(noEditors_);
    column->addWidget(addRow(BookAdminRole::editor, u"Add editor by email"_s, &editorField_, content));

    // Decided once, while building: the section exists only if the backend came with an import
    // function.
    if (state_->hasSampleImport()) {
        column->addSpacing(8);
        column->addWidget(new Divider(content));
        column->addWidget(
            bookAdminSectionHeading(u"download"_s, u"Sample Data"_s, u"Import built-in sample cocktails"_s, content));
        auto* import = new QPushButton(icon(u"local_bar"_s), u"Import 10 sample cocktails"_s, content);
        import->setObjectName(u"importSamplesButton"_s);
        setButtonVariant(import, ButtonVariant::outlined);
        connect(import, &QPushButton::clicked, this,
            [this] { runInBackground(state_->importSamples(), u"BookAdminState.importSamples"_s); });
        column->addWidget(import, 0, Qt::AlignLeft);
    }

    column->addSpacing(12);
    auto* info = new QFrame(content);
    info->setObjectName(u"publishingInfo"_s);
    // The selector limits the background and the rounding to the frame; without it the rule would
    // also apply to the labels inside.
    info->setStyleSheet(u"#publishingInfo { background: %1; border-radius: 12px; }"_s.arg(cssColor(colors.secondaryContainer)));
    auto* infoLayout = new QVBoxLayout(info);
    infoLayout->setContentsMargins(16, 12, 16, 12);
    infoLayout->setSpacing(4);
    auto* infoTitleRow = new QHBoxLayout;
    infoTitleRow->setSpacing(8);
    infoTitleRow->addWidget(iconLabel(u"info"_s, 20, colors.onSecondaryContainer, info));
    auto* infoTitle = new QLabel(u"How publishing works"_s, info);
    setTextStyle(infoTitle, TextRole::titleSmall);
    infoTitle->setStyleSheet(u"color: %1;"_s.arg(cssColor(colors.onSecondaryContainer)));
    infoTitleRow->addWidget(infoTitle, 1);
    infoLayout->addLayout(infoTitleRow);
    // Only the quotes are added here, so the prefix must end in its own space and the suffix start
    // with its own punctuation. "choose ", "Publish" and ". Done" give: choose "Publish". Done
    auto* infoText = new QLabel(look_.infoPrefix + u'"' + look_.infoMenuEntry + u'"' + look_.infoSuffix, info);
    infoText->setObjectName(u"publishingInfoText"_s);
    infoText->setWordWrap(true);
    setTextStyle(infoText, TextRole::bodyMedium);
    infoText->setStyleSheet(u"color: %1;"_s.arg(cssColor(colors.onSecondaryContainer)));
    infoLayout->addWidget(infoText);
    column->addWidget(info);
    // Takes up spare height, so short lists stay at the top of a tall window instead of spreading
    // out.
    column->addStretch(1);
    pages_->addWidget(listPage_);
    layout->addWidget(body_, 1);

    // Over the lists and their add rows, so a second change cannot start
    // while one runs.
    busyLayer_ = new QWidget(body_);
    busyLayer_->setObjectName(u"bookAdminBusy"_s);
    busyLayer_->setAttribute(Qt::WA_StyledBackground);
    // It takes the focus from a covered field while shown.
    busyLayer_->setFocusPolicy(Qt::StrongFocus);
    // The alpha runs to 255, so 110 is about 43 percent black: the lists stay readable underneath.
    busyLayer_->setStyleSheet(u"#bookAdminBusy { background: rgba(0, 0, 0, 110); }"_s);
    auto* busyLayout = new QVBoxLayout(busyLayer_);
    busyLayout->addWidget(new Spinner(busyLayer_), 0, Qt::AlignCenter);
    busyLayer_->hide();
}

void BookAdminView::placeBusyLayer()
{
    // The check covers a resize that comes before build has made the layer. The rectangle is in
    // body_'s own coordinates, which suits a child of body_.
    if (busyLayer_)
        busyLayer_->setGeometry(body_->rect());
}

// Brings the widgets in line with the state and may be called at any time after build. The busy
// layer is handled first, because the page choice below returns early in two cases.
void BookAdminView::refresh()
{
    const bool busy = state_->isBusy();
    if (busy != busyLayer_->isVisible()) {
        placeBusyLayer();
        busyLayer_->setVisible(busy);
        if (busy) {
            // The layer and the pages are siblings in body_, so the stacking order decides whether
            // the layer covers them.
            busyLayer_->raise();
            // Return in a covered field must not start a second change.
            if (QWidget* focused = focusWidget(); focused && body_->isAncestorOf(focused))
                busyLayer_->setFocus();
        }
    }
    // Until a load has finished there are no lists to show, so the choice is between the retry and
    // the ring.
    if (state_->isFirstLoad()) {
        pages_->setCurrentWidget(state_->loadFailed() ? failedPage_ : progressPage_);
        return;
    }
    // A later failure shows the retry only once nothing is running. With loadFailed and isLoading
    // both true, the code falls through and the last known lists stay in view during the new
    // attempt.
    if (state_->loadFailed() && !state_->isLoading() && !busy) {
        pages_->setCurrentWidget(failedPage_);
        return;
    }
    // A fingerprint of what the rows display. With the signed-in admin u1 called Ann and an editor
    // u2 called Bob it reads "a|u1/Annye|u2/Bob"; the "y" marks the "You" chip. A name that
    // becomes known, or another user signing in, thus changes the key although the ids are the
    // same.
    QString key;
    for (const QString& uid : state_->admins())
        key += u"a|"_s + uid + u'/' + state_->nameOf(uid) + (state_->showsYouChip(BookAdminRole::admin, uid) ? u"y"_s : u""_s);
    for (const QString& uid : state_->editors())
        key += u"e|"_s + uid + u'/' + state_->nameOf(uid);
    // Unchanged rows are left alone, which keeps the keyboard focus and any selected id text. If
    // both lists are empty at the first load, the key equals the empty rowsKey_ and nothing is
    // rebuilt; the hints are already visible as built.
    if (key != rowsKey_) {
        rowsKey_ = key;
        rebuildRows(adminRows_, BookAdminRole::admin, noAdmins_);
        rebuildRows(editorRows_, BookAdminRole::editor, noEditors_);
    }
    pages_->setCurrentWidget(listPage_);
}

void BookAdminView::rebuildRows(QVBoxLayout* rows, BookAdminRole role, QLabel* emptyHint)
{
    // The old rows must leave the layout first, or the new ones would be appended below them.
    clearLayoutLater(rows);
    const QStringList& ids = role == BookAdminRole::admin ? state_->admins() : state_->editors();
    QWidget* holder = rows->parentWidget();
    for (const QString& uid : ids)
        rows->addWidget(roleRow(role, uid, holder));
    // Hint and holder are never shown together. A hidden holder also takes no spacing in the
    // column.
    emptyHint->setVisible(ids.isEmpty());
    holder->setVisible(!ids.isEmpty());
}

QWidget* BookAdminView::roleRow(BookAdminRole role, const QString& uid, QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    auto* row = new QWidget(parent);
    row->setObjectName((role == BookAdminRole::admin ? u"adminRow_"_s : u"editorRow_"_s) + uid);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 6, 4, 6);
    layout->setSpacing(12);
    // Falls back to the id, so a user without a known name shows the id both as title and below
    // it.
    const QString name = state_->nameOf(uid);
    layout->addWidget(letterAvatar(name, 40, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(name, row);
    title->setObjectName(u"roleName"_s);
    setTextStyle(title, TextRole::bodyLarge);
    texts->addWidget(title);
    auto* id = new QLabel(uid, row);
    id->setObjectName(u"roleUid"_s);
    id->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextStyle(id, TextRole::bodySmall);
    setTextTone(id, TextTone::muted);
    texts->addWidget(id);
    layout->addLayout(texts, 1);
    // The user's own admin row ends here: without a remove button it gets no tab focus, menu entry
    // or Delete key either.
    if (state_->showsYouChip(role, uid)) {
        layout->addWidget(bookAdminYouChip(row));
        return row;
    }
    auto* remove = new QToolButton(row);
    remove->setObjectName(u"removeRoleButton"_s);
    remove->setIcon(icon(u"remove_circle"_s, colors.error));
    remove->setIconSize(QSize(22, 22));
    remove->setAutoRaise(true);
    remove->setToolTip(u"Remove"_s);
    // The id is captured by value: `uid` refers to an entry of the state's list, which a reload
    // may replace while this row still exists.
    connect(remove, &QToolButton::clicked, this, [this, role, uid] {
        runInBackground(state_->remove(role, uid), u"BookAdminState.remove"_s);
    });
    layout->addWidget(remove);
    // The button stays in sight, as every row offers it, and is in the
    // row's right-click menu and on Delete too.
    row->setFocusPolicy(Qt::TabFocus);
    RowActions::Button options;
    options.shortcut = QKeySequence(Qt::Key_Delete);
    options.destructive = true;
    options.hiddenAtRest = false;
    (new RowActions(row))->addButton(remove, options);
    return row;
}

} // namespace orvello
