/*
 * Keeps the entries in a list that lookups search from the front, in time proportional to its
 * length, with insert() keeping the keys unique.
 */
#include "platform/Details.h"

#include <algorithm>

Details::Details(std::initializer_list<Entry> entries)
{
    m_entries.reserve(qsizetype(entries.size()));
    // Going through insert() merges duplicates: a=1, b=2, a=3 becomes a=3, b=2.
    for (const auto& [key, value] : entries)
        insert(key, value);
}

bool Details::contains(const QString& key) const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
                       [&](const Entry& entry) { return entry.first == key; });
}

QVariant Details::value(const QString& key) const
{
    for (const auto& [entryKey, entryValue] : m_entries) {
        if (entryKey == key)
            return entryValue;
    }
    return {};
}

void Details::insert(const QString& key, const QVariant& value)
{
    for (auto& entry : m_entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    // Reached only when no entry has the key, so value() can stop at its first match.
    m_entries.append({key, value});
}

QStringList Details::keys() const
{
    QStringList result;
    result.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        result.append(entry.first);
    return result;
}
