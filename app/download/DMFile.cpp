/*
 * Builds a download item either from an address, a cookie and a local file or from its saved map,
 * and gives its values back for saving and display. One table, savedMembers(), drives restoring,
 * saving and comparing, so the three cannot disagree about which keys exist. Addresses enter
 * through setUrl(), which splits off a login. State changes go through setState(), which posts a
 * notification; restoring sets the state directly and posts none. Bad input to either constructor
 * ends in a DownloadFileException.
 */
#include "app/download/DMFile.h"

#include "app/download/DMFileNotifications.h"
#include "app/download/DownloadFileException.h"
#include "platform/NamedException.h"
#include "platform/NotificationCenter.h"
#include "platform/TextConversion.h"

#include <QHash>
#include <QVarLengthArray>

#include <functional>

namespace {
[[noreturn]] void raise(const char* name, const char* reason)
{
    throw DownloadFileException(QString::fromLatin1(name), QString::fromLatin1(reason));
}

// A saved number read as a signed integer, whatever form it was saved in.
qint64 signedIntegerOf(const QVariant& value)
{
    // Text that is no number counts as 0.
    if (value.typeId() == QMetaType::QString)
        return integerFromText(value.toString()).value_or(0);
    // For example, 2^64 - 1 becomes -1.
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::UInt)
        return qint64(value.toULongLong()); // the low 64 bits, as a signed number
    return value.toLongLong();
}

quint64 unsignedIntegerOf(const QVariant& value)
{
    // Taken as it is, so the largest value, 2^64 - 1, survives a save and a restore.
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::UInt)
        return value.toULongLong();
    // Converting a negative double to an unsigned type is undefined, hence the test; not-a-number
    // gives 0 as well.
    if (value.typeId() == QMetaType::Double)
        return value.toDouble() > 0.0 ? quint64(value.toDouble()) : 0;
    // A negative integer wraps around: a saved -1 comes back as 2^64 - 1.
    return quint64(signedIntegerOf(value));
}

QVariant optionalText(const std::optional<QString>& text)
{
    // An invalid QVariant stands for "not set", which keeps it apart from a text that is set but
    // empty.
    return text ? QVariant(*text) : QVariant();
}
} // namespace

std::shared_ptr<DMFile> DMFile::fileWithURLString(const QString& url, const QString& cookie,
                                                  const QString& localFile)
{
    return std::make_shared<DMFile>(url, cookie, localFile);
}

std::shared_ptr<DMFile> DMFile::fileWithDictionary(const QVariantMap& dictionary)
{
    return std::make_shared<DMFile>(dictionary);
}

DMFile::DMFile(const QString& url, const QString& cookie, const QString& localFile)
{
    // The arguments are checked before any member is set or any notification posted, so a refused
    // item leaves no trace with observers.
    if (url.isEmpty())
        raise("DownloadFileUrlIsNull", "URL is null");
    if (cookie.isEmpty())
        raise("DownloadFileCookieIsNull", "Cookie is null");
    if (localFile.isEmpty())
        raise("DownloadFileLocalFileIsNull", "Local file is null");

    // Set for new items only; the constructor that restores a saved map does not set it.
    m_created = QDateTime::currentDateTime();
    setUrl(url);
    m_cookie = cookie;
    m_localFile = localFile;
    // Last, because it posts a notification: whoever handles it finds address, cookie and local
    // file already in place.
    setState(DMFileStateUnknown);
}

