#include "app/features/todo/screens/todo_task_comments_screen.h"

#include "app/features/todo/screens/todo_task_comments_state.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/scroll_page.h"

#include <algorithm>
#include <cmath>
#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orvello {

namespace {

// The widest a bubble may get, as a share of the width it is given: 400 pixels allow int(400 *
// 0.78) = 312.
constexpr double kBubbleShare = 0.78;
// How long the left button must stay down on a bubble before it counts as a request to delete.
constexpr int kLongPressMs = 500;

// The fixed bars beside a voice note's play button; they do not move.
class WaveformBars : public QWidget {
public:
    // Twenty bars at a pitch of 5 pixels, 3 drawn and 2 left as a gap, make the fixed width of
    // 100. The tallest bar from waveformBars() is 18, so a height of 20 holds them. Changing the
    // number of bars there means changing it here.
    explicit WaveformBars(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(20 * 5, 20);
    }
    void setActive(bool active)
    {
        active_ = active;
        update();
    }
    bool isActive() const { return active_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(active_ ? 0.9 : 0.4);
        p.setPen(Qt::NoPen);
        // The colour comes from the palette the bubble passes in, so the bars match its text on
        // either background.
        p.setBrush(palette().color(QPalette::WindowText));
        const QList<int> bars = TodoTaskCommentsState::waveformBars();
        for (qsizetype i = 0; i < bars.size(); ++i) {
            const int h = bars[i];
            // Each bar is centred on the middle line: one of height 18 starts at y = 1, one of
            // height 8 at y = 6. The last bar covers x = 95 to 98.
            p.drawRoundedRect(QRectF(i * 5.0, (height() - h) / 2.0, 3.0, h), 1.5, 1.5);
        }
    }

private:
    bool active_ = false;
};

// One comment: text or a voice note, its time under it, on the right in the
// primary container's colours when it is the user's own.
class CommentBubble : public QFrame {
public:
    // Keeps its own copy of the comment, because the state replaces its list whenever new comments
    // arrive. The state is only borrowed. Theme colours are read once here, so a bubble keeps them
    // until showComments() builds its successor.
    CommentBubble(const TodoComment& comment, bool own, TodoTaskCommentsState* state, QWidget* parent)
        : QFrame(parent)
        , comment_(comment)
        , own_(own)
        , state_(state)
    {
        setObjectName(own ? u"ownCommentBubble"_s : u"otherCommentBubble"_s);
        const ColorScheme& colors = AppThemes::current().colors;
        background_ = own ? colors.primaryContainer : colors.surfaceContainerHigh;
        const QColor foreground = own ? colors.onPrimaryContainer : colors.onSurface;
        QPalette pal = palette();
        // The foreground is stored in the palette because setPlaying() reads it back later to
        // colour the play icon.
        pal.setColor(QPalette::WindowText, foreground);
        setPalette(pal);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 8, 12, 6);
        layout->setSpacing(4);
        if (comment.isVoiceNote) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            play_ = new QToolButton(this);
            play_->setObjectName(u"voiceNotePlayButton"_s);
            play_->setFixedSize(36, 36);
            play_->setIconSize(QSize(22, 22));
            play_->setStyleSheet(u"QToolButton { border-radius: 18px; background: %1; }"_s.arg(cssColor(withAlpha(foreground, 0.12))));
            // togglePlayback() takes the comment by value, so the coroutine has its own copy and
            // can go on if this bubble is deleted meanwhile.
            QObject::connect(play_, &QToolButton::clicked, this, [this] {
                runInBackground(state_->togglePlayback(comment_), u"TodoTaskCommentsState.togglePlayback"_s);
            });
            row->addWidget(play_);
            auto* column = new QVBoxLayout;
            column->setSpacing(2);
            bars_ = new WaveformBars(this);
            bars_->setPalette(pal);
            column->addWidget(bars_);
            auto* caption = new QLabel(u"Voice note"_s, this);
            setTextStyle(caption, TextRole::labelSmall);
            caption->setStyleSheet(u"color: %1;"_s.arg(cssColor(foreground)));
            column->addWidget(caption);
            row->addLayout(column);
            layout->addLayout(row);
            // Gives the button its first icon and tooltip. It has to come after both play_ and
            // bars_ exist, since setPlaying() uses the two together.
            setPlaying(false);
        } else {
            // A comment without text still gets a label, just an empty one.
            auto* text = new QLabel(comment.text.value_or(QString()), this);
            text_ = text;
            text->setObjectName(u"commentText"_s);
            text->setWordWrap(true);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // A selectable label would otherwise open its own copy menu. This policy defers the
            // request to the parent, so a right click on the text reaches the bubble's
            // contextMenuEvent().
            text->setContextMenuPolicy(Qt::NoContextMenu);
            text->setStyleSheet(u"color: %1;"_s.arg(cssColor(foreground)));
            layout->addWidget(text);
        }
        auto* time = new QLabel(TodoTaskCommentsState::timeText(comment.createdAt), this);
        time->setObjectName(u"commentTime"_s);
        setTextStyle(time, TextRole::labelSmall);
        time->setStyleSheet(u"color: %1;"_s.arg(cssColor(withAlpha(foreground, 0.6))));
        layout->addWidget(time, 0, own ? Qt::AlignRight : Qt::AlignLeft);
        // Single shot, so one long hold asks once and not again every half second.
        press_.setSingleShot(true);
        press_.setInterval(kLongPressMs);
        QObject::connect(&press_, &QTimer::timeout, this, [this] { askDelete(); });
    }

    const TodoComment& comment() const { return comment_; }

    // A wrapped label takes its width from no one, so the bubble sets it:
    // its text's natural width up to `maxWidth`, and the height that needs.
    void fitTo(int maxWidth)
    {
        // A voice note needs nothing more than this limit, as its contents have fixed or short
        // widths; only text has to be measured below.
        setMaximumWidth(maxWidth);
        if (!text_)
            return;
        const QMargins m = layout()->contentsMargins();
        // With maxWidth 312 and side margins of 12 each, 288 pixels remain for the text. The floor
        // of 40 keeps the width positive when the window is very narrow.
        const int room = std::max(40, maxWidth - m.left() - m.right());
        // Measures the text wrapped within `room`, with a height so large that it does not limit
        // the result. A short word measured at 20 pixels gives 22, while a long paragraph is held
        // to `room` on the next line. The 2 extra pixels leave slack for rounding, which could
        // otherwise wrap the last word.
        const int natural = text_->fontMetrics().boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, text_->text()).width() + 2;
        const int w = std::min(room, natural);
        text_->setFixedWidth(w);
        // The height depends on the wrapping, so it is worked out from the final width and not
        // from `room`.
        text_->setFixedHeight(text_->heightForWidth(w));
    }
    bool isOwn() const { return own_; }
    QToolButton* playButton() const { return play_; }

    // Called for text bubbles as well, where there is no button and nothing happens. The "playing"
    // property lets the button's state be read from outside without comparing icons.
    void setPlaying(bool playing)
    {
        if (!play_)
            return;
        const QColor c = palette().color(QPalette::WindowText);
        play_->setIcon(icon(playing ? u"pause"_s : u"play_arrow"_s, c));
        play_->setToolTip(playing ? u"Pause"_s : u"Play"_s);
        play_->setProperty("playing", playing);
        bars_->setActive(playing);
    }

    // A long press or the context menu; only the author's own comments
    // offer it.
    void askDelete()
    {
        // The state asks for confirmation and does the deleting. The bubble does not remove
        // itself; it goes when the comment stream delivers a list without it.
        if (own_)
            runInBackground(state_->deleteComment(comment_), u"TodoTaskCommentsState.deleteComment"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel is taken off each side so the smoothed edge stays inside the widget and is
        // not clipped.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        constexpr double big = 16.0;
        constexpr double small = 4.0;
        // One lower corner is nearly square, like the tail of a speech bubble: bottom right for
        // the user's own comments, bottom left for the others.
        const double bl = own_ ? big : small;
        const double br = own_ ? small : big;
        QPainterPath path;
        path.moveTo(r.left() + big, r.top());
        path.lineTo(r.right() - big, r.top());
        // Each corner is a curve pulled towards the rectangle's true corner, beginning and ending
        // one radius away from it. The path runs clockwise from the top left.
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + big));
        path.lineTo(r.right(), r.bottom() - br);
        path.quadTo(r.bottomRight(), QPointF(r.right() - br, r.bottom()));
        path.lineTo(r.left() + bl, r.bottom());
        path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - bl));
        path.lineTo(r.left(), r.top() + big);
        path.quadTo(r.topLeft(), QPointF(r.left() + big, r.top()));
        p.fillPath(path, background_);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Only the left button starts the countdown; the right one belongs to the context menu.
        if (event->button() == Qt::LeftButton)
            press_.start();
        QFrame::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Letting go before 500 ms cancels the request. After that the timer has already fired and
        // stopping it changes nothing.
        press_.stop();
        QFrame::mouseReleaseEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (!own_)
            return;
        QMenu menu(this);
        QAction* remove = menu.addAction(icon(u"delete"_s), u"Delete"_s);
        // Dismissing the menu returns null, which does not match the action, so nothing is asked.
        if (menu.exec(event->globalPos()) == remove)
            askDelete();
    }

