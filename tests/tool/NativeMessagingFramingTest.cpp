// The native-messaging framing fed the way a pipe hands bytes over: in pieces of any size,
// split anywhere, a header included.
#include "tool/NativeMessagingFraming.h"

#include <QTest>

#include <cstring>

using Kind = NativeMessagingFraming::Incoming::Kind;

namespace {
QByteArray frame(const QByteArray& body)
{
    return *NativeMessagingFraming::frame(body);
}

// A header announcing length, without its body.
QByteArray header(quint32 length)
{
    QByteArray bytes(sizeof length, Qt::Uninitialized);
    std::memcpy(bytes.data(), &length, sizeof length);
    return bytes;
}

// What the framing gives for input fed in pieces of at most piece bytes and then ended: each
// message as its body, the other outcomes by name.
QStringList decoded(const QByteArray& input, qsizetype piece)
{
    NativeMessagingFraming framing;
    QStringList out;
    const auto takeAll = [&] {
        while (const auto incoming = framing.take()) {
            switch (incoming->kind) {
            case Kind::Message:
                out.append(QString::fromUtf8(incoming->body.left(40)) +
                           (incoming->body.size() > 40
                                ? QStringLiteral("…(%1)").arg(incoming->body.size())
                                : QString()));
                break;
            case Kind::TooLarge:
                out.append(QStringLiteral("<too large>"));
                break;
            case Kind::End:
                out.append(QStringLiteral("<end>"));
                break;
            case Kind::Truncated:
                out.append(QStringLiteral("<truncated>"));
                break;
            case Kind::Failed:
                out.append(QStringLiteral("<failed>"));
                break;
            }
        }
    };
    for (qsizetype at = 0; at < input.size(); at += piece) {
        framing.feed(QByteArrayView(input).sliced(at, std::min(piece, input.size() - at)));
        takeAll();
    }
    framing.end();
    takeAll();
    return out;
}
} // namespace

class NativeMessagingFramingTest : public QObject {
    Q_OBJECT

private slots:
    void decodesWhateverThePieces_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("messages");
        const QByteArray oneMiB(NativeMessagingFraming::maxMessageSize, 'm');
        QTest::newRow("nothing") << QByteArray() << QStringList{"<end>"};
        QTest::newRow("two messages")
            << frame("{\"a\":1}") + frame("{}") << QStringList{"{\"a\":1}", "{}", "<end>"};
        QTest::newRow("an empty message")
            << frame("") + frame("x") << QStringList{"", "x", "<end>"};
        QTest::newRow("exactly the limit")
            << frame(oneMiB) + frame("after")
            << QStringList{QString(40, u'm') + QStringLiteral("…(1048576)"), "after", "<end>"};
        QTest::newRow("one byte over the limit, then more")
            << header(NativeMessagingFraming::maxMessageSize + 1) + oneMiB + "m" + frame("next")
            << QStringList{"<too large>", "next", "<end>"};
        QTest::newRow("ended inside a header")
            << frame("a") + QByteArray("\x05\x00", 2) << QStringList{"a", "<truncated>"};
        QTest::newRow("ended inside a body")
            << frame("a") + header(10) + "12345" << QStringList{"a", "<truncated>"};
        QTest::newRow("ended inside an oversized body")
            << header(0xffffffff) + "abc" << QStringList{"<truncated>"};
    }

    void decodesWhateverThePieces()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, messages);
        // Pieces of one byte, of three (every header split), of a pipe's read, and all at once.
        for (const qsizetype piece :
             {qsizetype(1), qsizetype(3), qsizetype(65536), std::max<qsizetype>(input.size(), 1)}) {
            if (piece == 1 && input.size() > 100000)
                continue; // a megabyte byte by byte says nothing more than three at a time
            QCOMPARE(decoded(input, piece), messages);
        }
    }

    void anOutgoingMessageOverTheLimitIsNotFramed()
    {
        QVERIFY(
            NativeMessagingFraming::frame(QByteArray(NativeMessagingFraming::maxMessageSize, 'a')));
        QVERIFY(!NativeMessagingFraming::frame(
            QByteArray(NativeMessagingFraming::maxMessageSize + 1, 'a')));
    }
};

QTEST_GUILESS_MAIN(NativeMessagingFramingTest)
#include "NativeMessagingFramingTest.moc"
