#include "app/download/DownloadError.h"

QString DownloadError::localizedDescription() const
{
    if (!message.isEmpty())
        return message;
    return QStringLiteral("The operation could not be completed. (%1 error %2.)")
        .arg(domain, QString::number(code));
}
