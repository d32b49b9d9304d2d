/*
 * Lets the user fill in a countdown event and saves it, and asks before one is deleted. The form
 * held by the dialog is the single source of truth: the widgets write each change into it, and the
 * show methods draw the tiles, swatches, date and time from it. Saving works on copies of the form
 * and the repository, and the dialog closes with true only once the write has succeeded. The
 * pickers and the save are coroutines, so each checks that the dialog still exists before touching
 * it again.
 */
#include "app/features/countdown/screens/countdown_event_dialog.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/clock.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/date_time_pickers.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

constexpr int kTileSize = 44;
constexpr int kSwatchSize = 36;
constexpr int kTilesPerRow = 9;

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextStyle(label, TextRole::labelLarge);
    return label;
}

// A round colour choice; the chosen one is ringed in the text colour and
// ticked.
class ColourSwatch : public QAbstractButton {
public:
    ColourSwatch(qint64 colorValue, QWidget* parent)
        : QAbstractButton(parent)
        , colour_(QColor::fromRgba(QRgb(quint32(colorValue))))
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // Four pixels are left free on every side of the 36-pixel disc for the focus ring, which
        // makes the button 44 pixels, as large as an emoji tile.
        setFixedSize(kSwatchSize + 8, kSwatchSize + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect()).adjusted(4, 4, -4, -4);
        p.setPen(Qt::NoPen);
        p.setBrush(colour_);
        p.drawEllipse(disc);
        if (hasFocus()) {
            p.setPen(QPen(AppThemes::current().colors.primary, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            // Half a pixel inwards, so that the one-pixel pen stays wholly inside the widget.
            p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        if (!isChecked())
            return;
        p.setPen(QPen(AppThemes::current().colors.onSurface, 3));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so a three-pixel ring moved in by 1.5 ends exactly at the
        // disc's edge.
        p.drawEllipse(disc.adjusted(1.5, 1.5, -1.5, -1.5));
        p.setPen(Qt::white);
        p.setFont(iconFont(20));
        p.drawText(disc, Qt::AlignCenter, iconGlyph(u"check"_s));
    }

private:
    QColor colour_;
};

// A field that opens a picker: its icon, then the value or a grey hint.
QToolButton* pickerField(const QString& iconName, const QString& objectName, QWidget* parent)
{
    auto* field = new QToolButton(parent);
    // showFieldValue() picks the field by this name in its style sheet, so the name has to be set
    // before the first value is shown.
    field->setObjectName(objectName);
    field->setIcon(icon(iconName));
    field->setIconSize(QSize(20, 20));
    field->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    field->setMinimumHeight(44);
    field->setCursor(Qt::PointingHandCursor);
    return field;
}

// The device's short time format, to the minute: the time of an event has
// no seconds.
QString shortTime(const QTime& time)
{
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // Takes the seconds out together with the separator before them: "HH:mm:ss" becomes "HH:mm"
    // and "h:mm:ss AP" becomes "h:mm AP". A format without seconds is left as it is.
    format.remove(QRegularExpression(u"[:.]ss?"_s));
    return QLocale().toString(time, format);
}

void showFieldValue(QToolButton* field, const QString& text, bool hint)
{
    const ColorScheme& c = AppThemes::current().colors;
    field->setText(text);
    // All four values go in with one arg() call, so %1 is filled in both places and no inserted
    // text is searched for markers again.
    field->setStyleSheet(u"QToolButton#%1 { text-align: left; padding: 6px 10px; border: 1px solid %2; "
                         "border-radius: 4px; color: %3; font-size: 14px; }"
                         "QToolButton#%1:hover { border-color: %4; }"_s.arg(field->objectName(),
                             cssColor(c.outline), cssColor(hint ? c.onSurfaceVariant : c.onSurface),
                             cssColor(c.primary)));
}

} // namespace

// The title is read from `form` while the base class is set up, which happens before the form is
// moved into form_. The body in turn is built from form_, so it has to wait for the constructor's
// body.
CountdownEventDialog::CountdownEventDialog(CountdownEventForm form, CountdownRepository repository, QWidget* parent)
    : AppDialog(form.title(), defaultDialogParent(parent))
    , form_(std::move(form))
    , repository_(std::move(repository))
{
    setObjectName(u"countdownEventDialog"_s);
    setBody(buildBody());
    // Cancel ends the dialog with no result, which showCountdownEventDialog() turns into false.
    addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt)->setObjectName(u"countdownEventCancel"_s);
    // This button does not close the dialog by itself; save() does so after the write, so a failed
    // write leaves the user's entries on screen.
    confirm_ = addButton(form_.confirmText(), ButtonVariant::filled,
        [this] { runInBackground(save(), u"CountdownEventDialog.save"_s); });
    confirm_->setObjectName(u"countdownEventConfirm"_s);
    // Enter in the name field presses Add/Save, not the first button.
    confirm_->setDefault(true);
    name_->setFocus();
}

