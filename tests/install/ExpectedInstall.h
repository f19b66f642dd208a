#pragma once

#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>

// What an install holds under its prefix, the same for `cmake --install` and the package.
namespace ExpectedInstall {

inline QString bundle()
{
    return QStringLiteral("lib/vornakel/Vornakel Downloader.app");
}

// The two programs of the bundle that bin/ links to: link name, path in the bundle.
inline QList<std::pair<QString, QString>> links()
{
    return {
        {QStringLiteral("bin/vornakel-downloader"),
         QStringLiteral("Contents/MacOS/VornakelDownloader")},
        {QStringLiteral("bin/kettlon"), QStringLiteral("Contents/Resources/Kettlon")},
    };
}

inline QList<int> iconSizes()
{
    return {16, 22, 24, 32, 48, 64, 128, 256};
}

inline QString iconPath(int size)
{
    return QStringLiteral("share/icons/hicolor/%1x%1/apps/lorvane.quintel.VornakelDownloader.png")
        .arg(size);
}

inline QStringList manualPages()
{
    return {QStringLiteral("share/man/man1/kettlon.1.gz"),
            QStringLiteral("share/man/man1/vornakel-downloader.1.gz"),
            QStringLiteral("share/man/man1/vornakel-fetch.1.gz")};
}

inline QString desktopEntry()
{
    return QStringLiteral("share/applications/lorvane.quintel.VornakelDownloader.desktop");
}

inline QString metainfo()
{
    return QStringLiteral("share/metainfo/lorvane.quintel.VornakelDownloader.metainfo.xml");
}

// Every file and link below the folder, relative to it, sorted.
inline QStringList filesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// Where the browsers' files go: under the prefix, or (the prefix /usr) where the browsers read
// them, /etc among them, which is named with its leading "/".
enum class BrowserFolders { UnderPrefix, System };

// The browsers' host manifests and the Firefox package.
inline QStringList browserFiles(BrowserFolders folders)
{
    const QString etc =
        folders == BrowserFolders::System ? QStringLiteral("/etc") : QStringLiteral("etc");
    const QString manifest = QStringLiteral(VORNAKEL_NATIVE_HOST_NAME ".json");
    return {QStringLiteral("lib/mozilla/native-messaging-hosts/") + manifest,
            QStringLiteral("lib/mozilla/extensions/"
                           "{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/" VORNAKEL_FIREFOX_EXTENSION_ID
                           ".xpi"),
            etc + QStringLiteral("/chromium/native-messaging-hosts/") + manifest,
            etc + QStringLiteral("/opt/chrome/native-messaging-hosts/") + manifest};
}

// The whole install, sorted: the bundle as the build assembled it, the links and programs in
// bin/, what the desktop reads from share/, and the browsers' files.
inline QStringList files(BrowserFolders folders = BrowserFolders::UnderPrefix)
{
    QStringList files;
    for (const QString& file : filesBelow(QStringLiteral(VORNAKEL_EXTENSION_CHROMIUM_DIR)))
        files.append(QStringLiteral("share/vornakel/chromium-extension/") + file);
    files.append(browserFiles(folders));
    for (const QString& file : filesBelow(QStringLiteral(VORNAKEL_BUNDLE_DIR)))
        files.append(bundle() + u'/' + file);
    for (const auto& link : links())
        files.append(link.first);
    files.append(QStringLiteral("bin/vornakel-fetch"));
    files.append(desktopEntry());
    files.append(metainfo());
    for (const int size : iconSizes())
        files.append(iconPath(size));
    files.append(
        QStringLiteral("share/icons/hicolor/scalable/apps/lorvane.quintel.VornakelDownloader.svg"));
    files.append(manualPages());
    files.sort();
    return files;
}

} // namespace ExpectedInstall
