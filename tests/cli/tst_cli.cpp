/*
 * Runs the real ruvex-cli as a child process on a small tree of sources in different codes, and
 * compares its stdout, stderr, exit code and the bytes left on disk with what is expected. Qt Test
 * fills a test's table from its _data function, then calls init() before each row, so a row starts
 * with a fresh folder and sees nothing of the row before. A row usually adds its own files with
 * make(), starts the program with run() and compares the Result. The expectations share one scheme
 * of exit codes: 0 for nothing to report, 1 for a finding or a refused file, 2 for a usage error.
 */
#include "Version.h"
#include "gitignore/GitIgnore.h"
#include "tests/common/EncodedText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace EncodedText;

using Setup = std::function<void(const QDir& dir)>;
// Lets a Setup be a column of a test table: addColumn and QFETCH carry values through Qt's
// meta-type system, which does not know std::function by itself. It has to stand before the first
// use with those macros.
Q_DECLARE_METATYPE(Setup)

// Drives the real ruvex-cli in a temporary working directory holding a mixed tree.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name and does not count this one as a test: it runs before each
    // row of each test. A slot ending in _data fills the table of the slot without the ending, so
    // the two have to be renamed together.
    void init();
    void detect_data();
    void detect();
    void exitCode_data();
    void exitCode();
    void convertThenCheck();
    void refusedConversion();
    void hazardsAndDryRun();
    void compilerReading();
    void restoreLastRun();
    void restoreTells_data();
    void restoreTells();
    void fullRestoreAreaRefusesTheRun();
    void checkBom_data();
    void checkBom();
    void keepLineFeedsAndBom_data();
    void keepLineFeedsAndBom();
    void convertSkipsIgnoredFolders();
    void gitIgnoreLeavesOutAndCounts();
    void convertSkipsGitIgnoredFiles_data();
    void convertSkipsGitIgnoredFiles();
    void unsafeEntries_data();
    void unsafeEntries();
    void nullSeparatedOutput();
    void fewFileHandles_data();
    void littleMemory_data();
    void littleMemory();
    void fewFileHandles();
    void unreadableAsNobody_data();
    void unreadableAsNobody();
    void unsureFiles_data();
    void unsureFiles();
    void helpAndVersion_data();
    void helpAndVersion();
    void namesAndAliases_data();
    void namesAndAliases();
    void usageErrorInOneLine();
    void usageLinesAreTaken_data();
    void usageLinesAreTaken();
    void everyUsageErrorExitsTwo_data();
    void everyUsageErrorExitsTwo();
    void editorConfig_data();
    void editorConfig();

private:
    // What one run of the program left behind. The two streams are kept apart because many tests
    // check that results go to stdout and complaints to stderr.
    struct Result
    {
        // Stays -1 when the program did not start, did not end in time or crashed. No row expects
        // -1, so such a run cannot pass for a real exit code.
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    // In `in`, when given, instead of the test's folder.
    Result run(const QStringList& arguments, const QStringList& prefix = {}, const QString& in = {});
    // Writes a file below the test's folder, with the folders it needs. A failed QVERIFY inside
    // returns from make() alone: the test is marked failed, but its next statements still run.
    void make(const QString& relative, const QByteArray& bytes);

    // Owns the working folder of the current row. Replacing or destroying the QTemporaryDir
    // deletes the folder with all that the row left in it, the kept runs included.
    QScopedPointer<QTemporaryDir> dir;
};

namespace {

// The one text behind most of the files here. Its Japanese comment gives different bytes in each
// of the codes used, so they can be told apart and a conversion shows; the line feeds are LF,
// which the expected outputs rely on.
const QString japanese = QStringLiteral("// 変換の確認です。\nint x = 0;\n");

} // namespace

// Builds the mixed tree that the expected outputs are written against: the same text in five codes
// under default suffixes, one of them in capitals (f.CPP), a plain ASCII e.txt outside the default
// suffixes, and a file in a hidden folder that no expected output names. Adding or renaming a file
// here changes the results of most tests that walk the tree.
void TestCli::init()
{
    // The new folder is made before the old one is deleted, so the two cannot share a path.
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    make("tree/a.cpp", encode(japanese, ECharacterCode::SJIS));
    make("tree/b.h", encode(japanese, ECharacterCode::EUC));
    make("tree/sub/c.cpp", encode(japanese, ECharacterCode::UTF8));
    // The one file of the tree with a BOM; the rows for --long and for .editorconfig count on it.
    make("tree/sub/d.cc", encode(japanese, ECharacterCode::UTF16LE, true));
    make("tree/sub/f.CPP", encode(japanese, ECharacterCode::JIS));
    make("tree/e.txt", "plain text\n");
    make("tree/.hidden/g.cpp", encode(japanese, ECharacterCode::UTF16BE));
}

void TestCli::make(const QString& relative, const QByteArray& bytes)
{
    // The parent folder is made first, since writing a file does not create the folders on its
    // path. mkpath also succeeds when they exist, so a file may be written again, as
    // restoreLastRun() does to play an edit.
    const QString path = dir->filePath(relative);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(put(path, bytes));
}

// A prefix such as setpriv runs ruvex-cli through another program.
TestCli::Result TestCli::run(const QStringList& arguments, const QStringList& prefix, const QString& in)
{
    // Starts the program in the test's folder, so the relative paths in the arguments come back
    // unchanged in the expected output. The process object lives as long as this call; its
    // destructor kills a child that is still running, so a hanging run does not outlive its test.
    QProcess process;
    process.setWorkingDirectory(in.isEmpty() ? dir->path() : in);
    // File names decode as UTF-8 whatever the machine's locale.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C.UTF-8");
    // Each test's runs apart, in its own folder.
    environment.insert("RUVEX_RUNS_DIR", dir->filePath("runs"));
    process.setProcessEnvironment(environment);
    // The first word of a prefix is the program to start; the rest are its own arguments, followed
    // by ruvex-cli and what it is to do. {"prlimit", "--nofile=8:8"} with {"detect", "tree"}
    // starts prlimit with --nofile=8:8, the path of ruvex-cli, detect, tree.
    if (prefix.isEmpty())
        process.start(QStringLiteral(RUVEX_CLI), arguments);
    else
        process.start(prefix.first(), prefix.mid(1) + QStringList{QStringLiteral(RUVEX_CLI)} + arguments);
    Result result;
    // After a minute without an end, or when the start failed, the result goes back as it was
    // made: -1 and two empty streams.
    if (!process.waitForFinished(60000))
        return result;
    // exitCode() means something only after a normal exit, so a crash is turned into -1 here and
    // cannot look like one of the program's own codes.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

void TestCli::detect_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("settings"); // ruvex.json in the working directory, or none
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err"); // what stderr says, or nothing

    // One line a file: the path as reached from the named folder, a tab, the code. The lines come
    // sorted by path, and f.CPP is among them, so a suffix matches whatever its case.
    QTest::newRow("default suffixes") << QStringList{"detect", "tree"} << QByteArray()
                                      << QByteArray("tree/a.cpp\tSJIS\n"
                                                    "tree/b.h\tEUC\n"
                                                    "tree/sub/c.cpp\tUTF8\n"
                                                    "tree/sub/d.cc\tUTF16LE\n"
                                                    "tree/sub/f.CPP\tJIS\n")
                                      << QByteArray();
    QTest::newRow("every file but hidden ones") << QStringList{"detect", "--all", "tree"} << QByteArray()
                                                << QByteArray("tree/a.cpp\tSJIS\n"
                                                              "tree/b.h\tEUC\n"
                                                              "tree/e.txt\tASCII\n"
                                                              "tree/sub/c.cpp\tUTF8\n"
                                                              "tree/sub/d.cc\tUTF16LE\n"
                                                              "tree/sub/f.CPP\tJIS\n")
                                                << QByteArray();
    // The list in the settings replaces the default suffixes instead of adding to them: a.cpp is
    // gone, e.txt has come in. The entries are written without a dot.
    QTest::newRow("suffixes of ruvex.json")
        << QStringList{"detect", "tree"} << QByteArray(R"({"suffixes": ["txt", "h"]})")
        << QByteArray("tree/b.h\tEUC\ntree/e.txt\tASCII\n") << QByteArray();
    QTest::newRow("named files whatever their suffix")
        << QStringList{"detect", "tree/e.txt", "tree/sub/d.cc"} << QByteArray(R"({"suffixes": ["js"]})")
        << QByteArray("tree/e.txt\tASCII\ntree/sub/d.cc\tUTF16LE\n") << QByteArray();
    QTest::newRow("a named link as named")
        << QStringList{"detect", "link.cpp"} << QByteArray() << QByteArray("link.cpp\tSJIS\n") << QByteArray();
    QTest::newRow("a broken ruvex.json moved aside, and said")
        << QStringList{"detect", "tree/a.cpp"} << QByteArray("{\"suffixes\": [") << QByteArray("tree/a.cpp\tSJIS\n")
        << QByteArray("ruvex-cli: settings file ruvex.json moved aside to ruvex.json.broken, defaults taken: it is "
                      "not a JSON object (or is nested too deeply)\n");
    // Files named one by one are listed in the order given, not sorted: e.txt comes last here,
    // though it sorts before tree/sub/d.cc.
    QTest::newRow("long: code, line feeds, BOM")
        << QStringList{"detect", "--long", "tree/a.cpp", "tree/sub/d.cc", "tree/e.txt"} << QByteArray()
        << QByteArray("tree/a.cpp\tSJIS\tLF\tno BOM\n"
                      "tree/sub/d.cc\tUTF16LE\tLF\tBOM\n"
                      "tree/e.txt\tASCII\tLF\tno BOM\n") << QByteArray();
    // Ignored folders are not walked into: by name at any depth, or by a path below the named folder.
    QTest::newRow("ignored folder by name")
        << QStringList{"detect", "tree"} << QByteArray(R"({"ignorePaths": ["sub"]})")
        << QByteArray("tree/a.cpp\tSJIS\ntree/b.h\tEUC\n") << QByteArray();
    // The entry is looked up from the named folder. Below "." the path tree/sub exists and is left
    // out; the "./" of the argument stays in front of the paths shown.
    QTest::newRow("ignored folder by relative path")
        << QStringList{"detect", "."} << QByteArray(R"({"ignorePaths": ["tree/sub"]})")
        << QByteArray("./tree/a.cpp\tSJIS\n./tree/b.h\tEUC\n") << QByteArray();
    // The same entry does nothing here: below tree it would mean tree/tree/sub, which does not
    // exist, so the files of tree/sub are all listed.
    QTest::newRow("relative path not below the named folder")
        << QStringList{"detect", "tree"} << QByteArray(R"({"ignorePaths": ["tree/sub"]})")
        << QByteArray("tree/a.cpp\tSJIS\n"
                      "tree/b.h\tEUC\n"
                      "tree/sub/c.cpp\tUTF8\n"
                      "tree/sub/d.cc\tUTF16LE\n"
                      "tree/sub/f.CPP\tJIS\n") << QByteArray();
}

