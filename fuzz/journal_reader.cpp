// The submission journal's record reader on any bytes, as a damaged or foreign file may hold
// them: the first input byte chooses how the rest is cut into pieces, the rest is the file.
// Whatever the pieces, and read from a file, the outcome is that of one piece; the records kept
// have growing ids and object values, and framed again they read back the same with nothing
// damaged and no loss but the ids missing between them.
#include "fuzz/FuzzSupport.h"
#include "platform/JournalRecordReader.h"
#include "platform/JsonWriter.h"

#include <algorithm>
#include <sys/mman.h>
#include <unistd.h>

namespace {
// Small, so that headers claiming more than a record may hold are met often.
constexpr qsizetype largestValues = 2048;

struct Outcome {
    QList<JournalRecordReader::Record> records;
    quint64 dropped = 0;
    qint64 damaged = 0;
    qint64 tail = 0;

    bool operator==(const Outcome& other) const
    {
        if (records.size() != other.records.size() || dropped != other.dropped ||
            damaged != other.damaged || tail != other.tail)
            return false;
        for (qsizetype i = 0; i < records.size(); ++i) {
            if (records[i].id != other.records[i].id ||
                records[i].values != other.records[i].values)
                return false;
        }
        return true;
    }
};

Outcome outcomeOf(const JournalRecordReader& reader)
{
    return {reader.records(), reader.droppedRecords(), reader.damagedBytes(), reader.tailBytes()};
}

Outcome readInPieces(QByteArrayView file, qsizetype pieceSize)
{
    JournalRecordReader reader(largestValues);
    for (qsizetype at = 0; at < file.size(); at += pieceSize)
        reader.feed(file.sliced(at, std::min(pieceSize, file.size() - at)));
    reader.finish();
    return outcomeOf(reader);
}

Outcome readFromFile(QByteArrayView file)
{
    const int fd = memfd_create("journal", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    for (qsizetype written = 0; written < file.size();) {
        const ssize_t n = ::write(fd, file.data() + written, size_t(file.size() - written));
        FUZZ_CHECK(n > 0);
        written += n;
    }
    JournalRecordReader reader(largestValues);
    FUZZ_CHECK(!reader.readFile(fd));
    ::close(fd);
    return outcomeOf(reader);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype pieceSize = 1 + data[0] % 32;
    const QByteArray file = fuzzInput(data + 1, size - 1);

    const Outcome whole = readInPieces(file, qMax<qsizetype>(1, file.size()));
    FUZZ_CHECK(readInPieces(file, pieceSize) == whole);
    FUZZ_CHECK(readFromFile(file) == whole);

    QByteArray again;
    // Ids missing between whole records count as records lost.
    quint64 missingIds = 0;
    for (qsizetype i = 0; i < whole.records.size(); ++i) {
        const JournalRecordReader::Record& record = whole.records[i];
        if (i > 0) {
            FUZZ_CHECK(record.id > whole.records[i - 1].id);
            missingIds += record.id - whole.records[i - 1].id - 1;
        }
        again +=
            JournalRecordReader::frame(record.id, jsonText(record.values, JsonLayout::Compact));
    }
    const Outcome reread = readInPieces(again, qMax<qsizetype>(1, again.size()));
    FUZZ_CHECK(reread.dropped == missingIds && reread.damaged == 0 && reread.tail == 0);
    FUZZ_CHECK(reread.records.size() == whole.records.size());
    for (qsizetype i = 0; i < whole.records.size(); ++i) {
        FUZZ_CHECK(reread.records[i].id == whole.records[i].id);
        FUZZ_CHECK(reread.records[i].values == whole.records[i].values);
    }
    return 0;
}
