/*
 * Builds the labelled text fields, date boxes, lock rows and read-only rows for the profile forms.
 * A text field hides a one-line or a several-line editor behind the same methods and tells typing
 * apart from text set in code, so an owner can write its state back without hearing it as an edit.
 * A date box only reports a picked date; the new date shows once the owner passes it to setDate().
 */
#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/date_time_pickers.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvello {

namespace {

const QString kDateFormat = QStringLiteral("d MMM yyyy");
const QString kNoDateText = QStringLiteral("Tap to select");

QLabel* profileFieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("fieldLabel"));
    return label;
}

} // namespace

ProfileSectionHeader::ProfileSectionHeader(const QString& title, QWidget* parent)
    : QLabel(title, parent)
{
    setTextStyle(this, TextRole::titleMedium);
    setContentsMargins(0, 12, 0, 4);
}

// Creates exactly one of line_ and multi_, and the other methods rely on that: when line_ is null
// they use multi_ unchecked. A count of one or less gives the one-line editor.
ProfileField::ProfileField(const QString& label, int lines, Kind kind, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    label_ = profileFieldLabel(label, this);
    column->addWidget(label_);
    if (lines <= 1) {
        line_ = new QLineEdit(this);
        line_->setAccessibleName(label);
        // These are hints to input methods such as on-screen keyboards, not validation; an
        // ordinary keyboard can still enter other characters.
        if (kind == Kind::Phone)
            line_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        else if (kind == Kind::Email)
            line_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
        // QLineEdit emits textEdited only for the person's edits, so this branch needs no guard.
        connect(line_, &QLineEdit::textEdited, this, &ProfileField::textEdited);
        column->addWidget(line_);
    } else {
        multi_ = new QPlainTextEdit(this);
        multi_->setAccessibleName(label);
        multi_->setTabChangesFocus(true);
        const int lineHeight = QFontMetrics(multi_->font()).lineSpacing();
        multi_->setFixedHeight(lineHeight * lines + 18);
        // QPlainTextEdit has no such signal: textChanged also fires for setPlainText(), so
        // settingText_ filters out changes made by setText().
        connect(multi_, &QPlainTextEdit::textChanged, this, [this] {
            if (!settingText_)
                emit textEdited();
        });
        column->addWidget(multi_);
    }
}

QString ProfileField::text() const
{
    return line_ ? line_->text() : multi_->toPlainText();
}

void ProfileField::setText(const QString& text)
{
    // Setting equal text again would move the cursor and clear the undo history, which would
    // disturb someone typing whenever the owner writes its state back.
    if (this->text() == text)
        return;
    // The flag works because textChanged is delivered during the setPlainText() call, before it is
    // lowered again.
    settingText_ = true;
    if (line_)
        line_->setText(text);
    else
        multi_->setPlainText(text);
    settingText_ = false;
}

void ProfileField::setPlaceholder(const QString& text)
{
    if (line_)
        line_->setPlaceholderText(text);
    else
        multi_->setPlaceholderText(text);
}

QString ProfileField::label() const
{
    return label_->text();
}

QWidget* ProfileField::editor() const
{
    // The two editor types do not convert to each other, so both branches are cast to their common
    // base.
    return line_ ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(multi_);
}

ProfileDateField::ProfileDateField(const QString& label, QWidget* parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    // A plain frame takes no focus; without this the box could not be reached with Tab and
    // keyPressEvent() would get no keys.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(profileFieldLabel(label, this));
    value_ = new QLabel(this);
    column->addWidget(value_);
    row->addLayout(column, 1);
    auto* calendar = new QLabel(this);
    calendar->setPixmap(icon(QStringLiteral("calendar_today")).pixmap(20, 20));
    row->addWidget(calendar);
    setDate(QDate());
}

void ProfileDateField::setDate(const QDate& date)
{
    date_ = date;
    // The locale is fixed to English, so month names do not follow the system language: 5 March
    // 2024 shows as "5 Mar 2024".
    value_->setText(date.isValid() ? QLocale(QLocale::English).toString(date, kDateFormat) : kNoDateText);
    setTextTone(value_, date.isValid() ? TextTone::normal : TextTone::muted);
}

QDate ProfileDateField::date() const
{
    return date_;
}

void ProfileDateField::pick()
{
    // The lambda captures nothing and gets the box as a parameter, because parameters are kept in
    // the coroutine while the lambda object itself is gone after this statement.
    runInBackground(
        [](QPointer<ProfileDateField> self) -> QCoro::Task<> {
            DatePickerOptions options;
            options.initial = self->date_.isValid() ? self->date_ : QDate::currentDate();
            options.first = QDate(1900, 1, 1);
            options.last = QDate(2100, 1, 1);
            options.parent = self;
            const std::optional<QDate> picked = co_await showAppDatePicker(options);
            // The box may have been deleted while the picker was open, so it is checked before
            // use.
            if (!self || !picked)
                co_return;
            // date_ is left as it was; the owner decides whether to show the new date.
            emit self->datePicked(*picked);
        }(this),
        QStringLiteral("ProfileDateField.pick"));
}

void ProfileDateField::mouseReleaseEvent(QMouseEvent* event)
{
    // The release also arrives here when the pointer was dragged off the box, so the position
    // check lets a person back out of a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        pick();
    QFrame::mouseReleaseEvent(event);
}

void ProfileDateField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        pick();
        // Returning without calling the base class keeps the key from going on to the parent,
        // where Return could press a dialog's default button.
        return;
    }
    QFrame::keyPressEvent(event);
}

LockBanner::LockBanner(const QString& message, QWidget* parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    auto* lock = new QLabel(this);
    lock->setPixmap(icon(QStringLiteral("lock")).pixmap(20, 20));
    row->addWidget(lock);
    auto* text = new QLabel(message, this);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    unlock_ = new QPushButton(QStringLiteral("Unlock"), this);
    setButtonVariant(unlock_, ButtonVariant::tonal);
    row->addWidget(unlock_);
    // The banner only passes the click on; unlocking and hiding the banner are left to its owner.
    connect(unlock_, &QPushButton::clicked, this, &LockBanner::unlockRequested);
}

ProfileViewRow::ProfileViewRow(const QString& label, const QString& value, bool muted, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);
    auto* caption = new QLabel(label, this);
    setTextStyle(caption, TextRole::labelSmall);
    setTextTone(caption, TextTone::primary);
    column->addWidget(caption);
    auto* text = new QLabel(value, this);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Only the value is muted; the caption keeps its colour.
    if (muted)
        setTextTone(text, TextTone::muted);
    column->addWidget(text);
}

// Finds the line edits at any depth, but only those that exist at the time of the call, so call it
// once after the form is built; a second call would connect them twice. click() does nothing while
// the button is disabled.
void confirmOnReturn(QWidget* body, QPushButton* confirm)
{
    for (QLineEdit* line : body->findChildren<QLineEdit*>())
        QObject::connect(line, &QLineEdit::returnPressed, confirm, &QPushButton::click);
}

} // namespace orvello
