/*
 * Builds the about window and fills it in two steps. The constructor lays out empty labels and the
 * link buttons; awakeFromNib() later takes the name, version, build and icon from the bundle.
 * buildText() works on its argument alone, without touching the window. The buttons hand the
 * stored addresses to the desktop, which picks the program that opens them.
 */
#include "app/controller/About.h"

#include "platform/Bundle.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <limits>

namespace {
QLabel* plainLabel()
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
} // namespace

About::About(AboutLinks links, QWidget* parent)
    : QWidget(parent)
    , ibAppName(plainLabel())
    , ibVersion(plainLabel())
    , ibBuild(plainLabel())
    , m_links(std::move(links))
    , m_icon(new QLabel)
    , m_contact(new QPushButton(tr("Contact")))
    , m_profile(new QPushButton(tr("Profile")))
    , m_donate(new QPushButton(tr("Donate")))
{
    setObjectName(QStringLiteral("aboutWindow"));
    setWindowTitle(tr("About"));

    m_icon->setObjectName(QStringLiteral("aboutIcon"));
    m_icon->setAlignment(Qt::AlignCenter);
    ibAppName->setObjectName(QStringLiteral("appName"));
    ibAppName->setAlignment(Qt::AlignCenter);
    QFont nameFont = ibAppName->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.5);
    nameFont.setBold(true);
    ibAppName->setFont(nameFont);
    ibVersion->setObjectName(QStringLiteral("version"));
    ibBuild->setObjectName(QStringLiteral("build"));

    auto* numbers = new QFormLayout;
    numbers->addRow(tr("Version:"), ibVersion.data());
    numbers->addRow(tr("Build:"), ibBuild.data());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Read from m_links, since the links parameter was moved from in the initialiser list.
    const std::pair<QPushButton*, QString> linkButtons[] = {{m_contact, m_links.contactAddress},
                                                            {m_profile, m_links.profileUrl},
                                                            {m_donate, m_links.donateUrl}};
    for (const auto& [button, address] : linkButtons) {
        button->setVisible(!address.isEmpty());
        buttons->addWidget(button);
    }
    buttons->addStretch();
    m_contact->setObjectName(QStringLiteral("contactButton"));
    m_profile->setObjectName(QStringLiteral("profileButton"));
    m_donate->setObjectName(QStringLiteral("donateButton"));
    connect(m_contact, &QPushButton::clicked, this, &About::actionContactMe);
    connect(m_profile, &QPushButton::clicked, this, &About::actionGooglePlus);
    connect(m_donate, &QPushButton::clicked, this, &About::actionDonate);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 20, 32, 20);
    // Holds the window at its size hint: the user cannot resize it, and it refits itself when
    // awakeFromNib() fills the labels.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    ibAppName->setMinimumWidth(300);
    layout->addWidget(m_icon);
    layout->addWidget(ibAppName);
    auto* centred = new QHBoxLayout;
    centred->addStretch();
    centred->addLayout(numbers);
    centred->addStretch();
    layout->addLayout(centred);
    layout->addSpacing(8);
    layout->addLayout(buttons);
}

void About::awakeFromNib(const Bundle& bundle)
{
    // cleanPath() drops a trailing slash, which would otherwise leave an empty file name. Only the
    // last suffix is cut, so "/opt/My.Tool.app/" shows as "My.Tool".
    ibAppName->setText(QFileInfo(QDir::cleanPath(bundle.bundlePath())).completeBaseName());
    ibVersion->setText(bundle.infoValue(QStringLiteral("CFBundleShortVersionString")).toString());
    ibBuild->setText(buildText(bundle.infoValue(QStringLiteral("CFBundleVersion")).toString()));
    if (const auto path =
            bundle.pathForResource(QStringLiteral("Icon Blue"), QStringLiteral("png")))
        m_icon->setPixmap(QIcon(*path).pixmap(64, 64));
}

// Scans an optional sign and the digits after it, and ignores the rest: "255" gives "00FF",
// "1.2.3" gives "0001", and an empty text or a lone sign gives "0000". A negative number prints as
// its 64-bit two's complement, so "-1" gives sixteen F digits.
QString About::buildText(const QString& bundleVersion)
{
    // Like a C library's integer reading: leading blanks, an optional sign, then digits; a
    // value too large for 64 bits saturates.
    const QString text = bundleVersion.trimmed();
    qsizetype end = 0;
    if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
        ++end;
    const qsizetype digitsStart = end;
    // isDigit() also accepts the digits of other scripts; the bound keeps the scan to ASCII.
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128)
        ++end;
    qint64 value = 0;
    if (end > digitsStart) {
        bool ok = false;
        // Only a sign and digits get here, so a failed conversion means overflow, and the sign
        // picks the limit.
        value = text.left(end).toLongLong(&ok);
        if (!ok)
            value = text[0] == u'-' ? std::numeric_limits<qint64>::min()
                                    : std::numeric_limits<qint64>::max();
    }
    return QString::asprintf("%04llX", static_cast<unsigned long long>(value));
}

void About::actionContactMe()
{
    QUrl mail;
    mail.setScheme(QStringLiteral("mailto"));
    mail.setPath(m_links.contactAddress);
    // The subject is already percent-encoded. Decoded mode would escape the percent signs again,
    // turning "%20" into "%2520".
    mail.setQuery(
        QStringLiteral("subject=Vornakel%20Downloader%3A%3CReplace%20by%20your%20subject%3E"),
        QUrl::StrictMode);
    QDesktopServices::openUrl(mail);
}

void About::actionGooglePlus()
{
    QDesktopServices::openUrl(QUrl(m_links.profileUrl));
}

void About::actionDonate()
{
    QDesktopServices::openUrl(QUrl(m_links.donateUrl));
}
