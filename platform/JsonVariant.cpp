#include "platform/JsonVariant.h"

#include <QStringDecoder>
#include <QVariantList>
#include <QVariantMap>

#include <charconv>
#include <cstring>
#include <limits>
#include <vector>

namespace {
// A parser of JSON text straight into QVariant, without a document in between: the settings
// file holds one object per saved download, and a long list is read at every start. The nesting
// is kept in frames on the heap, one per open array or object.
class Reader {
public:
    Reader(const QByteArray& text, int maxDepth)
        : m_next(text.constData())
        , m_end(text.constData() + text.size())
        , m_maxDepth(maxDepth)
    {}

    bool tooDeep() const { return m_tooDeep; }

    std::optional<QVariant> read()
    {
        // A byte-order mark, as some editors write, is not part of the value.
        if (m_end - m_next >= 3 && std::memcmp(m_next, "\xEF\xBB\xBF", 3) == 0)
            m_next += 3;
        QVariant root;
        if (!value(root))
            return std::nullopt;
        skipSpace();
        if (m_next != m_end)
            return std::nullopt;
        return root;
    }

private:
    struct Frame {
        bool isObject = false;
        QVariantList list;
        QVariantMap map;
        QString key;
    };

    void skipSpace()
    {
        while (m_next != m_end &&
               (*m_next == ' ' || *m_next == '\n' || *m_next == '\r' || *m_next == '\t'))
            ++m_next;
    }

    bool expect(char c)
    {
        skipSpace();
        if (m_next == m_end || *m_next != c)
            return false;
        ++m_next;
        return true;
    }

    bool literal(const char* word, QVariant v, QVariant& out)
    {
        const qsizetype length = qsizetype(std::strlen(word));
        if (m_end - m_next < length || std::memcmp(m_next, word, size_t(length)) != 0)
            return false;
        m_next += length;
        out = std::move(v);
        return true;
    }

    // One value, its arrays and objects walked with the frames instead of recursion.
    bool value(QVariant& out)
    {
        std::vector<Frame> frames;
        QVariant current;
        for (;;) {
            skipSpace();
            if (m_next == m_end)
                return false;
            const char c = *m_next;
            bool opened = false;
            if (c == '{' || c == '[') {
                if (qsizetype(frames.size()) >= m_maxDepth) {
                    m_tooDeep = true;
                    return false;
                }
                ++m_next;
                frames.push_back(Frame{c == '{', {}, {}, {}});
                opened = true;
                skipSpace();
                const char close = c == '{' ? '}' : ']';
                if (m_next != m_end && *m_next == close) {
                    ++m_next;
                    Frame done = std::move(frames.back());
                    frames.pop_back();
                    current = done.isObject ? QVariant(std::move(done.map))
                                            : QVariant(std::move(done.list));
                    opened = false;
                } else if (c == '{' && !key(frames.back().key)) {
                    return false;
                }
            } else if (!scalar(current)) {
                return false;
            }
            if (opened)
                continue;
            // A complete value: it goes into the open frame, which may then be complete too.
            for (;;) {
                if (frames.empty()) {
                    out = std::move(current);
                    return true;
                }
                Frame& top = frames.back();
                if (top.isObject)
                    top.map.insert(top.key, std::move(current));
                else
                    top.list.append(std::move(current));
                skipSpace();
                if (m_next == m_end)
                    return false;
                const char separator = *m_next++;
                if (separator == ',') {
                    if (top.isObject && !key(top.key))
                        return false;
                    break;
                }
                if (separator != (top.isObject ? '}' : ']'))
                    return false;
                Frame done = std::move(frames.back());
                frames.pop_back();
                current =
                    done.isObject ? QVariant(std::move(done.map)) : QVariant(std::move(done.list));
            }
        }
    }

    // A member's name and its colon.
    bool key(QString& out)
    {
        skipSpace();
        if (m_next == m_end || *m_next != '"' || !string(out))
            return false;
        // The same few names stand in every saved download: they share one copy.
        for (const QString& known : m_keys) {
            if (known == out) {
                out = known;
                return expect(':');
            }
        }
        if (m_keys.size() < 16)
            m_keys.push_back(out);
        return expect(':');
    }

    bool scalar(QVariant& out)
    {
        switch (*m_next) {
        case '"': {
            QString text;
            if (!string(text))
                return false;
            out = std::move(text);
            return true;
        }
        case 't':
            return literal("true", true, out);
        case 'f':
            return literal("false", false, out);
        case 'n':
            return literal("null", QVariant(), out);
        default:
            return number(out);
        }
    }

