/*
 * Turns the build's three address macros into the links record.
 */
#include "app/controller/AboutLinks.h"

#include "AboutLinksBuild.h"

AboutLinks AboutLinks::ofBuild()
{
    return {QStringLiteral(VORNAKEL_CONTACT_ADDRESS), QStringLiteral(VORNAKEL_PROFILE_URL),
            QStringLiteral(VORNAKEL_DONATE_URL)};
}
