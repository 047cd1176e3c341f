// The recognition lock is fair: turns waiting in an event loop and callers blocked in acquire() get
// it in the order they asked, nobody overtakes them, a turn that leaves passes the lock on, and a
// lock can never be given back twice.
#include <QMutex>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "job/recognition_lock.h"

namespace {

QtMessageHandler g_previousHandler = nullptr;
std::atomic<int> g_strayWarnings{0};
void countStrayWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("recognition lock: released while nobody held it"))) {
        ++g_strayWarnings;
        return;
    }
    g_previousHandler(type, context, message);
}

// Who got the lock, in order; every holder gives it back at once.
struct Order
{
    QMutex mutex;
    QList<int> got;
    void take(int who)
    {
        {
            QMutexLocker locker(&mutex);
            got << who;
        }
        RecognitionLock::release();
    }
    QList<int> list()
    {
        QMutexLocker locker(&mutex);
        return got;
    }
};

// A thread with its event loop and one turn living on it.
struct TurnThread
{
    QThread thread;
    RecognitionTurn *turn = nullptr;

    TurnThread(int who, Order *order)
    {
        thread.start();
        turn = new RecognitionTurn;
        turn->moveToThread(&thread);
        QObject::connect(turn, &RecognitionTurn::granted, turn, [order, who] { order->take(who); });
        QObject::connect(&thread, &QThread::finished, turn, &QObject::deleteLater);
    }
    bool request()
    {
        bool free = false;
        QMetaObject::invokeMethod(turn, [this, &free] { free = turn->request(); }, Qt::BlockingQueuedConnection);
        return free;
    }
    ~TurnThread()
    {
        thread.quit();
        thread.wait();
    }
};

} // namespace

class TestRecognitionLock : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        QTRY_VERIFY(!RecognitionLock::isHeld());
        QCOMPARE(RecognitionLock::waitingCount(), 0);
    }

    // Turns on several threads and a blocked caller get the lock in the order they asked for it.
    void waitersGetTheLockInTheOrderTheyAsked()
    {
        QVERIFY(RecognitionLock::tryAcquire());
        Order order;
        std::vector<std::unique_ptr<TurnThread>> turns;
        std::unique_ptr<QThread> blocked;
        for (int who = 0; who < 6; ++who) {
            if (who == 3) {
                blocked.reset(QThread::create([&order] {
                    if (RecognitionLock::acquire())
                        order.take(3);
                }));
                blocked->start();
            } else {
                turns.push_back(std::make_unique<TurnThread>(who, &order));
                QVERIFY(!turns.back()->request());
            }
            QTRY_COMPARE(RecognitionLock::waitingCount(), who + 1);
        }
        // Nobody overtakes the line, not even a caller that only tries.
        QVERIFY(!RecognitionLock::tryAcquire());
        QVERIFY(!RecognitionLock::acquire(0));

        RecognitionLock::release();
        QTRY_COMPARE(order.list().size(), 6);
        QCOMPARE(order.list(), (QList<int>{ 0, 1, 2, 3, 4, 5 }));
        QVERIFY(blocked->wait(60000));
    }

    // A lock handed to a turn that goes before it has seen granted() passes on to the next in line;
    // a turn that leaves the line never gets it.
    void turnsThatLeaveTheLinePassItOn()
    {
        QVERIFY(RecognitionLock::tryAcquire());
        auto first = std::make_unique<RecognitionTurn>();
        auto leaving = std::make_unique<RecognitionTurn>();
        RecognitionTurn last;
        QSignalSpy firstGranted(first.get(), &RecognitionTurn::granted);
        QSignalSpy leavingGranted(leaving.get(), &RecognitionTurn::granted);
        QSignalSpy lastGranted(&last, &RecognitionTurn::granted);
        QVERIFY(!first->request());
        QVERIFY(!leaving->request());
        QVERIFY(!last.request());
        QVERIFY(!last.request()); // asking again keeps its place
        QCOMPARE(RecognitionLock::waitingCount(), 3);

        leaving->cancel();
        QVERIFY(!leaving->isWaiting());
        QCOMPARE(RecognitionLock::waitingCount(), 2);

        RecognitionLock::release(); // handed to the first turn, not delivered yet
        QVERIFY(first->isWaiting());
        QVERIFY(RecognitionLock::isHeld());
        QVERIFY(!RecognitionLock::tryAcquire());
        first.reset(); // gone before granted() arrived
        QVERIFY(lastGranted.wait(60000));
        QCOMPARE(firstGranted.count(), 0);
        QCOMPARE(leavingGranted.count(), 0);
        QVERIFY(!last.isWaiting());
        QVERIFY(RecognitionLock::isHeld());
        RecognitionLock::release();
        QVERIFY(!RecognitionLock::isHeld());

        // A free lock is taken at once, with no signal.
        QVERIFY(last.request());
        QVERIFY(!last.isWaiting());
        RecognitionLock::release();
    }

    void blockedCallerThatGivesUpLeavesTheLine()
    {
        QVERIFY(RecognitionLock::tryAcquire());
        QVERIFY(!RecognitionLock::acquire(50));
        QCOMPARE(RecognitionLock::waitingCount(), 0);
        RecognitionLock::release();
    }

    // A second release neither frees a lock someone else holds by then nor lets two in at once.
    void strayReleaseChangesNothing()
    {
        RecognitionRunLock &lock = recognitionLock();
        g_previousHandler = qInstallMessageHandler(countStrayWarnings);
        g_strayWarnings = 0;
        const int strayBefore = lock.strayReleases();

        QVERIFY(lock.tryAcquire());
        QVERIFY(!lock.tryAcquire());
        QVERIFY(lock.release());
        // A second release of the same acquisition is refused, reported and counted ...
        QVERIFY(!lock.release());
        QCOMPARE(lock.strayReleases(), strayBefore + 1);
        QCOMPARE(g_strayWarnings.load(), 1);
        // ... and lets nobody extra in.
        QVERIFY(lock.tryAcquire());
        QVERIFY(!lock.tryAcquire());
        QVERIFY(lock.release());

        // Two threads giving back one acquisition at the same moment: exactly one release counts.
        constexpr int kRounds = 300;
        int doubleReleases = 0;
        for (int round = 0; round < kRounds; ++round) {
            QVERIFY(lock.tryAcquire());
            std::atomic<int> ready{0};
            std::atomic<int> granted{0};
            auto releaser = [&] {
                ++ready;
                while (ready.load() < 2) {
                }
                if (lock.release())
                    ++granted;
            };
            std::thread a(releaser), b(releaser);
            a.join();
            b.join();
            if (granted.load() != 1)
                ++doubleReleases;
            // One run gets in, a second does not.
            const bool first = lock.tryAcquire();
            const bool second = lock.tryAcquire();
            if (first)
                lock.release();
            if (second)
                lock.release();
            QVERIFY(first);
            QVERIFY2(!second, qPrintable(QStringLiteral("round %1").arg(round)));
        }
        QCOMPARE(doubleReleases, 0);
        QCOMPARE(lock.strayReleases(), strayBefore + 1 + kRounds);
        qInstallMessageHandler(g_previousHandler);
        QVERIFY(!lock.isHeld());
    }
};

QTEST_GUILESS_MAIN(TestRecognitionLock)
#include "tst_recognition_lock.moc"