// Needs exit code 0 of each row, the one with the broken settings file included, and compares
// stderr in full, so a row with an empty err also demands silence.
void TestCli::detect()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    if (!settings.isEmpty())
        make("ruvex.json", settings);
    // The target is stored as text and resolved from the link's own folder. The link exists in
    // each row; the row that walks "." meets it too, and there a.cpp is still listed once, by its
    // real path.
    QVERIFY(QFile::link("tree/a.cpp", dir->filePath("link.cpp")));
    const Result result = run(arguments);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, out);
    QCOMPARE(result.err, err);
}

void TestCli::exitCode_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");

    // c.cpp is missing from the list because it is UTF-8 already. Anything listed makes the exit
    // code 1.
    QTest::newRow("check lists other codes")
        << QStringList{"check", "--to", "UTF8", "tree"} << 1
        << QByteArray("tree/a.cpp\tSJIS\ntree/b.h\tEUC\ntree/sub/d.cc\tUTF16LE\ntree/sub/f.CPP\tJIS\n");
    QTest::newRow("check all in code")
        << QStringList{"check", "--to=UTF8", "tree/sub/c.cpp"} << 0 << QByteArray();
    // ASCII text has the same bytes in UTF-8, so it passes. In UTF-16LE each character takes two
    // bytes, so the same file fails in the next row.
    QTest::newRow("ASCII is in UTF8")
        << QStringList{"check", "--to", "UTF8", "tree/e.txt"} << 0 << QByteArray();
    QTest::newRow("ASCII is not in UTF16LE")
        << QStringList{"check", "--to", "UTF16LE", "tree/e.txt"} << 1 << QByteArray("tree/e.txt\tASCII\n");
    // The code is right and the line feeds are not. The third column with the line feeds found
    // shows why the file is listed; it is absent when --lf was not asked for.
    QTest::newRow("check line feeds")
        << QStringList{"check", "--to", "UTF8", "--lf", "CRLF", "tree/sub/c.cpp"} << 1
        << QByteArray("tree/sub/c.cpp\tUTF8\tLF\n");
    QTest::newRow("check line feeds of UTF-16")
        << QStringList{"check", "--to", "UTF16LE", "--lf", "LF", "tree/sub/d.cc"} << 0 << QByteArray();
    // From here on the rows are usage errors: exit code 2 and nothing on stdout, also when the
    // path given does not exist.
    QTest::newRow("no --to") << QStringList{"check", "tree"} << 2 << QByteArray();
    QTest::newRow("bad line feed") << QStringList{"convert", "--to", "UTF8", "--lf", "dos", "tree"} << 2
                                   << QByteArray();
    QTest::newRow("unknown command") << QStringList{"list", "tree"} << 2 << QByteArray();
    QTest::newRow("no path") << QStringList{"detect"} << 2 << QByteArray();
    QTest::newRow("missing path") << QStringList{"detect", "nothing"} << 2 << QByteArray();
}

void TestCli::exitCode()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    const Result result = run(arguments);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.out, out);
}

// "whole" tells how much is compared. For the help it is the first two lines, so the rest of the
// text may change freely; for --version it is the complete output.
void TestCli::helpAndVersion_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<bool>("whole");
    const QByteArray usage("Usage:\n  ruvex-cli detect [--long] [--all] [--gitignore] [-0] PATH...\n");
    QTest::newRow("--help") << QStringList{"--help"} << usage << false;
    QTest::newRow("-h") << QStringList{"-h"} << usage << false;
    QTest::newRow("help after a command") << QStringList{"check", "--help"} << usage << false;
    // RUVEX_VERSION_TEXT is a string literal that the compiler joins with its neighbours, so the
    // row follows Version.h without an edit.
    QTest::newRow("--version") << QStringList{"--version"} << QByteArray("ruvex-cli " RUVEX_VERSION_TEXT "\n")
                               << true;
}

void TestCli::helpAndVersion()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, out);
    QFETCH(bool, whole);
    const Result result = run(arguments);
    QCOMPARE(result.exitCode, 0);
    // left() returns all there is when the output is shorter than the expected start, so a help
    // text cut short fails instead of passing.
    QCOMPARE(whole ? result.out : result.out.left(out.size()), out);
}

void TestCli::namesAndAliases_data()
{
    // tree/a.cpp is Shift_JIS with LF line feeds: check passes (0) only for those.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("lineFeed");
    QTest::addColumn<int>("exitCode");
    // Names are taken in capitals or small letters, with an underscore, a hyphen or nothing
    // between the words, and cp932 counts as the same code as SJIS.
    for (const char* name : {"SJIS", "sjis", "shift_jis", "Shift_JIS", "shift-jis", "cp932", "CP932"})
        QTest::addRow("%s", name) << QString(name) << QString("LF") << 0;
    for (const char* name : {"lf", "Lf"})
        QTest::addRow("line feed %s", name) << QString("SJIS") << QString(name) << 0;
    // These names are known, but a.cpp is in none of these codes: exit code 1 means the name was
    // understood and the file failed, while 2 would mean the name was not.
    for (const char* name : {"utf-8", "UTF-8", "utf8", "euc-jp", "EUC", "iso-2022-jp", "jis", "utf-16le"})
        QTest::addRow("%s", name) << QString(name) << QString("LF") << 1;
    for (const char* name : {"crlf", "CRLF", "cr"})
        QTest::addRow("line feed %s", name) << QString("SJIS") << QString(name) << 1;
    // "unknown" is refused as a target, although detect prints UNKNOWN for a file whose code it
    // cannot tell.
    for (const char* name : {"unknown", "latin1", "utf-7"})
        QTest::addRow("%s", name) << QString(name) << QString("LF") << 2;
}

// Both options are given in each row. The rows about a code pass LF and those about a line feed
// pass SJIS, which a.cpp satisfies, so a 1 or a 2 can come only from the name under test.
void TestCli::namesAndAliases()
{
    QFETCH(QString, code);
    QFETCH(QString, lineFeed);
    QFETCH(int, exitCode);
    const Result result = run({"check", "--to", code, "--lf", lineFeed, "tree/a.cpp"});
    QCOMPARE(result.exitCode, exitCode);
}

// Pins the exact wording of one usage error; everyUsageErrorExitsTwo() checks the form of the
// others without their words.
void TestCli::usageErrorInOneLine()
{
    const Result result = run({"check", "--to", "bogus", "tree"});
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.err, QByteArray("ruvex-cli: unknown code: bogus (see ruvex-cli --help)\n"));
}

// Makes the test rows out of the program's own help text, so a new option in the synopsis is
// tested without a change here. For each line it builds the commands word by word: a word with
// alternatives multiplies them, another word is added to each.
void TestCli::usageLinesAreTaken_data()
{
    QTest::addColumn<QStringList>("arguments");
    QProcess help;
    // Started directly and not through run(): Qt Test calls a _data function before init(), so
    // this test has no working folder yet. --help needs none.
    help.start(QStringLiteral(RUVEX_CLI), {"--help"});
    QVERIFY(help.waitForFinished());
    QStringList lines;
    for (const QString& line : QString::fromUtf8(help.readAllStandardOutput()).split('\n')) {
        // A long line of the synopsis goes on, indented further, on the next.
        if (line.startsWith("        ") && !lines.isEmpty())
            lines.last() += ' ' + line.trimmed();
        else
            lines << line;
    }
    // Guards the parsing below. If the help began differently, the loop could find no command and
    // the table would stay empty.
    QVERIFY(lines.first() == "Usage:");
    // Every line of the synopsis with all its options, each alternative in turn.
    for (const QString& line : lines.mid(1)) {
        // The first line that does not start a command ends the synopsis; the explanations after
        // it are not parsed.
        if (!line.startsWith("  ruvex-cli "))
            break;
        // Starts with one empty command and not with none: the loop below extends what is there,
        // and nothing extended by a word is still nothing.
        QVector<QStringList> commands{{}};
        // The 12 characters dropped are the two spaces, "ruvex-cli" and the space after it. For
        // the detect line the words left give one command: detect --long --all --gitignore -0
        // tree. In the clean-up below, [=keep] has to go before the single brackets, or "=keep"
        // would stay stuck to its option.
        for (QString word : line.mid(12).split(' ', Qt::SkipEmptyParts)) {
            if (word == "|")
                break; // "--help | --version": the first is enough
            // Every optional part is taken, so its brackets go.
            word.remove("[=keep]").remove('[').remove(']');
            if (word == "RUN")
                continue; // a run that was never kept is a usage error
            // A placeholder gets a value that works on the test's tree; a word such as A|B gives
            // both sides; a word without a bar splits into itself alone.
            const QStringList alternatives = word == "CODE" ? QStringList{"UTF8"}
                                             : word == "PATH..." ? QStringList{"tree"}
                                                                 : word.split('|');
            // Each command so far is combined with each alternative: after two words with two
            // alternatives each there are four commands. Collected in a second list, because the
            // first is being walked through.
            QVector<QStringList> longer;
            for (const QStringList& command : commands) {
                for (const QString& alternative : alternatives)
                    longer.append(command + QStringList{alternative});
            }
            commands = longer;
        }
        // The row is named after its command, so a failure shows at once which line of the help
        // cannot be typed.
        for (const QStringList& command : commands)
            QTest::addRow("%s", qPrintable(command.join(' '))) << command;
    }
}

