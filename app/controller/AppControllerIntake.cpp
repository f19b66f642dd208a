#include "app/controller/AppController.h"
#include "app/controller/core/LocalFileNames.h"

QString AppController::standardizeFile(const QString& name)
{
    return LocalFileNames::standardizeFile(name);
}

QString AppController::uniqueLocalPath(const QString& path, const QStringList& taken)
{
    return LocalFileNames::uniqueLocalPath(path, taken);
}

void AppController::rejectSubmission(const QString& message)
{
    showCriticalSheet(tr("Request rejected"), message);
}

void AppController::notificationSubmit(const QMap<QString, QString>& record)
{
    const DownloadList::Intake intake = m_list.submit(record);
    if (!intake.item) {
        rejectSubmission(intake.refusal);
        return;
    }
    if (intake.showsDownloads)
        menuDownloads();
}
