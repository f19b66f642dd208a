#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// Options given as pairs of a name with a leading "-" and a value in the next argument, in
// any order. Names are case-sensitive; a repeated option takes its last value; a name at the
// end without a value is not given; other arguments are ignored.
class CommandLineOptions {
public:
    explicit CommandLineOptions(const QStringList& arguments);

    // The value of "-name"; absent when it was not given.
    std::optional<QString> value(const QString& name) const;

private:
    QHash<QString, QString> m_values;
};
