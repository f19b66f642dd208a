/*
 * Checks how FileManager::reveal shows a file. It should ask the file manager on the bus to select
 * an existing file, or to show the folder of a missing one, and hand the folder to the callback
 * given to its constructor when there is no file manager or it refuses. The tests compare two
 * records: the calls the fake received and the URLs the callback got.
 */
#include "platform/services/FileManager.h"

#include "tests/fixtures/PrivateBus.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A file manager (org.freedesktop.FileManager1) that records what it is asked to show, or
// refuses every request.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    FakeFileManager(const QDBusConnection& connection, bool refuses)
        : m_connection(connection)
        , m_refuses(refuses)
    {}

    bool start()
    {
        return m_connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                           QDBusConnection::ExportAllSlots) &&
               m_connection.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }

    QStringList calls; // "<method> <uri>"

public slots:
    void ShowItems(const QStringList& uris, const QString&) { record("ShowItems", uris); }
    void ShowFolders(const QStringList& uris, const QString&) { record("ShowFolders", uris); }

private:
    // The call is recorded before it is refused, so calls also lists refused requests. Several
    // URIs would be joined by commas; a single one stands alone after the method name.
    void record(const char* method, const QStringList& uris)
    {
        calls.append(QString::fromLatin1(method) + u' ' + uris.join(u','));
        if (m_refuses)
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show that"));
    }

    QDBusConnection m_connection;
    bool m_refuses;
};

class FileManagerTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // QTest runs init() before each data row, so every row gets a new bus, and a name the fake
        // owned in one row has no owner in the next.
        m_bus = std::make_unique<PrivateBus>();
        QVERIFY(m_bus->start());
        QVERIFY(m_files.isValid());
        // The name has a space, an ampersand and a hash on purpose. An unescaped hash would start
        // the fragment of a URI and cut the name short, so the expected call holds it as %23 and
        // the space as %20.
        QFile file(m_files.filePath(QStringLiteral("Tom & Jerry #1.mkv")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    void cleanup() { m_bus.reset(); }

    void showsTheFileOrItsFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("call");
        QTest::newRow("existing file is selected")
            << "Tom & Jerry #1.mkv"
            << "ShowItems " + QUrl::fromLocalFile(m_files.filePath("Tom & Jerry #1.mkv"))
                                  .toString(QUrl::FullyEncoded);
        // This file is never created, which is what leads to ShowFolders with the URI of the
        // directory.
        QTest::newRow("missing file shows its folder")
            << "not yet.iso"
            << "ShowFolders " + QUrl::fromLocalFile(m_files.path()).toString(QUrl::FullyEncoded);
    }
    void showsTheFileOrItsFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, call);
        FakeFileManager fake(m_bus->connect(QStringLiteral("fake")), false);
        QVERIFY(fake.start());
        QList<QUrl> opened;
        FileManager manager(m_bus->connect(QStringLiteral("client")), [&opened](const QUrl& url) {
            opened.append(url);
            return true;
        });
        QVERIFY(manager.reveal(m_files.filePath(name)));
        // The fake lives in the test's own thread and takes the call only while the event loop
        // runs, so the check has to poll.
        QTRY_COMPARE(fake.calls, QStringList{call});
        // Gives a fallback that comes late the time to show up before the list is checked to be
        // empty.
        QTest::qWait(100);
        QVERIFY(opened.isEmpty());
    }

    void withoutAFileManagerTheFolderOpens_data()
    {
        QTest::addColumn<bool>("managerPresent"); // present, but refusing
        QTest::addColumn<bool>("opens");          // what the application for folders answers
        QTest::newRow("no file manager") << false << true;
        QTest::newRow("no application for folders either") << false << false;
        QTest::newRow("file manager refuses") << true << true;
    }
    // The expected answer of reveal() is managerPresent || opens: false || true is true, false ||
    // false is false, and with a refusing manager true || true is true. The folder reaches the
    // callback in each of the three rows.
    void withoutAFileManagerTheFolderOpens()
    {
        QFETCH(bool, managerPresent);
        QFETCH(bool, opens);
        std::unique_ptr<FakeFileManager> fake;
        if (managerPresent) {
            fake = std::make_unique<FakeFileManager>(m_bus->connect(QStringLiteral("fake")), true);
            QVERIFY(fake->start());
        }
        // Declared before the manager, whose callback refers to it, so that it is destroyed after
        // the manager.
        QList<QUrl> opened;
        FileManager manager(m_bus->connect(QStringLiteral("client")),
                            [&opened, opens](const QUrl& url) {
                                opened.append(url);
                                return opens;
                            });
        // A refusal comes later; until then the request counts as made.
        QCOMPARE(manager.reveal(m_files.filePath(QStringLiteral("Tom & Jerry #1.mkv"))),
                 managerPresent || opens);
        QTRY_COMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(m_files.path())});
    }

private:
    std::unique_ptr<PrivateBus> m_bus;
    QTemporaryDir m_files;
};

QTEST_GUILESS_MAIN(FileManagerTest)
#include "FileManagerTest.moc"
