/*
 * Builds two trees from the same table of small source files, converts one with the command-line
 * program and the other through the main window, and holds both to the outcomes in that table.
 * cases() is the table, makeTree() lays it on disk, and runCli() turns the program's output back
 * into the table's words; the test method, run once per mode, does the same for the window. The
 * order counts: the dry run goes before the real run, and the preview's texts are read before its
 * go-on button is clicked. The window takes its settings from the global gConfig, which is filled
 * before the window is made.
 */
#include "core/Config.h"
#include "jobs/Parallel.h"
#include "rules/EditorConfig.h"
#include "tests/common/EncodedText.h"
#include "tests/common/Settings.h"
#include "tree/ItemFile.h"
#include "tree/RowBatcher.h"
#include "ui/UIMainWindow.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>

#include <unistd.h>

// Every kind of file through the preview, --dry-run and the run, from the window and from
// ruvex-cli: each front end's preview says what its run then does, file by file, and both front
// ends do the same.
namespace {

// Japanese text gives different bytes in EUC-JP, Shift_JIS and UTF-8, and the LF line ends leave
// only the character code to change.
const QString comment = QStringLiteral("// 日本語のコメントです\nint value = 1;\n");

// Makes missing parent folders first, so a name such as ignored/x.cpp needs no step of its own. An
// existing file is replaced, and a short write counts as failure.
bool write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A file of the tree, what converting the tree to Shift_JIS with LF does with it.
struct Case
{
    // Path below the root of the tree, with '/' between folders; it is the key of every outcome
    // and reason map.
    QString name;
    QByteArray bytes;
    QString outcome; // converted, unchanged, refused, left (skipped or never listed)
};

// Each file held to its .editorconfig instead.
const QByteArray editorConfig = "root = true\n[*.cpp]\ncharset = utf-8\nend_of_line = lf\n"
                                "[latin.h]\ncharset = latin1\n";

// The table is built anew on each call with the same content, so the steps of the test can each
// ask for it. A mode other than the two tested for by name gets the last table.
QList<Case> cases(const QString& mode)
{
    // Each file read in the code the user names for it, EUC-JP.
    if (mode == "named")
        return {
            {"plain.cpp", EncodedText::encode(comment, ECharacterCode::EUC), "converted"},
            {"uncertain.h", EncodedText::encode(QStringLiteral("int n = 0; /* 排他的 */\n"), ECharacterCode::EUC),
             "converted"},
            // Named wrongly: not EUC-JP, refused rather than read as it.
            {"wrong.cpp", EncodedText::encode(comment, ECharacterCode::SJIS), "refused"},
        };
    // The [*.cpp] section asks for UTF-8, so Shift_JIS is converted and UTF-8 stays as it is.
    // ignored/x.cpp matches that section too, and is left only because its folder is ignored.
    if (mode == "editorconfig")
        return {
            {"sjis.cpp", EncodedText::encode(comment, ECharacterCode::SJIS), "converted"},
            {"utf8.cpp", comment.toUtf8(), "unchanged"},
            {"empty.cpp", QByteArray(), "unchanged"},
            {"readonly.cpp", EncodedText::encode(comment, ECharacterCode::SJIS), "refused"},
            // A charset ruvex does not handle: refused before the run, by the preview as by the run.
            {"latin.h", EncodedText::encode(comment, ECharacterCode::EUC), "refused"},
            // Asked nothing.
            {"free.h", EncodedText::encode(comment, ECharacterCode::SJIS), "left"},
            {"ignored/x.cpp", EncodedText::encode(comment, ECharacterCode::SJIS), "left"},
        };
    // Pure ASCII, so Shift_JIS changes none of its characters and only the line ends differ: 16
    // bytes become 14 once both CRs are gone.
    QByteArray crlfAscii = "int a;\r\nint b;\r\n";
    // uncertain.h holds the same bytes as in the "named" table, but is refused here because nobody
    // says which code it is in. unknown.h passes its length, 29, since a QByteArray made from the
    // bare literal would stop at the first zero byte. In Shift_JIS 表 ends in 0x5C, a backslash,
    // which at the end of a // comment joins the next line to it. link.cpp has no bytes of its
    // own, as its content lies outside the tree.
    return {
        {"plain.cpp", EncodedText::encode(comment, ECharacterCode::EUC), "converted"},
        {"already.cpp", EncodedText::encode(comment, ECharacterCode::SJIS), "unchanged"},
        {"empty.cpp", QByteArray(), "unchanged"},
        {"readonly.cpp", EncodedText::encode(comment, ECharacterCode::EUC), "refused"},
        {"hardlink.cpp", EncodedText::encode(comment, ECharacterCode::EUC), "refused"},
        {"unholdable.cpp", QStringLiteral("// 絵文字 😀\n").toUtf8(), "refused"},
        {"uncertain.h", EncodedText::encode(QStringLiteral("int n = 0; /* 排他的 */\n"), ECharacterCode::EUC),
         "refused"},
        {"unknown.h", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 29), "refused"},
        // Its 0x5C is named by both previews; converted all the same.
        {"hazard.cpp", QStringLiteral("int a;\n// 表\nint b;\n").toUtf8(), "converted"},
        {"ignored/x.cpp", EncodedText::encode(comment, ECharacterCode::EUC), "left"},
        // Hidden by the ASCII switch, ticked, and converted like any other.
        {"hidden.cpp", crlfAscii, "converted"},
        {"link.cpp", QByteArray(), "left"},
    };
}

