/*
 * Registers each setting in the table while it is constructed, then reads and writes it through
 * the store by its key. The table holds bare pointers to its own members, so they are valid only
 * while it stays in place. Writes reach the disk only through saveSettings().
 */
#include "app/controller/core/SettingsTable.h"

#include <syslog.h>

SettingDeclaration::SettingDeclaration(SettingsTable& table, QString key)
    : m_key(std::move(key))
{
    table.entries.append(this);
}

template <> bool Setting<bool>::read(const SettingsStore& store) const
{
    return store.boolean(key()).value_or(m_default);
}

template <> qint64 Setting<qint64>::read(const SettingsStore& store) const
{
    return store.integer(key()).value_or(m_default);
}

template <> QString Setting<QString>::read(const SettingsStore& store) const
{
    return store.string(key()).value_or(m_default);
}

template <typename T> void Setting<T>::write(SettingsStore& store, const T& value) const
{
    store.setValue(key(), QVariant::fromValue(value));
}

template <typename T> void Setting<T>::giveDefault(SettingsStore& store) const
{
    const bool missing =
        m_missing == MissingWhen::NotText ? !store.string(key()) : !store.contains(key());
    if (missing)
        write(store, m_default);
}

// The member templates are defined in this source file, so other files can link only against the
// types instantiated here.
template class Setting<bool>;
template class Setting<qint64>;
template class Setting<QString>;

void SettingsTable::giveDefaults(SettingsStore& store) const
{
    for (const SettingDeclaration* entry : entries)
        entry->giveDefault(store);
}

const SettingsTable& settings()
{
    static const SettingsTable table;
    return table;
}

bool saveSettings(SettingsStore& store)
{
    if (store.flush())
        return true;
    // The text is passed as an argument, so a percent sign in it is not read as a format.
    syslog(LOG_ERR, "%s", qPrintable(store.errorString()));
    return false;
}