// What --help shows can be typed: no line of its synopsis is a usage error.
void TestCli::usageLinesAreTaken()
{
    // 1 is accepted because a check on the mixed tree may rightly have findings. What must not
    // come is 2, a usage error, or -1, a run that did not end properly.
    QFETCH(QStringList, arguments);
    const Result result = run(arguments);
    QVERIFY2(result.exitCode == 0 || result.exitCode == 1, result.err.constData());
}

// One row for each way to get the command line wrong: options that are unknown, belong to another
// command or exclude each other, and values or paths that are missing or not wanted.
void TestCli::everyUsageErrorExitsTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addRow("no command") << QStringList{};
    QTest::addRow("unknown command") << QStringList{"list", "tree"};
    QTest::addRow("unknown option") << QStringList{"detect", "--bogus", "tree"};
    QTest::addRow("an option of another command") << QStringList{"detect", "--to", "UTF8", "tree"};
    QTest::addRow("--dry-run of check") << QStringList{"check", "--dry-run", "--to", "SJIS", "tree"};
    QTest::addRow("--dry-run of check, .editorconfig")
        << QStringList{"check", "--dry-run", "--editorconfig", "tree"};
    // --to stands last so that no word follows it to be taken as its value.
    QTest::addRow("a value missing") << QStringList{"check", "tree", "--to"};
    QTest::addRow("a value to a switch") << QStringList{"check", "--to", "UTF8", "--all=yes", "tree"};
    QTest::addRow("--bom=keep of check") << QStringList{"check", "--to", "UTF8", "--bom=keep", "tree"};
    QTest::addRow("two BOM choices") << QStringList{"convert",    "--to",     "UTF8",
                                                    "--bom=keep", "--no-bom", "tree"};
    QTest::addRow("--lf with .editorconfig")
        << QStringList{"convert", "--editorconfig", "--lf", "LF", "tree"};
    QTest::addRow("no target") << QStringList{"convert", "--dry-run", "tree"};
    QTest::addRow("no path") << QStringList{"convert", "--to", "UTF8"};
    QTest::addRow("runs with a word") << QStringList{"runs", "x"};
    QTest::addRow("restore of two runs") << QStringList{"restore", "a", "b"};
    QTest::addRow("restore of no such run") << QStringList{"restore", "nosuchrun"};
}

// Nothing on stdout, one line on stderr, exit 2, and nothing written.
void TestCli::everyUsageErrorExitsTwo()
{
    QFETCH(QStringList, arguments);
    // a.cpp is the witness because it is Shift_JIS: a row that converted to UTF-8 in spite of its
    // error would change its bytes, which a file already in UTF-8 would not show.
    const QByteArray before = readAllBytes(dir->filePath("tree/a.cpp"));
    const Result result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.out, QByteArray());
    QVERIFY2(result.err.startsWith("ruvex-cli: ") && result.err.count('\n') == 1 && result.err.endsWith('\n'),
             result.err.constData());
    QCOMPARE(readAllBytes(dir->filePath("tree/a.cpp")), before);
}

void TestCli::editorConfig_data()
{
    // The tree: a.cpp Shift_JIS, b.h EUC-JP, sub/c.cpp UTF-8, sub/d.cc UTF-16LE with a BOM,
    // sub/f.CPP ISO-2022-JP, all with LF line feeds.
    QTest::addColumn<QByteArray>("top");    // tree/.editorconfig
    QTest::addColumn<QByteArray>("nested"); // tree/sub/.editorconfig, or none
    QTest::addColumn<QByteArray>("checked");
    QTest::addColumn<QByteArray>("converted");
    QTest::addColumn<QByteArray>("skipped"); // on stderr, before the results
    // Asks different things of the files: code, BOM and line feeds of *.cpp, the code alone of
    // *.h, line feeds alone of *.cc. f.CPP matches no section, as the patterns respect case, and
    // so is skipped. root = true stops the search for .editorconfig files in the folders above, so
    // one lying outside the test's folder cannot interfere.
    const QByteArray top = "root = true\n[*.cpp]\ncharset = utf-8-bom\nend_of_line = crlf\n"
                           "[*.h]\ncharset = UTF-8\n[*.cc]\nend_of_line = lf\n";
    // In the output of check the second column is what the file has and the third what is asked,
    // both limited to what .editorconfig asks for: a.cpp shows code and line feeds, b.h its code
    // alone. d.cc has the line feeds asked for and is not listed.
    QTest::newRow("charset and line feeds")
        << top << QByteArray()
        << QByteArray("tree/a.cpp\tSJIS,LF\tutf-8-bom,crlf\ntree/b.h\tEUC\tutf-8\n"
                      "tree/sub/c.cpp\tUTF8,LF\tutf-8-bom,crlf\n")
        << QByteArray("tree/a.cpp\tconverted\ntree/b.h\tconverted\ntree/sub/c.cpp\tconverted\n"
                      "tree/sub/d.cc\tunchanged\n")
        << QByteArray("ruvex-cli: tree/sub/f.CPP: skipped: its .editorconfig asks nothing of it\n");
    // Below sub the nearer file wins key by key. c.cpp gets utf-16be, and "unset" takes back the
    // crlf of the upper file, so its line feeds are no longer mentioned. d.cc now has to become
    // CRLF. a.cpp lies outside sub and keeps the rules of the upper file.
    QTest::newRow("a nearer file wins")
        << top << QByteArray("[*.cc]\nend_of_line = crlf\n[*.cpp]\ncharset = utf-16be\nend_of_line = unset\n")
        << QByteArray("tree/a.cpp\tSJIS,LF\tutf-8-bom,crlf\ntree/b.h\tEUC\tutf-8\n"
                      "tree/sub/c.cpp\tUTF8\tutf-16be\ntree/sub/d.cc\tLF\tcrlf\n")
        << QByteArray("tree/a.cpp\tconverted\ntree/b.h\tconverted\ntree/sub/c.cpp\tconverted\n"
                      "tree/sub/d.cc\tconverted\n")
        << QByteArray("ruvex-cli: tree/sub/f.CPP: skipped: its .editorconfig asks nothing of it\n");
    QTest::newRow("latin1 is not handled")
        << QByteArray("root = true\n[*.h]\ncharset = latin1\n") << QByteArray()
        << QByteArray("tree/b.h\tEUC\tlatin1\n")
        << QByteArray()
        << QByteArray("ruvex-cli: tree/a.cpp: skipped: its .editorconfig asks nothing of it\n"
                      "ruvex-cli: tree/b.h: refused: .editorconfig asks for latin1, a code ruvex does not handle\n"
                      "ruvex-cli: tree/sub/c.cpp: skipped: its .editorconfig asks nothing of it\n"
                      "ruvex-cli: tree/sub/d.cc: skipped: its .editorconfig asks nothing of it\n"
                      "ruvex-cli: tree/sub/f.CPP: skipped: its .editorconfig asks nothing of it\n");
}

// Takes one tree through check, a dry run, the real conversion and a second check. The order
// matters: the dry run has to leave the files as they are for the conversion to report the same
// lines.
void TestCli::editorConfig()
{
    QFETCH(QByteArray, top);
    QFETCH(QByteArray, nested);
    QFETCH(QByteArray, checked);
    QFETCH(QByteArray, converted);
    QFETCH(QByteArray, skipped);
    make("tree/.editorconfig", top);
    if (!nested.isEmpty())
        make("tree/sub/.editorconfig", nested);
    Result result = run({"check", "--editorconfig", "tree"});
    QCOMPARE(result.out, checked);
    // check fails exactly when it has listed something, so the exit code follows from the expected
    // output.
    QCOMPARE(result.exitCode, checked.isEmpty() ? 0 : 1);

    const QByteArray b = readAllBytes(dir->filePath("tree/b.h"));
    const QByteArray a = readAllBytes(dir->filePath("tree/a.cpp"));
    // Read from the row's own .editorconfig. In that row b.h is refused, which makes both convert
    // runs end with 1 and leaves the file as it was.
    const bool latin1 = top.contains("latin1");
    // A dry run says what the run does, and writes nothing, records no run.
    result = run({"convert", "--dry-run", "--editorconfig", "tree"});
    // The dry run's lines are derived from those of the real run. The tab in the search text binds
    // it to the start of the result column; "unchanged" lines stay as they are. replace() changes
    // the copy, so "converted" is still intact for the real run.
    QByteArray would = converted;
    QCOMPARE(result.out, would.replace("\tconverted", "\twould convert"));
    QCOMPARE(result.err, skipped);
    QCOMPARE(result.exitCode, latin1 ? 1 : 0);
    QCOMPARE(readAllBytes(dir->filePath("tree/a.cpp")), a);
    QCOMPARE(readAllBytes(dir->filePath("tree/b.h")), b);
    // Both are accepted: a restore area that was not created, and one that was created but holds
    // no run.
    QVERIFY(!QFileInfo::exists(dir->filePath("runs")) || QDir(dir->filePath("runs")).isEmpty());

    result = run({"convert", "--editorconfig", "tree"});
    QCOMPARE(result.out, converted);
    QCOMPARE(result.err, skipped);
    QCOMPARE(result.exitCode, latin1 ? 1 : 0);
    if (latin1) {
        QCOMPARE(readAllBytes(dir->filePath("tree/b.h")), b);
    } else {
        // Each file as its .editorconfig asks, and check has nothing left to say.
        QCOMPARE(readAllBytes(dir->filePath("tree/a.cpp")),
                 encode(withLineFeeds(japanese, ELineFeedCode::CRLF), ECharacterCode::UTF8, true));
        QCOMPARE(readAllBytes(dir->filePath("tree/b.h")), encode(japanese, ECharacterCode::UTF8));
        // The nested file of the other row asks for CRLF in d.cc, so its bytes stay the same only
        // without it.
        if (nested.isEmpty())
            QCOMPARE(readAllBytes(dir->filePath("tree/sub/d.cc")),
                     encode(japanese, ECharacterCode::UTF16LE, true));
        result = run({"check", "--editorconfig", "tree"});
        QCOMPARE(result.out, QByteArray());
        QCOMPARE(result.exitCode, 0);
    }
}

