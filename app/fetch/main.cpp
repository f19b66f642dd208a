// vornakel-fetch: downloads one file through the engine of Vornakel Downloader.
#include "app/download/DMFile.h"
#include "app/download/DownloadFileException.h"
#include "app/fetch/FetchOptions.h"
#include "app/fetch/FetchReport.h"
#include "app/fetch/LatenessProbe.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <memory>

namespace {
// Goes to stderr, as stdout carries the JSON lines of the report.
void complain(const QString& text)
{
    std::fprintf(stderr, "vornakel-fetch: %s\n", qPrintable(text));
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vornakel-fetch"));
    const FetchOptionsResult parsed = parseFetchOptions(QCoreApplication::arguments());
    if (!parsed.options) {
        complain(parsed.error);
        return 1;
    }
    const FetchOptions& options = *parsed.options;

    std::unique_ptr<LatenessProbe> probe;
    if (options.reportLateness)
        probe = std::make_unique<LatenessProbe>();
    int status = 1;
    // A file this run makes is its own to take away again; one that was there is the user's.
    const QFileInfo target(options.localFile);
    const bool existed = target.exists() || target.isSymLink();
    try {
        const auto file = DMFile::fileWithURLString(options.url, options.cookie, options.localFile);
        file->setUserAgent(options.userAgent);
        file->setAuthenUser(options.user);
        file->setAuthenPass(options.password);
        file->stat().recv().setSize(options.size);
        file->setValidator(options.validator);
        file->setRetryLimit(options.retries);
        file->setLimits(options.limits);
        const FetchReport report(*file);
        file->start();
        status = QCoreApplication::exec();
        // Failed before a byte of the file was written: no empty file is left behind.
        if (status != 0 && !existed && !file->hasUsefulBytes())
            QFile::remove(options.localFile);
    } catch (const DownloadFileException& e) {
        complain(e.reason());
    }
    if (probe)
        std::fprintf(stderr, "main-thread-lateness-max-ms %.3f\n", probe->worstMilliseconds());
    return status;
}
