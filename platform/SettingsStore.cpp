/*
 * Holds the settings in a map read once from a JSON file, and writes the whole map back when
 * m_dirty is set. An unusable file goes to setAside(), which renames it or, failing that, sets
 * m_readOnly so that later writes are refused. setValue() and remove() touch only the map and the
 * flag. flush() writes on the calling thread, while flushInBackground() hands a copy to m_writer,
 * whose outcome is picked up at the next flush of either kind. No lock guards the members.
 */
#include "platform/SettingsStore.h"

#include "platform/AtomicFile.h"
#include "platform/JsonVariant.h"
#include "platform/JsonWriter.h"
#include "platform/TextConversion.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>
#include <limits>

SettingsStore::SettingsStore(QString filePath)
    : m_filePath(std::move(filePath))
{
    load();
}

QString SettingsStore::standardPath(const QString& applicationIdentifier)
{
    const QString configHome =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(configHome).filePath(applicationIdentifier + QStringLiteral("/settings.json"));
}

void SettingsStore::load()
{
    // Whatever an interrupted save left behind is of no use: the file itself is whole.
    removeLeftoverTemporaryFiles(m_filePath);
    QFile file(m_filePath);
    // A missing file is an ordinary first start: the map stays empty and there is no notice.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        setAside(QStringLiteral("it could not be read (%1)").arg(file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before an error, so a partial read must be caught here and
    // not parsed as the whole file.
    if (file.error() != QFileDevice::NoError) {
        setAside(QStringLiteral("it could not be read (%1)").arg(file.errorString()));
        return;
    }
    file.close();
    QString problem;
    const auto values = variantFromJsonText(bytes, &problem);
    if (!values) {
        setAside(QStringLiteral("it is %1").arg(problem));
        return;
    }
    // Valid JSON such as [1, 2] has no keys to look up, so it is set aside too.
    if (values->typeId() != QMetaType::QVariantMap) {
        setAside(QStringLiteral("it does not hold a JSON object"));
        return;
    }
    m_values = values->toMap();
}

// reason is put after "because" in the notice, so it has to be a clause without a capital or a
// full stop.
void SettingsStore::setAside(const QString& reason)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString keptPath = QStringLiteral("%1.unreadable-%2").arg(m_filePath, stamp);
    // The stamp is only exact to the second. If the name is taken, -2 is appended, then -3, until
    // one is free.
    for (int n = 2; QFileInfo::exists(keptPath); ++n)
        keptPath = QStringLiteral("%1.unreadable-%2-%3").arg(m_filePath, stamp, QString::number(n));

    // The reason stays English in both: it is a detail, like a file error's text.
    if (QFile::rename(m_filePath, keptPath)) {
        // The original path is free now, so later flushes can create a new file there.
        m_recoveryNotice =
            userText("SettingsStore", "The settings file %1 could not be used because %2. "
                                      "It was kept as %3, and default settings are in use.")
                .arg(m_filePath, reason, keptPath);
    } else {
        // The unusable file is still at its path, where a flush would replace it; this flag makes
        // both kinds of flush refuse.
        m_readOnly = true;
        m_recoveryNotice =
            userText("SettingsStore", "The settings file %1 could not be used because %2, "
                                      "and it could not be moved aside. Default settings are "
                                      "in use and will not be saved.")
                .arg(m_filePath, reason);
    }
}

std::optional<QString> SettingsStore::recoveryNotice() const
{
    return m_recoveryNotice ? std::optional(m_recoveryNotice->english) : std::nullopt;
}

std::optional<QString> SettingsStore::translatedRecoveryNotice() const
{
    return m_recoveryNotice ? std::optional(m_recoveryNotice->translated) : std::nullopt;
}

// Booleans, arrays, objects and missing keys, whose variant is invalid, all reach the default and
// are absent.
std::optional<QString> SettingsStore::string(const QString& key) const
{
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Double:
        return v.toString();
    default:
        return std::nullopt;
    }
}

std::optional<qint64> SettingsStore::integer(const QString& key) const
{
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        // Clamped, because the cast would turn 9223372036854775808 into a negative number; it is
        // read as 9223372036854775807.
        const quint64 u = v.toULongLong();
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                               : qint64(u);
    }
    case QMetaType::Double: {
        const double d = v.toDouble();
        // NaN would fail both range tests below and reach the cast, which is undefined for it.
        if (std::isnan(d))
            return std::nullopt;
        // As a double this literal is exactly 2^63, the first value too large for qint64. Both
        // bounds must be tested before the cast, which is undefined out of range.
        if (d >= 9223372036854775807.0)
            return std::numeric_limits<qint64>::max();
        if (d <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        // The cast drops the fraction: 2.7 gives 2 and -2.7 gives -2.
        return qint64(d);
    }
    case QMetaType::QString:
        return integerFromText(v.toString());
    default:
        return std::nullopt;
    }
}

