/*
 * Collects name and value pairs in one pass over the arguments and looks them up by name without
 * the dash.
 */
#include "tool/CommandLineOptions.h"

CommandLineOptions::CommandLineOptions(const QStringList& arguments)
{
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.size() > 1 && argument.startsWith(u'-')) {
            // The next argument is taken even if it starts with a dash: "-url -file x" gives url
            // the value "-file" and ignores x.
            m_values.insert(argument.mid(1), arguments[i + 1]);
            ++i;
        }
    }
}

std::optional<QString> CommandLineOptions::value(const QString& name) const
{
    const auto it = m_values.constFind(name);
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}
