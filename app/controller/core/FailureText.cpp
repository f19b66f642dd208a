/*
 * Turns an item's error into the text the user reads. The error's domain and code select a
 * translated phrase, the file name goes in front to make one sentence, and the full message adds
 * the technical details below it. Nothing is stored here: callers pass in whether the download can
 * resume, so that the sentence and the message agree.
 */
#include "app/controller/core/FailureText.h"

#include "common/Identity.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
// The sentences' translation context.
struct Sentences {
    Q_DECLARE_TR_FUNCTIONS(FailureText)
};

// What happened, from the engine's own codes and libcurl's.
QString whatHappened(const DownloadError& error)
{
    // A code has meaning only within its domain, so the domain is tested first. Each case here
    // returns, the default included, and never reaches the libcurl table.
    if (error.domain == Identity::applicationIdentifier()) {
        switch (error.code) {
        case 400:
            return Sentences::tr("the server sent more than it announced");
        case 401:
            // Both values go in with one arg() call, so a "%1" inside the server's own message is
            // not taken for a placeholder.
            return Sentences::tr("the server answered %1 %2")
                .arg(error.details.value(QStringLiteral("HTTP Code")).toString(),
                     error.details.value(QStringLiteral("HTTP Message")).toString());
        case 402:
            return Sentences::tr("the server sent an empty file");
        case 403:
            return Sentences::tr("the server sent something else than the file its name promises");
        case 404:
            return Sentences::tr("the file could not be written (%1)")
                .arg(error.details.value(QStringLiteral("Reason")).toString());
        case 405:
            return Sentences::tr(
                "the server's answer did not continue the part already downloaded");
        case 406:
            return Sentences::tr("the file on the server is not the size it was");
        case 407:
            return Sentences::tr("the server announced two different lengths");
        case 408:
            return Sentences::tr("the server sent less than it announced");
        default:
            return error.details.contains(QStringLiteral("Reason"))
                       ? error.details.value(QStringLiteral("Reason")).toString()
                       : error.localizedDescription();
        }
    }
    if (error.domain == u"CURLcode") {
        switch (error.code) {
        case 6: // could not resolve the host
            return Sentences::tr("the server's name could not be found");
        case 7: // could not connect
            return Sentences::tr("the server could not be reached");
        case 28: // timed out
            return Sentences::tr("the server stopped answering");
        case 52: // nothing, or no whole head
            return Sentences::tr("the server closed the connection before it answered");
        case 18: // partial file
        case 55: // send error
        case 56: // receive error
            return Sentences::tr("the connection was lost");
        case 35: // TLS handshake
        case 60: // certificate not trusted
            return Sentences::tr("the server's certificate could not be verified");
        // Codes without a phrase fall through to the error's own description.
        default:
            break;
        }
    }
    return error.localizedDescription();
}
} // namespace

// The abort handler deletes a file only when this same test is false, so a promise to resume never
// follows that deletion.
bool FailureText::resumable(const DMFile& item)
{
    return item.failureIsTransient();
}

QString FailureText::sentence(const DMFile& item, bool partialKept)
{
    const DownloadError error = item.error().value_or(DownloadError{});
    // One arg() call again: with two chained calls, a file named "50%2.zip" would have its "%2"
    // replaced by the reason.
    QString text =
        QStringLiteral("%1: %2").arg(QFileInfo(item.localFile()).fileName(), whatHappened(error));
    // A lost connection gives, for example, "a.iso: the connection was lost; Start resumes it".
    if (partialKept)
        text += Sentences::tr("; Start resumes it");
    return text;
}

// The details stay English in every language: they are what a user quotes in a report.
QString FailureText::details(const DownloadError& error, const Details& extra)
{
    QString text =
        QStringLiteral("Domain: %1\nCode: %2\nMessage: %3\n")
            .arg(error.domain, QString::number(error.code), error.localizedDescription());
    for (const auto& [key, value] : extra)
        text += key + QStringLiteral(": ") + value.toString() + u'\n';
    return text;
}

QString FailureText::message(const DMFile& item, const Details& extra, bool partialKept)
{
    // An item without an error gets a default one here, as in sentence(), so the empty optional is
    // never read.
    return sentence(item, partialKept) + QStringLiteral("\n\n") +
           details(item.error().value_or(DownloadError{}), extra);
}
