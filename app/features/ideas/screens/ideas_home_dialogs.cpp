#include "app/features/ideas/screens/ideas_home_dialogs.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/async.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/app_dialog.h"
#include "app/shared/widgets/group_picker_dialog.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// One 32-pixel swatch of the palette.
class IdeaSwatch : public QAbstractButton {
public:
    IdeaSwatch(qint64 argb, QWidget* parent)
        : QAbstractButton(parent)
        , argb_(argb)
    {
        setCheckable(true);
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QColor::fromRgba(static_cast<QRgb>(argb)).name());
    }
    qint64 argb() const { return argb_; }
    QSize sizeHint() const override { return QSize(32, 32); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(static_cast<QRgb>(argb_)));
        const QRectF r = QRectF(rect());
        p.drawEllipse(r);
        if (!isChecked())
            return;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(AppThemes::current().colors.onSurface, 3));
        p.drawEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
        p.setPen(Qt::white);
        p.setFont(iconFont(18));
        p.drawText(r, Qt::AlignCenter, iconGlyph(u"check"_s));
    }

private:
    qint64 argb_;
};

QCoro::Task<> confirmIdeaListDialog(QPointer<AppDialog> dialog, QPointer<IdeaListDialogState> state,
    QPointer<IdeaListDialogForm> form, std::shared_ptr<bool> busy)
{
    if (!dialog || !state || !form || *busy)
        co_return;
    *busy = true; // a second press while the writes run would write twice
    const QString name = form->nameField()->text();
    const QString description = form->descriptionField()->text();
    bool written = false;
    try {
        written = co_await state->confirm(name, description);
    } catch (const std::exception& e) {
        // The dialog stays open with what was typed; the person may retry.
        log::logFailure(log::ui(), u"IdeaListDialog.confirm", e);
    }
    *busy = false;
    if (written && dialog)
        dialog->finishWith(true);
}

} // namespace

// ---- Colour picker ----

IdeaColorPicker::IdeaColorPicker(qint64 chosen, QWidget* parent)
    : QWidget(parent)
    , chosen_(chosen)
{
    setObjectName(u"ideaColorPicker"_s);
    // One row: the dialog is never narrower than the eight swatches, and a
    // wrapping row would make the dialog ask for the height of eight rows.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const qint64 argb : kIdeaListPalette) {
        auto* swatch = new IdeaSwatch(argb, this);
        swatch->setObjectName(u"colour_"_s + QString::number(argb, 16));
        connect(swatch, &QAbstractButton::clicked, this, [this, argb] {
            setChosen(argb);
            emit picked(argb);
        });
        row->addWidget(swatch);
        swatches_ << swatch;
    }
    row->addStretch(1);
    setChosen(chosen);
}

void IdeaColorPicker::setChosen(qint64 argb)
{
    chosen_ = argb;
    for (QAbstractButton* swatch : swatches_)
        swatch->setChecked(static_cast<IdeaSwatch*>(swatch)->argb() == argb);
}

QAbstractButton* IdeaColorPicker::tickedSwatch() const
{
    for (QAbstractButton* swatch : swatches_)
        if (swatch->isChecked())
            return swatch;
    return nullptr;
}

// ---- Form ----

