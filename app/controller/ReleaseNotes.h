#pragma once

#include "app/controller/AboutLinks.h"

#include <QPointer>
#include <QWidget>

class Bundle;
class QCheckBox;
class QPushButton;
class QTextEdit;
class SettingsStore;

// The release notes of this version, read from the bundle's rich-text resource, with the
// choice of showing them at every start.
class ReleaseNotes : public QWidget {
    Q_OBJECT

public:
    explicit ReleaseNotes(AboutLinks links = AboutLinks::ofBuild(), QWidget* parent = nullptr);

    // Fills the text and the check box; called once, when the layout is made. The store must
    // outlive the window.
    void awakeFromNib(const Bundle& bundle, SettingsStore& user);

    // The check box's action: "releaseNotes" becomes the empty text (show at every start) or
    // this version (do not show again for it), written to disk at once.
    void displayAtStartup();
    void close();
    void donate();

    QTextEdit* ibText;
    QPointer<QCheckBox> ibDisplayAtStartup;

    QPushButton* donateButton() const { return m_donate; }
    QPushButton* closeButton() const { return m_close; }

private:
    AboutLinks m_links;
    SettingsStore* m_user = nullptr;
    QString m_version;
    QPushButton* m_donate;
    QPushButton* m_close;
};
