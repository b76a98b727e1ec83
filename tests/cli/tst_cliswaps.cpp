#include "cli/Commands.h"
#include "jobs/Parallel.h"
#include "lib/FileAccess.h"
#include "lib/FileUtil.h"
#include "rules/EditorConfig.h"
#include "tests/common/EncodedText.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace EncodedText;

namespace {

const QString text = QStringLiteral("// 入れ替えの確認\nint x = 0;\n");
const QByteArray sjis = encode(text, ECharacterCode::SJIS);
const QByteArray utf8 = encode(text, ECharacterCode::UTF8);

bool symlinkAt(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

bool renamed(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// What is swapped for a link to out/: t/sub/z.cpp or t/sub while a.cpp is converted, or the
// listed folder t itself once the listing recorded it.
enum class Swapped { File, Folder, ListedFolder };

} // namespace

Q_DECLARE_METATYPE(Swapped)

// ruvex-cli's convert, plain and by .editorconfig, over a tree whose second file is swapped for a
// link to outside (or whose folder is) after the listing, while the first file is converted:
// the file layer's hook holds the first conversion, and one thread converts, so the second file
// has not been reached yet.
class TestCliSwaps : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void swappedAfterListing_data();
    void swappedAfterListing();
};

void TestCliSwaps::cleanup()
{
    setFileAccessTestHooks({});
}

void TestCliSwaps::swappedAfterListing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Swapped>("swapped");

    const QStringList plain{"convert", "--to", "UTF8", "t"};
    const QStringList byEditorConfig{"convert", "--editorconfig", "t"};
    QTest::newRow("plain, file swapped") << plain << Swapped::File;
    QTest::newRow("plain, folder swapped") << plain << Swapped::Folder;
    QTest::newRow("plain, listed folder swapped while listed") << plain << Swapped::ListedFolder;
    if (editorConfigSupported()) {
        QTest::newRow(".editorconfig, file swapped") << byEditorConfig << Swapped::File;
        QTest::newRow(".editorconfig, folder swapped") << byEditorConfig << Swapped::Folder;
        QTest::newRow(".editorconfig, listed folder swapped while listed")
            << byEditorConfig << Swapped::ListedFolder;
    }
}

void TestCliSwaps::swappedAfterListing()
{
    QFETCH(QStringList, arguments);
    QFETCH(Swapped, swapped);
    const bool folder = swapped == Swapped::Folder;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir d(dir.path());
    for (const char* folderName : {"t/sub", "out/sub"})
        QVERIFY(d.mkpath(folderName));
    for (const char* name : {"t/a.cpp", "t/sub/z.cpp", "out/sub/z.cpp", "out/victim.cpp"})
        QVERIFY(put(d.filePath(name), sjis));
    // out/ asks the same, so that its files, listed in t's place, would be converted.
    for (const char* config : {"t/.editorconfig", "out/.editorconfig"})
        QVERIFY(put(d.filePath(config), "root = true\n[*]\ncharset = utf-8\n"));

    bool acted = false;
    FileAccessTestHooks hooks;
    // The listing's opening of t comes before any other.
    hooks.folderOpened = [&](const QString& path) {
        if (swapped != Swapped::ListedFolder || !path.endsWith(QLatin1String("/t")) || acted)
            return;
        acted = true;
        QVERIFY(renamed(d.filePath("t"), d.filePath("t.old")));
        QVERIFY(symlinkAt(d.filePath("out"), d.filePath("t")));
    };
    hooks.atStep = [&](EReplaceStep step, const QString& path) {
        if (swapped == Swapped::ListedFolder || step != EReplaceStep::Opened ||
            !path.endsWith(QLatin1String("a.cpp")) || acted)
            return;
        acted = true;
        if (folder) {
            QVERIFY(renamed(d.filePath("t/sub"), d.filePath("t/sub.old")));
            QVERIFY(symlinkAt(d.filePath("out/sub"), d.filePath("t/sub")));
        } else {
            QVERIFY(symlinkAt(d.filePath("out/victim.cpp"), d.filePath("t/sub/z.cpp.n")));
            QVERIFY(renamed(d.filePath("t/sub/z.cpp.n"), d.filePath("t/sub/z.cpp")));
        }
    };
    setFileAccessTestHooks(hooks);

    // The pool's one thread is kept busy, so the files are converted one after the other here.
    const int threads = jobPool().maxThreadCount();
    jobPool().setMaxThreadCount(1);
    QSemaphore release;
    jobPool().start([&release] { release.acquire(); });
    const QString working = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    qputenv("RUVEX_RUNS_DIR", QFile::encodeName(d.filePath("runs")));
    const int exitCode = runCommand(arguments);
    QDir::setCurrent(working);
    release.release();
    jobPool().waitForDone();
    jobPool().setMaxThreadCount(threads);

    QVERIFY(acted);
    // The second file is refused (every file, once the listed folder is another); nothing outside
    // the listed folder is touched.
    QCOMPARE(exitCode, 1);
    if (swapped == Swapped::ListedFolder) {
        QCOMPARE(readAllBytes(d.filePath("t.old/a.cpp")), sjis);
        QCOMPARE(readAllBytes(d.filePath("t.old/sub/z.cpp")), sjis);
    } else {
        QCOMPARE(readAllBytes(d.filePath("t/a.cpp")), utf8);
    }
    QCOMPARE(readAllBytes(d.filePath("out/victim.cpp")), sjis);
    QCOMPARE(readAllBytes(d.filePath("out/sub/z.cpp")), sjis);
    if (folder)
        QCOMPARE(readAllBytes(d.filePath("t/sub.old/z.cpp")), sjis);
}

QTEST_GUILESS_MAIN(TestCliSwaps)
#include "tst_cliswaps.moc"
