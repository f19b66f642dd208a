#include "app/controller/AppController.h"
#include "app/controller/WebCookieJar.h"
#include "platform/NamedException.h"

#include <syslog.h>

namespace {
void restart(DMFile& item)
{
    try {
        item.start();
    } catch (const NamedException& e) {
        syslog(LOG_WARNING, "Download %s not started: %s", qPrintable(item.url()), e.what());
    }
}
} // namespace

void AppController::loginOk()
{
    if (ibWinLogin)
        ibWinLogin->hide();
    if (!m_loginDMFile)
        return;
    m_loginDMFile->setAuthenUser(ibLoginUser ? ibLoginUser->text() : QString());
    m_loginDMFile->setAuthenPass(ibLoginPass ? ibLoginPass->text() : QString());
    restart(*m_loginDMFile);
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
    if (webCookieHeader) {
        const QString fromWeb = webCookieHeader(QUrl(m_webDMFile->url()));
        m_webDMFile->setCookie(
            WebCookieJar::merged(m_webDMFile->cookie().value_or(QString()), fromWeb));
    }
    // The page was taken for the file and deleted with it; its length is not the file's, and
    // kept as the expected size it would make the real answer too long.
    m_webDMFile->stat().recv().setSize(0);
    restart(*m_webDMFile);
}

void AppController::webCancel()
{
    if (ibWinWeb)
        ibWinWeb->hide();
    if (m_webDMFile)
        m_webDMFile->stop();
}
