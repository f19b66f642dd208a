#pragma once

#include "platform/SettingsStore.h"
#include "tests/fixtures/TestHttpServer.h"

#include <QDir>
#include <QMap>
#include <QProcessEnvironment>

// The environment in which the tests run the real application and tool: a home and settings of
// their own, the offscreen platform, and the connectivity probe pointed at the local server.
inline QProcessEnvironment applicationEnvironment(const QString& home, const TestHttpServer& server)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VORNAKEL_PROBE_URL"), server.url(QStringLiteral("/")).toString());
    return env;
}

// The saved list in the settings file at path, as the application last wrote it: url -> state.
inline QMap<QString, quint32> savedStates(const QString& settingsPath)
{
    QMap<QString, quint32> list;
    const SettingsStore store(settingsPath);
    if (store.recoveryNotice())
        qFatal("settings file unusable: %s", qPrintable(*store.recoveryNotice()));
    for (const QVariant& entry : store.array(QStringLiteral("Files")).value_or(QVariantList())) {
        const QVariantMap map = entry.toMap();
        list.insert(map.value(QStringLiteral("url")).toString(),
                    map.value(QStringLiteral("state")).toUInt());
    }
    return list;
}
