#pragma once

#include <QString>

#include <optional>

namespace orvello {

enum class ProfileSharing { public_, minimal, custom };

// The stored names are "public", "minimal" and "custom".
QString profileSharingName(ProfileSharing sharing);
QString toString(ProfileSharing sharing);
// The profile screen's description of each choice.
QString meaning(ProfileSharing sharing);
// Null is `public`, the default of a profile that never chose; a name that
// is not one of the three is `minimal`, the most private reading.
ProfileSharing profileSharingFromString(const std::optional<QString>& name);

} // namespace orvello
