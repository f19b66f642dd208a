/*
 * Carries out the user's answer to the login and web windows, on the item that the request
 * handlers kept. Accepting hands the credentials or cookies to the item and starts it again
 * through m_list; cancelling stops it. An open prompt is known by window visibility alone, which
 * also holds back the automatic quit.
 */
#include "app/controller/AppController.h"
#include "app/controller/LoginWindow.h"
#include "app/controller/WebCookieJar.h"
#include "app/controller/WebWindow.h"

#include <QLineEdit>

bool AppController::promptOpen() const
{
    return (ibWinLogin && ibWinLogin->isVisible()) || (ibWinWeb && ibWinWeb->isVisible());
}

void AppController::loginOk()
{
    // Hidden before the restart, so that a prompt raised again during startItem would stay
    // visible.
    if (ibWinLogin)
        ibWinLogin->hide();
    if (!m_loginDMFile)
        return;
    m_loginDMFile->setAuthenUser(ibLoginUser ? ibLoginUser->text() : QString());
    m_loginDMFile->setAuthenPass(ibLoginPass ? ibLoginPass->text() : QString());
    m_list.startItem(*m_loginDMFile);
}

void AppController::loginCancel()
{
    if (ibWinLogin)
        ibWinLogin->hide();
    if (m_loginDMFile)
        m_loginDMFile->stop();
}

void AppController::webRetry()
{
    if (ibWinWeb)
        ibWinWeb->hide();
    if (!m_webDMFile)
        return;
    // What the user passed in the web view (a login, a confirmation) is in its cookies.
    if (ibWinWeb) {
        const QString fromWeb = ibWinWeb->cookieHeader(QUrl(m_webDMFile->url()));
        m_webDMFile->setCookie(
            WebCookieJar::merged(m_webDMFile->cookie().value_or(QString()), fromWeb));
    }
    m_list.startItem(*m_webDMFile);
}

void AppController::webCancel()
{
    if (ibWinWeb)
        ibWinWeb->hide();
    if (m_webDMFile)
        m_webDMFile->stop();
}
