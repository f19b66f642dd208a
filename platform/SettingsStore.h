#pragma once

#include "platform/BackgroundFileWriter.h"
#include "platform/UserText.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

// The user's settings: a JSON object file that holds every value exactly, unsigned 64-bit
// numbers included. Values live in memory; flush() replaces the file atomically (write to a
// temporary file in the same folder, fsync, rename, fsync the folder), so a crash leaves
// either the old file or the new one, never a torn or empty one.
//
// A file that cannot be read or parsed, or that nests arrays and objects deeper than
// maxJsonNestingDepth, is moved aside under a new name (never deleted or overwritten) and the
// store starts empty; recoveryNotice() then tells the user what happened. Temporary files
// that an interrupted save left beside the file are removed when the store is opened, so only
// one store at a time may use a file.
class SettingsStore {
public:
    explicit SettingsStore(QString filePath);

    // The user's settings file of an application: $XDG_CONFIG_HOME/<identifier>/settings.json
    static QString standardPath(const QString& applicationIdentifier);

    QString filePath() const { return m_filePath; }

    bool contains(const QString& key) const { return m_values.contains(key); }
    // The stored value as it is; an invalid QVariant when the key is absent.
    QVariant value(const QString& key) const { return m_values.value(key); }

    // Typed reads. Each is absent when the key is absent or its value cannot be read as the
    // type asked for (an array read as text, for example).
    std::optional<QString> string(const QString& key) const; // text, or a number's text
    std::optional<qint64> integer(const QString& key) const; // number, boolean or numeric text
    std::optional<quint64> unsignedInteger(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const; // boolean, number or text
    std::optional<QVariantList> array(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // Writes the values to disk when they differ from what the file holds; true on success.
    // On failure the file is left as it was and errorString() says why.
    bool flush();
    // The same, with the file written on a thread of the store's own: returns at once, with
    // the outcome of the writes finished before. After a failure the values are written again
    // at the next call. flush(), waitForWrites() and the destructor wait for what is under way.
    // afterWrite, when given, learns whether the values of this call reached the disk: it runs
    // on the writer's thread once they (or newer values) are written or failed to be, or at
    // once on this thread when nothing needed writing (true) or the file is never
    // overwritten (false).
    bool flushInBackground(const BackgroundFileWriter::WhenWritten& afterWrite = {});
    void waitForWrites();
    QString errorString() const { return m_errorString; }

    // Set when the file found at load could not be used: what happened and where it was kept,
    // in English as the system log gets it, and in the user's language for the notice.
    std::optional<QString> recoveryNotice() const;
    std::optional<QString> translatedRecoveryNotice() const;

private:
    void load();
    void setAside(const QString& reason);
    bool refusedAsReadOnly();
    // The outcome of the newest background write finished since the last look: a failure
    // makes the values due again, a success clears the error.
    bool collectBackgroundOutcome();

    QString m_filePath;
    QVariantMap m_values;
    bool m_dirty = false;
    // A file that could neither be read nor moved aside is never overwritten.
    bool m_readOnly = false;
    QString m_errorString;
    std::optional<UserText> m_recoveryNotice;
    std::unique_ptr<BackgroundFileWriter> m_writer; // made by the first background flush
};
