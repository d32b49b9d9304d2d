#include "app/shared/services/profile_projection.h"

namespace orvello {

namespace {

User minimalOf(const User& user, bool keepPhoto)
{
    User out(user.id, user.email, user.emailNormalised);
    out.displayName = user.displayName;
    out.isPending = user.isPending;
    if (keepPhoto)
        out.photoUrl = user.photoUrl;
    return out;
}

} // namespace

User ProfileProjectionService::project(const User& user, const QString& viewerUid)
{
    if (user.profileSharing == ProfileSharing::minimal)
        return minimalOf(user, user.visibility.photoUrl);
    if (user.profileSharing == ProfileSharing::custom && user.sharingExclusions.contains(viewerUid))
        return minimalOf(user, false);

    const ContactFieldVisibility& v = user.visibility;
    User::Changes hide;
    hide.clearPhoneNumber = !v.phoneNumber;
    hide.clearHomeAddress = !v.homeAddress;
    hide.clearWorkAddress = !v.workAddress;
    hide.clearWhatsappNumber = !v.whatsappNumber;
    if (!v.messagingHandles)
        hide.messagingHandles = std::vector<MessagingHandle>{};
    if (!v.socialHandles)
        hide.socialHandles = std::vector<SocialHandle>{};
    hide.clearBirthdayDay = !v.birthdayDayMonth;
    hide.clearBirthdayMonth = !v.birthdayDayMonth;
    hide.clearBirthYear = !v.birthYear;
    hide.clearPhotoUrl = !v.photoUrl;
    hide.clearCompany = !v.company;
    hide.clearJobTitle = !v.jobTitle;
    hide.clearDepartment = !v.department;
    hide.clearWebsite = !v.website;
    hide.clearTimeZone = !v.timeZone;
    hide.clearPreferredContactMethod = !v.preferredContactMethod;
    return user.copyWith(hide);
}

} // namespace orvello
