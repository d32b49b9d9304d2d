/*
 * Shows the chat as three stacked pages (spinner, empty hint, message list) above a busy bar and
 * an input field, while the conversation itself lives in a state object that the screen owns.
 * Showing the screen starts the state's context load; after that the state's signals drive the
 * widgets: new messages become bubble rows, busy changes pick the page and enable the input, and
 * replaced text is put in the field. Typed text goes the other way, from the field into the state.
 * Bubble widths are handed down from the screen, when a row is made and again on a resize.
 */
#include "app/features/assistant/ai_assistant_screen.h"

#include "app/features/assistant/ai_assistant_screen_state.h"
#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/app_header.h"
#include "app/shared/widgets/banner_queue.h"
#include "app/shared/widgets/scroll_page.h"
#include "app/shared/widgets/spinner.h"

#include <QClipboard>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace Qt::StringLiterals;

namespace orvello {

namespace {

constexpr double kAssistantBubbleShare = 0.72;
// The values are indexes into body_, so they must follow the order in which build() adds the
// pages.
enum AssistantBodyPage { kAssistantLoadingPage = 0, kAssistantEmptyPage = 1, kAssistantListPage = 2 };

// One message's text, with its corners rounded except the lower one on the
// speaker's side.
class AssistantBubble : public QFrame {
public:
    // The colours are read from the theme once, here; a bubble that already exists keeps them if
    // the theme changes later.
    AssistantBubble(const AiMessage& message, QWidget* parent)
        : QFrame(parent)
        , user_(message.isUser())
    {
        setObjectName(user_ ? u"userBubble"_s : u"assistantBubble"_s);
        const ColorScheme& colors = AppThemes::current().colors;
        background_ = user_ ? colors.primaryContainer : colors.surface;
        // A surface bubble on a surface page needs an edge to be seen.
        edge_ = user_ ? QColor() : colors.outlineVariant;
        const QColor foreground = user_ ? colors.onPrimaryContainer : colors.onSurface;
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(14, 10, 14, 10);
        text_ = new QLabel(message.content, this);
        text_->setObjectName(u"bubbleText"_s);
        text_->setWordWrap(true);
        // Plain text shows any markup in a message literally; the label's default would guess and
        // might render it as rich text.
        text_->setTextFormat(Qt::PlainText);
        text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text_->setStyleSheet(u"color: %1;"_s.arg(cssColor(foreground)));
        layout->addWidget(text_);
    }

    // A wrapped label takes its width from no one, so the bubble sets it:
    // its text's natural width up to `maxWidth`, and the height that needs.
    void fitTo(int maxWidth)
    {
        // With maxWidth 400 and side margins of 14, room is 372; a text measuring 100 gets a label
        // 102 wide, and a long one wraps at 372. The floor of 40 matters only for a maxWidth under
        // 68, while bubbleLimit() never goes below 120.
        setMaximumWidth(maxWidth);
        const QMargins m = layout()->contentsMargins();
        const int room = std::max(40, maxWidth - m.left() - m.right());
        // Measures the text as wrapped into room, with a height too large to matter, and adds 2
        // pixels of slack. An unbreakable word can measure wider than room, which the min below
        // cuts back.
        const int natural = text_->fontMetrics().boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, text_->text()).width() + 2;
        const int w = std::min(room, natural);
        text_->setFixedWidth(w);
        // At least one line high, so a message without text still gives a bubble of normal height.
        text_->setFixedHeight(std::max(text_->heightForWidth(w), text_->fontMetrics().height()));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset keeps the 1 pixel outline, which is centred on the path, within the
        // widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        constexpr double big = 16.0;
        constexpr double small = 4.0;
        const double bottomLeft = user_ ? big : small;
        const double bottomRight = user_ ? small : big;
        QPainterPath path;
        // The path runs clockwise from just after the top left corner. Each quadTo uses the true
        // corner as its control point and ends one radius further on, so a radius of 4 gives a
        // nearly square corner and 16 a round one.
        path.moveTo(r.left() + big, r.top());
        path.lineTo(r.right() - big, r.top());
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + big));
        path.lineTo(r.right(), r.bottom() - bottomRight);
        path.quadTo(r.bottomRight(), QPointF(r.right() - bottomRight, r.bottom()));
        path.lineTo(r.left() + bottomLeft, r.bottom());
        path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - bottomLeft));
        path.lineTo(r.left(), r.top() + big);
        path.quadTo(r.topLeft(), QPointF(r.left() + big, r.top()));
        p.fillPath(path, background_);
        // Only the assistant's bubble has a valid edge colour; the user's is left invalid and gets
        // no outline.
        if (edge_.isValid()) {
            p.setPen(QPen(edge_, 1));
            p.drawPath(path);
        }
    }

