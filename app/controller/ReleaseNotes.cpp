/*
 * Builds the window in the constructor and fills it later in awakeFromNib, which reads the notes
 * into the text view and keeps the store and the bundle's version for the check box. The setting
 * holds the version whose notes are not to be shown again, so a new version differs from it and
 * ticks the box once more. Until awakeFromNib has run, a click on the check box stores nothing.
 */
#include "app/controller/ReleaseNotes.h"

#include "app/controller/RtfReader.h"
#include "app/controller/core/SettingsTable.h"
#include "platform/Bundle.h"
#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include <syslog.h>

ReleaseNotes::ReleaseNotes(AboutLinks links, QWidget* parent)
    : QWidget(parent)
    , ibText(new QTextEdit)
    , ibDisplayAtStartup(new QCheckBox(tr("Show the release notes at start-up")))
    , m_links(std::move(links))
    , m_donate(new QPushButton(tr("Donate")))
    , m_close(new QPushButton(tr("Close")))
{
    setObjectName(QStringLiteral("releaseNotesWindow"));
    setWindowTitle(tr("Release Notes"));
    resize(640, 500);

    ibText->setObjectName(QStringLiteral("releaseNotesText"));
    ibText->setReadOnly(true);
    ibText->setAcceptRichText(false);
    ibText->document()->setDocumentMargin(12);
    ibDisplayAtStartup->setObjectName(QStringLiteral("displayAtStartup"));
    m_donate->setObjectName(QStringLiteral("donateButton"));
    m_donate->setVisible(!m_links.donateUrl.isEmpty());
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setDefault(true);
    // setChecked does not emit clicked, so filling the box in awakeFromNib writes nothing to the
    // store.
    connect(ibDisplayAtStartup, &QCheckBox::clicked, this, &ReleaseNotes::displayAtStartup);
    connect(m_donate, &QPushButton::clicked, this, &ReleaseNotes::donate);
    connect(m_close, &QPushButton::clicked, this, &ReleaseNotes::close);

    auto* row = new QHBoxLayout;
    row->addWidget(ibDisplayAtStartup);
    row->addStretch();
    row->addWidget(m_donate);
    row->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ibText, 1);
    layout->addLayout(row);
}

void ReleaseNotes::awakeFromNib(const Bundle& bundle, SettingsStore& user)
{
    m_user = &user;
    m_version = bundle.infoValue(QStringLiteral("CFBundleShortVersionString")).toString();
    const auto path = bundle.pathForResource(QStringLiteral("ReleaseNotes"), QStringLiteral("rtf"));
    // Without a path the file has an empty name and is not opened; the view then stays empty and
    // the log gets a warning.
    QFile file(path.value_or(QString()));
    if (path && file.open(QIODevice::ReadOnly))
        RtfReader::read(file.readAll(), *ibText->document());
    else
        syslog(LOG_WARNING, "Release notes not found in %s", qPrintable(bundle.bundlePath()));
    ibText->moveCursor(QTextCursor::Start);
    // With version 2.1, a stored "2.1" leaves the box clear, while an empty text or "2.0" ticks
    // it.
    ibDisplayAtStartup->setChecked(settings().releaseNotes.read(user) != m_version);
}

void ReleaseNotes::displayAtStartup()
{
    if (!m_user)
        return;
    settings().releaseNotes.write(*m_user, ibDisplayAtStartup->isChecked() ? QString() : m_version);
    saveSettings(*m_user);
}

void ReleaseNotes::close()
{
    // Takes the place of QWidget::close for the button and only hides, so no close event is sent.
    hide();
}

void ReleaseNotes::donate()
{
    QDesktopServices::openUrl(QUrl(m_links.donateUrl));
}
