#pragma once

#include "tests/fixtures/HostileHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QTemporaryDir>

// The misbehaving answers that the engine and vornakel-fetch are both tried against: one
// scripted server behaviour per case, with what must come of it. Every case downloads the same
// 1,000-byte test file (TestHttpServer::fileContent with hostileSeed); a case may start with a
// prefix of it on disk and a size saved from an earlier answer.
inline constexpr qint64 hostileFileSize = 1000;
inline constexpr quint64 hostileSeed = 3;

struct HostileCase {
    // WebPage: a web page came in place of the file; the item waits, stopped, for the user,
    // with the bytes on disk exactly as they were.
    enum class Outcome { Finished, Failed, WebPage };

    QString name;
    qint64 onDisk = -1;    // bytes of the file already there; -1: no file
    quint64 knownSize = 0; // saved from an earlier answer; 0: none, 2^64 - 1: not announced
    HostileScript script;
    Outcome outcome = Outcome::Finished;
    qint64 code = 0;        // of the failure; -1: any
    bool transient = false; // the failure is one that retries try again
    qint64 atLeast = 0;     // bytes the file keeps at the least after a failure
    int requests = -1;      // the server is asked this often with two retries; -1: any
    int withinSeconds = 10; // with every phase limited to two seconds
};

QList<HostileCase> hostileCases();

// Adds the columns "tls" (bool) and "hostile" (HostileCase), and one row per case and scheme,
// to the Qt Test data function that calls it.
void addHostileCaseRows();

// The whole test file.
QByteArray hostileFile();

class TestCertificate;

// The server and the local file of one case, set up as the case says: the server plays the
// case's script (over HTTPS with a certificate), the file holds the case's prefix.
class HostileScene {
    QTemporaryDir m_dir; // first: the path below is in it

public:
    HostileScene(const HostileCase& hostile, const TestCertificate* certificate);

    bool isListening() const { return m_listening; }
    QString url() const { return server.url().toString(); }

    HostileHttpServer server;
    const QString path;

private:
    bool m_listening = false;
};

Q_DECLARE_METATYPE(HostileCase)