private:
    TodoComment comment_;
    bool own_ = false;
    TodoTaskCommentsState* state_;
    QColor background_;
    // Set only for voice notes, together with bars_; null tells setPlaying() that this is a text
    // bubble.
    QToolButton* play_ = nullptr;
    // Set only for text comments; null tells fitTo() that there is nothing to measure.
    QLabel* text_ = nullptr;
    WaveformBars* bars_ = nullptr;
    QTimer press_;
};

// Creates the button and its look only; the caller connects it and places it in a layout.
QToolButton* barButton(const QString& iconName, const QString& tip, const QString& name, const QColor& colour, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(icon(iconName, colour));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

// Gives the state its dialog and banner as plain functions, so the state itself needs no widgets.
// The screen is held through a QPointer because the state may call these at a later time.
TodoCommentsPrompts promptsFor(QWidget* screen)
{
    QPointer<QWidget> self(screen);
    TodoCommentsPrompts prompts;
    prompts.confirmDelete = [self]() -> QCoro::Task<std::optional<bool>> {
        ConfirmDialogOptions options;
        options.title = u"Delete comment"_s;
        options.message = u"Delete this comment? This cannot be undone."_s;
        options.confirmText = u"Delete"_s;
        options.destructive = true;
        // The dialog belongs to the whole window and not to this page; if the page is gone, it
        // opens without a parent.
        options.parent = self ? self->window() : nullptr;
        co_return co_await showConfirmDialog(std::move(options));
    };
    prompts.showBanner = [](BannerRequest request) { BannerQueue::instance().show(std::move(request)); };
    return prompts;
}

} // namespace

