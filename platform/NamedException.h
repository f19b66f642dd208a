#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A caller's programming error: an exception with a name and a short reason text.
class NamedException : public std::exception {
public:
    NamedException(QString name, QString reason)
        : m_name(std::move(name))
        , m_reason(std::move(reason))
        , m_what((m_name + QStringLiteral(": ") + m_reason).toUtf8())
    {}

    const QString& name() const { return m_name; }
    const QString& reason() const { return m_reason; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_name;
    QString m_reason;
    QByteArray m_what;
};

// Asking an object for a value under a name that it does not have.
class UndefinedKeyException : public NamedException {
public:
    explicit UndefinedKeyException(const QString& key)
        : NamedException(QStringLiteral("UndefinedKeyException"),
                         QStringLiteral("This object has no value for the key %1.").arg(key))
    {}
};
