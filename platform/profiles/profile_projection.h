#pragma once

#include "platform/docstore/value.h"

#include <QString>

namespace profiles {

// What one viewer may see of a profile document (users/{uid}), decided by
// the owner's sharing mode, exclusions and per-field visibility flags. The
// app shows another person's profile through this, and the server hands out
// another account's profile through it, so the owner's choices hold whoever
// reads the document.
enum class ProfileView {
    // Name, address and guest mark only, the photo when its flag is on.
    Minimal,
    // As Minimal, never with the photo: custom sharing that excludes the viewer.
    MinimalWithoutPhoto,
    // The whole document less each personal field whose flag is off.
    Filtered,
};

ProfileView profileViewOf(const docstore::Map& profile, const QString& viewerUid);

// The document that view leaves. Filtered keeps every key the flags do not
// cover (settings and the rest); what else another account must not get of
// the owner's own data is for the server to leave out. Older documents'
// snake-case keys are covered as their current ones are.
docstore::Map projectProfile(const docstore::Map& profile, const QString& viewerUid);

} // namespace profiles
