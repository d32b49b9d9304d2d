#include "app/features/ideas/screens/ideas_home_card.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/utils/log.h"
#include "app/shared/widgets/row_actions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

const QColor kIdeaOpenColour(0xFF, 0xC1, 0x07);      // amber
const QColor kIdeaConvertedColour(0x4C, 0xAF, 0x50); // green

QToolButton* ideaCardButton(const QString& objectName, const QString& iconName, const QString& tip,
    const QColor& colour, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(icon(iconName, colour));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// One line of text, cut with an ellipsis at whatever width the layout gives
// it: a plain label asks for its whole text's width and would widen the card.
class IdeaCardLine : public QLabel {
public:
    explicit IdeaCardLine(QWidget* parent)
        : QLabel(parent)
    {
        setMinimumWidth(1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    void setFullText(const QString& text)
    {
        full_ = text;
        setToolTip(text);
        elide();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(1, contentsRect().width()))); }

    QString full_;
};

QLabel* ideaCountLabel(const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(u"0"_s, parent);
    setTextStyle(label, TextRole::labelLarge);
    label->setStyleSheet(u"color: %1; font-weight: 600;"_s.arg(colour.name()));
    return label;
}

} // namespace

IdeaListCard::IdeaListCard(const IdeaList& list, bool countIdeas, QWidget* parent)
    : Card(parent)
    , list_(list)
{
    setObjectName(u"ideaListCard_"_s + list.id);
    setClickable(true);
    setFocusPolicy(Qt::StrongFocus);
    const ColorScheme& colors = AppThemes::current().colors;

    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(12, 10, 8, 10);
    line->setSpacing(12);

    stripe_ = new QWidget(this);
    stripe_->setObjectName(u"cardStripe"_s);
    stripe_->setFixedWidth(6);
    stripe_->setAttribute(Qt::WA_StyledBackground);
    line->addWidget(stripe_);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    name_ = new QLabel(this);
    name_->setObjectName(u"cardName"_s);
    setTextStyle(name_, TextRole::titleMedium);
    // Through the label's own sheet: the app's sheet sets the role's weight
    // over any font given to the label.
    name_->setStyleSheet(u"font-weight: 700;"_s);
    column->addWidget(name_);

    description_ = new IdeaCardLine(this);
    description_->setObjectName(u"cardDescription"_s);
    setTextStyle(description_, TextRole::bodySmall);
    setTextTone(description_, TextTone::muted);
    column->addWidget(description_);

    auto* facts = new QHBoxLayout;
    facts->setSpacing(4);
    facts->addWidget(iconLabel(u"lightbulb"_s, 16, kIdeaOpenColour, this));
    openCount_ = ideaCountLabel(kIdeaOpenColour, this);
    openCount_->setObjectName(u"openCount"_s);
    openCount_->setToolTip(u"Open ideas"_s);
    facts->addWidget(openCount_);
    facts->addSpacing(10);
    facts->addWidget(iconLabel(u"task_alt"_s, 16, kIdeaConvertedColour, this));
    convertedCount_ = ideaCountLabel(kIdeaConvertedColour, this);
    convertedCount_->setObjectName(u"convertedCount"_s);
    convertedCount_->setToolTip(u"Turned into tasks"_s);
    facts->addWidget(convertedCount_);
    facts->addSpacing(14);
    members_ = new QLabel(this);
    members_->setObjectName(u"membersText"_s);
    setTextStyle(members_, TextRole::labelMedium);
    setTextTone(members_, TextTone::muted);
    facts->addWidget(members_);
    linked_ = iconLabel(u"group"_s, 14, colors.onSurfaceVariant, this);
    linked_->setObjectName(u"linkedGroupIcon"_s);
    linked_->setToolTip(u"Linked to a group"_s);
    facts->addWidget(linked_);
    facts->addStretch(1);
    column->addLayout(facts);
    line->addLayout(column, 1);

    up_ = ideaCardButton(u"moveUpButton"_s, u"keyboard_arrow_up"_s, u"Move up"_s, QColor(), this);
    down_ = ideaCardButton(u"moveDownButton"_s, u"keyboard_arrow_down"_s, u"Move down"_s, QColor(), this);
    edit_ = ideaCardButton(u"editListButton"_s, u"edit"_s, u"Edit list"_s, QColor(), this);
    delete_ = ideaCardButton(u"deleteListButton"_s, u"delete"_s, u"Delete list"_s, colors.error, this);
    for (QToolButton* button : {up_, down_, edit_, delete_})
        line->addWidget(button);
    connect(up_, &QToolButton::clicked, this, &IdeaListCard::moveUpRequested);
    connect(down_, &QToolButton::clicked, this, &IdeaListCard::moveDownRequested);
    connect(edit_, &QToolButton::clicked, this, &IdeaListCard::editRequested);
    connect(delete_, &QToolButton::clicked, this, &IdeaListCard::deleteRequested);

    auto* actions = new RowActions(this);
    actions->addButton(up_);
    actions->addButton(down_);
    actions->addButton(edit_);
    RowActions::Button bin;
    bin.destructive = true;
    bin.shortcut = QKeySequence(Qt::Key_Delete);
    actions->addButton(delete_, bin);

    handle_ = iconLabel(u"drag_handle"_s, 22, colors.onSurfaceVariant, this);
    handle_->setObjectName(u"dragHandle"_s);
    handle_->setCursor(Qt::OpenHandCursor);
    handle_->setToolTip(u"Drag to reorder"_s);
    line->addWidget(handle_);

    connect(this, &Card::clicked, this, &IdeaListCard::openRequested);
    setList(list, true, true);
    if (countIdeas)
        follow();
}

void IdeaListCard::setList(const IdeaList& list, bool first, bool last)
{
    list_ = list;
    stripe_->setStyleSheet(u"background: %1; border-radius: 3px;"_s.arg(
        QColor::fromRgba(static_cast<QRgb>(list.colorValue)).name()));
    name_->setText(list.name);
    updateDescription();
    members_->setText(IdeasHomeState::membersText(list.members.size()));
    linked_->setVisible(list.linkedGroupId.has_value());
    // A disabled arrow is drawn pale by its icon.
    up_->setEnabled(!first);
    down_->setEnabled(!last);
}

void IdeaListCard::setCounts(IdeaCounts counts)
{
    counts_ = counts;
    openCount_->setText(QString::number(counts.open));
    convertedCount_->setText(QString::number(counts.converted));
}

void IdeaListCard::follow()
{
    const QPointer<IdeaListCard> self(this);
    try {
        ideasListener_ = repository_.streamIdeas(
            list_.id,
            [self](const docstore::QuerySnapshot& snapshot) {
                if (self)
                    self->setCounts(IdeaCounts::of(snapshot));
            },
            // The counts keep their last values.
            [](const docstore::StoreError&) {});
    } catch (const std::exception& e) {
        log::logFailure(log::ui(), u"IdeaListCard.follow", e);
    }
}

void IdeaListCard::updateDescription()
{
    const QString text = list_.description.value_or(QString()).trimmed();
    description_->setVisible(!text.isEmpty());
    static_cast<IdeaCardLine*>(description_)->setFullText(text);
}

} // namespace orvello
