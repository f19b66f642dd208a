/*
 * Runs a dbus-daemon as a child of the test and makes it the session bus of this process and of
 * those it starts later. Call start() before the first use of QDBusConnection::sessionBus(), which
 * connects once and keeps that connection.
 */
#include "PrivateSessionBus.h"

#include <QFile>
#include <QStringList>
#include <QUuid>

PrivateSessionBus::~PrivateSessionBus()
{
    // Covers a daemon that was never started as well as one that has already ended.
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    m_daemon.waitForFinished(5000);
}

bool PrivateSessionBus::start(const Options& options)
{
    // Without --nofork the daemon could move to the background, where terminate() would not reach
    // it. --print-address makes it write the address that is read below.
    QStringList arguments{QStringLiteral("--session"), QStringLiteral("--nofork"),
                          QStringLiteral("--print-address")};
    if (options.openToEveryUser) {
        m_configFolder = std::make_unique<QTemporaryDir>();
        // The random part keeps test runs at the same time from claiming the same socket.
        const QString listen = QStringLiteral("unix:abstract=vornakel-test-%1")
                                   .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        QFile config(m_configFolder->filePath(QStringLiteral("session.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(QStringLiteral(
                         "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                         "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                         "busconfig.dtd\">\n"
                         "<busconfig>\n"
                         "  <type>session</type>\n"
                         "  <listen>%1</listen>\n"
                         "  <auth>EXTERNAL</auth>\n"
                         "  <policy context=\"default\">\n"
                         "    <allow user=\"*\"/>\n"
                         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                         "    <allow eavesdrop=\"true\"/>\n"
                         "    <allow own=\"*\"/>\n"
                         "  </policy>\n"
                         "</busconfig>\n")
                         .arg(options.listenAddress.isEmpty() ? listen : options.listenAddress)
                         .toUtf8());
        // Closing writes out the buffered text, which the daemon must find complete when it reads
        // the file.
        config.close();
        arguments = QStringList{QStringLiteral("--config-file=") + config.fileName(),
                                QStringLiteral("--nofork"), QStringLiteral("--print-address")};
    } else if (!options.listenAddress.isEmpty()) {
        arguments.append(QStringLiteral("--address=") + options.listenAddress);
    }
    m_daemon.start(QStringLiteral("dbus-daemon"), arguments);
    if (!m_daemon.waitForStarted(5000))
        return false;
    // Output can arrive in pieces, so this waits for a whole line, at most 5 seconds for each
    // piece.
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(5000))
            return false;
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return !m_address.isEmpty() && qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}
