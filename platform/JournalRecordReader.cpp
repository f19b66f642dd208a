#include "platform/JournalRecordReader.h"

#include "platform/JsonVariant.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string.h>
#include <unistd.h>

namespace {
// One record on disk: a 20-byte header, then the values as compact JSON.
//   0  magic "VKJ1"
//   4  length of the values in bytes, unsigned 32-bit little-endian
//   8  record id, unsigned 64-bit little-endian
//  16  CRC-32 (IEEE 802.3) of bytes 4 to 15 and the values, unsigned 32-bit little-endian
constexpr char recordMagic[4] = {'V', 'K', 'J', '1'};
// What a file is read in.
constexpr qsizetype pieceSize = 64 * 1024;

constexpr std::array<quint32, 256> crcTable = [] {
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

quint32 crc32(const char* data, qsizetype size, quint32 crc = 0)
{
    crc = ~crc;
    for (qsizetype i = 0; i < size; ++i)
        crc = crcTable[(crc ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void putLittleEndian(char* out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

quint64 getLittleEndian(const char* in, int bytes)
{
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= quint64(static_cast<unsigned char>(in[i])) << (8 * i);
    return value;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

qsizetype JournalRecordReader::largestValuesFor(qsizetype submissionBytes)
{
    return 6 * submissionBytes + 4096;
}

QByteArray JournalRecordReader::frame(quint64 id, const QByteArray& values)
{
    QByteArray frame(headerSize, Qt::Uninitialized);
    std::memcpy(frame.data(), recordMagic, sizeof recordMagic);
    putLittleEndian(frame.data() + 4, quint64(values.size()), 4);
    putLittleEndian(frame.data() + 8, id, 8);
    const quint32 crc = crc32(values.constData(), values.size(), crc32(frame.constData() + 4, 12));
    putLittleEndian(frame.data() + 16, crc, 4);
    frame += values;
    return frame;
}

JournalRecordReader::JournalRecordReader(qsizetype largestValues, quint64 firstId,
                                         quint64 keptThrough)
    : m_largestValues(largestValues)
    , m_keptThrough(keptThrough)
{
    if (firstId > 0)
        m_lastSeenId = firstId - 1;
}

void JournalRecordReader::feed(QByteArrayView bytes)
{
    m_buffer.append(bytes.data(), bytes.size());
    scan(false);
}

void JournalRecordReader::skipHole(qint64 bytes)
{
    // No record runs into a hole (the writer never leaves one inside a record, and values hold
    // no zero bytes): what came before is read as if the file ended there.
    scan(true);
    m_unplacedBytes += bytes;
}

void JournalRecordReader::finish()
{
    scan(true);
}

void JournalRecordReader::scan(bool atEnd)
{
    const char* const bytes = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    qsizetype at = 0;
    for (;;) {
        const void* found =
            ::memmem(bytes + at, size_t(size - at), recordMagic, sizeof recordMagic);
        if (!found) {
            // The last bytes may be the beginning of the next magic.
            const qsizetype keep =
                atEnd ? 0 : std::min<qsizetype>(sizeof recordMagic - 1, size - at);
            m_unplacedBytes += size - at - keep;
            at = size - keep;
            break;
        }
        const qsizetype magicAt = static_cast<const char*>(found) - bytes;
        m_unplacedBytes += magicAt - at;
        at = magicAt;
        const char* const header = bytes + at;
        if (size - at < headerSize) {
            if (!atEnd)
                break; // the rest of the header is still to come
            m_unplacedBytes += size - at;
            at = size;
            break;
        }
        const quint64 length = getLittleEndian(header + 4, 4);
        bool checks = length <= quint64(m_largestValues);
        if (checks && quint64(size - at - headerSize) < length) {
            if (!atEnd)
                break; // the rest of the values are still to come
            checks = false;
        }
        checks = checks && crc32(header + headerSize, qsizetype(length), crc32(header + 4, 12)) ==
                               quint32(getLittleEndian(header + 16, 4));
        if (!checks) {
            // Not a record here: the next one may begin inside what this header claimed.
            ++m_unplacedBytes;
            ++at;
            continue;
        }
        m_damagedBytes += m_unplacedBytes;
        m_unplacedBytes = 0;
        take(getLittleEndian(header + 8, 8),
             QByteArrayView(header + headerSize, qsizetype(length)));
        at += headerSize + qsizetype(length);
    }
    m_buffer.remove(0, at);
}

void JournalRecordReader::take(quint64 id, QByteArrayView valuesText)
{
    // Ids without a record that checks were lost to bytes that are no record.
    if (m_lastSeenId) {
        const quint64 lostAfter = std::max(*m_lastSeenId, m_keptThrough);
        if (id > lostAfter)
            m_dropped += id - lostAfter - 1;
    }
    m_lastSeenId = std::max(id, m_lastSeenId.value_or(0));

    const auto values = variantFromJsonText(valuesText.toByteArray());
    if ((m_lastKeptId && id <= *m_lastKeptId) || !values ||
        values->typeId() != QMetaType::QVariantMap) {
        if (id > m_keptThrough)
            ++m_dropped;
        return;
    }
    m_lastKeptId = id;
    m_records.append({id, values->toMap()});
}

std::optional<QString> JournalRecordReader::readFile(int fd)
{
    QByteArray piece(pieceSize, Qt::Uninitialized);
    off_t at = 0;
    std::optional<QString> error;
    for (bool more = true; more;) {
        off_t data = ::lseek(fd, at, SEEK_DATA);
        off_t hole = -1;
        if (data < 0 && errno == ENXIO) {
            // Nothing but a hole from here to the end.
            const off_t end = ::lseek(fd, 0, SEEK_END);
            if (end > at)
                skipHole(end - at);
            break;
        }
        if (data < 0) {
            data = at; // holes unknown here: everything is read
        } else {
            hole = ::lseek(fd, data, SEEK_HOLE);
            if (data > at)
                skipHole(data - at);
        }
        at = data;
        while (hole < 0 || at < hole) {
            const size_t wanted =
                size_t(hole < 0 ? pieceSize : std::min<off_t>(pieceSize, hole - at));
            const ssize_t n = ::pread(fd, piece.data(), wanted, at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                error = systemError();
            if (n <= 0) {
                more = false;
                break;
            }
            feed(QByteArrayView(piece.constData(), n));
            at += n;
        }
    }
    finish();
    return error;
}
