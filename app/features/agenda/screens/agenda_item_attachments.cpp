/*
 * Shows an agenda item's links and files as rows and lets the user open, remove, add or upload
 * them. The item, the repository and the callbacks come in one context; the rows are drawn from it
 * at construction and again whenever a new context is set. Each click starts a coroutine in the
 * background. Adding, uploading and, where a busy runner is given, opening a file go through that
 * runner, while removals run without it. A change does not touch the rows itself: it calls the
 * context's reload. Since a wait can outlast the widget, coroutines copy what they need or check a
 * guarded pointer afterwards.
 */
#include "app/features/agenda/screens/agenda_item_attachments.h"
#include "app/features/agenda/screens/agenda_section_header.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/content_type.h"
#include "app/shared/utils/file_share.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/utils/safe_launch_url.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/document_viewer.h"
#include "app/shared/widgets/row_actions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace orvello {

QString agendaAttachmentContentType(const AgendaPickedFile& file)
{
    return contentTypeOf(file.bytes, file.name);
}

// Spaces around the text do not count, and blank text is refused before it is parsed as a URL.
bool agendaAttachmentLinkOpens(const QString& text)
{
    const QString trimmed = text.trimmed();
    return !trimmed.isEmpty() && isOpenableWebLink(QUrl(trimmed, QUrl::StrictMode));
}

namespace {

// One line cut with an ellipsis at whatever width the row gives it.
class AgendaAttachmentElidedLabel : public QLabel {
public:
    AgendaAttachmentElidedLabel(QString text, QWidget* parent)
        : QLabel(parent)
        , full_(std::move(text))
    {
        setTextFormat(Qt::PlainText);
        setToolTip(full_);
        setMinimumWidth(40);
        // With the width hint ignored, a long address cannot widen the row; the label takes what
        // the layout leaves, down to the 40 pixels above.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(full_);
    }
    const QString& fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Cuts from full_, not from the text now shown, so a wider row brings the hidden
        // characters back.
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};

// Wraps a string already at hand in a task, because the viewer's resolver must return one. The
// address is taken by value, so it lives in the coroutine's frame.
QCoro::Task<QString> agendaAttachmentKnownAddress(QString address)
{
    co_return address;
}

// The busy actions are coroutines of their own rather than coroutine
// lambdas: their values live in their frames, not in a callable the busy
// runner may drop before they end.
QCoro::Task<> agendaAttachmentAddUrl(
    AgendaRepository repository, QString itemId, QString url, std::function<void()> reload)
{
    // A failure leaves here as an exception: the reload is skipped and whoever awaits the task
    // receives it.
    co_await repository.addAttachmentUrl(std::move(itemId), std::move(url));
    if (reload)
        reload();
}

// Unlike adding a link, this reloads after a failure too, and only then passes the failure on.
QCoro::Task<> agendaAttachmentUpload(
    AgendaRepository repository, QString itemId, AgendaPickedFile file, std::function<void()> reload)
{
    const QString type = agendaAttachmentContentType(file);
    std::exception_ptr failure;
    try {
        static_cast<void>(co_await repository.uploadAttachment(std::move(itemId), file.bytes, file.name, type));
    } catch (...) {
        // Held until the reload has run; rethrowing here would skip it.
        failure = std::current_exception();
    }
    // A failed upload may still have stored the file before its path was
    // recorded: the screen shows what is stored either way.
    if (reload)
        reload();
    if (failure)
        std::rethrow_exception(failure);
}

// Failures to get the address end here with a log entry and a banner, so the busy runner sees a
// normal finish.
QCoro::Task<> agendaAttachmentFetchAndView(AgendaRepository repository, QString path, QPointer<QWidget> context)
{
    QString address;
    try {
        address = co_await repository.getAttachmentDownloadUrl(path);
    } catch (...) {
        const std::exception_ptr e = std::current_exception();
        log::logFailure(log::ui(), u"AgendaItemAttachments.openFile", e);
        BannerQueue::instance().show(kAgendaCouldNotOpenFilePrefix + log::describe(e));
        co_return;
    }
    // The widget may have been destroyed during the wait; the guarded pointer is then null and no
    // viewer is opened.
    if (!context)
        co_return;
    // A PDF's page stays open long after the screen is no longer busy.
    DocumentAddressResolver known = [address](QString) { return agendaAttachmentKnownAddress(address); };
    // Started but not awaited, so this task, and the busy state with it, ends while the viewer
    // stays open. The resolver ignores its argument and hands back the address fetched above.
    runInBackground(viewDocument(context, std::move(known), path), QStringLiteral("AgendaItemAttachments.openFile"));
}

// Shared end of both removals. where is a view that owns no characters and is read after a wait,
// so pass a literal, as the callers here do.
QCoro::Task<> agendaAttachmentRemoveSilently(
    QCoro::Task<> removal, std::function<void()> reload, QStringView where)
{
    // Removing shows nothing when it fails: the row stays.
    try {
        // The removal was started by the caller; an exception it met is kept in the task and
        // thrown at this await, inside the try.
        co_await std::move(removal);
    } catch (...) {
        const std::exception_ptr e = std::current_exception();
        log::logFailure(log::ui(), where, e);
        co_return;
    }
    if (reload)
        reload();
}

} // namespace