// Reads unsigned values directly, not through integer(), which would clamp those above the qint64
// maximum. Negative numbers are absent, not zero.
std::optional<quint64> SettingsStore::unsignedInteger(const QString& key) const
{
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toULongLong();
    case QMetaType::Int:
    case QMetaType::LongLong:
        if (v.toLongLong() < 0)
            return std::nullopt;
        return quint64(v.toLongLong());
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Written as a negation so that NaN is refused along with negative numbers.
        if (!(d >= 0.0))
            return std::nullopt;
        return d >= 18446744073709551615.0 ? std::numeric_limits<quint64>::max() : quint64(d);
    }
    default: {
        // Booleans and text take the route through integer(), so their results stay within the
        // positive range of qint64.
        const auto signedValue = integer(key);
        if (!signedValue || *signedValue < 0)
            return std::nullopt;
        return quint64(*signedValue);
    }
    }
}

std::optional<bool> SettingsStore::boolean(const QString& key) const
{
    const QVariant v = value(key);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
        return v.toLongLong() != 0;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toULongLong() != 0;
    case QMetaType::Double:
        return v.toDouble() != 0.0;
    case QMetaType::QString:
        return boolFromText(v.toString());
    default:
        return std::nullopt;
    }
}

std::optional<QVariantList> SettingsStore::array(const QString& key) const
{
    const QVariant v = value(key);
    // The type is tested first because toList() gives an empty list for a number, say, which would
    // look like a stored empty array.
    if (v.typeId() != QMetaType::QVariantList && v.typeId() != QMetaType::QStringList)
        return std::nullopt;
    return v.toList();
}

void SettingsStore::setValue(const QString& key, const QVariant& value)
{
    const auto it = m_values.constFind(key);
    // The types are compared as well because QVariant treats numbers of different types as equal:
    // replacing integer 1 with double 1.0 is still a change.
    if (it != m_values.cend() && it->typeId() == value.typeId() && *it == value)
        return;
    m_values.insert(key, value);
    m_dirty = true;
}

void SettingsStore::remove(const QString& key)
{
    if (m_values.remove(key) > 0)
        m_dirty = true;
}

// Also sets the error text when it refuses, so ask only once there is something to write.
bool SettingsStore::refusedAsReadOnly()
{
    if (!m_readOnly)
        return false;
    m_errorString = QStringLiteral("The settings file %1 is kept as it was found and is not "
                                   "overwritten.")
                        .arg(m_filePath);
    return true;
}

bool SettingsStore::collectBackgroundOutcome()
{
    // No writer yet, or no write finished since the last look, counts as success and leaves the
    // error text alone.
    const auto outcome = m_writer ? m_writer->takeOutcome() : std::nullopt;
    if (!outcome)
        return true;
    if (outcome->written) {
        m_errorString.clear();
        return true;
    }
    m_errorString = outcome->error;
    // The flag was cleared when the values were handed to the writer, so a failure has to set it
    // again.
    m_dirty = true;
    return false;
}

bool SettingsStore::flush()
{
    // Waiting first keeps an older background write from landing on top of this one, and makes its
    // outcome available to the next step.
    waitForWrites();
    // A background write that failed is done again here.
    collectBackgroundOutcome();
    if (!m_dirty)
        return true;
    if (refusedAsReadOnly())
        return false;
    QString error;
    // On failure m_dirty stays set, so the next flush tries again.
    if (!writeFileAtomically(m_filePath, jsonText(m_values), &error)) {
        m_errorString = error;
        return false;
    }
    m_dirty = false;
    m_errorString.clear();
    return true;
}

bool SettingsStore::flushInBackground(const BackgroundFileWriter::WhenWritten& afterWrite)
{
    // Must come before the m_dirty test: an earlier failure sets the flag, and the values are then
    // written again in this same call.
    const bool earlierWritten = collectBackgroundOutcome();
    if (!m_dirty) {
        // The values are on disk already, or on their way there.
        if (afterWrite) {
            if (m_writer)
                m_writer->whenWritten(afterWrite);
            else
                afterWrite(true);
        }
        return earlierWritten;
    }
    if (refusedAsReadOnly()) {
        if (afterWrite)
            afterWrite(false);
        return false;
    }
    if (!m_writer)
        m_writer = std::make_unique<BackgroundFileWriter>(m_filePath);
    // The copy shares the values until this thread changes them; the writer serialises its own.
    m_writer->write([values = QVariant(m_values)] { return jsonText(values); }, afterWrite);
    // Cleared at the handover, before the write is known to have worked. A later setValue() sets
    // it again, and that change goes out with the next flush.
    m_dirty = false;
    // This reports on earlier writes; the result of the one just queued goes to afterWrite and to
    // the next flush.
    return earlierWritten;
}

void SettingsStore::waitForWrites()
{
    if (m_writer)
        m_writer->wait();
}
