/*
 * Checks how a path is split into directory and name, for paths that do not exist and for one that
 * does. A missing path is split as text and stays relative, while an existing one gives an
 * absolute directory.
 */
#include "lib/PathUtil.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestPathUtil : public QObject
{
    Q_OBJECT

private slots:
    void piecesOfMissingPaths_data();
    void piecesOfMissingPaths();
    void piecesOfExistingPaths();
};

void TestPathUtil::piecesOfMissingPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("name");
    // These paths are relative to the working directory, and the rows hold only while nothing of
    // that name exists there.
    QTest::newRow("nested") << "no/such/c.txt"
                            << "no/such"
                            << "c.txt";
    QTest::newRow("bare name") << "c.txt"
                               << ""
                               << "c.txt";
    // All before the last slash is the directory, so the name is empty rather than "such".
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
    // "sub" is itself a directory, yet without a trailing slash it counts as the name and its
    // parent as the directory.
    QCOMPARE(directoryOfPath(dir.filePath("sub")), QDir(dir.path()).absolutePath());
    QCOMPARE(fileNameOfPath(dir.filePath("sub")), QString("sub"));
    QCOMPARE(toNativePath(QString()), QString());
}

QTEST_GUILESS_MAIN(TestPathUtil)
#include "tst_pathutil.moc"
