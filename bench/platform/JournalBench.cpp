// Times the submission journal: how long a start takes to replay a large sparse journal (and a
// dense one of 256 MiB of noise) and confirm its first new record, and how much memory that
// costs; how long a submission takes to
// be confirmed on disk (from append() to onDurable on the owner's thread) and how much CPU time
// the process spends per record, one submission at a time and in a burst; and, for comparison,
// what making a submission durable cost before the journal: one forced save of the whole saved
// list.
//   bench-journal [RECORDS] [FOLDER] [HOLE-GiB]   (defaults: 1000, a temporary folder in
//                                                  /var/tmp, 4)
#include "common/SubmissionLimits.h"
#include "platform/SettingsStore.h"
#include "platform/SubmissionJournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <vector>

namespace {
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A submission as the application would journal it: an item's saved form and what it needs to
// start again.
QVariantMap submission(int n)
{
    return {{QStringLiteral("url"),
             QStringLiteral("https://downloads.example.test/releases/archive-%1.tar.gz").arg(n)},
            {QStringLiteral("localFile"),
             QStringLiteral("/home/user/Downloads/archive-%1.tar.gz").arg(n)},
            {QStringLiteral("size"), QVariant::fromValue(quint64(0))},
            {QStringLiteral("state"), QVariant::fromValue(quint32(1))},
            {QStringLiteral("autoStart"), QStringLiteral("NO")}};
}

void report(const char* what, std::vector<double> latenciesMs, double cpu, int records)
{
    std::sort(latenciesMs.begin(), latenciesMs.end());
    std::printf("%-34s median %7.2f ms   p99 %7.2f ms   max %7.2f ms   CPU %6.1f us/record\n", what,
                latenciesMs[latenciesMs.size() / 2],
                latenciesMs[std::min(latenciesMs.size() - 1, latenciesMs.size() * 99 / 100)],
                latenciesMs.back(), cpu / records * 1e6);
}

double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

QString onlyJournalFile(const QString& folder)
{
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("submissions-*.journal")}, QDir::Files);
    return names.size() == 1 ? QDir(folder).filePath(names.first()) : QString();
}

// A start on a journal file that holds only 200 records: 100, then gapBytes that are no record,
// then 100 more. The gap is a hole (as a file system leaves where a file was extended but never
// written) or, when dense, bytes of noise written to disk. Run first, so that the process's peak
// resident size is the replay's.
void replayOfAJournalWithAGap(const QString& folder, qint64 gapBytes, bool dense)
{
    const QString kind = dense ? QStringLiteral("dense") : QStringLiteral("sparse");
    const QString replayFolder = folder + QStringLiteral("/replay-") + kind;
    const QString laterFolder = replayFolder + QStringLiteral("-later");
    const auto writeRecords = [](const QString& into, quint64 after) {
        SubmissionJournal journal(into, after, HandOffProtocol::largestSubmissionBytes());
        for (int n = 0; n < 100; ++n)
            journal.append(submission(n), {});
    };
    writeRecords(replayFolder, 0);
    writeRecords(laterFolder, 100);
    QFile file(onlyJournalFile(replayFolder));
    QFile later(onlyJournalFile(laterFolder));
    bool made = file.open(QIODevice::ReadWrite) && later.open(QIODevice::ReadOnly) &&
                file.seek(file.size());
    if (dense) {
        QByteArray noise(1024 * 1024, Qt::Uninitialized);
        quint32 state = 20261219;
        for (char& byte : noise) {
            state = state * 1664525u + 1013904223u;
            byte = char(state >> 24);
        }
        for (qint64 written = 0; made && written < gapBytes; written += noise.size())
            made = file.write(noise) == noise.size();
    } else {
        made = made && file.resize(file.size() + gapBytes) && file.seek(file.size());
    }
    if (!made || file.write(later.readAll()) < 0 || !file.flush()) {
        std::fprintf(stderr, "the journal could not be made in %s\n", qPrintable(replayFolder));
        return;
    }
    file.close();

    const double residentBefore = peakResidentMiB();
    QElapsedTimer clock;
    clock.start();
    SubmissionJournal journal(replayFolder, 0, HandOffProtocol::largestSubmissionBytes());
    const double replayMs = double(clock.nsecsElapsed()) / 1e6;
    QEventLoop loop;
    journal.append(submission(0), [&](bool, const QString&) { loop.quit(); });
    loop.exec();
    const double confirmedMs = double(clock.nsecsElapsed()) / 1e6;
    std::printf("start on a %s journal of %lld MiB: replay %.1f ms, first record confirmed "
                "%.1f ms, %lld of 200 records replayed, peak resident +%.1f MiB\n",
                qPrintable(kind), static_cast<long long>(gapBytes / 1024 / 1024), replayMs,
                confirmedMs, static_cast<long long>(journal.unfoldedRecords().size()),
                peakResidentMiB() - residentBefore);
}

void oneAtATime(const QString& folder, int records)
{
    SubmissionJournal journal(folder, 0, HandOffProtocol::largestSubmissionBytes());
    std::vector<double> latencies;
    const double cpuBefore = cpuSeconds();
    for (int n = 0; n < records; ++n) {
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        journal.append(submission(n), [&](bool, const QString&) {
            latencies.push_back(double(clock.nsecsElapsed()) / 1e6);
            loop.quit();
        });
        loop.exec();
        if (n % 50 == 49) // a save of the list folds the journal in now and then
            journal.discardWhenWritten(journal.beginFold())(true);
    }
    report("journal, one at a time", latencies, cpuSeconds() - cpuBefore, records);
}

void burst(const QString& folder, int records)
{
    SubmissionJournal journal(folder, 1000000, HandOffProtocol::largestSubmissionBytes());
    std::vector<double> latencies;
    QEventLoop loop;
    QElapsedTimer clock;
    const double cpuBefore = cpuSeconds();
    clock.start();
    for (int n = 0; n < records; ++n) {
        journal.append(submission(n), [&](bool, const QString&) {
            latencies.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (int(latencies.size()) == records)
                loop.quit();
        });
    }
    loop.exec();
    report("journal, all in one burst", latencies, cpuSeconds() - cpuBefore, records);
}

void wholeListSaves(const QString& folder, int listed, int saves)
{
    SettingsStore store(folder + QStringLiteral("/settings-%1.json").arg(listed));
    QVariantList files;
    for (int n = 0; n < listed; ++n)
        files.append(submission(n));
    std::vector<double> latencies;
    const double cpuBefore = cpuSeconds();
    for (int n = 0; n < saves; ++n) {
        files.append(submission(listed + n));
        QElapsedTimer clock;
        clock.start();
        store.setValue(QStringLiteral("Files"), files);
        store.flush();
        latencies.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    const QByteArray what = QByteArray("whole list of ") + QByteArray::number(listed) + " saved";
    report(what.constData(), latencies, cpuSeconds() - cpuBefore, saves);
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000;
    QTemporaryDir scratch(QStringLiteral("/var/tmp/vornakel-bench-journal-XXXXXX"));
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : scratch.path();
    const qint64 holeGiB = argc > 3 ? std::atoll(argv[3]) : 4;

    constexpr qint64 mib = 1024 * 1024;
    replayOfAJournalWithAGap(folder, holeGiB * 1024 * mib, false);
    replayOfAJournalWithAGap(folder, 256 * mib, true);
    oneAtATime(folder, records);
    burst(folder, records);
    wholeListSaves(folder, 10, 100);
    wholeListSaves(folder, 10000, 100);
    return 0;
}
