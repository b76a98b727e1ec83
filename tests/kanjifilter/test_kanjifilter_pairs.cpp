// kanjifilter/kanji_pairs.inc is what its generator makes from the dictionary it names: the
// generator run again on Debian's naist-jdic gives the committed file byte for byte.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

class TestKanjiFilterPairs : public QObject
{
    Q_OBJECT

private slots:
    void generatedFileIsCommitted();
};

void TestKanjiFilterPairs::generatedFileIsCommitted()
{
    // The chasen form of the dictionary, as the Debian package naist-jdic installs it.
    const QString dictionary = QStringLiteral("/usr/share/chasen/dic/naist-jdic/naist-jdic.dic");
    if (!QFile::exists(dictionary))
        QSKIP("the dictionary package naist-jdic is not installed (apt-get install naist-jdic)");
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3, which runs the generator, is not installed");

    QProcess generator;
    generator.start(python, {QStringLiteral(KF_SOURCE_DIR "/gen/gen_kanji_pairs.py"), dictionary});
    QVERIFY(generator.waitForFinished(120000));
    QCOMPARE(generator.exitStatus(), QProcess::NormalExit);
    QCOMPARE(generator.exitCode(), 0);
    const QByteArray made = generator.readAllStandardOutput();

    QFile committed(QStringLiteral(KF_SOURCE_DIR "/kanji_pairs.inc"));
    QVERIFY(committed.open(QIODevice::ReadOnly));
    const QByteArray kept = committed.readAll();
    QVERIFY(!made.isEmpty());
    // The first differing line tells which table went astray.
    if (made != kept) {
        const QList<QByteArray> a = made.split('\n'), b = kept.split('\n');
        int line = 0;
        while (line < a.size() && line < b.size() && a[line] == b[line])
            ++line;
        QFAIL(qPrintable(QStringLiteral("the generator's output differs from the committed file at line %1")
                             .arg(line + 1)));
    }
}

QTEST_GUILESS_MAIN(TestKanjiFilterPairs)
#include "test_kanjifilter_pairs.moc"
