/*
 * Checks when asking for a file's icon causes a real fetch and which calls work away from the GUI
 * thread. Fetches are measured as the growth of a running counter around one call. Paths that
 * share a key share one cached icon, so the order of the checks decides which call pays for the
 * fetch.
 */
#include "lib/FileIcons.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

class TestFileIcons : public QObject
{
    Q_OBJECT

private slots:
    void iconsAreLookedUpOncePerKey();
    void iconsNeedTheGuiThread();
};

void TestFileIcons::iconsAreLookedUpOncePerKey()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("one"));
    QVERIFY(QDir(dir.path()).mkpath("two"));
    // Gives the number of fetches one call caused, or -1 for a null icon, so that a missing icon
    // can't pass for a cache hit, which gives 0.
    const auto fetchesFor = [](const QString& path) {
        const int before = fileIconFetchCount();
        const QIcon icon = fileIcon(path);
        if (icon.isNull())
            return -1;
        return fileIconFetchCount() - before;
    };
    QCOMPARE(fetchesFor(dir.filePath("a.qq1")), 1);
    QCOMPARE(fetchesFor(dir.filePath("b.qq1")), 0);
    QCOMPARE(fetchesFor(dir.filePath("B.QQ1")), 1); // its own key
    QCOMPARE(fetchesFor(dir.filePath("one")), 1);
    QCOMPARE(fetchesFor(dir.filePath("two")), 0); // every folder shares one icon
    QCOMPARE(fetchesFor(dir.filePath("x.exe")), 1);
    QCOMPARE(fetchesFor(dir.filePath("x.exe")), 1); // looked up for each path
    QCOMPARE(fetchesFor(dir.filePath("x.EXE")), 1);
    // Upper-case EXE is shared by suffix, so the icon fetched for x.EXE serves y.EXE too, unlike
    // the lower-case paths above.
    QCOMPARE(fetchesFor(dir.filePath("y.EXE")), 0);
    QCOMPARE(fileIconKey("/").key, QString("/"));
}

void TestFileIcons::iconsNeedTheGuiThread()
{
    QVERIFY(!fileIcon(QStringLiteral("a.txt")).isNull());
    // Null even though the line above has just fetched this icon: fileIcon refuses by thread, not
    // by cache content. Calling result() blocks until the worker is done.
    const QIcon offThread = QtConcurrent::run([] { return fileIcon(QStringLiteral("a.txt")); }).result();
    QVERIFY(offThread.isNull());
    // Once made here, its cache entry reaches any thread.
    const QIcon cached =
        QtConcurrent::run([] { return cachedFileIcon(fileIconKey(QStringLiteral("b.txt"))); }).result();
    QVERIFY(!cached.isNull());
    // Working out a key needs no GUI thread, so a worker can pair it with cachedFileIcon.
    const FileIconKey key = QtConcurrent::run([] { return fileIconKey(QStringLiteral("a.txt")); }).result();
    QCOMPARE(key.key, QString("txt"));
}

QTEST_MAIN(TestFileIcons)
#include "tst_fileicons.moc"
