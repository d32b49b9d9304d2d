#pragma once

#include <QStringList>

namespace host {

// The program's arguments after the program path, decoded as UTF-8. An
// argument that is not valid UTF-8 is passed on as an empty string, so the
// app never sees a half-decoded value; an empty argument stays empty.
QStringList entryPointArguments(int argc, char** argv);

} // namespace host
