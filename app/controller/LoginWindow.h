#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// The login sheet: the server that asked, a user name and a password. Log In accepts the dialog;
// Cancel, Escape and the window's close button reject it.
class LoginWindow : public QDialog {
    Q_OBJECT

public:
    explicit LoginWindow(QWidget* parent = nullptr);

    QLabel* hostLabel() const { return m_host; }
    QLineEdit* userField() const { return m_user; }
    QLineEdit* passwordField() const { return m_password; }

private:
    QLabel* m_host;
    QLineEdit* m_user;
    QLineEdit* m_password;
};
