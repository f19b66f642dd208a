#include "app/controller/AppController.h"
#include "app/controller/core/LocalFileNames.h"

QString AppController::standardizeFile(const QString& name)
{
    return LocalFileNames::standardizeFile(name);
}

void AppController::rejectSubmission(const QString& message)
{
    showCriticalSheet(tr("Request rejected"), message);
}

void AppController::notificationSubmit(const QMap<QString, QString>& record,
                                       const DownloadList::Answer& answer)
{
    // Once the submission is on disk, the list asks for the downloads window when it starts.
    const DownloadList::Intake intake = m_list.submit(record, answer);
    if (!intake.item && !intake.quietRefusal && !intake.repeated)
        rejectSubmission(intake.refusal);
}