TodoTaskCommentsScreen::TodoTaskCommentsScreen(TodoCommentsArgs args, QWidget* parent)
    : TodoTaskCommentsScreen(std::move(args), makeTodoCommentsBackend(), makeTodoCommentsMedia(), parent)
{
}

// Takes the backend and media from the caller, so the page can run on substitutes. The other
// constructor passes in the app's own. The state becomes a child of the screen and is deleted with
// it.
TodoTaskCommentsScreen::TodoTaskCommentsScreen(
    TodoCommentsArgs args, std::unique_ptr<TodoCommentsBackend> backend, TodoCommentsMedia media, QWidget* parent)
    : QWidget(parent)
    , state_(new TodoTaskCommentsState(std::move(args), std::move(backend), std::move(media), this))
{
    setObjectName(u"todoTaskCommentsScreen"_s);
    state_->setPrompts(promptsFor(this));
    build();
    // The bubbles are replaced first, since scrolling should aim at the end of the new list.
    connect(state_, &TodoTaskCommentsState::commentsChanged, this, [this] {
        showComments();
        scrollToBottom();
    });
    connect(state_, &TodoTaskCommentsState::barChanged, this, &TodoTaskCommentsScreen::updateBar);
    connect(state_, &TodoTaskCommentsState::playbackChanged, this, &TodoTaskCommentsScreen::updatePlayback);
    connect(state_, &TodoTaskCommentsState::fieldTextReplaced, this, [this](const QString& text) {
        // setPlainText() emits textChanged, and without this flag that handler would report the
        // state's own text back to it as if the user had typed it.
        replacingField_ = true;
        field_->setPlainText(text);
        // Puts the cursor after the inserted words, so typing carries on from there.
        field_->moveCursor(QTextCursor::End);
        replacingField_ = false;
    });
    // Nothing has been loaded yet, so this shows the empty page. updateBar() then hides whichever
    // of the two bars is not in use; until then both are set to be shown.
    showComments();
    updateBar();
}

TodoTaskCommentsScreen::~TodoTaskCommentsScreen() = default;

