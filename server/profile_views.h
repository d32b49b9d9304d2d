#pragma once

#include "platform/docstore/value.h"

#include <QString>
#include <QStringList>

namespace orvello::server {

// The account a profile path "users/{uid}" belongs to; empty for any other
// path (a profile's subcollections are rows of their own).
QString profileOwnerOf(const QString& path);

// The households a profile names (its link and its open invitation).
QStringList householdsNamedBy(const docstore::Map& profile);

// What the server knows of the account reading another's profile.
struct ProfileViewer {
    QString uid;
    // In a group with the profile's owner: the settle-up flows pay them.
    bool sharesGroup = false;
    // Those of householdsNamedBy() the viewer is a member of.
    QStringList households;
};

// Another account's profile as the server hands it out: what the owner's
// sharing choices show that viewer (profiles::projectProfile), without the
// owner's own working data. Of that, a fellow group member gets the PayPal
// address (the payer's settle-up reads it), a household's members get the
// profile's link to that household (they end and clear it), and everyone the
// guest marks of a guest profile (the invitation's groups and times, which
// the inviter's group and the invited person's linking read). Everything
// else (push token, settings, budget, net-worth totals, favourites,
// sharing exclusions, consent and claim settings) stays the owner's.
//
// A minimal view keeps its sharing mode and photo flag, so that the reader's
// app, which projects what it reads once more, shows the same.
docstore::Map profileShownTo(const docstore::Map& profile, const ProfileViewer& viewer);

} // namespace orvello::server
