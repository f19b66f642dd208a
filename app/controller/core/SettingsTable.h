#pragma once

#include "app/download/RetryPolicy.h"
#include "platform/SettingsStore.h"

#include <QList>
#include <QString>

class SettingsTable;

// One setting of the user's: its key and its default. Reads go to the store each time and give
// the default when the stored value is missing or cannot be read as the setting's type.
class SettingDeclaration {
public:
    SettingDeclaration(const SettingDeclaration&) = delete;
    SettingDeclaration& operator=(const SettingDeclaration&) = delete;

    QString key() const { return m_key; }
    // Writes the default into store when the setting counts as missing there; a value that is
    // not missing is never overwritten, whatever it holds.
    virtual void giveDefault(SettingsStore& store) const = 0;

protected:
    SettingDeclaration(SettingsTable& table, QString key);
    ~SettingDeclaration() = default;

private:
    QString m_key;
};

// When a setting counts as missing at start-up: only when absent, or also when it holds neither
// text nor a number (the two text settings that the intake and the preferences rely on).
enum class MissingWhen { Absent, NotText };

// A setting of type T: bool (a switch), qint64 (a number) or QString (a text).
template <typename T> class Setting final : public SettingDeclaration {
public:
    Setting(SettingsTable& table, QString key, T defaultValue,
            MissingWhen missing = MissingWhen::Absent)
        : SettingDeclaration(table, std::move(key))
        , m_default(std::move(defaultValue))
        , m_missing(missing)
    {}

    const T& defaultValue() const { return m_default; }
    T read(const SettingsStore& store) const;
    // Changes the value in memory; saveSettings() writes it to disk.
    void write(SettingsStore& store, const T& value) const;
    void giveDefault(SettingsStore& store) const override;

private:
    T m_default;
    MissingWhen m_missing;
};

// The table of the user's settings. Each entry states its key, its type and its default once;
// start-up gives the missing ones their defaults (in the order below), every read gets its
// default from here, and the preferences window binds its controls to these entries. The saved
// download list ("Files") has no default and belongs to the list (DownloadList).
class SettingsTable {
public:
    SettingsTable(const SettingsTable&) = delete;
    SettingsTable& operator=(const SettingsTable&) = delete;

    // Writes the default of every setting that is missing in store (not yet to disk).
    void giveDefaults(SettingsStore& store) const;

    // Filled by the entries below as they are made; declared first so that it exists by then.
    QList<const SettingDeclaration*> entries;

    const Setting<QString> defaultTargetFolder{*this, QStringLiteral("defaultTargetFolder"),
                                               QStringLiteral("~/Downloads"), MissingWhen::NotText};
    const Setting<QString> defaultUserAgent{
        *this, QStringLiteral("defaultUserAgent"),
        QStringLiteral("Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:26.0) Gecko/20100101 "
                       "Firefox/27.0"),
        MissingWhen::NotText};
    // Most items downloading at once; 0 for no limit.
    const Setting<qint64> maxDownloads{*this, QStringLiteral("maxDownloads"), 0};
    // How often a download tries again by itself after a failure that may pass (the network,
    // a busy server); 0: never.
    const Setting<qint64> maxRetries{*this, QStringLiteral("maxRetries"),
                                     RetryPolicy::defaultLimit};
    const Setting<bool> queueFiles{*this, QStringLiteral("queueFiles"), false};
    const Setting<bool> removeDownloadedFiles{*this, QStringLiteral("removeDownloadedFiles"),
                                              false};
    const Setting<bool> exitApplicationIfNoFile{*this, QStringLiteral("exitApplicationIfNoFile"),
                                                false};
    const Setting<bool> autoStart{*this, QStringLiteral("autoStart"), true};
    // Whether the file of a failed download is deleted when none of it can be used (nothing
    // was written, or the server's validator says the file changed): DMFile::hasUsefulBytes().
    const Setting<bool> autoDeleteFailed{*this, QStringLiteral("autoDeleteFailed"), true};
    const Setting<bool> autoOverwriteFile{*this, QStringLiteral("autoOverwriteFile"), false};
    const Setting<bool> autoSelectFile{*this, QStringLiteral("autoSelectFile"), true};
    const Setting<bool> notificationStart{*this, QStringLiteral("notificationStart"), false};
    const Setting<bool> notificationDone{*this, QStringLiteral("notificationDone"), true};
    const Setting<bool> notificationStop{*this, QStringLiteral("notificationStop"), false};
    const Setting<bool> notificationError{*this, QStringLiteral("notificationError"), true};
    // The downloads window's frame; at first start the frame the window layout gave it, which
    // start-up writes before the other defaults.
    const Setting<QString> frame{*this, QStringLiteral("frame"), QString()};
    // The version whose release notes the user chose not to see again; empty: show them.
    const Setting<QString> releaseNotes{*this, QStringLiteral("releaseNotes"), QString()};

private:
    SettingsTable() = default;
    friend const SettingsTable& settings();
};

// The one table of the application's settings.
const SettingsTable& settings();

// Writes the settings to disk; a failure is logged to the system log and reported by the result.
bool saveSettings(SettingsStore& store);
