#include "app/controller/AppController.h"
#include "app/controller/core/LocalFileNames.h"

QString AppController::standardizeFile(const QString& name)
{
    return LocalFileNames::standardizeFile(name);
}

void AppController::notificationSubmit(const QMap<QString, QString>& record,
                                       const DownloadList::Answer& answer)
{
    // Once the submission is on disk, the list asks for the downloads window when it starts; a
    // refusal it tells in a sheet.
    m_list.submit(record, answer);
}