void TodoTaskCommentsScreen::fitField()
{
    if (!field_)
        return;
    // One to four lines, growing with the text; beyond that it scrolls. The
    // style sheet's border and padding arrive as the contents margins once
    // the field is polished, which is why showing the screen fits it again.
    const int wanted = static_cast<int>(field_->document()->size().height());
    // QPlainTextEdit's document reports its height in lines, not pixels, so `wanted` is a line
    // count. Seven lines give a field of four with a scroll bar; an empty field still gets one
    // line.
    const int lines = std::clamp(wanted, 1, 4);
    field_->setVerticalScrollBarPolicy(wanted > 4 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const QMargins m = field_->contentsMargins();
    // Lines of text, the document's margin above and below, the frame's margins and 2 spare
    // pixels. Two lines at a spacing of 17, a document margin of 4 and no frame margins give 34 +
    // 8 + 0 + 2 = 44.
    field_->setFixedHeight(lines * field_->fontMetrics().lineSpacing()
        + 2 * static_cast<int>(std::ceil(field_->document()->documentMargin())) + m.top() + m.bottom() + 2);
}

// Runs each time the page is shown, but start() does its work only once, so hiding and showing
// again adds no second listener. A spontaneous event comes from the window system, as when a
// minimised window is restored, and leaves the focus where the user had it.
void TodoTaskCommentsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitField();
    state_->start();
    // The screen is for writing: typing goes to the field, not to whatever
    // button the page left focused (a space would press it).
    if (field_ && !event->spontaneous())
        field_->setFocus(Qt::OtherFocusReason);
}

void TodoTaskCommentsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A share of the conversation's column, not of a wide window.
    const QMargins sides = bubbleLayout_->contentsMargins();
    // The column's limit has the side margins added, since the bubbles sit inside them. If the
    // list width were 700, a window of 1600 would give a column of 724 and bubbles of at most 564,
    // while a window of 500 would give 390.
    const int column = std::min(width(), pageWidthLimit(PageWidth::List) + sides.left() + sides.right());
    const int limit = static_cast<int>(column * kBubbleShare);
    // The cast holds because showComments() puts nothing but CommentBubble objects in this list.
    for (QWidget* bubble : std::as_const(bubbleList_))
        static_cast<CommentBubble*>(bubble)->fitTo(limit);
}