const QList<DMFile::SavedMember>& DMFile::savedMembers()
{
    // Each entry holds the key, the name and reason of the exception for a missing value, whether
    // the value is optional, and how to save and restore it. The order decides which missing key
    // is reported first. A new entry has to be optional if maps saved without it are still to
    // load, since a missing required key makes the constructor throw.
    static const QList<SavedMember> members{
        {QStringLiteral("url"), "DownloadFileUrlMissing", "Url is missing", false,
         [](const DMFile& f) { return QVariant(f.m_url); },
         [](DMFile& f, const QVariant& v) { f.setUrl(v.toString()); }},
        {QStringLiteral("localFile"), "DownloadFileLocalFileIsMissing", "Local file is missing",
         false, [](const DMFile& f) { return QVariant(f.m_localFile); },
         [](DMFile& f, const QVariant& v) { f.m_localFile = v.toString(); }},
        {QStringLiteral("size"), "DownloadFileSizeIsMissing", "Size is missing", false,
         [](const DMFile& f) { return QVariant::fromValue(quint64(f.m_stat.recv().size())); },
         [](DMFile& f, const QVariant& v) { f.m_stat.recv().setSize(unsignedIntegerOf(v)); }},
        {QStringLiteral("state"), "DownloadFileStateIsMissing", "State is missing", false,
         // Downloaded is saved only once every piece is on disk and the file is confirmed:
         // until then a crash must leave an item that the next start checks or resumes.
         [](const DMFile& f) {
             // The enum is saved as its plain number, so renumbering DMFileState would change the
             // meaning of lists already saved.
             return QVariant::fromValue(
                 quint32(f.isFinishing() ? DMFileStateDownloading : f.m_state));
         },
         // Made in its saved state: nothing changed, so no change is posted.
         [](DMFile& f, const QVariant& v) { f.m_state = DMFileState(signedIntegerOf(v)); }},
        // The version of the file on disk, for a resume that must not mix two versions; saved
        // once an answer gave one.
        {QStringLiteral("validator"), nullptr, nullptr, true,
         [](const DMFile& f) { return f.m_validator ? QVariant(*f.m_validator) : QVariant(); },
         [](DMFile& f, const QVariant& v) { f.m_validator = v.toString(); }},
    };
    return members;
}

DMFile::DMFile(const QVariantMap& dictionary)
{
    if (dictionary.isEmpty())
        raise("DownloadFileDictionaryIsEmpty", "Dictionary is empty");
    const QList<SavedMember>& members = savedMembers();
    // Looked up once each; the first missing one is named before anything is restored.
    QVarLengthArray<QVariantMap::const_iterator, 8> values;
    // An absent optional member still takes its place, holding cend(), so values[i] belongs to
    // members[i]. The iterators stay valid because the map is not changed here. The 8 is only the
    // room set aside up front; a longer table still works.
    for (const SavedMember& member : members) {
        const auto value = dictionary.constFind(member.key);
        if (!member.optional && value == dictionary.cend())
            raise(member.missingName, member.missingReason);
        values.append(value);
    }
    // A cookie is read when the map has one but is not among the saved members, so
    // dictionaryValue() does not write it back.
    if (const auto cookie = dictionary.constFind(QStringLiteral("cookie"));
        cookie != dictionary.cend())
        m_cookie = cookie->toString();
    // Runs only once all required keys are known to be present. Restoring the address goes through
    // setUrl(), so a login in a saved address is split off here as well.
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (values[i] != dictionary.cend())
            members[i].restore(*this, *values[i]);
    }
}

QVariantMap DMFile::dictionaryValue() const
{
    QVariantMap form;
    for (const SavedMember& member : savedMembers()) {
        // An invalid value means there is nothing to save, so its key is left out: without a
        // validator the map has four entries, with one it has five.
        if (QVariant value = member.save(*this); value.isValid())
            form.insert(member.key, std::move(value));
    }
    return form;
}

// Gives the answer of comparing form with dictionaryValue(), without building a map.
bool DMFile::matchesSavedForm(const QVariantMap& form) const
{
    qsizetype present = 0;
    for (const SavedMember& member : savedMembers()) {
        const QVariant value = member.save(*this);
        const auto stored = form.constFind(member.key);
        // A member with nothing to save must be absent from the form too; a stale validator there
        // is a difference.
        if (!value.isValid()) {
            if (stored != form.cend())
                return false;
            continue;
        }
        if (stored == form.cend() || *stored != value)
            return false;
        ++present;
    }
    // Finds keys the table does not know: with four members matched, a form of five entries, such
    // as one that still holds a cookie, does not match.
    return form.size() == present;
}

void DMFile::setUrl(const QString& url)
{
    // Parsed only when it can hold a login: a restored list of thousands is set here too.
    const QUrl address = url.contains(u'@') ? QUrl(url) : QUrl();
    // An "@" elsewhere, in the path for example, is no login: the text is kept exactly as given. A
    // user and password set earlier stay untouched on this way out.
    if (address.userInfo().isEmpty()) {
        m_url = url;
        return;
    }
    // Credentials in the address serve the login only: the address is saved, shown and logged
    // without them, and a restart asks for them again.
    m_authenUser = address.userName(QUrl::FullyDecoded);
    // Decoded, because the login needs the real characters: "p%40ss" becomes "p@ss".
    m_authenPass = address.password(QUrl::FullyDecoded);
    // Encoded again, so that characters with a meaning of their own in an address cannot change
    // how it is read the next time.
    m_url = address.adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded);
}