// c.cpp is UTF-8 from the start and still counts as converted, since its line feeds and its
// missing BOM have to change. "unchanged" is for a file that would get the same bytes.
void TestCli::convertThenCheck()
{
    Result result = run({"convert", "--to", "UTF8", "--lf", "CRLF", "--bom", "tree"});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QByteArray("tree/a.cpp\tconverted\n"
                                    "tree/b.h\tconverted\n"
                                    "tree/sub/c.cpp\tconverted\n"
                                    "tree/sub/d.cc\tconverted\n"
                                    "tree/sub/f.CPP\tconverted\n"));
    // One expected content serves files from different codes, because all of them were encoded
    // from the same text. For d.cc it also shows that the UTF-16 BOM was replaced and not kept as
    // a character.
    const QByteArray expected =
        encode(withLineFeeds(japanese, ELineFeedCode::CRLF), ECharacterCode::UTF8, true);
    QCOMPARE(readAllBytes(dir->filePath("tree/a.cpp")), expected);
    QCOMPARE(readAllBytes(dir->filePath("tree/sub/d.cc")), expected);

    // Without --bom or --no-bom, check does not look at the BOM, so the files just written with
    // one pass.
    result = run({"check", "--to", "UTF8", "--lf", "CRLF", "tree"});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QByteArray());
}

// Half-width katakana exist in Shift_JIS but not in ISO-2022-JP, so kana.cpp is refused whole
// while the other file of the same run is converted; one refusal is enough for exit code 1.
void TestCli::refusedConversion()
{
    const QByteArray kana = encode(QStringLiteral("// ﾊﾝｶｸｶﾀｶﾅのﾃｽﾄ\n"), ECharacterCode::SJIS);
    make("tree/kana.cpp", kana);
    const Result result = run({"convert", "--to", "JIS", "tree/kana.cpp", "tree/sub/c.cpp"});
    QCOMPARE(result.exitCode, 1);
    // The refusal is told once, on stderr, with the characters the target lacks.
    QCOMPARE(result.out, QByteArray("tree/sub/c.cpp\tconverted\n"));
    // Places are line and column, both counted from 1 and in characters: "// " fills columns 1 to
    // 3, so the first kana is at 1:4. The text has eleven such characters, and the message names
    // the first three.
    QCOMPARE(result.err, QByteArray("ruvex-cli: tree/kana.cpp: refused: a character the target code cannot hold: "
                                    "1:4 'ﾊ' has no ISO-2022-JP form, 1:5 'ﾝ' has no ISO-2022-JP form, "
                                    "1:6 'ｶ' has no ISO-2022-JP form\n"));
    QCOMPARE(readAllBytes(dir->filePath("tree/kana.cpp")), kana);
    // Without --lf the line feeds stay as they were.
    QCOMPARE(readAllBytes(dir->filePath("tree/sub/c.cpp")), encode(japanese, ECharacterCode::JIS));
}

// In Shift_JIS the second byte of 表 (0x95 0x5C) and of ソ (0x83 0x5C) is a backslash. A compiler
// that reads bytes joins the line after such a comment to it, so "int b;" would vanish, and inside
// a literal the backslash would escape the closing quote.
void TestCli::hazardsAndDryRun()
{
    const QByteArray hazard = encode(QStringLiteral("int a;\n// 表\nint b;\n"), ECharacterCode::SJIS);
    make("h/a.cpp", hazard);
    make("h/b.h", QStringLiteral("x;\nputs(\"ソ\");\n").toUtf8());
    // This character lies outside what Shift_JIS can hold. check just lists the file as UTF-8,
    // while convert has to refuse it.
    make("h/c.cpp", QStringLiteral("// 𠮷\n").toUtf8());
    make("h/d.cpp", "int d;\n");
    // a.cpp is already in the target code, so no line names its code, but its hazard is still
    // reported with the line number. b.h gets both: its present code and the hazard it would have
    // once converted.
    Result result = run({"check", "--to", "SJIS", "h"});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QByteArray("h/a.cpp:2: 0x5C after 表 ends a // comment line\n"
                                    "h/b.h\tUTF8\n"
                                    "h/b.h:2: 0x5C after ソ inside a literal\n"
                                    "h/c.cpp\tUTF8\n"));

    // The time is compared besides the bytes: rewriting d.cpp with the same content would leave
    // its bytes equal but touch the file, which makes build tools compile it again.
    const QDateTime before = QFileInfo(dir->filePath("h/d.cpp")).lastModified();
    result = run({"convert", "--dry-run", "--to", "SJIS", "h"});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QByteArray("h/a.cpp\tunchanged\n"
                                    "h/a.cpp:2: 0x5C after 表 ends a // comment line\n"
                                    "h/b.h\twould convert\n"
                                    "h/b.h:2: 0x5C after ソ inside a literal\n"
                                    "h/d.cpp\tunchanged\n"));
    QCOMPARE(result.err, QByteArray("ruvex-cli: h/c.cpp: refused: a character the target code cannot hold: "
                                    "1:4 '𠮷' has no Shift_JIS form\n"));
    QCOMPARE(readAllBytes(dir->filePath("h/a.cpp")), hazard);
    QCOMPARE(readAllBytes(dir->filePath("h/b.h")), QStringLiteral("x;\nputs(\"ソ\");\n").toUtf8());
    QCOMPARE(QFileInfo(dir->filePath("h/d.cpp")).lastModified(), before);
    QCOMPARE(run({"check", "--dry-run", "--to", "SJIS", "h"}).exitCode, 2);
}

// A Visual Studio project without /utf-8 reads BOM-less UTF-8 in the code page: check fails on
// it, the dry run names it, and with a BOM neither has anything to say.
void TestCli::compilerReading()
{
    // The project takes in its sources by a wildcard, so both files below belong to it although
    // neither is named.
    make("vs/app.vcxproj", "<Project><ItemGroup><ClCompile Include=\"*.cpp\" /></ItemGroup></Project>\n");
    make("vs/a.cpp", encode(japanese, ECharacterCode::SJIS));
    make("vs/b.cpp", encode(japanese, ECharacterCode::UTF8, true));
    const QByteArray misread =
        ": Visual Studio reads it as CP932 (vs/app.vcxproj has no /utf-8); UTF-8 with BOM keeps the build\n";
    // a.cpp gets two lines, one for its code now and one for how it would be read after a
    // conversion without a BOM. b.cpp has a BOM, is read rightly and is not mentioned.
    Result result = run({"check", "--to", "UTF8", "vs"});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, "vs/a.cpp\tSJIS\nvs/a.cpp" + misread);
    // --to UTF8 without --bom writes no BOM, so b.cpp would lose the one it has and be misread
    // afterwards; that is why it appears here though check passed it. The warnings alone leave the
    // exit code at 0.
    result = run({"convert", "--dry-run", "--to", "UTF8", "vs"});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out,
             "vs/a.cpp\twould convert\nvs/a.cpp" + misread + "vs/b.cpp\twould convert\nvs/b.cpp" + misread);
    // With --bom both files end up readable for the compiler, so the warning is gone and b.cpp
    // needs no change. The real conversion that follows then satisfies check.
    result = run({"convert", "--dry-run", "--to", "UTF8", "--bom", "vs"});
    QCOMPARE(result.out, QByteArray("vs/a.cpp\twould convert\nvs/b.cpp\tunchanged\n"));
    QCOMPARE(run({"convert", "--to", "UTF8", "--bom", "vs"}).exitCode, 0);
    QCOMPARE(run({"check", "--to", "UTF8", "vs"}).exitCode, 0);

    // A CMake project naming no MSVC option cannot be judged: told for a file to convert, not
    // for one already in the code, and no finding of its own.
    make("cm/CMakeLists.txt", "project(app CXX)\nadd_executable(app a.cpp b.cpp)\n");
    make("cm/a.cpp", encode(japanese, ECharacterCode::SJIS));
    make("cm/b.cpp", encode(japanese, ECharacterCode::UTF8));
    result = run({"check", "--to", "UTF8", "cm"});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QByteArray("cm/a.cpp\tSJIS\ncm/a.cpp: not determined how MSVC reads it (cm/CMakeLists.txt "
                                    "names neither MSVC nor /utf-8); UTF-8 with BOM keeps the build\n"));
}