    // A string at m_next (its opening quote); escapes and UTF-8 are checked as JSON asks.
    bool string(QString& out)
    {
        ++m_next;
        const char* start = m_next;
        bool plain = true; // ASCII without escapes: the common case, read without decoding
        while (m_next != m_end && *m_next != '"') {
            const auto u = static_cast<unsigned char>(*m_next);
            if (u < 0x20)
                return false;
            if (u == '\\' || u >= 0x80)
                plain = false;
            if (u == '\\' && ++m_next == m_end)
                return false;
            ++m_next;
        }
        if (m_next == m_end)
            return false;
        const char* end = m_next++;
        if (plain) {
            out = QString::fromLatin1(start, end - start);
            return true;
        }
        return decode(start, end, out);
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    static bool hex4(const char*& p, const char* end, char16_t& unit)
    {
        if (end - p < 4)
            return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(*p++);
            if (digit < 0)
                return false;
            unit = char16_t(unit * 16 + digit);
        }
        return true;
    }

    static bool decode(const char* p, const char* end, QString& out)
    {
        QByteArray utf8;
        utf8.reserve(end - p);
        QString text;
        auto flush = [&utf8, &text]() {
            if (utf8.isEmpty())
                return true;
            QStringDecoder decoder(QStringDecoder::Utf8);
            text += decoder(utf8);
            utf8.clear();
            return !decoder.hasError();
        };
        while (p != end) {
            if (*p != '\\') {
                utf8 += *p++;
                continue;
            }
            ++p;
            const char escape = *p++;
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                utf8 += escape;
                break;
            case 'b':
                utf8 += '\b';
                break;
            case 'f':
                utf8 += '\f';
                break;
            case 'n':
                utf8 += '\n';
                break;
            case 'r':
                utf8 += '\r';
                break;
            case 't':
                utf8 += '\t';
                break;
            case 'u': {
                char16_t unit = 0;
                if (!flush() || !hex4(p, end, unit))
                    return false;
                if (QChar::isHighSurrogate(unit)) {
                    char16_t low = 0;
                    if (end - p < 2 || p[0] != '\\' || p[1] != 'u')
                        return false;
                    p += 2;
                    if (!hex4(p, end, low) || !QChar::isLowSurrogate(low))
                        return false;
                    text += QChar(unit);
                    text += QChar(low);
                } else if (QChar::isLowSurrogate(unit)) {
                    return false;
                } else {
                    text += QChar(unit);
                }
                break;
            }
            default:
                return false;
            }
        }
        if (!flush())
            return false;
        out = std::move(text);
        return true;
    }

    // A number: integers exactly (unsigned as quint64, negative as qint64), others as double.
    bool number(QVariant& out)
    {
        const char* start = m_next;
        if (m_next != m_end && *m_next == '-')
            ++m_next;
        if (m_next == m_end || *m_next < '0' || *m_next > '9')
            return false;
        if (*m_next == '0' && m_next + 1 != m_end && m_next[1] >= '0' && m_next[1] <= '9')
            return false; // no leading zeros
        while (m_next != m_end && *m_next >= '0' && *m_next <= '9')
            ++m_next;
        bool integral = true;
        if (m_next != m_end && *m_next == '.') {
            integral = false;
            if (++m_next == m_end || *m_next < '0' || *m_next > '9')
                return false;
            while (m_next != m_end && *m_next >= '0' && *m_next <= '9')
                ++m_next;
        }
        if (m_next != m_end && (*m_next == 'e' || *m_next == 'E')) {
            integral = false;
            if (++m_next != m_end && (*m_next == '+' || *m_next == '-'))
                ++m_next;
            if (m_next == m_end || *m_next < '0' || *m_next > '9')
                return false;
            while (m_next != m_end && *m_next >= '0' && *m_next <= '9')
                ++m_next;
        }
        if (integral) {
            if (*start == '-') {
                qint64 v = 0;
                if (std::from_chars(start, m_next, v).ec == std::errc()) {
                    out = QVariant::fromValue(v);
                    return true;
                }
            } else {
                quint64 v = 0;
                if (std::from_chars(start, m_next, v).ec == std::errc()) {
                    out = QVariant::fromValue(v);
                    return true;
                }
            }
        }
        // Too large for 64 bits, or not an integer.
        double d = 0;
        if (std::from_chars(start, m_next, d).ec != std::errc())
            return false;
        out = d;
        return true;
    }

    const char* m_next;
    const char* const m_end;
    const int m_maxDepth;
    bool m_tooDeep = false;
    std::vector<QString> m_keys;
};
} // namespace

std::optional<QVariant> variantFromJsonText(const QByteArray& text, QString* problem, int maxDepth)
{
    Reader reader(text, maxDepth);
    std::optional<QVariant> value = reader.read();
    if (!value && problem) {
        *problem = reader.tooDeep()
                       ? QStringLiteral("nested more than %1 levels deep").arg(maxDepth)
                       : QStringLiteral("not valid JSON");
    }
    return value;
}