void DMFile::setState(DMFileState state)
{
    const Details details{
        {QStringLiteral("Old"), QVariant::fromValue(quint32(m_state))},
        {QStringLiteral("New"), QVariant::fromValue(quint32(state))},
        {QStringLiteral("File"), QVariant::fromValue(this)},
    };
    // Posted before m_state changes: code that runs during the post still reads the old state from
    // the item and has to take the new one from "New". It is posted even when both are equal.
    NotificationCenter::defaultCenter().post(NotificationDMFileChangeState(), this, details);
    m_state = state;
}

QString DMFile::speed() const
{
    return CBStat::formatSpeed(m_stat.recv().speed());
}

QString DMFile::percent() const
{
    return CBStat::formatPercent(m_stat.recv().percent());
}

QString DMFile::current() const
{
    return CBStat::formatBytes(double(m_stat.recv().bytes()));
}

QString DMFile::size() const
{
    return CBStat::formatBytes(double(m_stat.recv().size()));
}

QString DMFile::eta() const
{
    if (isWaitingToRetry()) {
        // Rounded up to whole seconds, so the countdown does not show 0 while time is left: 4200
        // ms give 5, 1 ms gives 1.
        const qint64 left = (m_retryDue.remainingTime() + 999) / 1000;
        return QStringLiteral("retry %1/%2 in %3s").arg(m_retries).arg(m_retryLimit).arg(left);
    }
    return CBStat::formatTime(m_stat.recv().eta());
}

QVariant DMFile::valueForKey(const QString& key) const
{
    using Getter = std::function<QVariant(const DMFile&)>;
    // Built on the first call and shared by all items. These keys are not those of the saved map:
    // "size" is the display text here and a number there, and "state" is the true state even while
    // the item is finishing. Values that are not set come back as an invalid QVariant. "download"
    // and "handle" are bare pointers that pass no ownership to the caller.
    static const QHash<QString, Getter> getters = {
        {QStringLiteral("created"),
         [](const DMFile& f) { return f.m_created ? QVariant(*f.m_created) : QVariant(); }},
        {QStringLiteral("stat"), [](const DMFile& f) { return QVariant::fromValue(f.m_stat); }},
        {QStringLiteral("error"),
         [](const DMFile& f) { return f.m_error ? QVariant::fromValue(*f.m_error) : QVariant(); }},
        {QStringLiteral("state"), [](const DMFile& f) { return QVariant::fromValue(f.m_state); }},
        {QStringLiteral("url"), [](const DMFile& f) { return QVariant(f.m_url); }},
        {QStringLiteral("userAgent"), [](const DMFile& f) { return optionalText(f.m_userAgent); }},
        {QStringLiteral("authenUser"),
         [](const DMFile& f) { return optionalText(f.m_authenUser); }},
        {QStringLiteral("authenPass"),
         [](const DMFile& f) { return optionalText(f.m_authenPass); }},
        {QStringLiteral("cookie"), [](const DMFile& f) { return optionalText(f.m_cookie); }},
        {QStringLiteral("localFile"), [](const DMFile& f) { return QVariant(f.m_localFile); }},
        {QStringLiteral("speed"), [](const DMFile& f) { return QVariant(f.speed()); }},
        {QStringLiteral("percent"), [](const DMFile& f) { return QVariant(f.percent()); }},
        {QStringLiteral("current"), [](const DMFile& f) { return QVariant(f.current()); }},
        {QStringLiteral("size"), [](const DMFile& f) { return QVariant(f.size()); }},
        {QStringLiteral("eta"), [](const DMFile& f) { return QVariant(f.eta()); }},
        {QStringLiteral("select"), [](const DMFile& f) { return QVariant(f.m_select); }},
        {QStringLiteral("tag"), [](const DMFile& f) { return f.m_tag; }},
        {QStringLiteral("download"),
         [](const DMFile& f) { return QVariant::fromValue<QObject*>(f.m_download.get()); }},
        {QStringLiteral("handle"),
         [](const DMFile& f) { return QVariant::fromValue<QObject*>(f.m_handle.get()); }},
        {QStringLiteral("cache"), [](const DMFile& f) { return QVariant(f.m_cache); }},
    };
    const auto it = getters.constFind(key);
    // An unknown key throws, so a mistyped name is not mistaken for a value that is not set.
    if (it == getters.cend())
        throw UndefinedKeyException(key);
    return (*it)(*this);
}
