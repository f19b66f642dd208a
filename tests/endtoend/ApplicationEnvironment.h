#pragma once

#include "tests/fixtures/TestHttpServer.h"

#include <QDir>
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
