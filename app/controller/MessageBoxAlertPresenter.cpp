#include "app/controller/MessageBoxAlertPresenter.h"

#include <QLabel>
#include <QMessageBox>

void MessageBoxAlertPresenter::presentCriticalAlert(const QString& messageText,
                                                    const QString& informativeText)
{
    auto* box = new QMessageBox(QMessageBox::Critical, QString(), messageText, QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(informativeText);
    // The box guesses the format of its informative text; the texts here are never markup.
    const QList<QLabel*> labels = box->findChildren<QLabel*>();
    for (QLabel* label : labels)
        label->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}
