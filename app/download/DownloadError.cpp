/*
 * Builds the engine's own failures and words them for display.
 */
#include "app/download/DownloadError.h"

#include "common/Identity.h"

QString DownloadError::localizedDescription() const
{
    if (!message.isEmpty())
        return message;
    // Both values go in with one call, so a "%2" inside the domain stays as it is. Domain "D" and
    // code 5 end in "(D error 5.)".
    return QStringLiteral("The operation could not be completed. (%1 error %2.)")
        .arg(domain, QString::number(code));
}

DownloadError engineError(qint64 code, Details details)
{
    return {Identity::applicationIdentifier(), code, std::move(details), {}};
}

Details exceptionDetails(const QString& name, const QString& reason)
{
    return {{QStringLiteral("Type"), QStringLiteral("Exception")},
            {QStringLiteral("Name"), name},
            {QStringLiteral("Reason"), reason}};
}
