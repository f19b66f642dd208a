#include "app/browser/KettlonLocation.h"

#include <QFileInfo>

std::optional<QString> kettlonPathIn(const std::optional<Bundle>& bundle)
{
    if (!bundle)
        return std::nullopt;
    const std::optional<QString> path = bundle->pathForResource(QStringLiteral("Kettlon"));
    if (!path)
        return std::nullopt;
    return QFileInfo(*path).canonicalFilePath();
}

std::optional<QString> kettlonPathOfRunningProgram()
{
    return kettlonPathIn(Bundle::ofRunningProgram());
}
