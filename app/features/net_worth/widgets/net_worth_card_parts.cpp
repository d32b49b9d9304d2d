/*
 * Draws the pieces that details cards share: a bordered frame with a title line, and labelled rows
 * inside it. buildNetWorthCardFrame() comes first, as it creates the column that
 * addNetWorthCardRow() appends to, one call for each row from top to bottom. Object names for the
 * frame, title and buttons come from the caller, and the frame's name doubles as its style
 * selector. The builder makes the buttons but leaves it to the caller to connect them.
 */
#include "app/features/net_worth/widgets/net_worth_card_parts.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/icons.h"
#include "app/shared/widgets/divider.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvello {

namespace {

constexpr QRgb kNetWorthCardRed = 0xFFD32F2F;

QLabel* netWorthCardText(const QString& text, TextRole role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Values can be text a person typed, and a label would otherwise guess at markup. As plain
    // text, "<b>" is shown as those three characters.
    label->setTextFormat(Qt::PlainText);
    setTextStyle(label, role);
    return label;
}

QString netWorthCardColourCss(const QColor& colour) { return QStringLiteral("color: ") + cssColor(colour) + u';'; }

} // namespace

void addNetWorthCardRow(QVBoxLayout* column, const NetWorthCardRow& row, QWidget* parent)
{
    const QColor grey(kNetWorthCardGrey);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    QLabel* label = netWorthCardText(row.label, TextRole::bodySmall, parent);
    label->setObjectName(QStringLiteral("cardRowLabel"));
    // The same width in each row lines the values up in one column.
    label->setFixedWidth(190);
    label->setStyleSheet(netWorthCardColourCss(grey));
    // Keeps the label level with the first line when the value wraps over several.
    line->addWidget(label, 0, Qt::AlignTop);

    auto* values = new QVBoxLayout;
    values->setSpacing(1);
    auto* valueLine = new QHBoxLayout;
    valueLine->setSpacing(12);
    QLabel* value = netWorthCardText(row.value, TextRole::bodySmall, parent);
    value->setObjectName(QStringLiteral("cardRowValue"));
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // With no valid colour, no colour rule is written and the value keeps the theme's text colour.
    // With one, the style reads "font-weight: 500; color: …;".
    value->setStyleSheet(QStringLiteral("font-weight: 500;")
        + (row.valueColour.isValid() ? u' ' + netWorthCardColourCss(row.valueColour) : QString()));
    if (row.suffix.isEmpty()) {
        valueLine->addWidget(value, 1);
    } else {
        // The stretch goes to the suffix instead of the value, so the spare width falls after the
        // suffix and it stands directly beside the value.
        valueLine->addWidget(value);
        QLabel* suffix = netWorthCardText(row.suffix, TextRole::labelSmall, parent);
        suffix->setObjectName(QStringLiteral("cardRowSuffix"));
        suffix->setStyleSheet(netWorthCardColourCss(grey));
        valueLine->addWidget(suffix, 1, Qt::AlignVCenter);
    }
    values->addLayout(valueLine);
    // The note sits in the inner column, so it starts under the value and not under the label.
    if (!row.note.isEmpty()) {
        QLabel* note = netWorthCardText(row.note, TextRole::labelSmall, parent);
        note->setObjectName(QStringLiteral("cardRowNote"));
        note->setStyleSheet(netWorthCardColourCss(row.noteColour));
        values->addWidget(note);
    }
    line->addLayout(values, 1);
    column->addLayout(line);
}

NetWorthCardFrame buildNetWorthCardFrame(QWidget* card, const NetWorthCardFrameOptions& options)
{
    NetWorthCardFrame parts;
    // This installs the card's own layout, so the card must not have one yet: Qt refuses a second
    // layout on the same widget.
    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(0, 0, 0, 0);
    parts.frame = new QFrame(card);
    parts.frame->setObjectName(options.frameName);
    // The name selector keeps the border to this frame. A rule without it would also reach the
    // labels and buttons inside. It matches through the object name set just above, so the two
    // must stay the same text.
    parts.frame->setStyleSheet(u'#' + options.frameName
        + QStringLiteral(" { border: 1px solid rgba(128,128,128,0.35); border-radius: 12px; }"));
    outer->addWidget(parts.frame);
    parts.column = new QVBoxLayout(parts.frame);
    parts.column->setContentsMargins(16, 12, 16, 14);
    parts.column->setSpacing(8);

    const QColor grey(kNetWorthCardGrey);
    const QColor red(kNetWorthCardRed);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    auto* titleIcon = new QLabel(iconGlyph(options.iconName), parts.frame);
    titleIcon->setFont(iconFont(20));
    titleLine->addWidget(titleIcon);
    QLabel* title = netWorthCardText(options.title, TextRole::titleSmall, parts.frame);
    title->setObjectName(options.titleName);
    titleLine->addWidget(title, 1);
    if (options.editable) {
        parts.edit = new QPushButton(icon(QStringLiteral("edit"), grey), QStringLiteral("Edit"), parts.frame);
        parts.edit->setObjectName(options.editName);
        setButtonVariant(parts.edit, ButtonVariant::text);
        titleLine->addWidget(parts.edit);
        parts.remove = new QToolButton(parts.frame);
        parts.remove->setObjectName(options.removeName);
        parts.remove->setIcon(icon(QStringLiteral("delete"), red));
        parts.remove->setToolTip(options.removeText);
        parts.remove->setAccessibleName(options.removeText);
        parts.remove->setAutoRaise(true);
        titleLine->addWidget(parts.remove);

        // The title line's actions from a right click anywhere on the card,
        // around whatever entries the card added of its own.
        card->setContextMenuPolicy(Qt::ActionsContextMenu);
        auto* editAction = new QAction(icon(QStringLiteral("edit"), grey), QStringLiteral("Edit"), card);
        // The menu entry presses the real button rather than signalling by itself. The caller then
        // connects one signal for both routes, and a disabled button blocks the menu entry too.
        QObject::connect(editAction, &QAction::triggered, parts.edit, &QPushButton::click);
        // Read before "Edit" is inserted, so first() is the caller's own first entry. With entries
        // A and B the menu becomes Edit, A, B, remove; with none, the null position simply
        // appends.
        const QList<QAction*> own = card->actions();
        card->insertAction(own.isEmpty() ? nullptr : own.first(), editAction);
        auto* removeAction = new QAction(icon(QStringLiteral("delete"), red), options.removeText, card);
        QObject::connect(removeAction, &QAction::triggered, parts.remove, &QToolButton::click);
        card->addAction(removeAction);
    }
    parts.column->addLayout(titleLine);
    parts.column->addWidget(new Divider(parts.frame));
    return parts;
}

} // namespace orvello
