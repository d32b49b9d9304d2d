/*
 * Turns argv into Unicode strings with one entry for each argument after the first, so positions
 * hold even where an entry is null or cannot be decoded.
 */
#include "host/arguments.h"

#include <QStringDecoder>

namespace host {

QStringList entryPointArguments(int argc, char** argv)
{
    QStringList out;
    if (argc <= 1 || !argv)
        return out;
    for (int i = 1; i < argc; ++i) {
        const QByteArray raw(argv[i] ? argv[i] : "");
        // A new decoder each time, so one argument's error cannot blank the next.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        QString text = decoder.decode(raw);
        if (decoder.hasError())
            text.clear();
        out << text;
    }
    return out;
}

} // namespace host
