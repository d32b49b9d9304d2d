#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace orvello {

class LiveReload;

// What a screen says when another device changed what it shows while the
// person was editing it: a banner that stays until the reload is asked for
// or the person closes it.
inline const QString kChangedElsewhereText = QStringLiteral("Changed on another device");
inline const QString kChangedElsewhereAction = QStringLiteral("Reload");

// Shows that banner each time `live` reports a change during an edit. Its
// action runs `discardEdit` (the screen leaves its edit) and then reloads.
// The banner goes when the screen reloads; nothing is kept once `live` goes.
void offerReloadOnChangeElsewhere(LiveReload* live, std::function<void()> discardEdit = {});

// Whether a form is open over `screen`: a modal dialog, or a sheet in its
// window. For LiveReload::setEditingWhile of a screen whose forms are those.
bool formOpenOver(const QWidget* screen);

} // namespace orvello
