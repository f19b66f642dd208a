// The memory budget that all download items share for their pieces.
#include "app/download/PieceBuffers.h"

#include <QTest>

#include <thread>
#include <vector>

// The tests use the one shared set of buffers, so each must give back everything it took. A
// leftover buffer would shrink the budget for the next test and upset its final check for zero.
class PieceBuffersTest : public QObject {
    Q_OBJECT

private slots:
    void budgetIsNeverExceeded()
    {
        PieceBuffers& buffers = PieceBuffers::shared();
        std::vector<QByteArray> taken;
        // An empty optional is the refusal that ends the loop, so afterwards not one more buffer
        // of the largest size fits.
        while (std::optional<QByteArray> buffer = buffers.take(PieceBuffers::largest))
            taken.push_back(std::move(*buffer));
        QVERIFY(!taken.empty());
        QVERIFY(buffers.inUse() <= PieceBuffers::budget);
        // The refusal must not come too early: one more large buffer would really have gone over
        // the budget.
        QVERIFY(buffers.inUse() + PieceBuffers::largest > PieceBuffers::budget);
        // Buffers are handed out with their memory reserved but with size 0, ready to be appended
        // to.
        for (const QByteArray& buffer : taken)
            QVERIFY(buffer.capacity() >= PieceBuffers::largest && buffer.isEmpty());
        // A small buffer may still fit where a large one does not.
        const qsizetype left = PieceBuffers::budget - buffers.inUse();
        if (left > 1024) {
            std::optional<QByteArray> small = buffers.take(512);
            QVERIFY(small);
            QVERIFY(small->capacity() < PieceBuffers::largest);
            buffers.giveBack(std::move(*small));
        }
        for (QByteArray& buffer : taken)
            buffers.giveBack(std::move(buffer));
        QCOMPARE(buffers.inUse(), 0);
    }

    // Waiters are called in the order they came, and one that still gets nothing keeps its
    // place at the front.
    void waitersGetMemoryInTheirOrder()
    {
        PieceBuffers& buffers = PieceBuffers::shared();
        std::vector<QByteArray> taken;
        while (std::optional<QByteArray> buffer = buffers.take(PieceBuffers::largest))
            taken.push_back(std::move(*buffer));
        QStringList calls;
        std::vector<QByteArray> got;
        // Only the addresses of these three serve as keys for the waiters; their values are not
        // read.
        const int first = 1;
        const int second = 2;
        const int third = 3;
        auto waiter = [&](const char* name) {
            // The name is copied because the parameter is gone once the outer lambda returns,
            // while the locals of the test outlive the waiters. Returning false means to go on
            // waiting, true that the waiter is done.
            return [&, name] {
                calls.append(QString::fromLatin1(name));
                std::optional<QByteArray> buffer = buffers.take(PieceBuffers::largest);
                if (!buffer)
                    return false;
                got.push_back(std::move(*buffer));
                return true;
            };
        };
        buffers.whenAvailable(&first, waiter("first"));
        buffers.whenAvailable(&second, waiter("second"));
        buffers.whenAvailable(&third, waiter("third"));
        buffers.stopWaiting(&third);
        // Runs the event loop, so that a call made too early would show up.
        QTest::qWait(20);
        QVERIFY(calls.isEmpty()); // nothing came back yet

        buffers.giveBack(std::move(taken.back()));
        taken.pop_back();
        // One buffer came back: first takes it, then second is called, finds nothing and stays in
        // line.
        QTRY_COMPARE(calls, QStringList({"first", "second"}));
        QCOMPARE(got.size(), size_t(1));

        buffers.giveBack(std::move(taken.back()));
        taken.pop_back();
        // The next buffer goes straight to second, and third, withdrawn earlier, is not called.
        QTRY_COMPARE(calls, QStringList({"first", "second", "second"}));
        QCOMPARE(got.size(), size_t(2));

        for (QByteArray& buffer : taken)
            buffers.giveBack(std::move(buffer));
        for (QByteArray& buffer : got)
            buffers.giveBack(std::move(buffer));
        QTest::qWait(20);
        QCOMPARE(calls.size(), 3); // no one waits any more
        QCOMPARE(buffers.inUse(), 0);
    }

    void givenBackFromAnotherThreadCountsOnTheMainThread()
    {
        PieceBuffers& buffers = PieceBuffers::shared();
        std::optional<QByteArray> buffer = buffers.take(4096);
        QVERIFY(buffer);
        QVERIFY(buffers.inUse() > 0);
        // The buffer moves into the thread, and the lambda is mutable so that it can be moved on
        // from there.
        std::thread([piece = std::move(*buffer)]() mutable {
            PieceBuffers::giveBackFromAnyThread(std::move(piece));
        }).join();
        // The thread has already ended, but the count is awaited with the event loop running, as
        // the return is booked on the main thread.
        QTRY_COMPARE(buffers.inUse(), 0);
    }
};

QTEST_GUILESS_MAIN(PieceBuffersTest)
#include "PieceBuffersTest.moc"
