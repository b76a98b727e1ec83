#include "lib/DirWalk.h"
#include "lib/PathUtil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

class TestPathUtil : public QObject
{
    Q_OBJECT

private slots:
    void piecesOfMissingPaths_data();
    void piecesOfMissingPaths();
    void piecesOfExistingPaths();
    void iconsAreLookedUpOncePerKey();
    void iconsNeedTheGuiThread();
    void walkStopsWhenAsked();
    void upperCaseFilterMatchesLikeLowerCase();
};

void TestPathUtil::piecesOfMissingPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("name");
    QTest::newRow("nested") << "no/such/c.txt"
                            << "no/such"
                            << "c.txt";
    QTest::newRow("bare name") << "c.txt"
                               << ""
                               << "c.txt";
    QTest::newRow("trailing slash") << "no/such/"
                                    << "no/such"
                                    << "";
}

void TestPathUtil::piecesOfMissingPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, directory);
    QFETCH(QString, name);
    QCOMPARE(directoryOfPath(path), directory);
    QCOMPARE(fileNameOfPath(path), name);
}

void TestPathUtil::piecesOfExistingPaths()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("sub"));
    QCOMPARE(directoryOfPath(dir.filePath("sub")), QDir(dir.path()).absolutePath());
    QCOMPARE(fileNameOfPath(dir.filePath("sub")), QString("sub"));
    QCOMPARE(toNativePath(QString()), QString());
}

void TestPathUtil::iconsAreLookedUpOncePerKey()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("one"));
    QVERIFY(QDir(dir.path()).mkpath("two"));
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
    QCOMPARE(fetchesFor(dir.filePath("y.EXE")), 0);
    QCOMPARE(fileIconKey("/").key, QString("/"));
}

void TestPathUtil::iconsNeedTheGuiThread()
{
    QVERIFY(!fileIcon(QStringLiteral("a.txt")).isNull());
    const QIcon offThread = QtConcurrent::run([] { return fileIcon(QStringLiteral("a.txt")); }).result();
    QVERIFY(offThread.isNull());
    const FileIconKey key = QtConcurrent::run([] { return fileIconKey(QStringLiteral("a.txt")); }).result();
    QCOMPARE(key.key, QString("txt"));
}

void TestPathUtil::walkStopsWhenAsked()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("a/b/c"));
    QVERIFY(QDir(dir.path()).mkpath("d"));
    int visited = 0;
    forEachSubfolder(dir.path(), "*", 1, [&](const QString&) { return ++visited < 1; });
    QCOMPARE(visited, 1);
    visited = 0;
    forEachSubfolder(dir.path(), "*", 1, [&](const QString&) { return ++visited > 0; });
    QCOMPARE(visited, 4);
    visited = 0;
    forEachSubfolder(dir.path(), "*", 0, [&](const QString&) { return ++visited > 0; });
    QCOMPARE(visited, 2);
    visited = 0;
    forEachFile(dir.filePath("missing"), "*", 1, [&](const QString&) { return ++visited > 0; });
    QCOMPARE(visited, 0);
}

void TestPathUtil::upperCaseFilterMatchesLikeLowerCase()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* name : {"a.cpp", "B.CPP", "c.h", "d.cpp.bak"}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QStringList found;
    forEachFile(dir.path(), "*.CPP;*.h", 0, [&](const QString& path) {
        found.append(fileNameOfPath(path));
        return true;
    });
    found.sort();
    QCOMPARE(found, QStringList({"B.CPP", "a.cpp", "c.h"}));
}

QTEST_MAIN(TestPathUtil)
#include "tst_pathutil.moc"
