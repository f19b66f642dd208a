#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// An application bundle folder, "<Name>.app", laid out as
//   Contents/Info.plist, Contents/MacOS/<program>, Contents/Resources/<resources>
class Bundle {
public:
    explicit Bundle(QString bundlePath);

    // The bundle that holds the running program: the nearest folder above the program whose
    // name ends in ".app". Absent when the program runs from outside a bundle. Needs no
    // QCoreApplication: the program is the one the kernel names for this process.
    static std::optional<Bundle> ofRunningProgram();

    QString bundlePath() const { return m_bundlePath; }
    QString resourcesPath() const;
    QString executablesPath() const;

    // The path of the resource "<name>.<type>" (just "<name>" when type is empty),
    // absent when the bundle has no such file.
    std::optional<QString> pathForResource(const QString& name, const QString& type = {}) const;
    // The path of the folder "<name>" among the resources, absent when there is no such folder.
    std::optional<QString> pathForResourceFolder(const QString& name) const;

    // A value of Contents/Info.plist, such as "CFBundleShortVersionString"; invalid when absent.
    QVariant infoValue(const QString& key) const;

private:
    QString m_bundlePath;
    QVariantMap m_info;
};
