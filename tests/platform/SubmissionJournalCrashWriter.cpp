// Plays the application's side of the submission journal until it is killed: at start it
// replays the journal into its list, as the application does; then it appends submissions
// (several under way at once), prints "ack <id>" for each one the journal confirmed, and
// folds the journal into a background save of the list every few milliseconds. Each entry of
// the saved list "Files" carries the id of its record as "journalId"; the save stores the
// folded-through id as "journalFolded".
#include "common/SubmissionLimits.h"
#include "platform/SettingsStore.h"
#include "platform/SubmissionJournal.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVariantList>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: journal-crash-writer FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    SettingsStore store(folder + QStringLiteral("/settings.json"));
    QVariantList files = store.array(QStringLiteral("Files")).value_or(QVariantList());
    SubmissionJournal journal(folder,
                              store.unsignedInteger(QStringLiteral("journalFolded")).value_or(0),
                              HandOffProtocol::largestSubmissionBytes());
    for (const auto& record : journal.unfoldedRecords()) {
        QVariantMap entry = record.values;
        entry.insert(QStringLiteral("journalId"), record.id);
        files.append(entry);
    }
    std::printf("ready\n");
    std::fflush(stdout);

    int underWay = 0;
    QTimer submit;
    QObject::connect(&submit, &QTimer::timeout, [&] {
        while (underWay < 16) {
            ++underWay;
            auto id = std::make_shared<quint64>();
            const QVariantMap values{
                {QStringLiteral("url"), QStringLiteral("http://127.0.0.1/file")},
                {QStringLiteral("localFile"), QStringLiteral("/tmp/file")},
            };
            *id = journal.append(values, [&underWay, id](bool durable, const QString& error) {
                --underWay;
                if (durable)
                    std::printf("ack %llu\n", static_cast<unsigned long long>(*id));
                else
                    std::fprintf(stderr, "%s\n", qPrintable(error));
                std::fflush(stdout);
            });
            // Applied to the list when handed over, as the protocol asks.
            QVariantMap entry = values;
            entry.insert(QStringLiteral("journalId"), *id);
            files.append(entry);
        }
    });
    submit.start(0);

    QTimer save;
    QObject::connect(&save, &QTimer::timeout, [&] {
        const quint64 folded = journal.beginFold();
        store.setValue(QStringLiteral("journalFolded"), folded);
        store.setValue(QStringLiteral("Files"), files);
        store.flushInBackground(journal.discardWhenWritten(folded));
    });
    save.start(5);
    return QCoreApplication::exec();
}
