#include "app/shared/utils/person_initials.h"

#include <QRegularExpression>

namespace orvello {

namespace {

bool makesAMark(char32_t c)
{
    return QChar::isLetter(c) || QChar::category(c) == QChar::Symbol_Other;
}

} // namespace

QStringList nameMarks(const QString& name)
{
    // An unclosed bracket runs to the end: "Cat (gue" is still a note.
    static const QRegularExpression notes(QStringLiteral("\\([^)]*(\\)|$)|\\[[^\\]]*(\\]|$)"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString plain = name;
    plain.replace(notes, QStringLiteral(" "));
    QStringList marks;
    for (const QString& word : plain.split(blanks, Qt::SkipEmptyParts)) {
        for (qsizetype i = 0; i < word.size(); ++i) {
            // Whole characters, so a letter outside the basic plane keeps
            // both halves.
            const bool pair = word.at(i).isHighSurrogate() && i + 1 < word.size() && word.at(i + 1).isLowSurrogate();
            const char32_t c = pair ? QChar::surrogateToUcs4(word.at(i), word.at(i + 1)) : word.at(i).unicode();
            if (makesAMark(c)) {
                marks << word.mid(i, pair ? 2 : 1);
                break;
            }
            if (pair)
                ++i;
        }
    }
    return marks;
}

QString firstNameMark(const QString& name)
{
    const QStringList marks = nameMarks(name);
    return marks.isEmpty() ? QString() : marks.first().toUpper();
}

} // namespace orvello
