/*
 * Lays out the login form and ties its buttons to accept() and reject(). The fields are not
 * checked before accepting, so the code that opened the dialog may read an empty name or password
 * from them.
 */
#include "app/controller/LoginWindow.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

LoginWindow::LoginWindow(QWidget* parent)
    : QDialog(parent)
    , m_host(new QLabel)
    , m_user(new QLineEdit)
    , m_password(new QLineEdit)
{
    setWindowTitle(tr("Login"));
    setObjectName(QStringLiteral("loginWindow"));
    setMinimumWidth(380);
    // Installed on the dialog, the form makes it the parent of the widgets added below, which were
    // created without one; the dialog then deletes them.
    auto* form = new QFormLayout(this);
    m_host->setObjectName(QStringLiteral("loginFile"));
    m_host->setTextFormat(Qt::PlainText);
    m_user->setObjectName(QStringLiteral("loginUser"));
    m_password->setObjectName(QStringLiteral("loginPass"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Server:"), m_host);
    form->addRow(tr("User:"), m_user);
    form->addRow(tr("Password:"), m_password);
    auto* buttons = new QDialogButtonBox;
    buttons->setObjectName(QStringLiteral("loginButtons"));
    QPushButton* ok = buttons->addButton(tr("Log In"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("loginOk"));
    // Enter in a field presses this button.
    ok->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("loginCancel"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}
