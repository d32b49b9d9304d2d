/*
 * Builds two small styled labels for showing people: an avatar coloured from the theme current
 * when it is made, and a tag with fixed colours.
 */
#include "app/shared/widgets/member_tags.h"

#include "app/shared/themes/app_themes.h"
#include "app/shared/utils/person_initials.h"

#include <QLabel>

namespace orvello {

QLabel* letterAvatar(const QString& label, int diameter, QWidget* parent)
{
    const ColorScheme& colors = AppThemes::current().colors;
    const QString mark = firstNameMark(label);
    auto* avatar = new QLabel(mark.isEmpty() ? QStringLiteral("?") : mark, parent);
    avatar->setObjectName(QStringLiteral("avatarLetter"));
    avatar->setTextFormat(Qt::PlainText);
    avatar->setFixedSize(diameter, diameter);
    avatar->setAlignment(Qt::AlignCenter);
    // Half the diameter as radius turns the square label into a circle, and the text takes two
    // fifths of it, both rounded down: 36 gives a radius of 18 and 14 px text.
    avatar->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px; font-weight: 600; font-size: %4px;")
                              .arg(cssColor(colors.primaryContainer), cssColor(colors.onPrimaryContainer))
                              .arg(diameter / 2)
                              .arg(diameter * 2 / 5));
    return avatar;
}

QLabel* guestTag(QWidget* parent)
{
    auto* tag = new QLabel(QStringLiteral("Guest"), parent);
    tag->setObjectName(QStringLiteral("guestTag"));
    tag->setStyleSheet(QStringLiteral("background: #FFE0B2; color: #E65100; border-radius: 4px; padding: 1px 6px; "
                                      "font-size: 11px; font-weight: 600;"));
    // Keeps the tag at its text's size, so a layout with spare room doesn't stretch the coloured
    // background.
    tag->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return tag;
}

} // namespace orvello
