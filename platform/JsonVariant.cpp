#include "platform/JsonVariant.h"

#include "platform/ParallelFor.h"

#include <QStringDecoder>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace {
// An array is read on several threads when at least this much text follows its opening
// bracket and it holds at least this many elements: the settings file holds one object per
// saved download, and a long list is read at every start.
constexpr qsizetype parallelArrayBytes = 1 << 20;
constexpr qsizetype parallelArrayElements = 4096;
constexpr qsizetype elementsPerTask = 512;

// A parser of JSON text straight into QVariant, without a document in between. The nesting is
// kept in frames on the heap, one per open array or object.
class Reader {
public:
    Reader(int maxDepth, bool inParallel)
        : m_maxDepth(maxDepth)
        , m_inParallel(inParallel)
    {}

    bool tooDeep() const { return m_tooDeep; }

    // The one value that the text from begin to end holds, spaces around it allowed.
    bool read(const char* begin, const char* end, QVariant& out)
    {
        m_next = begin;
        m_end = end;
        if (!value(out))
            return false;
        skipSpace();
        return m_next == m_end;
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
                } else if (c == '[' && !m_inParallel && m_end - m_next >= parallelArrayBytes) {
                    switch (longArray(qsizetype(frames.size()), current)) {
                    case LongArray::Read:
                        frames.pop_back();
                        opened = false;
                        break;
                    case LongArray::Invalid:
                        return false;
                    case LongArray::Short:
                        break;
                    }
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
                    top.map[top.key] = std::move(current);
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

    enum class LongArray { Read, Short, Invalid };

    // The elements of the array whose first element starts at m_next, depth arrays and objects
    // deep, each read by a reader of its own on one of a few threads, and listed in their order.
    // Short when it has too few elements to be worth it, or its end is not found (the serial
    // reading then finds what is wrong): m_next is left where it was.
    LongArray longArray(qsizetype depth, QVariant& out)
    {
        std::vector<const char*> starts;
        const char* const end = elementStarts(starts);
        if (!end || qsizetype(starts.size()) - 1 < parallelArrayElements)
            return LongArray::Short;
        const qsizetype count = qsizetype(starts.size()) - 1;
        const qsizetype tasks = (count + elementsPerTask - 1) / elementsPerTask;
        std::vector<QVariant> elements(static_cast<size_t>(count));
        std::atomic<bool> invalid = false;
        std::atomic<bool> tooDeep = false;
        parallelFor(tasks, 2, [&](qsizetype task) {
            Reader reader(m_maxDepth - int(depth), true);
            const qsizetype last = std::min(count, (task + 1) * elementsPerTask);
            for (qsizetype i = task * elementsPerTask; i < last && !invalid; ++i) {
                // Each element ends just before the comma (or bracket) that follows it.
                if (!reader.read(starts[size_t(i)], starts[size_t(i + 1)] - 1,
                                 elements[size_t(i)])) {
                    invalid = true;
                    if (reader.tooDeep())
                        tooDeep = true;
                }
            }
        });
        if (invalid) {
            m_tooDeep = tooDeep;
            return LongArray::Invalid;
        }
        QVariantList list;
        list.reserve(count);
        for (QVariant& element : elements)
            list.append(std::move(element));
        out = QVariant(std::move(list));
        m_next = end;
        return LongArray::Read;
    }

    // Where each element of the array at m_next starts, and one past the comma or bracket that
    // ends the last; returns the position after the closing bracket, or null when the text ends
    // first. Only strings and brackets are followed: the elements are checked when read.
    const char* elementStarts(std::vector<const char*>& starts) const
    {
        starts.push_back(m_next);
        qsizetype open = 0;
        for (const char* p = m_next; p != m_end; ++p) {
            switch (*p) {
            case '"':
                for (++p; p != m_end && *p != '"'; ++p) {
                    if (*p == '\\' && ++p == m_end)
                        return nullptr;
                }
                if (p == m_end)
                    return nullptr;
                break;
            case '[':
            case '{':
                ++open;
                break;
            case '}':
            case ']':
                if (open == 0) {
                    if (*p != ']')
                        return nullptr;
                    starts.push_back(p + 1);
                    return p + 1;
                }
                --open;
                break;
            case ',':
                if (open == 0)
                    starts.push_back(p + 1);
                break;
            default:
                break;
            }
        }
        return nullptr;
    }

    // A member's name and its colon. The same few names stand in every saved download: they
    // are matched on their bytes and share one copy.
    bool key(QString& out)
    {
        skipSpace();
        if (m_next == m_end || *m_next != '"')
            return false;
        const std::string_view name = plainStringAhead();
        if (!name.empty()) {
            for (const auto& [bytes, known] : m_keys) {
                if (bytes == name) {
                    m_next = name.data() + name.size() + 1;
                    out = known;
                    return expect(':');
                }
            }
        }
        if (!string(out))
            return false;
        if (!name.empty() && m_keys.size() < 16)
            m_keys.emplace_back(std::string(name), out);
        return expect(':');
    }

    // The text of the string at m_next when it is plain ASCII without escapes; empty otherwise.
    std::string_view plainStringAhead() const
    {
        const char* const start = m_next + 1;
        for (const char* p = start; p != m_end; ++p) {
            const auto u = static_cast<unsigned char>(*p);
            if (u == '"')
                return {start, size_t(p - start)};
            if (u < 0x20 || u == '\\' || u >= 0x80)
                return {};
        }
        return {};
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
            // A zero-width no-break space inside a string is text, not a byte-order mark.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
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
                // "-0" is a negative zero, which only a double holds.
                if (std::from_chars(start, m_next, v).ec == std::errc() && v != 0) {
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
        // Too large for 64 bits, a negative zero, or not an integer.
        double d = 0;
        if (std::from_chars(start, m_next, d).ec != std::errc())
            return false;
        out = d;
        return true;
    }

    const char* m_next = nullptr;
    const char* m_end = nullptr;
    const int m_maxDepth;
    const bool m_inParallel;
    bool m_tooDeep = false;
    std::vector<std::pair<std::string, QString>> m_keys;
};
} // namespace

std::optional<QVariant> variantFromJsonText(const QByteArray& text, QString* problem, int maxDepth)
{
    const char* begin = text.constData();
    // A byte-order mark, as some editors write, is not part of the value.
    if (text.startsWith("\xEF\xBB\xBF"))
        begin += 3;
    Reader reader(maxDepth, false);
    std::optional<QVariant> value = QVariant();
    if (!reader.read(begin, text.constData() + text.size(), *value))
        value.reset();
    if (!value && problem) {
        *problem = reader.tooDeep()
                       ? QStringLiteral("nested more than %1 levels deep").arg(maxDepth)
                       : QStringLiteral("not valid JSON");
    }
    return value;
}