// Follows one conversion through its restore, a second try, and the restore of the restore. The
// steps build on each other: each reads the list of runs that the previous ones left.
void TestCli::restoreLastRun()
{
    const QByteArray sjis = readAllBytes(dir->filePath("tree/a.cpp"));
    const QByteArray euc = readAllBytes(dir->filePath("tree/b.h"));
    QCOMPARE(run({"convert", "--to", "UTF8", "tree/a.cpp", "tree/b.h"}).exitCode, 0);
    // An edit after the run: restoring the old bytes over it would destroy newer work, so restore
    // has to leave this file alone and say so.
    const QByteArray edited = "// edited after the run\n";
    make("tree/b.h", edited);

    Result result = run({"runs"});
    QCOMPARE(result.exitCode, 0);
    // A line of "runs" has four fields parted by tabs. The first is the name that "restore" takes;
    // the second is the kind of run and the last the number of files.
    const QList<QByteArray> fields = result.out.trimmed().split('\t');
    QCOMPARE(fields.size(), 4);
    QCOMPARE(fields.at(1), QByteArray("convert"));
    QCOMPARE(fields.at(3), QByteArray("2 files"));
    const QString id = QString::fromUtf8(fields.at(0));

    // From the run's own folder, the paths as they were given.
    result = run({"restore"});
    QCOMPARE(result.exitCode, 1); // one file is not restored
    QCOMPARE(result.out, QByteArray("tree/a.cpp\trestored\n"
                                    "tree/b.h\tnot restored: changed after the run; kept as it is\n"));
    QCOMPARE(readAllBytes(dir->filePath("tree/a.cpp")), sjis);
    QCOMPARE(readAllBytes(dir->filePath("tree/b.h")), edited);
    // Makes the check before it mean something: were the edit equal to the original bytes, a
    // wrongly restored file would look like one that was kept.
    QVERIFY(euc != edited);

    // The restore is a run too; the conversion is marked restored and not offered again.
    result = run({"runs"});
    // The oldest run comes first. The conversion now ends with "restored", and the restore is
    // listed after it with the name of the run it undid.
    const QList<QByteArray> lines = result.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).endsWith("\trestored"));
    QVERIFY(lines.at(1).endsWith("\tof " + id.toUtf8()));
    result = run({"restore"});
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.err.contains("no run to restore"));
    // Named again, the restored conversion is not restored twice, and no run is recorded.
    result = run({"restore", id});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, "ruvex-cli: nothing to restore: run " + id.toUtf8() + " was restored already\n");
    // Still two lines: the refused second restore has left no run of its own.
    QCOMPARE(run({"runs"}).out.count('\n'), 2);
    // Restoring the restore converts again; from another folder the paths are absolute.
    result = run({"restore", QString::fromUtf8(lines.at(1).split('\t').at(0))}, {}, dir->filePath("tree"));
    QCOMPARE(result.exitCode, 0);
    // a.cpp alone is listed, since b.h was not restored the first time and so is no part of this
    // run. encodeName gives the path as the bytes the program prints.
    QCOMPARE(result.out, QFile::encodeName(dir->filePath("tree/a.cpp")) + "\trestored\n");
    QCOMPARE(readAllBytes(dir->filePath("tree/a.cpp")), japanese.toUtf8());
    // A run never kept is named as a usage error.
    const Result unknown = run({"restore", "no-such-run"});
    QCOMPARE(unknown.exitCode, 2);
    QCOMPARE(unknown.err, QByteArray("ruvex-cli: no such run: no-such-run (see ruvex-cli runs)\n"));
}

void TestCli::restoreTells_data()
{
    QTest::addColumn<QStringList>("converted"); // each in a run of its own, in this order
    // A function and not ready-made files: when the table is filled, the row's folder does not
    // exist yet. It gets the folder as an argument and is called after the conversions, so it can
    // change what they left.
    QTest::addColumn<Setup>("setup");           // then this
    // What stderr of a plain restore says, and what it never says; FIRST and LAST stand for the
    // first and the last run's folder name, RUNS for the restore area.
    QTest::addColumn<QList<QByteArray>>("says");
    QTest::addColumn<QList<QByteArray>>("neverSays");

    // The one file of the run was edited, so nothing can be put back. There is a single run here,
    // so FIRST and LAST are the same folder.
    QTest::newRow("nothing restored")
        << QStringList{"tree/a.cpp"}
        << Setup([](const QDir& d) { QVERIFY(put(d.filePath("tree/a.cpp"), "// edited\n")); })
        << QList<QByteArray>{"ruvex-cli: run LAST: no file restored\n"}
        << QList<QByteArray>{"restored as run"};
    QTest::newRow("the last run's folder open to others, passed over")
        << QStringList{"tree/a.cpp", "tree/b.h"} << Setup([](const QDir& d) {
               // Sorted by name, the last folder is taken for the last run: the names of the runs
               // have to sort in the order they were made.
               const QStringList ids =
                   QDir(d.filePath("runs")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
               // Each hexadecimal digit of Qt's permissions stands for one class of users, and 7
               // is read, write and execute: the folder is opened to all. Such a run is not used,
               // and the restore falls back to the run before it.
               QVERIFY(
                   QFile::setPermissions(d.filePath("runs/" + ids.last()), QFileDevice::Permissions(0x7777)));
           })
        << QList<QByteArray>{"ruvex-cli: run folder RUNS/LAST is not used: ",
                             "ruvex-cli: run FIRST restored as run "}
        << QList<QByteArray>{"no run to restore"};
}

// A plain restore says which run it restored only when it restored a file, and names a run
// folder it passed over.
void TestCli::restoreTells()
{
    QFETCH(QStringList, converted);
    QFETCH(Setup, setup);
    QFETCH(QList<QByteArray>, says);
    QFETCH(QList<QByteArray>, neverSays);
    for (const QString& file : converted)
        QCOMPARE(run({"convert", "--to", "UTF8", file}).exitCode, 0);
    // Read before the restore, which is itself kept as a run and would add a folder, making the
    // last name the wrong one.
    const QStringList ids =
        QDir(dir->filePath("runs")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QCOMPARE(ids.size(), converted.size());
    setup(QDir(dir->path()));
    const Result result = run({"restore"});
    // Takes the text by value, because replace() changes it in place. The path goes in last, so
    // the replacements before it cannot hit a part of it.
    const auto expand = [&](QByteArray text) {
        return text.replace("FIRST", ids.first().toUtf8())
            .replace("LAST", ids.last().toUtf8())
            .replace("RUNS", QFile::encodeName(dir->filePath("runs")));
    };
    for (const QByteArray& text : says)
        QVERIFY2(result.err.contains(expand(text)), result.err.constData());
    for (const QByteArray& text : neverSays)
        QVERIFY2(!result.err.contains(expand(text)), result.err.constData());
}

void TestCli::fullRestoreAreaRefusesTheRun()
{
    // Over the limit of one MiB the settings give the restore area.
    const QByteArray big = encode(japanese.repeated(60000), ECharacterCode::SJIS);
    // The text takes 31 bytes in Shift_JIS: 20 for the comment line, 11 for the second. 60000
    // copies are 1,860,000 bytes, about 1.8 MiB, which is over the limit and appears in the
    // message rounded up to 2 MiB.
    QVERIFY(big.size() > 1024 * 1024);
    make("big/a.cpp", big);
    make("ruvex.json", R"({"undoLimitMiB": 1})");
    const Result result = run({"convert", "--to", "UTF8", "big"});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QByteArray());
    QVERIFY2(result.err.contains("nothing converted: cannot keep the originals for undo: the originals "
                                 "need 2 MiB, more than the restore area's limit of 1 MiB"),
             result.err.constData());
    // Without a kept original a conversion could not be undone, so the run stops before it writes
    // anything.
    QCOMPARE(readAllBytes(dir->filePath("big/a.cpp")), big);
}

// check --bom and --no-bom ask for the BOM of UTF-8; an empty file, which convert leaves empty, passes.
void TestCli::checkBom_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    // Plain ASCII counts as UTF-8 here and so needs the BOM as well; it is listed under the code
    // detected for it. with.cpp passes, and --no-bom in the next row turns the result round.
    QTest::newRow("--bom") << QStringList{"--bom"} << 1
                           << QByteArray("bom/ascii.cpp\tASCII\tno BOM\nbom/plain.cpp\tUTF8\tno BOM\n");
    QTest::newRow("--no-bom") << QStringList{"--no-bom"} << 1 << QByteArray("bom/with.cpp\tUTF8\tBOM\n");
    QTest::newRow("neither") << QStringList{} << 0 << QByteArray();
    QTest::newRow("both") << QStringList{"--bom", "--no-bom"} << 2 << QByteArray();
    QTest::newRow("keep belongs to convert") << QStringList{"--bom=keep"} << 2 << QByteArray();
}

// Uses one folder with all four cases: with a BOM, without, pure ASCII and empty. A row therefore
// shows both what its option finds and what it lets pass.
void TestCli::checkBom()
{
    QFETCH(QStringList, options);
    make("bom/with.cpp", encode(japanese, ECharacterCode::UTF8, true));
    make("bom/plain.cpp", encode(japanese, ECharacterCode::UTF8));
    make("bom/ascii.cpp", "int x;\n");
    make("bom/empty.cpp", "");
    const Result result = run(QStringList{"check", "--to", "UTF8"} + options + QStringList{"bom"});
    // QTEST fetches the expected value from the column of that name, so these two columns need no
    // QFETCH.
    QTEST(result.exitCode, "exitCode");
    QTEST(result.out, "out");
}