private:
    bool user_ = false;
    QColor background_;
    QColor edge_;
    QLabel* text_ = nullptr;
};

// A bubble with its time under it and its copy button on the outer side:
// the user's on the right, the assistant's on the left.
class AssistantBubbleRow : public QWidget {
public:
    // Keeps its own copy of the content, so the copy button takes the whole message whatever part
    // is selected in the bubble.
    AssistantBubbleRow(const AiMessage& message, QWidget* parent)
        : QWidget(parent)
        , text_(message.content)
    {
        const bool user = message.isUser();
        setObjectName(user ? u"userMessageRow"_s : u"assistantMessageRow"_s);
        const QColor muted = AppThemes::current().colors.onSurfaceVariant;
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);

        auto* copy = new QToolButton(this);
        copy->setObjectName(u"copyMessageButton"_s);
        copy->setIcon(icon(u"content_copy"_s, muted));
        copy->setIconSize(QSize(16, 16));
        copy->setToolTip(u"Copy"_s);
        copy->setAutoRaise(true);
        QObject::connect(copy, &QToolButton::clicked, this, [this] {
            if (QClipboard* clipboard = QGuiApplication::clipboard())
                clipboard->setText(text_);
            BannerQueue::instance().show(u"Copied to clipboard"_s, std::chrono::seconds(1));
        });

        // Made without a parent; the addLayout() call in either branch below hands it to the row.
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        bubble_ = new AssistantBubble(message, this);
        // The alignment lets the bubble keep its own width instead of being stretched to the width
        // of the column.
        column->addWidget(bubble_, 0, user ? Qt::AlignRight : Qt::AlignLeft);
        auto* time = new QLabel(message.createdAt.toString(u"HH:mm"_s), this);
        time->setObjectName(u"messageTime"_s);
        setTextStyle(time, TextRole::labelSmall);
        time->setStyleSheet(u"color: %1;"_s.arg(cssColor(muted)));
        column->addWidget(time, 0, user ? Qt::AlignRight : Qt::AlignLeft);

        // The order of adding decides the side: a leading stretch pushes the user's message to the
        // right, a trailing one leaves the assistant's on the left.
        if (user) {
            row->addStretch(1);
            row->addWidget(copy, 0, Qt::AlignVCenter);
            row->addLayout(column);
        } else {
            row->addLayout(column);
            row->addWidget(copy, 0, Qt::AlignVCenter);
            row->addStretch(1);
        }
    }

    void fitTo(int maxWidth) { bubble_->fitTo(maxWidth); }

private:
    QString text_;
    AssistantBubble* bubble_ = nullptr;
};

QToolButton* assistantBarButton(const QString& iconName, const QString& tip, const QString& name, const QColor& colour, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(icon(iconName, colour));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

} // namespace

// The state is a child of the screen and dies with it. build() must come before the connections
// and the first showBody() and updateInput(), which use the widgets it makes. Nothing is loaded
// here; that waits for showEvent().
AiAssistantScreen::AiAssistantScreen(AssistantCallable callable, QWidget* parent)
    : QWidget(parent)
    , state_(new AiAssistantScreenState(std::move(callable), this))
{
    setObjectName(u"aiAssistantScreen"_s);
    build();
    // The rows are added first, so that the list page is already filled when showBody() switches
    // to it from the empty page.
    connect(state_, &AiAssistantScreenState::messagesChanged, this, [this] {
        addNewBubbles();
        showBody();
    });
    connect(state_, &AiAssistantScreenState::busyChanged, this, [this] {
        showBody();
        updateInput();
    });
    connect(state_, &AiAssistantScreenState::scrollToBottomRequested, this, &AiAssistantScreen::scrollToBottom);
    // The flag stops the field's textChanged handler from writing this text back into the state it
    // came from. The cursor goes to the end so that typing continues after a pasted text.
    connect(state_, &AiAssistantScreenState::inputTextReplaced, this, [this](const QString& text) {
        replacingField_ = true;
        field_->setPlainText(text);
        field_->moveCursor(QTextCursor::End);
        replacingField_ = false;
    });
    showBody();
    updateInput();
}

AiAssistantScreen::~AiAssistantScreen() = default;

