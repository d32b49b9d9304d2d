/*
 * Supplies the widgets and helpers that payment forms are put together from. Member boxes follow
 * one convention shared by fillMembers, chosenId and choose: entry 0 is empty and means no choice,
 * and the other entries carry a member id as data. Error lines are shown or hidden by their text
 * alone, which setError writes and shownErrors reads. The receipt row holds both of its states
 * from the start and switches between them.
 */
#include "app/features/payments/widgets/payment_form_parts.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/spinner.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace orvello::payment_form {

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextStyle(label, TextRole::labelLarge);
    return label;
}

QLabel* errorLine(QWidget* parent)
{
    auto* label = new QLabel(parent);
    setTextStyle(label, TextRole::bodySmall);
    setTextTone(label, TextTone::error);
    label->setWordWrap(true);
    label->hide();
    return label;
}

void setError(QLabel* line, const QString& text)
{
    line->setText(text);
    line->setVisible(!text.isEmpty());
}

QStringList shownErrors(std::initializer_list<const QLabel*> lines)
{
    QStringList out;
    for (const QLabel* l : lines) {
        // Goes by the text and not by isVisible, which is false for every line while the form
        // itself is not on screen.
        if (!l->text().isEmpty())
            out << l->text();
    }
    return out;
}

void fillMembers(QComboBox* box, const std::vector<User>& members, const std::function<QString(const User&)>& label,
    const QString& except)
{
    // clear and the first addItem change the current index; without the blocker, handlers of
    // currentIndexChanged would run on a half-filled box.
    const QSignalBlocker blocker(box);
    box->clear();
    box->addItem(QString(), QString());
    for (const User& u : members) {
        // An empty except leaves nobody out.
        if (!except.isEmpty() && u.id == except)
            continue;
        box->addItem(label(u), u.id);
    }
    // An earlier choice is lost here, so a caller that wants to keep it reads it first and calls
    // choose afterwards.
    box->setCurrentIndex(0);
}

std::optional<QString> chosenId(const QComboBox* box)
{
    // A box without entries has no current data, which also reads as an empty id and so as no
    // choice.
    const QString id = box->currentData().toString();
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

void choose(QComboBox* box, const std::optional<QString>& id)
{
    // Setting a choice from code stays silent, so a caller has to refresh whatever depends on the
    // box itself.
    const QSignalBlocker blocker(box);
    // No id selects entry 0. An id that is not in the box gives -1, which the next line also turns
    // into 0.
    const int index = id ? box->findData(*id) : 0;
    box->setCurrentIndex(index < 0 ? 0 : index);
}

ReceiptRow::ReceiptRow(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    attach_ = new QPushButton(icon(QStringLiteral("receipt")), QStringLiteral("Attach receipt (optional)"), this);
    setButtonVariant(attach_, ButtonVariant::outlined);
    layout->addWidget(attach_);

    attached_ = new QWidget(this);
    auto* row = new QHBoxLayout(attached_);
    row->setContentsMargins(0, 0, 0, 0);
    tick_ = iconLabel(QStringLiteral("check_circle"), 20, QColor(0x2E, 0x7D, 0x32), attached_);
    row->addWidget(tick_);
    attachedLabel_ = new QLabel(attached_);
    row->addWidget(attachedLabel_, 1);
    view_ = new QPushButton(QStringLiteral("View"), attached_);
    setButtonVariant(view_, ButtonVariant::text);
    row->addWidget(view_);
    change_ = new QPushButton(QStringLiteral("Change"), attached_);
    setButtonVariant(change_, ButtonVariant::text);
    row->addWidget(change_);
    remove_ = new QPushButton(QStringLiteral("Remove"), attached_);
    setButtonVariant(remove_, ButtonVariant::destructiveText);
    row->addWidget(remove_);
    layout->addWidget(attached_);
    // Sets the starting state; until this call neither half has been hidden.
    showAttachButton();
}

void ReceiptRow::showAttached(const QString& attachedText, bool greenTick, bool withView)
{
    attachedLabel_->setText(attachedText);
    // The icon is replaced by a new label each time. Deleting the old one also takes it out of the
    // layout, and inserting at 0 puts the new one back in front of the text.
    delete tick_;
    tick_ = greenTick ? iconLabel(QStringLiteral("check_circle"), 20, QColor(0x2E, 0x7D, 0x32), attached_)
                      : iconLabel(QStringLiteral("receipt"), 20, QColor(), attached_);
    static_cast<QHBoxLayout*>(attached_->layout())->insertWidget(0, tick_);
    view_->setVisible(withView);
    attach_->hide();
    attached_->show();
}

void ReceiptRow::showAttachButton()
{
    attached_->hide();
    attach_->show();
}

void setBusy(QPushButton* button, bool busy)
{
    auto* spinner = button->findChild<Spinner*>(QStringLiteral("busySpinner"));
    if (busy) {
        // The text is saved only the first time. A second busy call would otherwise find the
        // button already blank and save that.
        if (!button->property("idleText").isValid())
            button->setProperty("idleText", button->text());
        button->setText(QString());
        if (!spinner) {
            spinner = new Spinner(button, 18);
            spinner->setObjectName(QStringLiteral("busySpinner"));
            spinner->setColor(Qt::white);
            spinner->resize(18, 18);
        }
        // Centres the spinner by hand, as no layout places it: in a button 200 wide and 40 high it
        // goes to x 91, y 11.
        spinner->move((button->width() - spinner->width()) / 2, (button->height() - spinner->height()) / 2);
        spinner->show();
    } else {
        if (spinner)
            spinner->hide();
        // Without an earlier busy call there is no saved text, and the button keeps the one it
        // has.
        if (button->property("idleText").isValid())
            button->setText(button->property("idleText").toString());
    }
    button->setEnabled(!busy);
}

} // namespace orvello::payment_form