// Called once, from the constructor. From top to bottom it stacks the header, the conversation,
// the upload line and the two bars. Both bars are made here and kept; updateBar() only switches
// their visibility.
void TodoTaskCommentsScreen::build()
{
    const AppTheme& theme = AppThemes::current();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    AppHeaderOptions options;
    options.title = u"Comments"_s;
    options.subtitle = state_->args().taskTitle;
    options.helpSections = TodoTaskCommentsState::helpSections();
    auto* header = new AppHeader(std::move(options), this);
    header->setObjectName(u"todoCommentsHeader"_s);
    layout->addWidget(header);

    // The order of the pages matters: index 0 is the empty view and index 1 the scroll area.
    // showComments() and scrollToBottom() pick them by number.
    body_ = new QStackedWidget(this);
    auto* empty = new QWidget(body_);
    empty->setObjectName(u"noCommentsView"_s);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch();
    const QColor grey = theme.colors.onSurfaceVariant;
    emptyLayout->addWidget(iconLabel(u"chat_bubble_outline"_s, 64, grey, empty), 0, Qt::AlignHCenter);
    auto* emptyText = new QLabel(u"No comments yet"_s, empty);
    emptyText->setObjectName(u"noCommentsText"_s);
    emptyText->setStyleSheet(u"color: %1;"_s.arg(cssColor(grey)));
    emptyLayout->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyLayout->addStretch();
    body_->addWidget(empty);

    auto* scroll = new QScrollArea(body_);
    scroll->setObjectName(u"commentsScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bubbles_ = new QWidget(scroll);
    bubbleLayout_ = new QVBoxLayout(bubbles_);
    bubbleLayout_->setContentsMargins(12, 12, 12, 12);
    bubbleLayout_->setSpacing(8);
    scroll->setWidget(boundedColumn(bubbles_, PageWidth::List));
    body_->addWidget(scroll);
    // The stretch gives the conversation the spare height, while the bars keep to what they need.
    layout->addWidget(body_, 1);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(u"uploadProgress"_s);
    // An empty range makes the bar a moving busy sign, as the upload reports no percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(3);
    layout->addWidget(progress_);

    // The input bar.
    inputBar_ = new QFrame(this);
    inputBar_->setObjectName(u"commentInputBar"_s);
    // The bars span the window; what they hold stays in the column of the
    // comments above.
    auto* inputHolder = new QHBoxLayout(inputBar_);
    inputHolder->setContentsMargins(0, 0, 0, 0);
    auto* inputRow = new QWidget(inputBar_);
    auto* input = new QHBoxLayout(inputRow);
    input->setContentsMargins(8, 6, 8, 6);
    recordButton_ = barButton(u"mic_none"_s, u"Record voice note"_s, u"recordButton"_s, theme.colors.onSurfaceVariant, inputBar_);
    connect(recordButton_, &QToolButton::clicked, this, [this] {
        runInBackground(state_->startRecording(), u"TodoTaskCommentsState.startRecording"_s);
    });
    // Aligned to the bottom, so the buttons stay beside the last line as the field grows.
    input->addWidget(recordButton_, 0, Qt::AlignBottom);
    field_ = new QPlainTextEdit(inputBar_);
    field_->setObjectName(u"commentField"_s);
    // Tab moves on to the buttons instead of typing a tab character.
    field_->setTabChangesFocus(true);
    field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the user's edits are passed to the state, but the height is fitted for replaced text
    // too.
    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        if (!replacingField_)
            state_->setFieldText(field_->toPlainText());
        fitField();
    });
    fitField();
    input->addWidget(field_, 1);
    dictateButton_ = barButton(u"mic_none"_s, u"Dictate comment"_s, u"dictateButton"_s, theme.colors.onSurfaceVariant, inputBar_);
    connect(dictateButton_, &QToolButton::clicked, this, [this] {
        runInBackground(state_->toggleSpeechToText(), u"TodoTaskCommentsState.toggleSpeechToText"_s);
    });
    input->addWidget(dictateButton_, 0, Qt::AlignBottom);
    // The low 32 bits are read as alpha, red, green and blue: the default 0xFF2196F3 is opaque
    // with red 0x21, green 0x96 and blue 0xF3.
    const QColor listColour = QColor::fromRgba(static_cast<QRgb>(state_->args().listColor));
    sendButton_ = barButton(u"send"_s, u"Save comment"_s, u"sendButton"_s, listColour, inputBar_);
    connect(sendButton_, &QToolButton::clicked, this, [this] {
        runInBackground(state_->sendTextComment(), u"TodoTaskCommentsState.sendTextComment"_s);
    });
    input->addWidget(sendButton_, 0, Qt::AlignBottom);
    inputHolder->addWidget(boundedColumn(inputRow, PageWidth::List, inputBar_));
    layout->addWidget(inputBar_);

    // The recording bar.
    recordingBar_ = new QFrame(this);
    recordingBar_->setObjectName(u"recordingBar"_s);
    const QColor red = theme.colors.error;
    // Selecting by object name keeps the tint on the bar itself, so the label and buttons inside
    // do not get it as well.
    recordingBar_->setStyleSheet(u"QFrame#recordingBar { background: %1; }"_s.arg(cssColor(withAlpha(red, 0.08))));
    auto* recHolder = new QHBoxLayout(recordingBar_);
    recHolder->setContentsMargins(0, 0, 0, 0);
    auto* recRow = new QWidget(recordingBar_);
    auto* rec = new QHBoxLayout(recRow);
    rec->setContentsMargins(12, 8, 12, 8);
    auto* dot = new QLabel(recordingBar_);
    dot->setFixedSize(12, 12);
    dot->setStyleSheet(u"background: %1; border-radius: 6px;"_s.arg(cssColor(red)));
    rec->addWidget(dot);
    recordingLabel_ = new QLabel(recordingBar_);
    recordingLabel_->setObjectName(u"recordingLabel"_s);
    recordingLabel_->setStyleSheet(u"color: %1; font-weight: 600;"_s.arg(cssColor(red)));
    rec->addWidget(recordingLabel_, 1);
    auto* cancel = new QPushButton(u"Cancel"_s, recordingBar_);
    cancel->setObjectName(u"cancelRecordingButton"_s);
    setButtonVariant(cancel, ButtonVariant::text);
    // The bar does not hide itself on a click. The state clears its recording flag after the
    // recorder has stopped, and updateBar() follows.
    connect(cancel, &QPushButton::clicked, this, [this] {
        runInBackground(state_->cancelRecording(), u"TodoTaskCommentsState.cancelRecording"_s);
    });
    rec->addWidget(cancel);
    auto* save = new QPushButton(icon(u"stop"_s, Qt::white), u"Save"_s, recordingBar_);
    save->setObjectName(u"saveRecordingButton"_s);
    setButtonVariant(save, ButtonVariant::destructive);
    connect(save, &QPushButton::clicked, this, [this] {
        runInBackground(state_->stopAndSendRecording(), u"TodoTaskCommentsState.stopAndSendRecording"_s);
    });
    rec->addWidget(save);
    recHolder->addWidget(boundedColumn(recRow, PageWidth::List, recordingBar_));
    layout->addWidget(recordingBar_);
}

