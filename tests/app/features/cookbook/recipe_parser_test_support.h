#pragma once

// Texts in the parser tests' failure messages as text, not as UTF-16 bytes.

#include <QString>

#include <ostream>

// In the global namespace, beside QString, where the test library looks.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
