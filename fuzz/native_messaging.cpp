// The browsers' native-messaging framing as the host reads it from its standard input: the
// input is what the browser writes, read through a memory file. Every message read is the one
// the framing describes (checked against a plain reading of the same bytes), and each one
// written back and read again is the same message.
#include "fuzz/FuzzSupport.h"
#include "tool/NativeMessagingChannel.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {
using Kind = NativeMessagingChannel::Incoming::Kind;

// A file in memory holding bytes, read from its start.
int memoryFile(QByteArrayView bytes)
{
    const int fd = memfd_create("native-messaging", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + written, size_t(bytes.size() - written));
        FUZZ_CHECK(n > 0);
        written += n;
    }
    FUZZ_CHECK(::lseek(fd, 0, SEEK_SET) == 0);
    return fd;
}

// The next message of the framing at offset, and where the one after it starts.
NativeMessagingChannel::Incoming expected(QByteArrayView input, qsizetype& offset)
{
    const qsizetype left = input.size() - offset;
    if (left == 0)
        return {Kind::End, {}};
    quint32 length = 0;
    if (left < qsizetype(sizeof length)) {
        offset = input.size();
        return {Kind::Truncated, {}};
    }
    std::memcpy(&length, input.data() + offset, sizeof length);
    if (left - qsizetype(sizeof length) < qsizetype(length)) {
        offset = input.size();
        return {Kind::Truncated, {}};
    }
    const qsizetype start = offset + qsizetype(sizeof length);
    offset = start + qsizetype(length);
    if (length > NativeMessagingChannel::maxMessageSize)
        return {Kind::TooLarge, {}};
    return {Kind::Message, input.sliced(start, length).toByteArray()};
}

void checkWrittenBack(const QByteArray& message)
{
    const int out = memfd_create("native-messaging-answer", MFD_CLOEXEC);
    FUZZ_CHECK(out >= 0);
    FUZZ_CHECK(NativeMessagingChannel(-1, out).write(message));
    FUZZ_CHECK(::lseek(out, 0, SEEK_SET) == 0);
    NativeMessagingChannel back(out, -1);
    const NativeMessagingChannel::Incoming again = back.read();
    FUZZ_CHECK(again.kind == Kind::Message && again.body == message);
    FUZZ_CHECK(back.read().kind == Kind::End);
    ::close(out);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = fuzzInput(data, size);
    const int in = memoryFile(input);
    NativeMessagingChannel channel(in, -1);
    qsizetype offset = 0;
    for (;;) {
        const NativeMessagingChannel::Incoming incoming = channel.read();
        const NativeMessagingChannel::Incoming wanted = expected(input, offset);
        FUZZ_CHECK(incoming.kind == wanted.kind);
        FUZZ_CHECK(incoming.body == wanted.body);
        if (incoming.kind == Kind::Message)
            checkWrittenBack(incoming.body);
        else if (incoming.kind != Kind::TooLarge)
            break;
    }
    ::close(in);
    return 0;
}
