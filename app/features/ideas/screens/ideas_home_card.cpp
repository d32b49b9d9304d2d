/*
 * Builds the card for one idea list and keeps it current from two sides. The owner passes list
 * data and position through setList, while an optional ideas stream, opened once at the end of
 * construction, feeds setCounts with each snapshot. The two paths touch different labels, so a new
 * version of the list leaves the counts as they are.
 */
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

#include <exception>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

const QColor kIdeaOpenColour(0xFF, 0xC1, 0x07);      // amber
const QColor kIdeaConvertedColour(0x4C, 0xAF, 0x50); // green

QLabel* ideaCountLabel(const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(u"0"_s, parent);
    setTextStyle(label, TextRole::labelLarge);
    label->setStyleSheet(u"color: %1; font-weight: 600;"_s.arg(colour.name()));
    return label;
}

} // namespace

IdeaListCard::IdeaListCard(const IdeaList& list, bool countIdeas, QWidget* parent)
    : ReorderableCard(parent)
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
    // Lets the style sheet set in setList paint this bare widget's background, which is where the
    // list's colour shows.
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

    description_ = new ElidedLine(this);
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
    // The text column takes the spare width, which keeps the buttons and the drag handle at the
    // right edge.
    line->addLayout(column, 1);

    for (QToolButton* button : makeRowButtons({.editName = u"editListButton"_s,
             .editTip = u"Edit list"_s,
             .deleteName = u"deleteListButton"_s,
             .deleteTip = u"Delete list"_s}))
        line->addWidget(button);
    offerRowButtons(new RowActions(this));
    line->addWidget(makeDragHandle(u"drag_handle"_s));

    connect(this, &Card::clicked, this, &IdeaListCard::openRequested);
    // Fills the labels as if the card stood alone, both first and last; a later setList call gives
    // its real place. The stream starts after this, on a card that is already filled.
    setList(list, true, true);
    if (countIdeas)
        follow();
}

// Must be given the same list the card was made for: the ideas stream stays on the id it was
// opened with and is not reopened here.
void IdeaListCard::setList(const IdeaList& list, bool first, bool last)
{
    list_ = list;
    // The low 32 bits of the stored value are read as ARGB, and name() leaves the alpha out:
    // 0xFF2196F3 becomes "#2196f3".
    stripe_->setStyleSheet(u"background: %1; border-radius: 3px;"_s.arg(
        QColor::fromRgba(static_cast<QRgb>(list.colorValue)).name()));
    name_->setText(list.name);
    updateDescription();
    members_->setText(IdeasHomeState::membersText(list.members.size()));
    linked_->setVisible(list.linkedGroupId.has_value());
    setEnds(first, last);
}

void IdeaListCard::setCounts(IdeaCounts counts)
{
    counts_ = counts;
    openCount_->setText(QString::number(counts.open));
    convertedCount_->setText(QString::number(counts.converted));
}

// Called once, from the constructor. The registration is kept in a member, so the query belongs to
// this card; the handler holds a QPointer so that a snapshot arriving after the card is gone does
// nothing.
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
        // A stream that can't be opened costs the card only its counts, which stay at 0; the
        // exception must not escape into the constructor and take the card with it.
        log::logFailure(log::ui(), u"IdeaListCard.follow", e);
    }
}

void IdeaListCard::updateDescription()
{
    // A missing description and one of blanks are treated alike: "   " trims to an empty text, and
    // the line is hidden rather than leaving a gap.
    const QString text = list_.description.value_or(QString()).trimmed();
    description_->setVisible(!text.isEmpty());
    description_->setFullText(text);
}

} // namespace orvello
