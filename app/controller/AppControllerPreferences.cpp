/*
 * Switches the preferences window between its pages, numbered 0 to 2, and lets the user choose the
 * default target folder. The folder picker doesn't block: its answer arrives later through a
 * signal, and only then are the field, the setting and the saved store updated.
 */
#include "app/controller/AppController.h"
#include "app/controller/PreferencesWindow.h"
#include "app/controller/TabResize.h"
#include "app/controller/core/SettingsTable.h"
#include "app/support/Paths.h"
#include "platform/SettingsStore.h"

#include <QFileDialog>
#include <QLineEdit>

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
    // The picker starts in the folder now in the field; the text may use a home shorthand, which
    // is expanded first.
    if (ibFolderPreferences)
        picker->setDirectory(Paths::expandHome(ibFolderPreferences->text()));
    connect(picker, &QFileDialog::accepted, this, [this, picker] {
        const QStringList chosen = picker->selectedFiles();
        // An empty choice leaves both the field and the setting as they were.
        if (chosen.isEmpty())
            return;
        if (ibFolderPreferences)
            ibFolderPreferences->setText(chosen.first());
        // Written even when there is no field to show it, and before the save so that the save
        // includes it.
        settings().defaultTargetFolder.write(m_user, chosen.first());
        saveSettings(m_user);
    });
    picker->open();
}