// Lays the cases out under `root`, the outside files beside it.
bool makeTree(const QString& root, const QString& mode)
{
    for (const Case& c : cases(mode)) {
        // Made further down as a symbolic link; a regular file of that name would make
        // QFile::link() fail.
        if (c.name == "link.cpp")
            continue;
        if (!write(root + "/" + c.name, c.bytes))
            return false;
    }
    if (mode == "named")
        return true;
    // Write permission is taken away only now, because the loop above had to open the file for
    // writing.
    if (mode == "editorconfig")
        return write(root + "/.editorconfig", editorConfig) &&
               QFile::setPermissions(root + "/readonly.cpp", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // Lies next to the tree and not in it: for ".../tree" it is ".../tree-outside". Its files are
    // thus reached from the tree only through the links.
    const QString outside = root + "-outside";
    if (!write(outside + "/target.cpp", EncodedText::encode(comment, ECharacterCode::EUC)))
        return false;
    if (!QFile::link(outside + "/target.cpp", root + "/link.cpp"))
        return false;
    // QFile::link() makes symbolic links, so the hard link needs the POSIX call, with names in the
    // file system's encoding. hardlink.cpp then shares its content with a second name outside the
    // tree.
    if (::link(QFile::encodeName(root + "/hardlink.cpp").constData(),
               QFile::encodeName(outside + "/hard.cpp").constData()) != 0)
        return false;
    return QFile::setPermissions(root + "/readonly.cpp", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
}

// What one run of ruvex-cli reported. After a timeout the maps stay empty and exitCode stays -1,
// so the comparison with the expected outcomes fails.
struct CliOutcome
{
    QMap<QString, QString> outcome; // by name
    QMap<QString, QString> reason;  // of a refused file, as stderr tells it
    // One entry for each hazard line, in the order printed; a file named twice would be here
    // twice.
    QStringList hazards;
    int exitCode = -1;
};

// Runs the program in the folder above the tree, so that it prints paths starting with "tree/",
// which the parsing below strips. Standard output gives outcomes and hazards, standard error the
// refusals.
CliOutcome runCli(const QString& folder, const QStringList& arguments, const QString& mode)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The output is decoded as UTF-8 below. The next variable points into the temporary folder, so
    // a value in the caller's environment does not reach the child.
    environment.insert("LC_ALL", "C.UTF-8");
    environment.insert("RUVEX_RUNS_DIR", folder + "/runs");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(RUVEX_CLI), arguments);
    CliOutcome found;
    if (!process.waitForFinished(60000))
        return found;
    found.exitCode = process.exitCode();
    // Files the program says nothing about keep this outcome, which is how a skipped or never
    // listed file is recognised.
    for (const Case& c : cases(mode))
        found.outcome[c.name] = "left";
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        // Exactly one tab marks an outcome: "tree/plain.cpp", tab, "would convert" is stored as
        // plain.cpp, converted. The dry run's wording is folded into the run's so that the two
        // maps can be compared. Any other line is taken as a hazard, with the file name up to its
        // first colon.
        const QStringList parts = line.split('\t');
        const QString name = parts.first().mid(QStringLiteral("tree/").size());
        if (parts.size() == 2)
            found.outcome[name] = parts[1] == "would convert" ? QStringLiteral("converted") : parts[1];
        else
            found.hazards << line.section(':', 0, 0).mid(QStringLiteral("tree/").size());
    }
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // The first group is the name below the tree, the second the reason. Lines of another form are
    // passed over, and a refusal found here replaces an outcome read from standard output.
    static const QRegularExpression refused("^ruvex-cli: tree/(.*): refused: (.*)$");
    for (const QString& line : err.split('\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = refused.match(line);
        if (m.hasMatch()) {
            found.outcome[m.captured(1)] = "refused";
            found.reason[m.captured(1)] = m.captured(2);
        }
    }
    return found;
}