QWidget* CountdownEventDialog::buildBody()
{
    auto* body = new QWidget;
    // Nine tiles of 44 pixels with 4 pixels each for the gaps: 432 pixels.
    body->setMinimumWidth(kTilesPerRow * (kTileSize + 4));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    column->addWidget(sectionLabel(u"Event name"_s, body));
    name_ = new QLineEdit(form_.name, body);
    name_->setObjectName(u"countdownEventName"_s);
    // The form follows every keystroke, so save() never has to read the text field.
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) { form_.name = text; });
    column->addWidget(name_);

    column->addSpacing(6);
    column->addWidget(sectionLabel(u"Emoji"_s, body));
    // Two even rows of nine at the dialog's width.
    auto* emojis = new QWidget(body);
    emojis->setObjectName(u"countdownEmojiTiles"_s);
    auto* emojiGrid = new QGridLayout(emojis);
    emojiGrid->setContentsMargins(0, 0, 0, 0);
    emojiGrid->setSpacing(4);
    const QStringList& emojiChoices = CountdownEventForm::emojiChoices();
    for (qsizetype i = 0; i < emojiChoices.size(); ++i) {
        const QString emoji = emojiChoices.at(i);
        auto* tile = new QToolButton(emojis);
        tile->setObjectName(u"countdownEmojiTile"_s);
        tile->setText(emoji);
        tile->setToolTip(emoji);
        tile->setCheckable(true);
        tile->setFixedSize(kTileSize, kTileSize);
        tile->setCursor(Qt::PointingHandCursor);
        // The emoji is captured by value because the loop's variable is gone by the time of the
        // click. A click also toggles a checkable button, so pressing the chosen tile again would
        // clear its mark; showChoices() puts it back.
        connect(tile, &QToolButton::clicked, this, [this, emoji] {
            form_.emoji = emoji;
            showChoices();
        });
        // Fills row by row: index 8 is the last tile of row 0, and index 9 starts row 1 at column
        // 0.
        emojiGrid->addWidget(tile, int(i / kTilesPerRow), int(i % kTilesPerRow));
        emojiTiles_.push_back(tile);
    }
    // The empty column after the ninth takes up spare width, so the tiles stay together on the
    // left.
    emojiGrid->setColumnStretch(kTilesPerRow, 1);
    column->addWidget(emojis);

    column->addSpacing(6);
    column->addWidget(sectionLabel(u"Colour"_s, body));
    auto* colours = new QWidget(body);
    colours->setObjectName(u"countdownColourSwatches"_s);
    auto* colourRow = new QHBoxLayout(colours);
    colourRow->setContentsMargins(0, 0, 0, 0);
    colourRow->setSpacing(4);
    for (const qint64 value : CountdownEventForm::colourChoices()) {
        auto* swatch = new ColourSwatch(value, colours);
        swatch->setObjectName(u"countdownColourSwatch"_s);
        connect(swatch, &QAbstractButton::clicked, this, [this, value] {
            form_.colorValue = value;
            showChoices();
        });
        colourRow->addWidget(swatch);
        // Kept in the order of colourChoices(), since showChoices() pairs swatches and colours by
        // index.
        swatches_.push_back(swatch);
    }
    colourRow->addStretch(1);
    column->addWidget(colours);

    column->addSpacing(6);
    column->addWidget(sectionLabel(u"Date"_s, body));
    date_ = pickerField(u"calendar_today"_s, u"countdownDateField"_s, body);
    connect(date_, &QToolButton::clicked, this, [this] { runInBackground(pickDate(), u"CountdownEventDialog.pickDate"_s); });
    column->addWidget(date_);

    column->addSpacing(6);
    column->addWidget(sectionLabel(u"Time (optional)"_s, body));
    auto* timeRow = new QHBoxLayout;
    timeRow->setSpacing(4);
    time_ = pickerField(u"access_time"_s, u"countdownTimeField"_s, body);
    connect(time_, &QToolButton::clicked, this, [this] { runInBackground(pickTime(), u"CountdownEventDialog.pickTime"_s); });
    timeRow->addWidget(time_, 1);
    clearTime_ = new QToolButton(body);
    clearTime_->setObjectName(u"countdownClearTime"_s);
    clearTime_->setIcon(icon(u"close"_s, AppThemes::current().colors.onSurfaceVariant));
    clearTime_->setIconSize(QSize(16, 16));
    clearTime_->setAutoRaise(true);
    clearTime_->setToolTip(u"Clear time"_s);
    connect(clearTime_, &QToolButton::clicked, this, &CountdownEventDialog::clearTime);
    timeRow->addWidget(clearTime_);
    column->addLayout(timeRow);

    // The first drawing comes last, because these methods use widgets made above, such as
    // clearTime_.
    showChoices();
    showDate();
    showTime();
    return body;
}