AgendaItemAttachments::AgendaItemAttachments(AgendaItemSectionContext context, QWidget* parent)
    : QWidget(parent)
    , context_(std::move(context))
{
    setObjectName(QStringLiteral("agendaAttachments"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel* title = makeAgendaSectionHeader(kAgendaAttachmentsTitle, this);
    title->setObjectName(QStringLiteral("agendaAttachmentsTitle"));
    layout->addWidget(title);
    // The rows get a host widget and layout of their own, so rebuild() can empty that layout
    // without touching the title or the buttons.
    auto* rows = new QWidget(this);
    rows_ = new QVBoxLayout(rows);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    layout->addWidget(rows);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    addLink_ = new QPushButton(icon(QStringLiteral("link")), kAgendaAddLinkText, this);
    addLink_->setObjectName(QStringLiteral("agendaAddLink"));
    setButtonVariant(addLink_, ButtonVariant::text);
    upload_ = new QPushButton(icon(QStringLiteral("upload")), kAgendaUploadFileText, this);
    upload_->setObjectName(QStringLiteral("agendaUploadFile"));
    setButtonVariant(upload_, ButtonVariant::text);
    buttons->addWidget(addLink_);
    buttons->addWidget(upload_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // A click handler cannot await, so the coroutine is handed to the background runner together
    // with a name for it.
    connect(addLink_, &QPushButton::clicked, this,
        [this] { runInBackground(addLink(), QStringLiteral("AgendaItemAttachments.addLink")); });
    connect(upload_, &QPushButton::clicked, this,
        [this] { runInBackground(uploadFile(), QStringLiteral("AgendaItemAttachments.uploadFile")); });

    // Default prompt, which setLinkPrompt can replace. window() is asked at each call, so the
    // dialog belongs to the window the widget is in at that moment.
    linkPrompt_ = [this]() -> QCoro::Task<std::optional<QString>> {
        TextInputDialogOptions o;
        o.title = kAgendaAddLinkText;
        o.label = QStringLiteral("URL");
        o.placeholder = QStringLiteral("https://");
        o.confirmText = QStringLiteral("Add");
        o.cancelText = QStringLiteral("Cancel");
        o.parent = window();
        return showTextInputDialog(std::move(o));
    };
    filePicker_ = []() -> QCoro::Task<std::optional<AgendaPickedFile>> { return agendaPickAttachmentFile(); };
    rebuild();
}

// Redraws the rows from the new item. Actions already handed to the busy runner keep their copies
// of the old repository, item id and reload.
void AgendaItemAttachments::setContext(AgendaItemSectionContext context)
{
    context_ = std::move(context);
    rebuild();
}

void AgendaItemAttachments::setLinkPrompt(LinkPrompt prompt)
{
    linkPrompt_ = std::move(prompt);
}

void AgendaItemAttachments::setFilePicker(FilePicker picker)
{
    filePicker_ = std::move(picker);
}

// The texts are uncut, links first and then file names, in the order of the rows.
QStringList AgendaItemAttachments::rowTexts() const
{
    return rowTexts_;
}

void AgendaItemAttachments::rebuild()
{
    while (QLayoutItem* item = rows_->takeAt(0)) {
        // Deletion is deferred because a button in the row could still be handling its click.
        // takeAt gives up the layout item, which is not the widget and is deleted separately.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    rowTexts_.clear();
    QWidget* host = rows_->parentWidget();
    // Builds one row for a link or a file alike; the two callbacks carry what differs in
    // behaviour.
    const auto addRow = [&](const QString& iconName, const QString& text, const QString& objectName,
                            std::function<void()> open, std::function<void()> remove) {
        auto* row = new QWidget(host);
        row->setObjectName(objectName);
        // Lets the row itself take the keyboard focus, by Tab or by click.
        row->setFocusPolicy(Qt::StrongFocus);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(8);
        auto* glyph = new QLabel(row);
        glyph->setPixmap(icon(iconName).pixmap(18, 18));
        h->addWidget(glyph);
        auto* label = new AgendaAttachmentElidedLabel(text, row);
        label->setObjectName(QStringLiteral("agendaAttachmentText"));
        setTextStyle(label, TextRole::bodySmall);
        // The stretch gives the text the spare width, which pushes both buttons to the right edge.
        h->addWidget(label, 1);
        auto* openButton = new QToolButton(row);
        openButton->setObjectName(QStringLiteral("agendaAttachmentOpen"));
        openButton->setIcon(icon(QStringLiteral("open_in_new")));
        openButton->setToolTip(QStringLiteral("Open"));
        openButton->setAutoRaise(true);
        connect(openButton, &QToolButton::clicked, this, std::move(open));
        auto* removeButton = new QToolButton(row);
        removeButton->setObjectName(QStringLiteral("agendaAttachmentRemove"));
        removeButton->setIcon(icon(QStringLiteral("delete"), AppThemes::current().colors.error));
        removeButton->setToolTip(QStringLiteral("Remove"));
        removeButton->setAutoRaise(true);
        connect(removeButton, &QToolButton::clicked, this, std::move(remove));
        h->addWidget(openButton);
        h->addWidget(removeButton);
        // What the row shows stays shown; the menu offers the same.
        auto* actions = new RowActions(row);
        actions->addButton(openButton, RowActions::Button {.shortcut = {}, .destructive = false, .hiddenAtRest = false});
        actions->addButton(removeButton,
            RowActions::Button {.shortcut = QKeySequence::Delete, .destructive = true, .hiddenAtRest = false});
        rows_->addWidget(row);
        rowTexts_ << text;
    };
    // The callbacks hold the text by value, since setContext may replace the list while a row's
    // action is under way.
    for (const QString& url : context_.item.attachmentUrls) {
        addRow(QStringLiteral("link"), url, QStringLiteral("agendaAttachmentLink"),
            [this, url] { runInBackground(openLink(url), QStringLiteral("AgendaItemAttachments.openLink")); },
            [this, url] { runInBackground(removeLink(url), QStringLiteral("AgendaItemAttachments.removeLink")); });
    }
    // The row shows just the file name, but opening and removing work with the full stored path.
    for (const QString& path : context_.item.attachmentPaths) {
        addRow(QStringLiteral("attach_file"), documentFileName(path), QStringLiteral("agendaAttachmentFile"),
            [this, path] { runInBackground(openFile(path), QStringLiteral("AgendaItemAttachments.openFile")); },
            [this, path] { runInBackground(removeFile(path), QStringLiteral("AgendaItemAttachments.removeFile")); });
    }
}

// Asks for a link and adds it through the busy runner. A cancelled dialog, blank text or a missing
// runner ends it without a message.
QCoro::Task<> AgendaItemAttachments::addLink()
{
    if (!linkPrompt_)
        co_return;
    QPointer<AgendaItemAttachments> self(this);
    // The copy keeps the callable alive through the wait, even if setLinkPrompt replaces the
    // member meanwhile.
    const LinkPrompt prompt = linkPrompt_;
    const std::optional<QString> text = co_await prompt();
    // self is tested first: once the widget is gone, context_ below must not be read.
    if (!self || !text)
        co_return;
    const QString url = text->trimmed();
    if (url.isEmpty() || !context_.runBusy)
        co_return;
    // The context is read after the dialog closes, so a context set while it was open is the one
    // used.
    const AgendaRepository repository = context_.repository;
    const QString itemId = context_.itemId;
    const std::function<void()> reload = context_.reload;
    context_.runBusy([repository, itemId, url, reload]() { return agendaAttachmentAddUrl(repository, itemId, url, reload); });
}

QCoro::Task<> AgendaItemAttachments::openLink(QString text)
{
    // Any member writes these texts: only a web link reaches the browser.
    co_await safeLaunchUrl(std::move(text));
}

// Runs outside the busy runner, so it works without one.
QCoro::Task<> AgendaItemAttachments::removeLink(QString text)
{
    const AgendaRepository repository = context_.repository;
    QCoro::Task<> removal = repository.removeAttachmentUrl(context_.itemId, std::move(text));
    // The helper takes its own copy of reload before it waits, and nothing here reads the widget
    // afterwards, so no guarded pointer is needed.
    co_await agendaAttachmentRemoveSilently(std::move(removal), context_.reload, u"AgendaItemAttachments.removeLink");
}

// Picks a file, then uploads it through the busy runner. Errors from the picker are handled here;
// errors from the upload go to the runner.
QCoro::Task<> AgendaItemAttachments::uploadFile()
{
    if (!filePicker_)
        co_return;
    QPointer<AgendaItemAttachments> self(this);
    const FilePicker picker = filePicker_;
    std::optional<AgendaPickedFile> picked;
    try {
        picked = co_await picker();
    } catch (...) {
        const std::exception_ptr e = std::current_exception();
        log::logFailure(log::ui(), u"AgendaItemAttachments.uploadFile", e);
        // The failure is logged in either case, but the banner appears only while the widget
        // exists.
        if (self)
            BannerQueue::instance().show(QStringLiteral("Error: ") + log::describe(e));
        co_return;
    }
    // A cancelled pick and an empty file both end here without a message.
    if (!self || !picked || picked->bytes.isEmpty() || !context_.runBusy)
        co_return;
    const AgendaRepository repository = context_.repository;
    const QString itemId = context_.itemId;
    const std::function<void()> reload = context_.reload;
    // The name and bytes are copied out of the optional so that the lambda can own them after this
    // coroutine has ended.
    const AgendaPickedFile file = *picked;
    context_.runBusy(
        [repository, itemId, file, reload]() { return agendaAttachmentUpload(repository, itemId, file, reload); });
}

// Adding and uploading stop without a busy runner; opening a file goes on and awaits the fetch
// directly.
QCoro::Task<> AgendaItemAttachments::openFile(QString path)
{
    const AgendaRepository repository = context_.repository;
    QPointer<QWidget> self(this);
    if (!context_.runBusy) {
        co_await agendaAttachmentFetchAndView(repository, std::move(path), self);
        co_return;
    }
    // The lambda is a plain function that passes its copies on to the coroutine, so the task does
    // not depend on the lambda staying alive.
    context_.runBusy([repository, path, self]() { return agendaAttachmentFetchAndView(repository, path, self); });
}

// Follows the same path as removeLink, but deletes by stored path. A failure is logged and the row
// stays.
QCoro::Task<> AgendaItemAttachments::removeFile(QString path)
{
    const AgendaRepository repository = context_.repository;
    QCoro::Task<> removal = repository.deleteAttachment(context_.itemId, std::move(path));
    co_await agendaAttachmentRemoveSilently(std::move(removal), context_.reload, u"AgendaItemAttachments.removeFile");
}

// Default picker of the section, replaceable through setFilePicker. No choice gives nullopt, which
// uploadFile takes as a quiet end.
QCoro::Task<std::optional<AgendaPickedFile>> agendaPickAttachmentFile()
{
    const std::optional<PickedFile> picked = co_await pickFile({});
    if (!picked)
        co_return std::nullopt;
    AgendaPickedFile file;
    file.name = picked->name;
    // The content is read here in full, so the upload needs no further access to the picked file.
    file.bytes = pickedFileContent(*picked);
    co_return file;
}

} // namespace orvello
