#include "app/controller/AppController.h"
#include "app/controller/SettingsKeys.h"
#include "app/controller/TabResize.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileDialog>

#include <syslog.h>

namespace {
void selectPage(TabResize* tabs, int index)
{
    if (tabs)
        tabs->selectTabViewItemAtIndex(index);
}
} // namespace

void AppController::preferenceGeneral()
{
    selectPage(ibTabPreferences, 0);
}

void AppController::preferenceDownloads()
{
    selectPage(ibTabPreferences, 1);
}

void AppController::preferenceNotifications()
{
    selectPage(ibTabPreferences, 2);
}

void AppController::preferenceChooseFolder()
{
    auto* picker = new QFileDialog(ibWinPreferences, tr("Select target folder"));
    picker->setObjectName(QStringLiteral("folderPicker"));
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setWindowModality(Qt::WindowModal);
    picker->setFileMode(QFileDialog::Directory);
    picker->setOption(QFileDialog::ShowDirsOnly);
    picker->setAcceptMode(QFileDialog::AcceptOpen);
    picker->setLabelText(QFileDialog::Accept, tr("Select"));
    if (ibFolderPreferences) {
        QString start = ibFolderPreferences->text();
        if (start == u'~' || start.startsWith(QStringLiteral("~/")))
            start.replace(0, 1, QDir::homePath());
        picker->setDirectory(start);
    }
    connect(picker, &QFileDialog::accepted, this, [this, picker] {
        const QStringList chosen = picker->selectedFiles();
        if (chosen.isEmpty())
            return;
        if (ibFolderPreferences)
            ibFolderPreferences->setText(chosen.first());
        m_user.setValue(SettingsKeys::defaultTargetFolder, chosen.first());
        if (!m_user.flush())
            syslog(LOG_ERR, "%s", qPrintable(m_user.errorString()));
    });
    picker->open();
}
