/*
 * Turns a QVariant tree into JSON text by walking it recursively and appending to a single byte
 * buffer. value() chooses the form by the variant's type id and passes containers to object() and
 * array(), which call value() again one level deeper. The layout is fixed when the Writer is made
 * and acts through newline() and the colon's spacing. jsonText() runs one Writer over one value
 * and then takes its buffer.
 */
#include "platform/JsonWriter.h"

#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <charconv>
#include <cmath>

namespace {
class Writer {
public:
    explicit Writer(JsonLayout layout)
        : m_indented(layout == JsonLayout::Indented)
    {}

    // Moves the buffer out, so it belongs after the last value() call.
    QByteArray take() { return std::move(m_out); }

    // depth counts the containers around v. It only sets the indentation; no limit is checked, so
    // the recursion goes as deep as the value does.
    void value(const QVariant& v, int depth)
    {
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            m_out += "null";
            break;
        case QMetaType::Bool:
            m_out += v.toBool() ? "true" : "false";
            break;
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::Short:
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
            // Widening to 64 bits lets one branch serve all the signed types. A char comes out as
            // its number, not as a character.
            m_out += QByteArray::number(v.toLongLong());
            break;
        case QMetaType::UChar:
        case QMetaType::UShort:
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            m_out += QByteArray::number(v.toULongLong());
            break;
        case QMetaType::Float:
        case QMetaType::Double:
            number(v.toDouble());
            break;
        case QMetaType::QVariantMap:
            object(v.toMap(), depth);
            break;
        case QMetaType::QVariantHash: {
            const QVariantHash hash = v.toHash();
            // A hash has no fixed order. Copying it into a map sorts the keys, so equal hashes
            // give equal text.
            QVariantMap map;
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                map.insert(it.key(), it.value());
            object(map, depth);
            break;
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList:
            array(v.toList(), depth);
            break;
        default:
            // Types without a case of their own, such as dates, become JSON strings; one that has
            // no text conversion becomes "".
            string(v.toString());
        }
    }

private:
    void newline(int depth)
    {
        if (!m_indented)
            return;
        m_out += '\n';
        m_out.append(2 * depth, ' ');
    }

    void object(const QVariantMap& map, int depth)
    {
        // Without this case the indented layout would put the two braces on separate lines.
        if (map.isEmpty()) {
            m_out += "{}";
            return;
        }
        m_out += '{';
        bool first = true;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!first)
                m_out += ',';
            first = false;
            newline(depth + 1);
            string(it.key());
            m_out += m_indented ? ": " : ":";
            value(it.value(), depth + 1);
        }
        // The closing brace goes back to the depth of the line that opened the object; members sit
        // one level deeper.
        newline(depth);
        m_out += '}';
    }

    void array(const QVariantList& list, int depth)
    {
        if (list.isEmpty()) {
            m_out += "[]";
            return;
        }
        m_out += '[';
        bool first = true;
        for (const QVariant& element : list) {
            if (!first)
                m_out += ',';
            first = false;
            newline(depth + 1);
            value(element, depth + 1);
        }
        newline(depth);
        m_out += ']';
    }

    void number(double d)
    {
        // std::to_chars would write words such as "nan" or "inf", which are not JSON.
        if (!std::isfinite(d)) {
            m_out += "null";
            return;
        }
        // The shortest form of a double needs at most 24 characters, so the conversion cannot run
        // out of room. A whole number loses its point: 1.0 is written as 1.
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
        m_out.append(buffer, result.ptr - buffer);
    }

    void string(const QString& text)
    {
        static const char hex[] = "0123456789abcdef";
        m_out += '"';
        const QByteArray utf8 = text.toUtf8();
        const char* run = utf8.constData();
        const char* const end = run + utf8.size();
        // Bytes that need no escape are copied in runs; most strings are one run.
        for (const char* p = run; p != end; ++p) {
            // Bytes of multi-byte UTF-8 characters are 0x80 or more. As a signed char they would
            // be negative and pass for control characters; unsigned, they are copied unchanged.
            const auto u = static_cast<unsigned char>(*p);
            if (u >= 0x20 && u != '"' && u != '\\')
                continue;
            // Copies what came before the escaped byte and starts the next run after it. For a"b
            // this appends a, then the escaped quote, and the new run begins at b.
            m_out.append(run, p - run);
            run = p + 1;
            switch (u) {
            case '"':
                m_out += "\\\"";
                break;
            case '\\':
                m_out += "\\\\";
                break;
            case '\n':
                m_out += "\\n";
                break;
            case '\r':
                m_out += "\\r";
                break;
            case '\t':
                m_out += "\\t";
                break;
            default:
                // Only bytes below 0x20 get here, so the first two hex digits are 00; byte 0x1f
                // ends in 1 and f.
                m_out += "\\u00";
                m_out += hex[u >> 4];
                m_out += hex[u & 0xf];
            }
        }
        // The last run has no escape after it to trigger its copy. It is empty when the text ends
        // in an escaped byte.
        m_out.append(run, end - run);
        m_out += '"';
    }

    const bool m_indented;
    QByteArray m_out;
};
} // namespace

QByteArray jsonText(const QVariant& value, JsonLayout layout)
{
    Writer writer(layout);
    writer.value(value, 0);
    QByteArray text = writer.take();
    if (layout == JsonLayout::Indented)
        text += '\n';
    return text;
}