// Finds the number after "label: " in the preview's summary. A missing label gives 0, so a caller
// expecting 0 accepts a summary without that line. The label becomes part of the pattern unescaped
// and must hold no special characters.
int countIn(const QString& summary, const QString& label)
{
    const QRegularExpressionMatch m = QRegularExpression(label + ": (\\d+)").match(summary);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

class TestSameRun : public QObject
{
    Q_OBJECT

private slots:
    void previewDryRunAndRunAgree_data();
    void previewDryRunAndRunAgree();
};

void TestSameRun::previewDryRunAndRunAgree_data()
{
    // The strings are the modes that cases() and makeTree() tell apart; the row names are only for
    // the test log.
    QTest::addColumn<QString>("mode");
    QTest::newRow("chosen target") << "target";
    QTest::newRow(".editorconfig target") << "editorconfig";
    QTest::newRow("named code") << "named";
}

void TestSameRun::previewDryRunAndRunAgree()
{
    QFETCH(QString, mode);
    const bool byEditorConfig = mode == "editorconfig";
    if (byEditorConfig && !editorConfigSupported())
        QSKIP("built without libeditorconfig");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString windowRoot = dir.filePath("window/tree");
    const QString cliFolder = dir.filePath("cli");
    QVERIFY(makeTree(windowRoot, mode));
    QVERIFY(makeTree(cliFolder + "/tree", mode));
    // Stands in the window's tree alone and in no table. It is sound when previewed and is
    // rewritten before the run, so it is checked apart from the cases.
    QVERIFY(write(dir.filePath("window/tree/late.cpp"), EncodedText::encode(comment, ECharacterCode::EUC)));
    // Lies in the working folder that runCli() gives the child, and names the ignored folder by
    // its absolute path.
    QVERIFY(write(cliFolder + "/ruvex.json",
                  "{\"ignorePaths\": [\"" + QFile::encodeName(cliFolder + "/tree/ignored") + "\"]}"));
    QMap<QString, QString> expected;
    for (const Case& c : cases(mode))
        expected[c.name] = c.outcome;

    // ruvex-cli: the dry run, then the run.
    QStringList arguments = byEditorConfig ? QStringList{"convert", "--editorconfig", "tree"}
                                           : QStringList{"convert", "--to", "SJIS", "--lf", "LF", "tree"};
    if (mode == "named")
        arguments << "--from" << "EUC";
    const CliOutcome dry = runCli(cliFolder, QStringList(arguments) << "--dry-run", mode);
    // The dry run must leave every byte as it was. link.cpp is passed over because reading it
    // gives the target's content, not the empty bytes of its case.
    for (const Case& c : cases(mode))
        if (c.name != "link.cpp")
            QCOMPARE(read(cliFolder + "/tree/" + c.name), c.bytes);
    const CliOutcome ran = runCli(cliFolder, arguments, mode);
    // Whole maps are compared, so a name the program reports beyond those in the table fails the
    // test as well.
    QCOMPARE(dry.outcome, expected);
    QCOMPARE(ran.outcome, expected);
    QCOMPARE(dry.reason, ran.reason);
    QCOMPARE(dry.exitCode, ran.exitCode);
    // In the other modes the hazards are only held to the window's, further down.
    if (mode == "target")
        QCOMPARE(dry.hazards, QStringList{"hazard.cpp"});

    // The window: the preview, then the run, with every row ticked, hidden ones too.
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(dir.filePath("window"));
    // Goes before the assignments below, which set what this mode needs on top of it.
    TestSettings::reset();
    gConfig.characterCode = QStringLiteral("SJIS");
    gConfig.lineFeedCode = QStringLiteral("LF");
    // This switch is what hides hidden.cpp; the check on its row below makes sure that it did.
    gConfig.ignoreAsciiFlag = mode == "target";
    gConfig.editorConfigFlag = byEditorConfig;
    UIMainWindow window;
    window.start();
    window.show();
    window.listPaths({windowRoot});
    auto* status = window.findChild<QLabel*>("label_status");
    // The link out of the folder is named as not read.
    QTRY_COMPARE_WITH_TIMEOUT(status->text(),
                              QStringLiteral("ファイルのリストアップが完了しました") +
                                  (mode == "target" ? QStringLiteral("、1件読めませんでした") : QString()),
                              20000);
    // Ignored once listed, so that its rows are there and the plan leaves them out; ignored
    // before, the walk does not enter the folder.
    gConfig.ignorePaths = QStringList{windowRoot + "/ignored"};
    auto* tree = window.findChild<QTreeWidget*>("treeWidget");
    QMap<QString, ItemFile*> rows;
    forEachFileItem(tree, [&](ItemFile* file) {
        file->setCheckState(0, Qt::Checked);
        if (mode == "named")
            file->setChosenCode(ECharacterCode::EUC);
        // The + 1 drops the slash after the root, so the key is "ignored/x.cpp", the same form as
        // Case::name. The row pointers are used again after the run to read the tooltips.
        rows[file->path.mid(windowRoot.size() + 1)] = file;
    });
    // Without a row that is really hidden, the count of hidden files would prove nothing in this
    // mode.
    QVERIFY(mode != "target" || (rows.value("hidden.cpp") && rows.value("hidden.cpp")->isHidden()));
    int hidden = 0;
    // Rows under ignored/ are not counted, as the summary has a line of its own for them.
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        hidden += it.value()->isHidden() && !it.key().startsWith("ignored/") ? 1 : 0;
    QTest::mouseClick(window.findChild<QPushButton*>("button_convert"), Qt::LeftButton);
    QPushButton* goOn = nullptr;
    // The dialog comes some time after the click, so the lookup is repeated until the button
    // exists and can be seen.
    QTRY_VERIFY_WITH_TIMEOUT((goOn = window.findChild<QPushButton*>("button_goOn")) && goOn->isVisible(), 20000);
    auto* preview = window.findChild<QDialog*>("dialog_preview");
    const QString summary = preview->findChild<QLabel*>("label_preview")->text();
    const QString details = preview->findChild<QPlainTextEdit*>("text_preview")->toPlainText();
    QMap<QString, QString> previewReason;
    QStringList previewHazards;
    // A line with a tab is a refused file and its reason; a line without one is a hazard, the path
    // ending at the first colon. Paths are absolute here, so the root and its slash are cut off.
    for (const QString& line : details.split('\n', Qt::SkipEmptyParts)) {
        if (line.contains('\t'))
            previewReason[line.section('\t', 0, 0).mid(windowRoot.size() + 1)] = line.section('\t', 1);
        else
            previewHazards << line.section(':', 0, 0).mid(windowRoot.size() + 1);
    }
    // Several lines may name one file, and only the set of files matters here.
    previewHazards.removeDuplicates();
    QCOMPARE(previewHazards, dry.hazards);
    // Changed after the preview: the run refuses it rather than convert what nobody looked at.
    QVERIFY(write(windowRoot + "/late.cpp", EncodedText::encode(comment + "//\n", ECharacterCode::EUC)));
    QTest::mouseClick(goOn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(status->text().contains(QStringLiteral("ファイル変換しました")), 20000);

    QMap<QString, QString> done;
    QMap<QString, QString> runReason;
    // The order of the tests decides. A refused file keeps its bytes, so the tooltip is asked
    // before the content; otherwise it would pass as unchanged. Changed bytes come next, so an
    // ignored file or free.h that was converted after all shows up as converted. link.cpp is kept
    // out of that comparison because its case has no bytes, and having no row it ends as left.
    for (const Case& c : cases(mode)) {
        const QString path = windowRoot + "/" + c.name;
        ItemFile* row = rows.value(c.name);
        const QString tip = row ? row->toolTip(1) : QString();
        const QString refusedText = QStringLiteral("変換できませんでした: ");
        if (tip.startsWith(refusedText)) {
            done[c.name] = "refused";
            runReason[c.name] = tip.mid(refusedText.size());
        } else if (c.name != "link.cpp" && read(path) != c.bytes) {
            done[c.name] = "converted";
        } else if (!row || c.name.startsWith("ignored/") || c.name == "free.h") {
            done[c.name] = "left";
        } else {
            done[c.name] = "unchanged";
        }
    }
    QCOMPARE(done, expected);
    // Within the window the reasons must match word for word. Against ruvex-cli only the file
    // names are compared, since the two word their reasons in different languages.
    QCOMPARE(runReason, previewReason);
    QCOMPARE(QStringList(previewReason.keys()), QStringList(dry.reason.keys()));
    QVERIFY(rows.value("late.cpp")->toolTip(1).startsWith(QStringLiteral("変換できませんでした: ")));
    // The refused file still holds what was written after the preview.
    QCOMPARE(read(windowRoot + "/late.cpp"), EncodedText::encode(comment + "//\n", ECharacterCode::EUC));
    QDir::setCurrent(oldDir);

    // The counts: the preview's, the run's, and ruvex-cli's.
    const int converted = int(std::count(expected.cbegin(), expected.cend(), QStringLiteral("converted")));
    const int unchanged = int(std::count(expected.cbegin(), expected.cend(), QStringLiteral("unchanged")));
    const int refused = int(std::count(expected.cbegin(), expected.cend(), QStringLiteral("refused")));
    // late.cpp is one more to rewrite in the preview, and refused by the run.
    QCOMPARE(countIn(summary, QStringLiteral("書き換えるファイル")), converted + 1);
    QCOMPARE(countIn(summary, QStringLiteral("内容が変わらないファイル")), unchanged);
    QCOMPARE(countIn(summary, QStringLiteral("変換できないファイル")), refused);
    // The "named" table has no file in an ignored folder; the other two have one each.
    QCOMPARE(countIn(summary, QStringLiteral("除外フォルダーのため変換しないファイル")), mode == "named" ? 0 : 1);
    QCOMPARE(countIn(summary, QStringLiteral("非表示のファイル")), hidden);
    // Files left unchanged are named when there are any.
    const QString counted = QStringLiteral("%1ファイル変換しました").arg(converted) +
                            (unchanged > 0 ? QStringLiteral("、%1ファイル変更なし").arg(unchanged) : QString());
    QVERIFY2(status->text().startsWith(counted), qPrintable(status->text()));
    QVERIFY2(status->text().contains(QStringLiteral("%1ファイル変換できませんでした").arg(refused + 1)),
             qPrintable(status->text()));
    // Each table has at least one refused file, so 1 is expected in all modes; the real run's code
    // was held equal to it above.
    QCOMPARE(dry.exitCode, 1);
}

QTEST_MAIN(TestSameRun)
#include "tst_samerun.moc"
