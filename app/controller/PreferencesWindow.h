#pragma once

#include "app/controller/core/SettingsTable.h"

#include <QList>
#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TabResize;

// The preferences: three pages (General, Downloads, Notifications) chosen from a toolbar.
// Every control is named after the setting it edits; it shows the stored value whenever the
// window is shown and writes the setting, flushed, as soon as the user changes it. The download
// folder is the exception: it is only shown here and changed through the folder picker.
class PreferencesWindow : public QWidget {
    Q_OBJECT

public:
    enum Page { General, Downloads, Notifications };

    explicit PreferencesWindow(QWidget* parent = nullptr);

    // Binds the controls to the settings in store, which must outlive the window.
    void bind(SettingsStore& store);

    TabResize* tabs() const { return m_tabs; }
    QLineEdit* folderField() const { return m_folder; }
    QComboBox* userAgentBox() const { return m_userAgent; }
    QPushButton* chooseFolderButton() const { return m_chooseFolder; }
    // The toolbar action that chooses a page.
    QAction* pageAction(Page page) const { return m_pageActions.at(page); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* addPage(const QString& title, QWidget* body);
    QWidget* generalPage();
    QWidget* downloadsPage();
    QWidget* notificationsPage();
    QCheckBox* addSwitch(const Setting<bool>& setting, const QString& label);
    // A number from 0 to maximum; zeroText stands for 0.
    QSpinBox* addNumber(const Setting<qint64>& setting, int maximum, const QString& zeroText);
    void showStoredValues();
    // Writes the setting and saves the settings at once.
    template <typename T> void write(const Setting<T>& setting, const T& value);

    SettingsStore* m_store = nullptr;
    TabResize* m_tabs;
    QLineEdit* m_folder = nullptr;
    QComboBox* m_userAgent = nullptr;
    QPushButton* m_chooseFolder = nullptr;
    QList<std::pair<QSpinBox*, const Setting<qint64>*>> m_numbers;
    QList<std::pair<QCheckBox*, const Setting<bool>*>> m_switches;
    QList<QAction*> m_pageActions;
};
