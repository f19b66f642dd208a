#pragma once

#include "app/download/RetryPolicy.h"

#include <QString>
#include <QStringList>

#include <optional>

// What vornakel-fetch was asked to do.
struct FetchOptions {
    QString url;
    QString localFile;
    quint64 size = 0;                 // the saved total size to resume with; 0 when unknown
    std::optional<QString> validator; // the saved version of the file on disk
    std::optional<QString> userAgent;
    QString cookie = QStringLiteral("None");
    std::optional<QString> user;
    std::optional<QString> password;
    bool reportLateness = false;
    int retries = RetryPolicy::defaultLimit; // tries after failures that may pass
    HttpLimits limits;
};

// The options of the command line, or an error text for the user. --help prints the usage and
// exits.
struct FetchOptionsResult {
    std::optional<FetchOptions> options;
    QString error;
};
FetchOptionsResult parseFetchOptions(const QStringList& arguments);