void TestCli::keepLineFeedsAndBom_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("bomFile");   // from UTF-8 with a BOM and CRLF
    QTest::addColumn<QByteArray>("plainFile"); // from Shift_JIS with LF

    // Equals the content of keep/bom.cpp before the run. All three rows expect that file back
    // unchanged, so what tells them apart is the plain file.
    const QString crlf = withLineFeeds(japanese, ELineFeedCode::CRLF);
    QTest::newRow("keep both") << QStringList{"--lf", "KEEP", "--bom=keep"}
                               << encode(crlf, ECharacterCode::UTF8, true)
                               << encode(japanese, ECharacterCode::UTF8);
    QTest::newRow("keep line feeds, add BOM")
        << QStringList{"--lf", "keep", "--bom"} << encode(crlf, ECharacterCode::UTF8, true)
        << encode(japanese, ECharacterCode::UTF8, true);
    // Keeping the BOM means as each file has it: plain.cpp gets new line feeds but no BOM, because
    // it had none. The row also covers the form --lf=VALUE, the others the form with a space.
    QTest::newRow("CRLF, keep BOM") << QStringList{"--lf=CRLF", "--bom=keep"}
                                    << encode(crlf, ECharacterCode::UTF8, true)
                                    << encode(crlf, ECharacterCode::UTF8);
}

void TestCli::keepLineFeedsAndBom()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, bomFile);
    QFETCH(QByteArray, plainFile);
    make("keep/bom.cpp", encode(withLineFeeds(japanese, ELineFeedCode::CRLF), ECharacterCode::UTF8, true));
    make("keep/plain.cpp", encode(japanese, ECharacterCode::SJIS));
    const Result result = run(QStringList{"convert", "--to", "UTF8"} + options + QStringList{"keep"});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readAllBytes(dir->filePath("keep/bom.cpp")), bomFile);
    QCOMPARE(readAllBytes(dir->filePath("keep/plain.cpp")), plainFile);
    // A check that keeps line feeds asks only for the code.
    QCOMPARE(run({"check", "--to", "UTF8", "--lf", "KEEP", "keep"}).exitCode, 0);
    // "keep" is the one value --bom takes; another value is a usage error and is not read as a
    // plain --bom.
    QCOMPARE(run({"convert", "--to", "UTF8", "--bom=yes", "keep"}).exitCode, 2);
}

void TestCli::unsafeEntries_data()
{
    // Each row adds its entries to the tree in the working directory.
    QTest::addColumn<Setup>("setup");
    // As in restoreTells_data(), the setup is a function because init() makes the row's folder
    // only after this table is filled.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");    // a line stderr must hold
    QTest::addColumn<QString>("untouched"); // a file that must keep its bytes
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray sjis = encode(japanese, ECharacterCode::SJIS);
    QTest::newRow("link to a folder outside")
        << Setup([](const QDir& d) {
               QDir().mkpath(d.filePath("outside"));
               put(d.filePath("outside/x.cpp"), encode(japanese, ECharacterCode::SJIS));
               QFile::link("../outside", d.filePath("tree/sub/up"));
           })
        << QStringList{"convert", "--to", "UTF8", "tree/sub"} << 0
        << QByteArray("tree/sub/c.cpp\tunchanged\ntree/sub/d.cc\tconverted\n"
                      "tree/sub/f.CPP\tconverted\n")
        << QByteArray() << "outside/x.cpp" << sjis;
    // From tree/sub the target leads up to the working folder, outside the folder named. The link
    // is reported and fails the run, yet the files beside it are still listed.
    QTest::newRow("linked file outside")
        << Setup([](const QDir& d) {
               put(d.filePath("x.cpp"), encode(japanese, ECharacterCode::SJIS));
               QFile::link("../../x.cpp", d.filePath("tree/sub/x.cpp"));
           })
        << QStringList{"detect", "tree/sub"} << 1
        << QByteArray("tree/sub/c.cpp\tUTF8\ntree/sub/d.cc\tUTF16LE\ntree/sub/f.CPP\tJIS\n")
        << QByteArray("ruvex-cli: tree/sub/x.cpp: a link that leads out of the folder\n") << "x.cpp" << sjis;
    // The link and its target are the same file and are both met on the walk. It has to be listed
    // and converted once, under tree/a.cpp, with no line for z.cpp.
    QTest::newRow("linked file inside goes by its real path")
        << Setup([](const QDir& d) { QFile::link("../a.cpp", d.filePath("tree/sub/z.cpp")); })
        << QStringList{"convert", "--to", "UTF8", "tree"} << 0
        << QByteArray("tree/a.cpp\tconverted\ntree/b.h\tconverted\n"
                      "tree/sub/c.cpp\tunchanged\n"
                      "tree/sub/d.cc\tconverted\ntree/sub/f.CPP\tconverted\n")
        << QByteArray() << QString() << QByteArray();
    // Opening a FIFO for reading waits for a writer, and none comes here. A program that opened it
    // without looking at its type first would hang until run() gives up.
    QTest::newRow("FIFO") << Setup([](const QDir& d) {
        ::mkfifo(QFile::encodeName(d.filePath("tree/sub/fifo.cpp")).constData(), 0644);
    }) << QStringList{"detect", "tree/sub"}
                          << 1
                          << QByteArray("tree/sub/c.cpp\tUTF8\ntree/sub/d.cc\tUTF16LE\ntree/sub/f.CPP\tJIS\n")
                          << QByteArray("ruvex-cli: tree/sub/fifo.cpp: not a regular file\n") << QString()
                          << QByteArray();
    // /dev/zero has no end, so reading it whole would not finish. Named directly, a link is held
    // to the same rule as a file found on a walk: its target has to be a regular file.
    QTest::newRow("link to a device")
        << Setup([](const QDir& d) { QFile::link("/dev/zero", d.filePath("zero.cpp")); })
        << QStringList{"detect", "zero.cpp"} << 1 << QByteArray()
        << QByteArray("ruvex-cli: zero.cpp: not a regular file\n") << QString() << QByteArray();
    QTest::newRow("name not in UTF-8")
        << Setup([](const QDir& d) {
               // The two bytes are not valid UTF-8, so a QString could not carry the name to
               // QFile; the file is made with open() from raw bytes. The message has to show such
               // bytes as \x escapes.
               const QByteArray name = QFile::encodeName(d.filePath("tree/sub/")) + "\x93\xfa.cpp";
               ::close(::open(name.constData(), O_CREAT | O_WRONLY, 0644));
           })
        << QStringList{"detect", "tree/sub"} << 1
        << QByteArray("tree/sub/c.cpp\tUTF8\ntree/sub/d.cc\tUTF16LE\ntree/sub/f.CPP\tJIS\n")
        << QByteArray("ruvex-cli: tree/sub/\\x93\\xfa.cpp: name not valid in the file-name encoding\n")
        << QString() << QByteArray();
    // Two names share one file, so a change made through one could reach the other or part the
    // two. The file is refused, and a2.cpp, the name not given, is checked for its old bytes.
    QTest::newRow("hard-linked") << Setup([](const QDir& d) {
        ::link(QFile::encodeName(d.filePath("tree/a.cpp")).constData(),
               QFile::encodeName(d.filePath("a2.cpp")).constData());
    }) << QStringList{"convert", "--to", "UTF8", "tree/a.cpp"}
                                 << 1 << QByteArray()
                                 << QByteArray("ruvex-cli: tree/a.cpp: refused: hard-linked\n") << "a2.cpp"
                                 << sjis;
    QTest::newRow(".git is hidden even with --all")
        << Setup([](const QDir& d) {
               QDir().mkpath(d.filePath("tree/.git/refs"));
               put(d.filePath("tree/.git/HEAD"), "ref: refs/heads/main\n");
           })
        << QStringList{"convert", "--all", "--to", "UTF16LE", "tree/sub"} << 0
        << QByteArray("tree/sub/c.cpp\tconverted\ntree/sub/d.cc\tconverted\n"
                      "tree/sub/f.CPP\tconverted\n")
        << QByteArray() << "tree/.git/HEAD" << QByteArray("ref: refs/heads/main\n");
    // Naming the folder or a file inside it does not lift the protection of version-control data.
    // The skip is told on stderr but is no failure: exit code 0.
    QTest::newRow(".git named is still skipped")
        << Setup([](const QDir& d) {
               QDir().mkpath(d.filePath("tree/.git"));
               put(d.filePath("tree/.git/config"), "[core]\n");
           })
        << QStringList{"convert", "--all", "--to", "UTF16LE", "tree/.git", "tree/.git/config"} << 0
        << QByteArray() << QByteArray("ruvex-cli: tree/.git/config: skipped: in a version-control folder\n")
        << "tree/.git/config" << QByteArray("[core]\n");
    // Entries with a wildcard are dropped and "h" still counts. Were "*" taken, the other files of
    // the tree would be listed too.
    QTest::newRow("wildcard suffix entry ignored")
        << Setup([](const QDir& d) { put(d.filePath("ruvex.json"), R"({"suffixes": ["cpp;*", "*", "h"]})"); })
        << QStringList{"detect", "tree"} << 0 << QByteArray("tree/b.h\tEUC\n") << QByteArray() << QString()
        << QByteArray();
}

void TestCli::unsafeEntries()
{
    QFETCH(Setup, setup);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(QString, untouched);
    QFETCH(QByteArray, bytes);
    setup(QDir(dir->path()));
    const Result result = run(arguments);
    // stdout and stderr are compared before the exit code, so a failing row shows the text, which
    // says more than a number.
    QCOMPARE(result.out, out);
    // Looks for the line anywhere in stderr. An empty err is found in any text, so those rows say
    // nothing about stderr.
    QVERIFY2(result.err.contains(err), result.err.constData());
    QCOMPARE(result.exitCode, exitCode);
    if (!untouched.isEmpty())
        QCOMPARE(readAllBytes(dir->filePath(untouched)), bytes);
}

void TestCli::nullSeparatedOutput()
{
    make("tree/line\nfeed.cpp", encode(japanese, ECharacterCode::SJIS));
    const Result result = run({"detect", "-0", "tree/line\nfeed.cpp", "tree/b.h"});
    QCOMPARE(result.exitCode, 0);
    // The length has to be given: without it the literal would end at its first zero byte. 18
    // bytes of the first name, 4 of its code, 8 and 3 for the second file and a zero after each of
    // the four fields make 37. The line feed in the name shows why the separator is needed.
    QCOMPARE(result.out, QByteArray("tree/line\nfeed.cpp\0SJIS\0tree/b.h\0EUC\0", 37));
}

