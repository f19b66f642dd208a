#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <utility>

// An ordered dictionary of named values. Notification payloads and error details keep the
// order in which they were built, so that a message listing them always reads the same.
class Details {
public:
    using Entry = std::pair<QString, QVariant>;

    Details() = default;
    Details(std::initializer_list<Entry> entries);

    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    bool contains(const QString& key) const;
    // The value stored under key; an invalid QVariant when there is none.
    QVariant value(const QString& key) const;
    // Replaces the value in place when the key is present, appends it otherwise.
    void insert(const QString& key, const QVariant& value);
    QStringList keys() const;

    QList<Entry>::const_iterator begin() const { return m_entries.cbegin(); }
    QList<Entry>::const_iterator end() const { return m_entries.cend(); }

    bool operator==(const Details& other) const { return m_entries == other.m_entries; }

private:
    QList<Entry> m_entries;
};
