#pragma once

#include <QString>

// The maker's addresses shown in the about and release-notes windows. They are settings of
// the build; an empty address hides its button.
struct AboutLinks {
    QString contactAddress; // a mail address
    QString profileUrl;
    QString donateUrl;

    // The addresses this program was built with.
    static AboutLinks ofBuild();
};