void TestCli::unreadableAsNobody_data()
{
    QTest::addColumn<QString>("locked"); // made unreadable to everyone but root
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    QTest::newRow("folder, detect") << "tree/sub" << QStringList{"detect", "tree"}
                                    << QByteArray("tree/a.cpp\tSJIS\ntree/b.h\tEUC\n")
                                    << QByteArray("ruvex-cli: tree/sub: ");
    // Each row's readable files pass the check: only the unreadable entry can fail it.
    QTest::newRow("folder, check") << "tree/sub"
                                   << QStringList{"check", "--to", "SJIS", "tree/a.cpp", "tree/sub"}
                                   << QByteArray() << QByteArray("ruvex-cli: tree/sub: ");
    // An unreadable file is given no code, not ASCII.
    QTest::newRow("file, check") << "tree/sub/c.cpp" << QStringList{"check", "--to", "UTF8", "tree/sub/c.cpp"}
                                 << QByteArray() << QByteArray("ruvex-cli: tree/sub/c.cpp: ");
    QTest::newRow("named file") << "tree/sub/c.cpp" << QStringList{"detect", "tree/sub/c.cpp"} << QByteArray()
                                << QByteArray("ruvex-cli: tree/sub/c.cpp: ");
}

// Root reads everything, so the unreadable cases run ruvex-cli as nobody.
void TestCli::unreadableAsNobody()
{
    QFETCH(QString, locked);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    // Two things may be lacking, the tool and the right to change the user. Each skips the test
    // with its reason, as neither says anything about ruvex-cli.
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        QSKIP("setpriv (util-linux) is missing: cannot run ruvex-cli as another user");
    const QStringList nobody{setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
    // Tries the switch with the harmless program "true" first. Without this a refused switch would
    // look like a failure of ruvex-cli.
    QProcess probe;
    probe.start(setpriv, nobody.mid(1) + QStringList{"true"});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        QSKIP("setpriv cannot switch to the user nobody here (not root, or no permission)");

    // Everything readable by nobody except the locked entry.
    for (const QString& relative : {QString(), QStringLiteral("tree"), QStringLiteral("tree/sub")})
        QVERIFY(::chmod(QFile::encodeName(dir->filePath(relative)).constData(), 0755) == 0);
    // Comes after the loop, because the locked entry may be tree/sub itself, which the loop has
    // just opened. The loop is needed since QTemporaryDir makes a folder for its owner alone, and
    // the other user could not enter it.
    QVERIFY(::chmod(QFile::encodeName(dir->filePath(locked)).constData(), 0) == 0);

    const Result result = run(arguments, nobody);
    QCOMPARE(result.out, out);
    QVERIFY2(result.err.contains(err), result.err.constData());
    // The exact code is left open; it must tell of the failure and still come from a normal end,
    // not from a crash or a timeout, which are -1.
    QVERIFY2(result.exitCode != 0 && result.exitCode != -1, result.err.constData());
}

void TestCli::unsureFiles_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");

    // The third column lists the other codes the bytes could be in. Being unsure is a result and
    // not a failure, so detect ends with 0; the check in the next row does fail on the same files.
    QTest::newRow("detect") << QStringList{"detect", "--all", "odd"} << 0
                            << QByteArray("odd/e.c\tUTF8\n"
                                          "odd/l.c\tUNKNOWN\n"
                                          "odd/p.h\tUNKNOWN\n"
                                          "odd/u.h\tEUC\tSJIS,UNKNOWN\n");
    // Uncertain and unknown files cannot be vouched for, whatever the target.
    QTest::newRow("check") << QStringList{"check", "--to", "EUC", "odd/u.h", "odd/l.c", "odd/p.h"} << 1
                           << QByteArray("odd/u.h\tEUC\tSJIS,UNKNOWN\nodd/l.c\tUNKNOWN\nodd/p.h\tUNKNOWN\n");
    QTest::newRow("check a certain file")
        << QStringList{"check", "--to", "UTF8", "odd/e.c"} << 0 << QByteArray();
    QTest::newRow("convert refuses") << QStringList{"convert", "--to",    "UTF8",   "odd/u.h",
                                                    "odd/l.c", "odd/p.h", "odd/e.c"}
                                     << 1 << QByteArray("odd/e.c\tunchanged\n");
    // Naming the source code settles the doubt, so the file that the row before refuses is
    // converted.
    QTest::newRow("convert --from") << QStringList{"convert", "--to", "UTF8", "--from", "EUC", "odd/u.h"} << 0
                                    << QByteArray("odd/u.h\tconverted\n");
    // --from is not believed blindly: the byte 0xE9 before a space is no valid UTF-8, so the file
    // is refused and not damaged.
    QTest::newRow("wrong --from") << QStringList{"convert", "--to", "SJIS", "--from=UTF8", "odd/l.c"} << 1
                                  << QByteArray();
    QTest::newRow("--from UNKNOWN") << QStringList{"convert", "--to", "UTF8", "--from", "UNKNOWN", "odd/l.c"}
                                    << 2 << QByteArray();
    QTest::newRow("--to UNKNOWN") << QStringList{"convert", "--to", "UNKNOWN", "odd/l.c"} << 2
                                  << QByteArray();
    QTest::newRow("--from outside convert")
        << QStringList{"check", "--to", "UTF8", "--from", "EUC", "odd"} << 2 << QByteArray();
}

void TestCli::unsureFiles()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    // One short Japanese comment in EUC gives detection little to go on, and its bytes could also
    // be another code. A longer text might be recognized for certain and would defeat the rows
    // about u.h.
    const QString shortEuc = QStringLiteral("int n = 0; /* 排他的 */\n");
    // Besides the uncertain u.h there are text with single-byte accents, binary data and the
    // accented text in proper UTF-8. The binary entry needs its length of 29, because it contains
    // zero bytes that would otherwise end it early.
    const QList<QPair<QString, QByteArray>> files = {
        {"odd/u.h", encode(shortEuc, ECharacterCode::EUC)},
        {"odd/l.c", QByteArray("/* Jos\xE9 Rodr\xEDguez, Anna Rundstr\xF6m */\nint x;\n")},
        {"odd/p.h", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 29)},
        {"odd/e.c", QStringLiteral("/* Jos\u00e9 Rodr\u00edguez */\nint x;\n").toUtf8()},
    };
    for (const auto& f : files)
        make(f.first, f.second);
    const Result result = run(arguments);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.out, out);
    // A file not reported converted is left byte for byte, and a refusal told once, on stderr.
    for (const auto& f : files) {
        if (!out.contains(f.first.toUtf8() + "\tconverted"))
            QCOMPARE(readAllBytes(dir->filePath(f.first)), f.second);
        // Holds for files that a convert run names and reports neither as converted nor as
        // unchanged: exactly one refusal each. A usage error ends the run before any file is
        // looked at, so exit code 2 is left out.
        if (exitCode != 2 && arguments.first() == "convert" && arguments.contains(f.first) &&
            !out.contains(f.first.toUtf8() + "\tconverted") &&
            !out.contains(f.first.toUtf8() + "\tunchanged"))
            QCOMPARE(result.err.count("ruvex-cli: " + f.first.toUtf8() + ": refused: "), 1);
    }
    // "converted" alone would not prove that the right source code was used; the bytes have to be
    // the original text in UTF-8.
    if (out.contains("odd/u.h\tconverted"))
        QCOMPARE(readAllBytes(dir->filePath("odd/u.h")), shortEuc.toUtf8());
}

void TestCli::fewFileHandles_data()
{
    QTest::addColumn<int>("handles");
    QTest::addRow("eight") << 8;
    QTest::addRow("none spare") << 12;
    QTest::addRow("a few") << 16;
}

// Handles below `limit` that a child would inherit from this process (ctest leaves its log open
// in its tests): they take numbers the limit counts.
static int inheritedHandlesBelow(int limit)
{
    // Counts from 3, after the three standard streams. Handles marked close-on-exec vanish when
    // the child starts its program and are not counted; for a number not in use fcntl gives -1.
    // The limit grows with each handle found, because the raised limit lets in further numbers:
    // with 8, and handles 3 and 8 open, 3 raises it to 9, so 8 is seen too and the result is 2.
    int count = 0;
    for (int fd = 3; fd < limit; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ++count, ++limit;
    }
    return count;
}

// Without handles enough, files are refused with the reason and the run ends cleanly.
void TestCli::fewFileHandles()
{
    QFETCH(int, handles);
    if (QStandardPaths::findExecutable("prlimit").isEmpty())
        QSKIP("no prlimit");
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers check an object's type by reading its memory through a pipe of their own:
    // with no handle left for it they report every such check as a bad object.
    ++handles;
#endif
    // Makes up for the inherited handles, so that the program has as many numbers to itself as the
    // row says, whoever started the test.
    handles += inheritedHandlesBelow(handles);
    // Both %1 are filled by the one arg(): for 16 it is --nofile=16:16. Soft and hard limit are
    // equal, so the program cannot raise its own.
    const Result result =
        run({"convert", "--to", "UTF8", "tree"}, {"prlimit", QString("--nofile=%1:%1").arg(handles)});
    QVERIFY2(result.exitCode == 0 || result.exitCode == 1, result.err.constData());
    // The output ends with a line feed, so the last piece after the split is empty; this is why
    // the loop and the count below leave it out.
    const QList<QByteArray> lines = result.out.split('\n');
    // Five files: each converted or unchanged on stdout, or refused for want of handles on stderr
    // (for the file itself, or for keeping its original for undo).
    for (const QByteArray& line : lines.mid(0, lines.size() - 1))
        QVERIFY2(line.endsWith("\tconverted") || line.endsWith("\tunchanged"), line.constData());
    const int refused = result.err.count("refused: too many open files") +
                        result.err.count("refused: its original could not be kept for undo");
    // How many files get through depends on the limit, so the test fixes just the sum: each file
    // of the tree is accounted for once, and none is lost in silence.
    QCOMPARE(lines.size() - 1 + refused, 5);
}

