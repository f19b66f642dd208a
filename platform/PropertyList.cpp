/*
 * Turns an XML property list into nested QVariants by recursive descent over a streaming reader.
 * The path overload opens the file and hands it to the device overload, which runs one PlistParser
 * over it. parseValue and parseDict call each other for nested containers and share the reader's
 * position. A failure noted while values are read does not stop the walk; parseDocument looks for
 * it afterwards and drops the value.
 */
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>

namespace {
class PlistParser {
public:
    explicit PlistParser(QIODevice* device)
        : m_xml(device)
    {}

    std::optional<QVariant> parseDocument()
    {
        if (!m_xml.readNextStartElement() || m_xml.name() != u"plist") {
            fail(QStringLiteral("no <plist> element"));
            return std::nullopt;
        }
        if (!m_xml.readNextStartElement()) {
            fail(QStringLiteral("the <plist> element is empty"));
            return std::nullopt;
        }
        QVariant value = parseValue();
        if (!m_error.isEmpty())
            return std::nullopt;
        return value;
    }

    QString error() const
    {
        if (!m_error.isEmpty())
            return m_error;
        return m_xml.errorString();
    }

private:
    void fail(const QString& message)
    {
        // Parsing goes on after a failure, so later ones may only follow from the first, whose
        // message is kept.
        if (m_error.isEmpty())
            m_error = QStringLiteral("line %1: %2").arg(m_xml.lineNumber()).arg(message);
    }

    // Called with the reader on a start element; leaves it on the matching end element.
    QVariant parseValue()
    {
        // A copy: the reader's view of the name ends when it reads on.
        const QString name = m_xml.name().toString();
        if (name == u"dict")
            return parseDict();
        if (name == u"array") {
            QVariantList list;
            // Stops at the array's own end tag, which works only because parseValue consumes each
            // item through its end tag.
            while (m_xml.readNextStartElement())
                list.append(parseValue());
            return list;
        }
        if (name == u"true" || name == u"false") {
            const bool value = name == u"true";
            // Moves to the end tag; left unread, it would look to the caller's loop like the end
            // of the container.
            m_xml.skipCurrentElement();
            return value;
        }
        // Must come after the containers: readElementText raises an error on child elements.
        const QString text = m_xml.readElementText();
        if (name == u"string")
            return text;
        if (name == u"integer") {
            bool ok = false;
            // " 42 " gives 42; "4x" or a number beyond signed 64 bits clears ok.
            const qint64 value = text.trimmed().toLongLong(&ok);
            if (!ok)
                fail(QStringLiteral("bad integer \"%1\"").arg(text));
            return value;
        }
        if (name == u"real") {
            bool ok = false;
            const double value = text.trimmed().toDouble(&ok);
            if (!ok)
                fail(QStringLiteral("bad real \"%1\"").arg(text));
            return value;
        }
        if (name == u"date")
            return QDateTime::fromString(text.trimmed(), Qt::ISODate);
        // The decoder skips characters outside the base64 alphabet, such as line breaks and
        // indentation.
        if (name == u"data")
            return QByteArray::fromBase64(text.toLatin1());
        fail(QStringLiteral("unknown element <%1>").arg(name));
        return {};
    }

    QVariantMap parseDict()
    {
        QVariantMap map;
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != u"key") {
                fail(QStringLiteral("<dict> holds <%1> where a <key> belongs").arg(m_xml.name()));
                m_xml.skipCurrentElement();
                continue;
            }
            const QString key = m_xml.readElementText();
            if (!m_xml.readNextStartElement()) {
                fail(QStringLiteral("key \"%1\" has no value").arg(key));
                break;
            }
            // Two keys in a row fail in parseValue, as an unknown element. A repeated key keeps
            // its last value.
            map.insert(key, parseValue());
        }
        return map;
    }

    QXmlStreamReader m_xml;
    QString m_error;
};
} // namespace

std::optional<QVariant> readPropertyList(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return readPropertyList(file, error);
}

std::optional<QVariant> readPropertyList(QIODevice& device, QString* error)
{
    PlistParser parser(&device);
    auto result = parser.parseDocument();
    if (!result && error)
        *error = parser.error();
    return result;
}
