#pragma once

#include "app/controller/AboutLinks.h"

#include <QPointer>
#include <QWidget>

class Bundle;
class QLabel;
class QPushButton;

// The about window: the application's name, version and build, and buttons that open the
// maker's contact mail, profile page and donation page.
class About : public QWidget {
    Q_OBJECT

public:
    explicit About(AboutLinks links = AboutLinks::ofBuild(), QWidget* parent = nullptr);

    // Fills the name, version and build from the bundle; called once, when the layout is made.
    void awakeFromNib(const Bundle& bundle);

    // "CFBundleVersion" as shown: its leading decimal integer (0 without one) in upper-case
    // hexadecimal, at least four digits.
    static QString buildText(const QString& bundleVersion);

    void actionContactMe();
    void actionGooglePlus();
    void actionDonate();

    QPointer<QLabel> ibAppName;
    QPointer<QLabel> ibVersion;
    QPointer<QLabel> ibBuild;

    QPushButton* contactButton() const { return m_contact; }
    QPushButton* profileButton() const { return m_profile; }
    QPushButton* donateButton() const { return m_donate; }

private:
    AboutLinks m_links;
    QLabel* m_icon;
    QPushButton* m_contact;
    QPushButton* m_profile;
    QPushButton* m_donate;
};