void TestCli::littleMemory_data()
{
    QTest::addColumn<int>("megabytes"); // of address space
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("done"); // what stdout says of each small file

    // --lf LF gives the big file, which is ASCII with CRLF, something to change; with the code
    // alone asked for it could pass as unchanged.
    const QStringList convert{"convert", "--to", "UTF8", "--lf", "LF", "big"};
    for (const int megabytes : {120, 160, 240}) {
        QTest::addRow("convert, %d MB", megabytes) << megabytes << convert << QByteArray("converted");
        QTest::addRow("convert --dry-run, %d MB", megabytes)
            << megabytes << (convert + QStringList{"--dry-run"}) << QByteArray("would convert");
    }
}

// A file too large for the memory the process may have is refused; the others are converted,
// and the run ends (threads the system would not start are not waited for).
void TestCli::littleMemory()
{
    QFETCH(int, megabytes);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, done);
#ifdef __SANITIZE_ADDRESS__
    QSKIP("the sanitizers reserve more address space than the limit");
#endif
    if (QStandardPaths::findExecutable("prlimit").isEmpty())
        QSKIP("no prlimit");
    {
        // The braces around this part matter: the file is closed, and so written out completely,
        // before the program reads it.
        QFile big(dir->filePath("big/big.cpp"));
        QVERIFY(QDir().mkpath(dir->filePath("big")) && big.open(QIODevice::WriteOnly));
        // The line has 21 bytes and is repeated 65536 times: 1,376,256 bytes a block. The loop
        // stops at the first block that reaches 200 MiB, which is after 153 blocks. That is more
        // than the two lower limits allow, and at 240 MB the rest of the program needs its share
        // too.
        const QByteArray block = QByteArray("int a = 1; // ruvex\r\n").repeated(1 << 16);
        for (qint64 written = 0; written < 200LL * 1024 * 1024; written += block.size())
            QCOMPARE(big.write(block), qint64(block.size()));
    }
    const QStringList small{"big/s1.cpp", "big/s2.cpp", "big/s3.cpp", "big/s4.cpp", "big/s5.cpp"};
    for (const QString& file : small)
        make(file, encode(japanese, ECharacterCode::SJIS));
    // Ended within the bound, or it hung.
    const Result result =
        run(arguments, {"prlimit", QString("--as=%1").arg(qint64(megabytes) * 1024 * 1024)});
    // The refusal of the big file alone makes it 1; a run that was killed or hung would give -1.
    QCOMPARE(result.exitCode, 1);
    QByteArray out;
    for (const QString& file : small)
        out += file.toUtf8() + '\t' + done + '\n';
    // The small files have to appear completely and in order, although the file before them in the
    // same folder failed for want of memory.
    QCOMPARE(result.out, out);
    // Qt warns of each thread it could not start, which changes nothing.
    QByteArray err;
    for (const QByteArray& line : result.err.split('\n')) {
        if (!line.isEmpty() && !line.startsWith("QThread::start: "))
            err += line + '\n';
    }
    QCOMPARE(err, QByteArray("ruvex-cli: big/big.cpp: refused: not enough memory\n"));
    if (!arguments.contains("--dry-run")) {
        for (const QString& file : small)
            QCOMPARE(readAllBytes(dir->filePath(file)), encode(japanese, ECharacterCode::UTF8));
    }
}

// The window does not convert files under an ignored folder; neither does ruvex-cli.
void TestCli::convertSkipsIgnoredFolders()
{
    // Here the ignored folder is an absolute path. Files named by themselves are held to it as
    // well, each skip is told on stderr, and the exit code stays 0.
    const QByteArray settings = "{\"ignorePaths\": [\"" + dir->filePath("tree/sub").toUtf8() + "\"]}";
    make("ruvex.json", settings);
    const Result result = run({"convert", "--to", "UTF8", "tree/a.cpp", "tree/sub/c.cpp", "tree/sub/f.CPP"});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QByteArray("tree/a.cpp\tconverted\n"));
    QCOMPARE(result.err, QByteArray("ruvex-cli: tree/sub/c.cpp: skipped: in an ignored folder\n"
                                    "ruvex-cli: tree/sub/f.CPP: skipped: in an ignored folder\n"));
    QCOMPARE(readAllBytes(dir->filePath("tree/sub/f.CPP")), encode(japanese, ECharacterCode::JIS));
    QCOMPARE(readAllBytes(dir->filePath("tree/a.cpp")), encode(japanese, ECharacterCode::UTF8));
}

// --gitignore: what git ignores is not listed, and stderr says how much was left out.
void TestCli::gitIgnoreLeavesOutAndCounts()
{
    if (!gitIgnoreSupported())
        QSKIP("this build reads no .gitignore");
    // Makes the temporary folder a git repository of its own, so the .gitignore written next is
    // the one at its root.
    QProcess git;
    git.setWorkingDirectory(dir->path());
    git.start("git", {"init", "-q"});
    QVERIFY(git.waitForFinished() && git.exitCode() == 0);
    make(".gitignore", "sub/\n*.h\n");
    const Result result = run({"detect", "--gitignore", "tree"});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QByteArray("tree/a.cpp\tSJIS\n"));
    // An ignored folder counts as one and is not walked into, so its three sources do not appear
    // in the numbers; the one file is b.h.
    QCOMPARE(result.err, QByteArray("ruvex-cli: left out by .gitignore: 1 file(s), 1 folder(s)\n"));
    // Without the option everything is listed, whatever the settings say.
    make("ruvex.json", R"({"gitIgnore": true})");
    // The five are the files with default suffixes. The setting in ruvex.json alone does not
    // switch the filter on.
    QCOMPARE(run({"detect", "tree"}).out.count('\n'), 5);
}

void TestCli::convertSkipsGitIgnoredFiles_data()
{
    QTest::addColumn<QByteArray>("gitignore");
    QTest::addColumn<bool>("tracked");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<bool>("ignored");
    QTest::addRow("in an ignored folder") << QByteArray("sub/\n") << false << false << true;
    QTest::addRow("in an ignored folder, dry run") << QByteArray("sub/\n") << false << true << true;
    // The later line takes a.cpp back out of the pattern, so it is processed as usual while c.cpp
    // stays ignored. The next row's ** stands for the folders between, here sub.
    QTest::addRow("by a pattern") << QByteArray("*.cpp\n!a.cpp\n") << false << false << true;
    QTest::addRow("by a ** pattern") << QByteArray("/tree/**/c.*\n") << false << true << true;
    // git does not ignore a file it already tracks, whatever the patterns say, so this file is
    // converted.
    QTest::addRow("ignored but tracked") << QByteArray("sub/\n") << true << false << false;
    QTest::addRow("not ignored") << QByteArray("*.h\n") << false << false << false;
}

// A file named by itself is held to .gitignore as a listed one is: git says which.
void TestCli::convertSkipsGitIgnoredFiles()
{
    QFETCH(QByteArray, gitignore);
    QFETCH(bool, tracked);
    QFETCH(bool, dryRun);
    QFETCH(bool, ignored);
    if (!gitIgnoreSupported())
        QSKIP("this build reads no .gitignore");
    // Runs git in the test's folder and gives its exit code, or -1 when it did not start, did not
    // end or crashed, so such a case cannot be taken for success.
    const auto git = [this](const QStringList& arguments) {
        QProcess process;
        process.setWorkingDirectory(dir->path());
        process.start("git", arguments);
        const bool ended = process.waitForFinished() && process.exitStatus() == QProcess::NormalExit;
        return ended ? process.exitCode() : -1;
    };
    QCOMPARE(git({"init", "-q"}), 0);
    make(".gitignore", gitignore);
    // -f is needed because the pattern covers the file and git would otherwise refuse to add it.
    // It has to happen before git is asked below, since tracking changes the answer.
    if (tracked)
        QCOMPARE(git({"add", "-f", "tree/sub/c.cpp"}), 0);
    // The oracle: git's own answer for the named file.
    QCOMPARE(git({"check-ignore", "-q", "tree/sub/c.cpp"}) == 0, ignored);
    // SJIS is chosen as target because a.cpp is in it already and stays "unchanged" in each row,
    // while c.cpp is UTF-8 and would be converted if it were not skipped.
    QStringList arguments{"convert", "--gitignore", "--to", "SJIS"};
    if (dryRun)
        arguments << "--dry-run";
    const Result result = run(arguments << "tree/a.cpp" << "tree/sub/c.cpp");
    QCOMPARE(result.exitCode, 0);
    const QByteArray a = "tree/a.cpp\tunchanged\n";
    if (ignored) {
        QCOMPARE(result.out, a);
        QCOMPARE(result.err, QByteArray("ruvex-cli: tree/sub/c.cpp: skipped: ignored by .gitignore\n"));
        QCOMPARE(readAllBytes(dir->filePath("tree/sub/c.cpp")), encode(japanese, ECharacterCode::UTF8));
    } else {
        // The dry run changes the wording for c.cpp and nothing else; stderr has to be empty, as
        // nothing was left out.
        const QByteArray c = dryRun ? "tree/sub/c.cpp\twould convert\n" : "tree/sub/c.cpp\tconverted\n";
        QCOMPARE(result.out, a + c);
        QCOMPARE(result.err, QByteArray());
    }
}

// Supplies a main() with a QCoreApplication, so the tests run without a display. The moc output is
// included after it because the class with Q_OBJECT is defined in a source file and not in a
// header; without it the slots would not link.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