void AiAssistantScreen::showEvent(QShowEvent* event)
{
    // This runs on every show; start() returns at once after the first, so the context is not
    // loaded again.
    QWidget::showEvent(event);
    fitField();
    state_->start();
    // A spontaneous show comes from the window system, such as a restored window, and leaves the
    // focus where it was. If the field is still disabled, setFocus() has no effect here and
    // updateInput() gives the focus once input is allowed.
    if (field_ && !event->spontaneous())
        field_->setFocus(Qt::OtherFocusReason);
}

void AiAssistantScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int limit = bubbleLimit();
    // The cast relies on rows_ holding nothing but AssistantBubbleRow objects, which
    // addNewBubbles() ensures. The header stores them as QWidget because the row class is local to
    // this source file.
    for (QWidget* row : std::as_const(rows_))
        static_cast<AssistantBubbleRow*>(row)->fitTo(limit);
}

// A screen 1001 pixels wide gives 720; one 101 wide would give 72 and is raised to 120.
int AiAssistantScreen::bubbleLimit() const { return std::max(120, static_cast<int>(width() * kAssistantBubbleShare)); }

// Runs once, from the constructor. It expects state_ to be set, as the handlers connected here
// call into it.
void AiAssistantScreen::build()
{
    const AppTheme& theme = AppThemes::current();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    AppHeaderOptions options;
    options.title = u"AI Assistant"_s;
    auto* header = new AppHeader(std::move(options), this);
    header->setObjectName(u"aiAssistantHeader"_s);
    layout->addWidget(header);

    // The pages go in as loading, empty, list, the order that AssistantBodyPage counts on.
    body_ = new QStackedWidget(this);
    auto* loading = new QWidget(body_);
    loading->setObjectName(u"assistantLoadingView"_s);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch();
    loadingLayout->addWidget(new Spinner(loading), 0, Qt::AlignHCenter);
    loadingLayout->addStretch();
    body_->addWidget(loading);

    auto* empty = new QWidget(body_);
    empty->setObjectName(u"assistantEmptyView"_s);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch();
    const QColor grey = theme.colors.onSurfaceVariant;
    emptyLayout->addWidget(iconLabel(u"smart_toy"_s, 64, grey, empty), 0, Qt::AlignHCenter);
    auto* emptyText = new QLabel(u"Ask me anything about your data\nor how to use the app."_s, empty);
    emptyText->setObjectName(u"assistantEmptyText"_s);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setStyleSheet(u"color: %1;"_s.arg(cssColor(grey)));
    emptyLayout->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyLayout->addStretch();
    body_->addWidget(empty);

    scroll_ = new QScrollArea(body_);
    scroll_->setObjectName(u"assistantMessages"_s);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // There is no sideways scrolling, so a row has to fit the width through fitTo().
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* bubbles = new QWidget(scroll_);
    bubbleLayout_ = new QVBoxLayout(bubbles);
    bubbleLayout_->setContentsMargins(12, 12, 12, 12);
    bubbleLayout_->setSpacing(10);
    // This stretch must stay the last item, since addNewBubbles() inserts in front of it by
    // position.
    bubbleLayout_->addStretch();
    scroll_->setWidget(boundedColumn(bubbles, PageWidth::List));
    body_->addWidget(scroll_);
    layout->addWidget(body_, 1);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(u"assistantSendingProgress"_s);
    // An empty range makes the bar run as a busy indicator without a value; showBody() shows it
    // while a question is out.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(3);
    layout->addWidget(progress_);

    auto* inputBar = new QFrame(this);
    inputBar->setObjectName(u"assistantInputBar"_s);
    auto* input = new QHBoxLayout(inputBar);
    input->setContentsMargins(8, 6, 8, 6);
    input->setSpacing(4);
    field_ = new QPlainTextEdit(inputBar);
    field_->setObjectName(u"assistantField"_s);
    field_->setPlaceholderText(u"Ask a question\u2026"_s);
    // Tab moves on to the buttons instead of typing a tab character.
    field_->setTabChangesFocus(true);
    field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selector finds the field by the object name set above, so the two have to be changed
    // together.
    field_->setStyleSheet(u"QPlainTextEdit#assistantField { border: 1px solid %1; border-radius: 20px; padding: 6px 12px; }"_s.arg(
        cssColor(theme.components.fieldBorder)));
    // Fires for typing and for setPlainText() alike. Both refit the height, but only the user's
    // edits are passed to the state.
    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        if (!replacingField_)
            state_->setInputText(field_->toPlainText());
        fitField();
    });
    input->addWidget(field_, 1);
    pasteButton_ = assistantBarButton(u"content_paste"_s, u"Paste"_s, u"pasteButton"_s, grey, inputBar);
    connect(pasteButton_, &QToolButton::clicked, this, [this] { state_->paste(); });
    input->addWidget(pasteButton_, 0, Qt::AlignBottom);
    sendButton_ = assistantBarButton(u"send"_s, u"Send"_s, u"sendButton"_s, theme.colors.primary, inputBar);
    // No check is needed here: send() itself ignores blank text and a click while an answer is
    // awaited.
    connect(sendButton_, &QToolButton::clicked, this, [this] {
        runInBackground(state_->send(), u"AiAssistantScreenState.send"_s);
    });
    input->addWidget(sendButton_, 0, Qt::AlignBottom);
    layout->addWidget(boundedColumn(inputBar, PageWidth::List, this));
    fitField();
}

