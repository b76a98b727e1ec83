/*
 * Builds small temporary folders and counts or collects what the walkers pass to a callback,
 * covering early stop, depth, a missing folder and name filters.
 */
#include "lib/DirWalk.h"
#include "lib/PathUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestDirWalk : public QObject
{
    Q_OBJECT

private slots:
    void walkStopsWhenAsked();
    void upperCaseFilterMatchesLikeLowerCase();
};

void TestDirWalk::walkStopsWhenAsked()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("a/b/c"));
    QVERIFY(QDir(dir.path()).mkpath("d"));
    int visited = 0;
    // The first visit makes visited 1, so the callback returns false and the walk must end there.
    forEachSubfolder(dir.path(), "*", 1, [&](const QString&) { return ++visited < 1; });
    QCOMPARE(visited, 1);
    visited = 0;
    forEachSubfolder(dir.path(), "*", 1, [&](const QString&) { return ++visited > 0; });
    // With 1 as the third argument the walk goes into subfolders: a, a/b, a/b/c and d. With 0
    // below, just a and d are visited.
    QCOMPARE(visited, 4);
    visited = 0;
    forEachSubfolder(dir.path(), "*", 0, [&](const QString&) { return ++visited > 0; });
    QCOMPARE(visited, 2);
    visited = 0;
    forEachFile(dir.filePath("missing"), "*", 1, [&](const QString&) { return ++visited > 0; });
    QCOMPARE(visited, 0);
}

void TestDirWalk::upperCaseFilterMatchesLikeLowerCase()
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
    // Sorting makes the result independent of walk order; capitals sort before small letters, so
    // B.CPP comes first.
    found.sort();
    QCOMPARE(found, QStringList({"B.CPP", "a.cpp", "c.h"}));
}

QTEST_GUILESS_MAIN(TestDirWalk)
#include "tst_dirwalk.moc"
