#include "lib/KvWorker.h"

#include <QSemaphore>
#include <QStringList>
#include <QTest>

// Records what it serves; a request "block" waits until the test releases it.
class Recorder : public KvWorker<QString>
{
public:
    ~Recorder() { stop(); }

    void process(QString& request) override
    {
        if (request == QLatin1String("block")) {
            entered.release();
            release.acquire();
        }
        QMutexLocker lock(&servedMutex);
        served.append(request);
    }

    QStringList servedSoFar()
    {
        QMutexLocker lock(&servedMutex);
        return served;
    }

    QFutureWatcher<void>& notices() { return watcher; }
    bool running() const { return future.isRunning(); }
    bool stopping() const { return stopRequested; }

    QSemaphore entered;
    QSemaphore release;
    QMutex servedMutex;
    QStringList served;
};

class TestKvWorker : public QObject
{
    Q_OBJECT

private slots:
    void announcesIdleAndServesInOrder();
    void stopFinishesTheRequestInHandAndDropsTheQueue();
    void stopWhileIdleReturns();
};

void TestKvWorker::announcesIdleAndServesInOrder()
{
    Recorder worker;
    // Counted on this thread, as the window does: the notice is emitted on the worker.
    int idle = 0;
    QObject receiver;
    connect(&worker.notices(), &QFutureWatcher<void>::finished, &receiver, [&idle] { ++idle; });
    worker.post("a");
    worker.post("b");
    worker.start();
    QTRY_COMPARE(idle, 1);
    QCOMPARE(worker.servedSoFar(), QStringList({"a", "b"}));
    worker.post("c");
    QTRY_COMPARE(idle, 2);
    QCOMPARE(worker.servedSoFar(), QStringList({"a", "b", "c"}));
}

void TestKvWorker::stopFinishesTheRequestInHandAndDropsTheQueue()
{
    Recorder worker;
    worker.start();
    worker.post("block");
    worker.post("queued");
    QVERIFY(worker.entered.tryAcquire(1, 5000));
    // stop() blocks on the GUI thread until the blocked request ends; release it from afar once
    // stop() has begun: a state, not a time.
    const QFuture<void> releaser = QtConcurrent::run([&worker] {
        while (!worker.stopping())
            QThread::yieldCurrentThread();
        worker.release.release();
    });
    worker.stop();
    QVERIFY(!worker.running());
    QCOMPARE(worker.servedSoFar(), QStringList({"block"}));
}

void TestKvWorker::stopWhileIdleReturns()
{
    for (int i = 0; i < 50; ++i) {
        Recorder worker;
        worker.start();
        worker.stop();
        QVERIFY(!worker.running());
    }
}

QTEST_MAIN(TestKvWorker)
#include "tst_kvworker.moc"
