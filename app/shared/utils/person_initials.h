#pragma once

#include <QString>
#include <QStringList>

namespace orvello {

// The mark each word of a person's name gives an avatar, in order: the
// word's first letter (or a leading emoji), whole even outside the basic
// plane, as written. A part in brackets is a note about the person ("Cat
// (guest)") and gives nothing; neither do digits and punctuation, so a
// name never turns into "C(" or an account id into "7". Words without a
// letter are left out, and a name with none gives an empty list.
QStringList nameMarks(const QString& name);

// The first mark of `name` in capitals, or an empty text when it has none.
QString firstNameMark(const QString& name);

} // namespace orvello