// A plain text edit's document reports its height in lines, not pixels, so the size is used as a
// line count. With a line spacing of 16, a document margin of 4 and no contents margins, three
// lines give 48 + 8 + 2 = 58 pixels.
void AiAssistantScreen::fitField()
{
    // One to four lines, growing with the text; beyond that it scrolls.
    const int wanted = static_cast<int>(field_->document()->size().height());
    // An empty field counts as one line; seven lines give a height of four and let the scroll bar
    // appear, while exactly four need no bar.
    const int lines = std::clamp(wanted, 1, 4);
    field_->setVerticalScrollBarPolicy(wanted > 4 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const QMargins m = field_->contentsMargins();
    field_->setFixedHeight(lines * field_->fontMetrics().lineSpacing()
        + 2 * static_cast<int>(std::ceil(field_->document()->documentMargin())) + m.top() + m.bottom() + 2);
}

// Loading takes precedence over the messages. The progress bar is set apart from the page, because
// a question is out while the list is showing.
void AiAssistantScreen::showBody()
{
    if (state_->loadingContext())
        body_->setCurrentIndex(kAssistantLoadingPage);
    else
        body_->setCurrentIndex(state_->messages().isEmpty() ? kAssistantEmptyPage : kAssistantListPage);
    progress_->setVisible(state_->sending());
}

// rows_[i] belongs to messages[i], so the row count is the index of the first message without a
// row: with two rows and three messages only index 2 is built. Calling it with nothing new does
// nothing. A message altered after its row was made would not be redrawn.
void AiAssistantScreen::addNewBubbles()
{
    const QList<AiMessage>& messages = state_->messages();
    const int limit = bubbleLimit();
    // The conversation only grows while the screen is open.
    for (qsizetype i = rows_.size(); i < messages.size(); ++i) {
        auto* row = new AssistantBubbleRow(messages[i], bubbleLayout_->parentWidget());
        // Sized before it goes into the layout, since a new row would otherwise wait for the next
        // resize to get its width.
        row->fitTo(limit);
        // Before the closing stretch, which keeps the bubbles at the top.
        bubbleLayout_->insertWidget(bubbleLayout_->count() - 1, row);
        rows_.append(row);
    }
}

void AiAssistantScreen::updateInput()
{
    const bool enabled = state_->inputEnabled();
    // Disabling the field while a question is out takes its focus away;
    // the next question is typed where the last one was.
    const bool giveFocusBack = enabled && !field_->isEnabled() && isVisible();
    // The focus decision above has to come before this line, because it compares the new value
    // with the field's old enabled state.
    field_->setEnabled(enabled);
    pasteButton_->setEnabled(enabled);
    sendButton_->setEnabled(enabled);
    if (giveFocusBack)
        field_->setFocus(Qt::OtherFocusReason);
}

void AiAssistantScreen::scrollToBottom()
{
    // The scroll area may be destroyed before the timer fires, so it is held by a guarded pointer
    // and is also the timer's context object.
    QPointer<QScrollArea> target(scroll_);
    // After the new bubbles are laid out, so the end is where they end.
    QTimer::singleShot(0, scroll_, [target] {
        // Hidden means that another page is up or the screen is not shown, so there is nothing to
        // animate.
        if (!target || !target->isVisible())
            return;
        QScrollBar* bar = target->verticalScrollBar();
        // The animation belongs to the bar and deletes itself when it ends. The end value is the
        // maximum read at this moment, so rows added during the 300 ms do not move it.
        auto* animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(300);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(bar->value());
        animation->setEndValue(bar->maximum());
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

} // namespace orvello
