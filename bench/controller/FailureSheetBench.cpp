// The memory of the sheets that gather a burst of refused hand-offs, in process on the
// offscreen platform with the real window layout: COUNT downloads handed over at once (1,000
// by default), each refused, by the server (KIND "server", the default: a 403, told with
// notices off in the failures' sheet) or by the application ("intake": a record without a
// file name, told in the refusals' sheet). Resident memory before the hand-offs, once
// the sheet shows, WAIT seconds later (25) with the sheet still open, once it is closed, WAIT
// seconds after that, and after giving the heap's free memory back. With MAXDOWNLOADS (0, no
// limit) at most that many downloads run at once.
//   bench-failure-sheet [COUNT] [WAIT] [KIND] [MAXDOWNLOADS]
#include "app/controller/AppController.h"
#include "app/controller/DownloadsWindow.h"
#include "app/controller/WindowLayout.h"
#include "app/controller/core/SettingsTable.h"
#include "common/HandOffProtocol.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <sys/resource.h>

namespace {
// A server on its own thread that refuses every request at once.
class RefusingServer : public QThread {
public:
    quint16 port() const { return m_port; }

    void start()
    {
        QThread::start();
        while (m_port == 0)
            QThread::msleep(1);
    }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n"
                                  "Connection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_port = server.serverPort();
        exec();
    }

private:
    std::atomic<quint16> m_port = 0;
};

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void waitFor(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The sheet shown on the downloads window, if one is.
QMessageBox* openSheet(QWidget* window)
{
    const auto boxes = window->findChildren<QMessageBox*>();
    for (QMessageBox* box : boxes) {
        if (box->isVisible())
            return box;
    }
    return nullptr;
}
} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int wait = argc > 2 ? std::atoi(argv[2]) : 25;
    const bool byServer = argc <= 3 || std::strcmp(argv[3], "intake") != 0;
    const int maxDownloads = argc > 4 ? std::atoi(argv[4]) : 0;

    RefusingServer server;
    server.start();
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.json")));
    settings().releaseNotes.write(store, QStringLiteral("1.0.0"));
    settings().notificationError.write(store, false);
    settings().maxDownloads.write(store, maxDownloads);
    ControllerServices services;
    services.checkInternet = [](std::shared_ptr<std::atomic<bool>> verdict, bool) {
        *verdict = true;
    };
    services.trayAvailable = [] { return false; };
    WindowLayout layout;
    AppController controller(store, std::move(services));
    layout.connectController(controller);
    controller.awakeFromNib();
    QWidget* downloads = layout.downloadsWindow();
    waitFor(3000); // past start-up and the first ticks
    const double before = residentMiB();

    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        QMap<QString, QString> record = HandOffProtocol::addressRecord(
            QStringLiteral("http://127.0.0.1:%1/refused/f%2.bin").arg(server.port()).arg(i));
        record.insert(HandOffProtocol::folderKey(), dir.filePath(QStringLiteral("Downloads")));
        if (!byServer)
            record.insert(HandOffProtocol::fileKey(), QString());
        record.insert(HandOffProtocol::autoStartKey(), HandOffProtocol::yesValue());
        controller.notificationSubmit(record, [&answered](bool, const QString&) { ++answered; });
    }
    QDeadlineTimer deadline(120000);
    const auto allRefused = [&] {
        return byServer ? controller.fileAborted() == count : answered == count;
    };
    while ((!allRefused() || !openSheet(downloads)) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QPointer<QMessageBox> sheet = openSheet(downloads);
    if (!sheet) {
        std::fprintf(stderr, "%lld failed and %d answered of %d, no sheet after 120 s\n",
                     static_cast<long long>(controller.fileAborted()), answered, count);
        return 1;
    }
    const double shownAfter = double(clock.elapsed()) / 1000.0;
    const int lines = int(sheet->text().count(u'\n'));
    const qsizetype characters = sheet->text().size();
    waitFor(1000); // shown and painted
    const double shown = residentMiB();
    const double cpu = cpuSeconds() - cpuBefore;
    waitFor(wait * 1000);
    const double stillOpen = residentMiB();
    const qsizetype sheets = downloads->findChildren<QMessageBox*>().size();
    sheet->accept();
    waitFor(2000);
    const double closed = residentMiB();
    waitFor(wait * 1000);
    const double closedLater = residentMiB();
    // What of the rest is free memory that the heap keeps rather than memory in use.
    malloc_trim(0);
    const double trimmed = residentMiB();

    std::printf("refused by the %s: %d (answered %d), sheet after %.2f s, %lld sheets, the "
                "first %d lines, %lld characters, %s once closed\n",
                byServer ? "server" : "application", count, answered, shownAfter,
                static_cast<long long>(sheets), lines, static_cast<long long>(characters),
                sheet ? "still there" : "deleted");
    std::printf("| %s | %d | %d | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.2f |\n",
                byServer ? "server" : "intake", count, maxDownloads, before, shown, stillOpen,
                closed, closedLater, trimmed, cpu);
    std::printf("(refused by, hand-offs, maxDownloads; MiB: before, sheet shown, %d s later, "
                "closed, %d s after closing, after malloc_trim; CPU s from the hand-offs to "
                "the sheet)\n",
                wait, wait);
    server.quit();
    server.wait();
    return sheet ? 1 : 0;
}
