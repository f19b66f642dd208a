#include "platform/JsonVariant.h"

#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json.hpp>
#include <vector>

namespace {
// Builds the value from nlohmann's event-driven parser (which itself keeps its nesting on the
// heap), with one frame per open array or object.
class VariantBuilder {
public:
    using json = nlohmann::json;

    explicit VariantBuilder(int maxDepth)
        : m_maxDepth(maxDepth)
    {}

    bool tooDeep() const { return m_tooDeep; }
    QVariant take() { return std::move(m_root); }

    bool null() { return add(QVariant()); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(json::number_integer_t value)
    {
        return add(QVariant::fromValue(qint64(value)));
    }
    bool number_unsigned(json::number_unsigned_t value)
    {
        return add(QVariant::fromValue(quint64(value)));
    }
    bool number_float(json::number_float_t value, const json::string_t&) { return add(value); }
    bool string(json::string_t& value) { return add(QString::fromStdString(value)); }
    bool binary(json::binary_t&) { return false; } // JSON text has no binary values
    bool start_object(std::size_t) { return open(true); }
    bool key(json::string_t& key)
    {
        m_frames.back().key = QString::fromStdString(key);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&)
    {
        return false;
    }

private:
    struct Frame {
        bool isObject = false;
        QVariantList list;
        QVariantMap map;
        QString key;
    };

    bool open(bool isObject)
    {
        if (qsizetype(m_frames.size()) >= m_maxDepth) {
            m_tooDeep = true;
            return false;
        }
        m_frames.push_back(Frame{isObject, {}, {}, {}});
        return true;
    }

    bool close()
    {
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        return add(frame.isObject ? QVariant(std::move(frame.map))
                                  : QVariant(std::move(frame.list)));
    }

    bool add(QVariant value)
    {
        if (m_frames.empty()) {
            m_root = std::move(value);
            return true;
        }
        Frame& top = m_frames.back();
        if (top.isObject)
            top.map.insert(top.key, std::move(value));
        else
            top.list.append(std::move(value));
        return true;
    }

    const int m_maxDepth;
    bool m_tooDeep = false;
    std::vector<Frame> m_frames;
    QVariant m_root;
};
} // namespace

std::optional<QVariant> variantFromJsonText(const QByteArray& text, QString* problem, int maxDepth)
{
    VariantBuilder builder(maxDepth);
    if (!nlohmann::json::sax_parse(text.cbegin(), text.cend(), &builder)) {
        if (problem) {
            *problem = builder.tooDeep()
                           ? QStringLiteral("nested more than %1 levels deep").arg(maxDepth)
                           : QStringLiteral("not valid JSON");
        }
        return std::nullopt;
    }
    return builder.take();
}
