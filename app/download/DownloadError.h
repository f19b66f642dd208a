#pragma once

#include "platform/Details.h"

#include <QMetaType>
#include <QString>

// The failure of a transfer: a domain, a code within it, ordered details and, for failures
// that the HTTP client reports, the client's own message.
struct DownloadError {
    QString domain;
    qint64 code = 0;
    Details details;
    QString message;

    // The engine's own failures carry no message; they are described by domain and code.
    QString localizedDescription() const;

    bool operator==(const DownloadError& other) const = default;
};

Q_DECLARE_METATYPE(DownloadError)

// A failure the engine detects itself: the application's domain, code and details.
DownloadError engineError(qint64 code, Details details);
// The details of an engine failure of the type "Exception": "Type", "Name", "Reason".
Details exceptionDetails(const QString& name, const QString& reason);