IdeaListDialogForm::IdeaListDialogForm(IdeaListDialogState* state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    const auto caption = [this](const QString& text) {
        auto* label = new QLabel(text, this);
        setTextStyle(label, TextRole::labelLarge);
        return label;
    };

    column->addWidget(caption(u"List name *"_s));
    name_ = new QLineEdit(state->initialName(), this);
    name_->setObjectName(u"listNameField"_s);
    name_->setAccessibleName(u"List name *"_s);
    column->addWidget(name_);
    column->addWidget(caption(u"Description (optional)"_s));
    description_ = new QLineEdit(state->initialDescription(), this);
    description_->setObjectName(u"listDescriptionField"_s);
    description_->setAccessibleName(u"Description (optional)"_s);
    column->addWidget(description_);

    column->addSpacing(4);
    column->addWidget(caption(u"Colour"_s));
    picker_ = new IdeaColorPicker(state->color(), this);
    connect(picker_, &IdeaColorPicker::picked, state, &IdeaListDialogState::setColor);
    column->addWidget(picker_);

    column->addSpacing(4);
    column->addWidget(caption(u"Group (optional)"_s));
    selectGroup_ = new QPushButton(icon(u"group_add"_s), u"Select group"_s, this);
    selectGroup_->setObjectName(u"selectGroupButton"_s);
    setButtonVariant(selectGroup_, ButtonVariant::outlined);
    column->addWidget(selectGroup_, 0, Qt::AlignLeft);
    connect(selectGroup_, &QPushButton::clicked, this, [this] {
        runInBackground(
            [](QPointer<IdeaListDialogForm> f) -> QCoro::Task<> {
                if (!f)
                    co_return;
                const auto pick = f->state_->context().pickGroup;
                QWidget* over = f->window();
                std::optional<PickedGroup> group;
                if (pick)
                    group = co_await pick(over);
                else
                    group = co_await showGroupPickerDialog(over);
                if (f)
                    f->state_->pickGroup(group);
            }(QPointer<IdeaListDialogForm>(this)),
            u"IdeaListDialog.pickGroup"_s);
    });

    chip_ = new QFrame(this);
    chip_->setObjectName(u"groupChip"_s);
    const ColorScheme& colors = AppThemes::current().colors;
    chip_->setStyleSheet(u"#groupChip { border: 1px solid %1; border-radius: 8px; background: %2; }"_s.arg(
        colors.outlineVariant.name(), colors.secondaryContainer.name()));
    auto* chipLine = new QHBoxLayout(chip_);
    chipLine->setContentsMargins(8, 4, 4, 4);
    chipLine->setSpacing(6);
    chipLine->addWidget(iconLabel(u"group"_s, 18, colors.onSecondaryContainer, chip_));
    chipLabel_ = new QLabel(chip_);
    chipLabel_->setObjectName(u"groupChipLabel"_s);
    chipLabel_->setStyleSheet(u"color: %1;"_s.arg(colors.onSecondaryContainer.name()));
    chipLine->addWidget(chipLabel_);
    auto* close = new QToolButton(chip_);
    close->setObjectName(u"groupChipClose"_s);
    close->setIcon(icon(u"close"_s, colors.onSecondaryContainer));
    close->setIconSize(QSize(16, 16));
    close->setAutoRaise(true);
    close->setToolTip(u"Remove group"_s);
    connect(close, &QToolButton::clicked, state, &IdeaListDialogState::clearGroup);
    chipLine->addWidget(close);
    chipClose_ = close;
    column->addWidget(chip_, 0, Qt::AlignLeft);
    connect(state, &IdeaListDialogState::changed, this, &IdeaListDialogForm::updateGroup);
    updateGroup();
}

void IdeaListDialogForm::updateGroup()
{
    const bool chosen = state_->groupId().has_value();
    selectGroup_->setVisible(!chosen);
    chip_->setVisible(chosen);
    chipLabel_->setText(state_->groupChipText());
}

// ---- The dialog ----

AppDialog* buildIdeaListDialog(IdeaListDialogContext context, std::optional<IdeaList> list)
{
    QWidget* parent = defaultDialogParent(context.parent);
    const bool creating = !list.has_value();
    auto* state = new IdeaListDialogState(std::move(context), std::move(list));
    auto* dialog = new AppDialog(state->title(), parent);
    dialog->setObjectName(creating ? u"newIdeaListDialog"_s : u"editIdeaListDialog"_s);
    dialog->setMinimumWidth(420);
    state->setParent(dialog);
    auto* form = new IdeaListDialogForm(state, dialog);
    dialog->setBody(form);
    dialog->addResultButton(u"Cancel"_s, ButtonVariant::text, std::nullopt)->setObjectName(u"cancelButton"_s);
    QPushButton* confirm = dialog->addButton(state->confirmText(), ButtonVariant::filled, {});
    confirm->setObjectName(u"confirmButton"_s);
    const auto busy = std::make_shared<bool>(false);
    QObject::connect(confirm, &QPushButton::clicked, dialog,
        [d = QPointer<AppDialog>(dialog), s = QPointer<IdeaListDialogState>(state),
            f = QPointer<IdeaListDialogForm>(form), busy] {
            runInBackground(confirmIdeaListDialog(d, s, f, busy), u"IdeaListDialog.confirm"_s);
        });
    QObject::connect(form->nameField(), &QLineEdit::returnPressed, confirm, &QPushButton::click);
    if (creating)
        form->nameField()->setFocus();
    else
        runInBackground(state->loadGroupName(), u"IdeaListDialogState.loadGroupName"_s);
    return dialog;
}

} // namespace orvello