// Rebuilds the whole conversation from the state's list instead of working out what changed, so
// additions, edits and deletions take the same path.
void TodoTaskCommentsScreen::showComments()
{
    const QList<TodoComment>& comments = state_->comments();
    body_->setCurrentIndex(comments.isEmpty() ? 0 : 1);
    // Emptied before the old bubbles are dropped, so the resize and playback loops cannot reach
    // one that is waiting to be deleted.
    bubbleList_.clear();
    // takeAt() hands over the layout item, which must be deleted here; the widget inside is
    // deleted separately. The closing stretch is an item without a widget.
    while (QLayoutItem* item = bubbleLayout_->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const int limit = static_cast<int>(width() * kBubbleShare);
    for (const TodoComment& comment : comments) {
        const bool own = state_->isOwn(comment);
        auto* bubble = new CommentBubble(comment, own, state_, bubbles_);
        // The floor of 120 covers a page that has no proper width yet: at 100 pixels the share
        // would be just 78.
        bubble->fitTo(std::max(limit, 120));
        bubbleLayout_->addWidget(bubble, 0, own ? Qt::AlignRight : Qt::AlignLeft);
        bubbleList_.append(bubble);
    }
    // Takes up the space below, so a few comments sit at the top instead of spreading out.
    bubbleLayout_->addStretch();
    // New bubbles start out as not playing, so a note that is being heard has to be marked again.
    updatePlayback();
}

// Goes through every bubble and not just the one that was tapped, so starting one note also turns
// the previous one's button back to play.
void TodoTaskCommentsScreen::updatePlayback()
{
    for (QWidget* widget : std::as_const(bubbleList_)) {
        auto* bubble = static_cast<CommentBubble*>(widget);
        bubble->setPlaying(state_->isPlaying(bubble->comment()));
    }
}

// Derives both bars entirely from the state, so it may be called at any time and in any order. It
// also runs on each tick of a recording, which keeps the time label moving.
void TodoTaskCommentsScreen::updateBar()
{
    const bool recording = state_->recording();
    inputBar_->setVisible(!recording);
    recordingBar_->setVisible(recording);
    recordingLabel_->setText(u"Recording "_s + TodoTaskCommentsState::recordingLabel(state_->recordedSeconds()));
    progress_->setVisible(state_->uploading());
    field_->setPlaceholderText(state_->fieldHint());
    // Asked anew at each update, so the tooltip follows the recorder's current answer about a
    // microphone.
    const QString hint = state_->microphoneHint();
    recordButton_->setToolTip(hint.isEmpty() ? u"Record voice note"_s : u"Record voice note \u2014 "_s + hint);
    // Stays hidden until the recogniser has reported that it can be used.
    dictateButton_->setVisible(state_->speechAvailable());
    const bool listening = state_->listening();
    const AppTheme& theme = AppThemes::current();
    dictateButton_->setIcon(listening ? icon(u"mic"_s, theme.colors.error) : icon(u"mic_none"_s, theme.colors.onSurfaceVariant));
    dictateButton_->setToolTip(listening ? u"Stop listening"_s : u"Dictate comment"_s);
}

// Does nothing while the page is hidden, when there is nobody to see the movement.
void TodoTaskCommentsScreen::scrollToBottom()
{
    auto* scroll = qobject_cast<QScrollArea*>(body_->widget(1));
    if (!scroll || !isVisible())
        return;
    QPointer<QScrollArea> target(scroll);
    // After the new bubbles are laid out, so the end is where they end.
    QTimer::singleShot(0, scroll, [target] {
        if (!target)
            return;
        // The start and end are read only now, because the scroll bar's maximum still described
        // the old bubbles when the list changed. The bar owns the animation, which also deletes
        // itself once it has stopped.
        QScrollBar* bar = target->verticalScrollBar();
        auto* animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(250);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(bar->value());
        animation->setEndValue(bar->maximum());
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

} // namespace orvello
