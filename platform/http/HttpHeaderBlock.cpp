#include "platform/http/HttpHeaderBlock.h"

#include <optional>
#include <utility>

bool HttpHeaderBlock::addLine(QByteArrayView line)
{
    const QByteArrayView text = line.trimmed();
    if (line.startsWith("HTTP/")) {
        readStatusLine(text);
        return false;
    }
    if (text.isEmpty()) {
        finish();
        return true;
    }
    // front() needs a character, which the blank-line return above guarantees. After "X-A: one",
    // the line "  two" makes the value "one two".
    const bool continuation = line.front() == ' ' || line.front() == '\t';
    if (continuation && !m_response.headers.isEmpty()) {
        m_response.headers.last().value += ' ' + text.toByteArray();
        return false;
    }
    const qsizetype colon = text.indexOf(':');
    if (colon > 0)
        m_response.headers.append({text.first(colon).trimmed().toByteArray(),
                                   text.sliced(colon + 1).trimmed().toByteArray()});
    return false;
}

void HttpHeaderBlock::readStatusLine(QByteArrayView line)
{
    m_response = HttpResponse();
    // "HTTP/1.1 404 Not Found": version, code, then the reason phrase (which may hold spaces
    // or be missing).
    const qsizetype firstSpace = line.indexOf(' ');
    if (firstSpace < 0)
        return;
    const QByteArrayView rest = line.sliced(firstSpace + 1).trimmed();
    const qsizetype secondSpace = rest.indexOf(' ');
    const QByteArrayView code = secondSpace < 0 ? rest : rest.first(secondSpace);
    // toInt() gives 0 for text that is not a number. "HTTP/2 200" has no second space, so all of
    // "200" is the code.
    m_response.statusCode = code.toInt();
    if (secondSpace >= 0)
        m_response.reasonPhrase =
            QString::fromLatin1(rest.sliced(secondSpace + 1).trimmed().toByteArray());
}

void HttpHeaderBlock::finish()
{
    // Fields may follow the blank line (a body's trailers), and the head then ends again: every
    // conclusion is drawn afresh from all its fields.
    m_response.expectedContentLength = -1;
    m_response.conflictingLengths = false;
    m_response.authenticationRefused =
        m_response.statusCode == 401 && m_response.header("WWW-Authenticate").has_value();
    // A chunked body's length is only known at its end, whatever Content-Length says.
    if (m_response.header("Transfer-Encoding"))
        return;
    // Every Content-Length field, and every value of a list in one, must say the same.
    std::optional<qint64> length;
    for (const HttpHeader& field : std::as_const(m_response.headers)) {
        if (field.name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& item : field.value.split(',')) {
            bool valid = false;
            const qint64 value = item.trimmed().toLongLong(&valid);
            if (!valid || value < 0 || (length && *length != value)) {
                m_response.conflictingLengths = true;
                return;
            }
            length = value;
        }
    }
    if (length)
        m_response.expectedContentLength = *length;
}