// Marks the tile and the swatch that equal the form's values and clears the others, which makes
// each group a single choice. An event whose emoji or colour is not among the choices shows no
// mark, and the form keeps that value until another is clicked.
void CountdownEventDialog::showChoices()
{
    const ColorScheme& c = AppThemes::current().colors;
    const QStringList& emojis = CountdownEventForm::emojiChoices();
    for (std::size_t i = 0; i < emojiTiles_.size(); ++i) {
        QToolButton* tile = emojiTiles_[i];
        const bool chosen = emojis.at(qsizetype(i)) == form_.emoji;
        tile->setChecked(chosen);
        tile->setStyleSheet(chosen
                ? u"QToolButton { font-family: 'Noto Color Emoji'; font-size: 22px; border: 2px solid %1; "
                  "border-radius: 8px; background: %2; }"_s.arg(cssColor(c.primary), cssColor(c.primaryContainer))
                : u"QToolButton { font-family: 'Noto Color Emoji'; font-size: 22px; border: 1px solid %1; "
                  "border-radius: 8px; background: transparent; } QToolButton:hover { border-color: %2; }"_s.arg(
                      cssColor(c.outlineVariant), cssColor(c.primary)));
    }
    const std::vector<qint64>& colours = CountdownEventForm::colourChoices();
    for (std::size_t i = 0; i < swatches_.size(); ++i) {
        swatches_[i]->setChecked(colours[i] == form_.colorValue);
        swatches_[i]->update();
    }
}

void CountdownEventDialog::showDate()
{
    // A date not yet chosen shows as a grey hint. The month name is always English, while the time
    // field follows the device's format.
    if (form_.date)
        showFieldValue(date_, QLocale(QLocale::English).toString(*form_.date, u"d MMM yyyy"_s), false);
    else
        showFieldValue(date_, u"Select date"_s, true);
}

void CountdownEventDialog::showTime()
{
    if (form_.time)
        showFieldValue(time_, shortTime(*form_.time), false);
    else
        showFieldValue(time_, u"All day (midnight)"_s, true);
    // There is something to clear only while a time is set; hidden, the button leaves its room to
    // the time field.
    clearTime_->setVisible(form_.time.has_value());
}

void CountdownEventDialog::clearTime()
{
    form_.time.reset();
    showTime();
}

QCoro::Task<> CountdownEventDialog::pickDate()
{
    // The dialog can be destroyed while the picker is open. The pointer then turns null, and the
    // test after the wait returns before form_ is touched. A cancelled picker ends there too,
    // leaving the earlier date in place.
    QPointer<CountdownEventDialog> self(this);
    DatePickerOptions options;
    options.initial = form_.pickerDate(Clock::now());
    options.first = kFirstDate;
    options.last = kLastDate;
    options.parent = this;
    const std::optional<QDate> picked = co_await showAppDatePicker(options);
    if (!self || !picked)
        co_return;
    form_.date = *picked;
    showDate();
}

QCoro::Task<> CountdownEventDialog::pickTime()
{
    QPointer<CountdownEventDialog> self(this);
    TimePickerOptions options;
    // The picker opens at the time already chosen, or at the present time when there is none.
    options.initial = form_.time.value_or(Clock::now().time());
    options.parent = this;
    const std::optional<QTime> picked = co_await showAppTimePicker(options);
    if (!self || !picked)
        co_return;
    form_.time = *picked;
    showTime();
}

// Writes the form and closes the dialog on success. A form without a target is not sent at all,
// and the dialog simply stays open.
QCoro::Task<> CountdownEventDialog::save()
{
    // A second press while the write is on its way would add the event twice.
    if (saving_ || !form_.target())
        co_return;
    QPointer<CountdownEventDialog> self(this);
    // Set before the first wait, so a press that arrives during the write already finds it true.
    saving_ = true;
    confirm_->setEnabled(false);
    // These copies live in the coroutine's frame, so the write does not depend on the dialog's
    // members if the dialog goes away meanwhile.
    const CountdownEventForm form = form_;
    const CountdownRepository repository = repository_;
    try {
        co_await form.save(repository);
    } catch (const std::exception& error) {
        // Logging needs nothing from the dialog, so a failure is recorded even after it is gone.
        log::logFailure(platform::log::store(), u"CountdownEventDialog.save", error);
        if (self) {
            // Opens the way for another try with the same entries. After a success the flag stays
            // set, so nothing more can be sent while the dialog closes.
            saving_ = false;
            confirm_->setEnabled(true);
        }
        co_return;
    }
    if (self)
        finishWith(true);
}

QCoro::Task<bool> showCountdownEventDialog(CountdownEventForm form, CountdownRepository repository, QWidget* parent)
{
    auto* dialog = new CountdownEventDialog(std::move(form), std::move(repository), parent);
    const std::optional<bool> saved = co_await showAppDialog<bool>(dialog);
    // True means the event was written; a cancelled dialog gives no value and counts as false.
    co_return saved.value_or(false);
}

QCoro::Task<bool> confirmCountdownEventDelete(QString name, QWidget* parent)
{
    ConfirmDialogOptions options;
    options.title = u"Delete event"_s;
    options.message = u"Delete \"%1\"?"_s.arg(name);
    options.confirmText = u"Delete"_s;
    options.cancelText = u"Cancel"_s;
    options.destructive = true;
    options.parent = parent;
    const std::optional<bool> answer = co_await showConfirmDialog(options);
    // No answer counts as no, so a dismissed question never leads to a delete. The deletion itself
    // is left to the caller.
    co_return answer.value_or(false);
}

} // namespace orvello
