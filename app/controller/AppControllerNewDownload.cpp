#include "app/controller/AppController.h"
#include "app/controller/DownloadsWindow.h"
#include "common/HandOffProtocol.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputDialog>

void AppController::menuNewDownload()
{
    auto* dialog = new QInputDialog(ibWinDownload);
    dialog->setObjectName(QStringLiteral("newDownloadDialog"));
    dialog->setWindowTitle(tr("New Download"));
    dialog->setLabelText(tr("Address of the file to download:"));
    dialog->setOkButtonText(tr("Download"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // An address the user just copied is the likely one.
    const QUrl copied(QGuiApplication::clipboard()->text().trimmed(), QUrl::StrictMode);
    if (DMFile::isDownloadableAddress(copied))
        dialog->setTextValue(copied.toString());
    dialog->resize(520, dialog->sizeHint().height());
    connect(dialog, &QInputDialog::textValueSelected, this, [this](const QString& text) {
        submitAddresses({QUrl::fromUserInput(text.trimmed())});
    });
    dialog->open();
}

void AppController::submitAddresses(const QList<QUrl>& addresses)
{
    // The intake puts each in the default folder, under the name the address ends with, and
    // refuses one it cannot download ("URL invalid").
    for (const QUrl& address : addresses)
        notificationSubmit(HandOffProtocol::addressRecord(address.toString(QUrl::FullyEncoded)));
}
