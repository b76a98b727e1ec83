/*
 * Runs the real main window against source files in a temporary folder and checks the status line,
 * the rows and the bytes on disk. A typical test writes files, drops their folder, waits for the
 * listing, presses the convert button, goes on from the preview and waits for the closing status
 * text. Listing, preview and run finish later through the event loop, so results are polled. Tests
 * of cancelling and of a replaced list block the worker threads with semaphores or hooks to stop
 * at a known moment. gConfig, the working folder, the job pool, the hooks and the restore area's
 * environment variable are shared by the process, so tests put back what they change.
 */
#include "core/Config.h"
#include "gitignore/GitIgnore.h"
#include "jobs/Parallel.h"
#include "jobs/RunJournal.h"
#include "lib/FileAccess.h"
#include "lib/KvCheckBox.h"
#include "lib/KvComboBox.h"
#include "rules/EditorConfig.h"
#include "tests/common/EncodedText.h"
#include "tests/common/Settings.h"
#include "tree/ItemFile.h"
#include "tree/ItemFolder.h"
#include "ui/UIMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <atomic>

#include <sys/stat.h>

// The whole job as a user does it: drop a tree, pick the target, convert, close.
namespace {

// The status line at the end of a listing. Tests wait for this exact text before they touch rows
// or press the convert button.
const QString finishedText = QStringLiteral("ファイルのリストアップが完了しました");
// The Japanese text makes the four encodings used here differ in bytes, and both lines end in LF.
// Tests that need CRLF replace the line feeds themselves.
const QString comment = QStringLiteral("// 日本語のコメントです\nint value = 1;\n");

QByteArray encoded(ECharacterCode code, const QString& text)
{
    return EncodedText::encode(text, code);
}

// Makes missing parent folders first, so tests can name nested paths directly. A short write gives
// false, and the file is closed on return, before a listing can look at it.
bool write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened gives a marker text, not an empty array. A vanished file then fails
// a comparison visibly and cannot pass for an empty one.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void dropPickConvertClose();
    void failedFilesAreNotCountedAsConverted();
    void folderSwappedForALinkAfterListing();
    void nothingTicked();
    void keepLineFeedsAndBom();
    void previewCountsAndNamesBeforeWriting();
    void previewNamesFilesTheCompilerMisreads();
    void previewListsFilesByFolderWithTheirChange();
    void folderBoxTintedTicksAndCounts();
    void undoRestoresTheLastRun();
    void tickAllSkipsHiddenRows();
    void runShowsProgressAndCancelStopsBetweenFiles();
    void previewShowsProgressAndCancelWritesNothing();
    void runHeldWhileKeepingOriginals_data();
    void runHeldWhileKeepingOriginals();
    void refusedRowsAreMarkedAndListed();
    void ignoredFolderIsNotConverted();
    void gitIgnoredFileIsNotConverted();
    void unchangedRowKeepsItsCode();
    void uncertainFileConvertsOnlyWithAChosenCode_data();
    void uncertainFileConvertsOnlyWithAChosenCode();
    void convertWaitsForTheListing();
    void rowsInNaturalOrderAndSortedByColumn();
    void emptyTreeHintAndFolderChooser();
    void followsEditorConfig();
    void listingReplacedDuringThePreview_data();
    void listingReplacedDuringThePreview();
    void listingReplacedWhileThePreviewShows();

private:
    // Sends the drop and returns once its listing has ended, so rows can be looked up straight
    // after it.
    void dropAndWait(const QString& path);
    // The preview that 変換 opens, once it shows; and pressing 変換, then 変換する in it.
    void waitForPreview(QPushButton** goOn);
    void convertAndGoOn();
    QString status() { return window->findChild<QLabel*>("label_status")->text(); }
    // Null when no listed file has this name. Tests look rows up again after a new listing instead
    // of keeping the pointer.
    ItemFile* row(const QString& name);
    template <typename T> T* child(const char* name) { return window->findChild<T*>(QLatin1String(name)); }

    QTemporaryDir* dir = nullptr;
    // The working folder from before the test, needed again before the temporary one is removed.
    QString oldDir;
    UIMainWindow* window = nullptr;
};

// Settings are reset and loaded before the window is built, so the window starts from them. The
// suffix list is set after the load, which would otherwise decide it. It limits the listings to
// cpp and h files.
void TestMainWindow::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    oldDir = QDir::currentPath();
    QDir::setCurrent(dir->path());
    // A first start: no settings file, the fields as they are before loading.
    TestSettings::reset();
    Config::load();
    gConfig.suffixes = QStringList{"cpp", "h"};
    window = new UIMainWindow;
    window->start();
    window->show();
    // Keyboard shortcuts such as Ctrl+O need an active window, not just a visible one.
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// The window goes first, while its folder still exists. The old working folder is restored before
// the temporary one is deleted, or the process would be left standing in a removed folder.
void TestMainWindow::cleanup()
{
    window->close();
    delete window;
    QDir::setCurrent(oldDir);
    delete dir;
}

void TestMainWindow::dropAndWait(const QString& path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    auto* tree = child<QTreeWidget>("treeWidget");
    // Drag enter comes first, as in a real drop, and the mime data has to outlive both events
    // because they hold a pointer to it. sendEvent() delivers at once, so the busy text can be
    // checked without waiting. Seeing it first also means that the finished text awaited below
    // belongs to this listing and not to an earlier one.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree, &enter);
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree, &dropped);
    QCOMPARE(status(), QStringLiteral("ファイルのリストアップ処理中"));
    QTRY_COMPARE_WITH_TIMEOUT(status(), finishedText, 20000);
}

// `*goOn` must be null on entry, or the wait ends at once with the old button. An earlier dialog
// can still be a child of the window, so the button is picked by being visible and not by name
// alone.
void TestMainWindow::waitForPreview(QPushButton** goOn)
{
    const auto shown = [&] {
        for (QPushButton* button : window->findChildren<QPushButton*>("button_goOn")) {
            if (button->isVisible())
                *goOn = button;
        }
        return *goOn != nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(shown(), 20000);
}

void TestMainWindow::convertAndGoOn()
{
    QTest::mouseClick(child<QPushButton>("button_convert"), Qt::LeftButton);
    QPushButton* goOn = nullptr;
    waitForPreview(&goOn);
    QTest::mouseClick(goOn, Qt::LeftButton);
}

// Searches the folders from the top and returns the first file with this name, without looking at
// its path. Two listed files of the same name in different folders would be confused, so tests
// give the files they look up different names.
ItemFile* TestMainWindow::row(const QString& name)
{
    auto* tree = child<QTreeWidget>("treeWidget");
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (auto* folder = dynamic_cast<ItemFolder*>(tree->topLevelItem(i))) {
            for (ItemFile* file : folder->files()) {
                if (file->fileName() == name)
                    return file;
            }
        }
    }
    return nullptr;
}

void TestMainWindow::dropPickConvertClose()
{
    const QString root = dir->filePath("src");
    QVERIFY(write(root + "/sjis.cpp", encoded(ECharacterCode::SJIS, comment)));
    QVERIFY(write(root + "/sub/euc.h", encoded(ECharacterCode::EUC, comment)));
    QVERIFY(write(root + "/utf8.h", comment.toUtf8()));
    QVERIFY(write(root + "/plain.cpp", "int main() { return 0; }\n"));
    QVERIFY(write(root + "/notes.txt", "not listed\n"));

    dropAndWait(root);
    QCOMPARE(gConfig.lastInput, QStringList{root});
    QCOMPARE(row("sjis.cpp")->text(1), QString("Shift JIS"));
    QCOMPARE(row("euc.h")->text(1), QString("EUC-JP"));
    QCOMPARE(row("utf8.h")->text(1), QString("UTF-8"));
    QCOMPARE(row("plain.cpp")->text(1), QString("ASCII"));
    QVERIFY(!row("notes.txt"));
    // The tint marks a row that the current target would change. With UTF-8 as target the Shift
    // JIS file has it and the UTF-8 file does not.
    const QColor tint("#FCC");
    QCOMPARE(row("sjis.cpp")->background(1).color(), tint);
    QCOMPARE(row("utf8.h")->background(1).color(), QColor(Qt::transparent));

    // The user hides ASCII files and files already in the target code, picks CRLF, converts.
    QTest::mouseClick(child<KvCheckBox>("checkBox_2"), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseClick(child<KvCheckBox>("checkBox"), Qt::LeftButton, {}, QPoint(4, 4));
    QVERIFY(row("plain.cpp")->isHidden());
    QVERIFY(row("utf8.h")->isHidden());
    QVERIFY(!row("sjis.cpp")->isHidden());
    child<KvComboBox>("comboBox_2")->setCurrentText("CRLF");
    QCOMPARE(gConfig.lineFeedCode, QString("CRLF"));
    // Both buttons act on visible rows only, so the ticks of the two hidden files survive them.
    // These are then removed by hand, which leaves sjis.cpp and euc.h as the two files that the
    // run reports.
    QTest::mouseClick(child<QPushButton>("button_uncheck"), Qt::LeftButton);
    QCOMPARE(row("plain.cpp")->checkState(0), Qt::Checked); // hidden rows keep their tick
    QTest::mouseClick(child<QPushButton>("button_all"), Qt::LeftButton);
    row("utf8.h")->setCheckState(0, Qt::Unchecked);
    row("plain.cpp")->setCheckState(0, Qt::Unchecked);
    convertAndGoOn();

    QTRY_COMPARE(status(), QStringLiteral("2ファイル変換しました"));
    // The expected bytes are built from the text, not read back from the result: UTF-8 with the
    // two LF turned into CRLF.
    QByteArray crlf = comment.toUtf8();
    crlf.replace("\n", "\r\n");
    QCOMPARE(read(root + "/sjis.cpp"), crlf);
    QCOMPARE(read(root + "/sub/euc.h"), crlf);
    QCOMPARE(read(root + "/utf8.h"), comment.toUtf8());
    QCOMPARE(row("sjis.cpp")->text(1), QString("UTF-8"));
    QVERIFY(row("sjis.cpp")->isHidden()); // now in the target code

    // The window is closed before saving, and the saved tree header layout must then not be empty.
    window->close();
    QVERIFY(Config::save());
    const QJsonObject saved = QJsonDocument::fromJson(read(Config::fileName())).object();
    // The number of settings in the file. Adding or dropping one means changing this number as
    // well.
    QCOMPARE(saved.size(), 13);
    QCOMPARE(saved.value("lineFeedCode").toString(), QString("CRLF"));
    QCOMPARE(saved.value("ignoreFlag").toBool(), true);
    QCOMPARE(saved.value("lastInput").toArray().first().toString(), root);
    QVERIFY(!saved.value("fileTreeHeader").toString().isEmpty());
}

// One run with three outcomes: the emoji has no place in Shift_JIS and is refused, the UTF-8 file
// is converted, and the Shift_JIS file has nothing to change. The status line must name the three
// counts separately, and the refused file keeps its bytes.
void TestMainWindow::failedFilesAreNotCountedAsConverted()
{
    const QString root = dir->filePath("src");
    const QByteArray emoji = QStringLiteral("// 絵文字 😀 は Shift_JIS にない\n").toUtf8();
    QVERIFY(write(root + "/emoji.cpp", emoji));
    QVERIFY(write(root + "/utf8.cpp", comment.toUtf8()));
    // Already as asked: not rewritten, and counted apart.
    QVERIFY(write(root + "/sjis.cpp", encoded(ECharacterCode::SJIS, comment)));
    const QFileInfo sjisBefore(root + "/sjis.cpp");
    dropAndWait(root);
    child<KvComboBox>("comboBox")->setCurrentText("Shift JIS");
    child<KvComboBox>("comboBox_2")->setCurrentText("LF");
    // Has to be set before the run, since the message may come at any moment after the start. If
    // it does not come, the test fails.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^not converted: .*emoji.cpp - "));
    convertAndGoOn();

    QTRY_COMPARE(status(),
                 QStringLiteral("1ファイル変換しました、1ファイル変更なし、1ファイル変換できませんでした"));
    QCOMPARE(read(root + "/emoji.cpp"), emoji); // untouched
    QCOMPARE(read(root + "/utf8.cpp"), encoded(ECharacterCode::SJIS, comment));
    QCOMPARE(row("emoji.cpp")->text(1), QString("UTF-8"));
    const QFileInfo sjisAfter(root + "/sjis.cpp");
    QCOMPARE(sjisAfter.lastModified(), sjisBefore.lastModified());
    QCOMPARE(sjisAfter.metadataChangeTime(), sjisBefore.metadataChangeTime());
}

// A listed folder swapped for a link to another tree before the run: nothing there is written.
void TestMainWindow::folderSwappedForALinkAfterListing()
{
    const QString root = dir->filePath("src");
    const QByteArray sjis = encoded(ECharacterCode::SJIS, comment);
    QVERIFY(write(root + "/sub/a.cpp", sjis));
    QVERIFY(write(dir->filePath("outside/sub/a.cpp"), sjis));
    // The file behind the link differs in time too: the link is what must be reported.
    QFile outside(dir->filePath("outside/sub/a.cpp"));
    QVERIFY(outside.open(QIODevice::ReadWrite));
    QVERIFY(
        outside.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    outside.close();
    dropAndWait(root);
    // The path root/sub/a.cpp still leads to a file with the same bytes, but now through the link.
    // Comparing contents would not notice the swap, so the run has to look at the path itself.
    QVERIFY(QDir(root).rename("sub", "sub.old"));
    QVERIFY(QFile::link(dir->filePath("outside/sub"), root + "/sub"));
    child<KvComboBox>("comboBox")->setCurrentText("UTF-8");
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^not converted: .*a.cpp - リストアップの後で移動されたか"));
    convertAndGoOn();
    QTRY_COMPARE(status(), QStringLiteral("0ファイル変換しました、1ファイル変換できませんでした"));
    // Neither copy may change: not the one behind the link, nor the listed file, which now lies
    // under the renamed folder.
    QCOMPARE(read(dir->filePath("outside/sub/a.cpp")), sjis);
    QCOMPARE(read(root + "/sub.old/a.cpp"), sjis);
}

void TestMainWindow::nothingTicked()
{
    // With no rows the answer comes within the click: no preview opens, and no waiting is needed.
    QTest::mouseClick(child<QPushButton>("button_convert"), Qt::LeftButton);
    QCOMPARE(status(), QStringLiteral("変換するファイルはありません"));
}

// With both settings on keep, only the character code is converted. The UTF-8 file with BOM and
// CRLF stays byte for byte as it is. The Shift_JIS file becomes UTF-8 with its LF, and keeping the
// BOM state means that it gets none.
void TestMainWindow::keepLineFeedsAndBom()
{
    const QString root = dir->filePath("src");
    const QByteArray withBom = "\xEF\xBB\xBF" + QString(comment).replace("\n", "\r\n").toUtf8();
    QVERIFY(write(root + "/bom.cpp", withBom));
    QVERIFY(write(root + "/sjis.cpp", encoded(ECharacterCode::SJIS, comment)));
    dropAndWait(root);
    child<KvComboBox>("comboBox_2")->setCurrentText("変更しない");
    auto* bom = child<KvCheckBox>("checkBox_BOM");
    // Two clicks take the box from unticked through ticked to the middle state, which means keep.
    bom->click();
    bom->click();
    QCOMPARE(bom->checkState(), Qt::PartiallyChecked);
    // Kept as it is, the UTF-8 file needs nothing.
    QCOMPARE(row("bom.cpp")->background(1).color(), QColor(Qt::transparent));
    convertAndGoOn();
    QTRY_COMPARE(status(), QStringLiteral("1ファイル変換しました、1ファイル変更なし"));
    QCOMPARE(read(root + "/bom.cpp"), withBom);
    QCOMPARE(read(root + "/sjis.cpp"), comment.toUtf8());
}

void TestMainWindow::previewCountsAndNamesBeforeWriting()
{
    const QString root = dir->filePath("src");
    const QByteArray hazard = encoded(ECharacterCode::SJIS, QStringLiteral("int a;\n// 表\nint b;\n"));
    const QByteArray emoji = QStringLiteral("// 絵文字 😀\n").toUtf8();
    QVERIFY(write(root + "/hazard.cpp", hazard));
    QVERIFY(write(root + "/emoji.cpp", emoji));
    QVERIFY(write(root + "/same.cpp", encoded(ECharacterCode::SJIS, comment)));
    QVERIFY(write(root + "/plain.cpp", "int a;\n"));
    dropAndWait(root);
    // The row of a Shift_JIS file shows its hazard.
    QVERIFY(!row("hazard.cpp")->icon(1).isNull());
    QVERIFY(row("hazard.cpp")->toolTip(1).contains("2行: 「表」の 0x5C が // コメントの行末に"));
    QVERIFY(row("same.cpp")->icon(1).isNull());
    child<KvComboBox>("comboBox")->setCurrentText("Shift JIS");
    child<KvComboBox>("comboBox_2")->setCurrentText("LF");
    child<KvCheckBox>("checkBox_2")->click(); // hides plain.cpp, still ticked

    QTest::mouseClick(child<QPushButton>("button_convert"), Qt::LeftButton);
    QPushButton* goOn = nullptr;
    waitForPreview(&goOn);
    auto* dialog = window->findChild<QDialog*>("dialog_preview");
    const QString summary = dialog->findChild<QLabel*>("label_preview")->text();
    // The target is Shift JIS with LF. hazard.cpp, same.cpp and plain.cpp already match, which
    // makes 3 unchanged, and emoji.cpp cannot be converted, so 0 + 3 + 1 = 4 ticked files.
    // plain.cpp also counts as hidden and hazard.cpp as a file with a changed meaning: these two
    // lines overlap the others and do not add to the total.
    QVERIFY2(summary.contains("チェックした 4ファイルを変換すると:"), qPrintable(summary));
    QVERIFY2(summary.contains("書き換えるファイル: 0"), qPrintable(summary));
    QVERIFY2(summary.contains("内容が変わらないファイル: 3"), qPrintable(summary));
    QVERIFY2(summary.contains("変換できないファイル: 1"), qPrintable(summary));
    QVERIFY2(summary.contains("変換先の文字コードにない文字があります: 1"), qPrintable(summary));
    QVERIFY2(summary.contains("スイッチで非表示のファイル: 1"), qPrintable(summary));
    QVERIFY2(summary.contains("意味が変わる行のあるファイル: 1"), qPrintable(summary));
    const QString details = dialog->findChild<QPlainTextEdit*>("text_preview")->toPlainText();
    // The place is line:column, both counted from 1, with the emoji as one character. Two slashes,
    // a space, three kanji and another space come before it, which makes it column 8.
    QVERIFY2(
        details.contains(
            root + "/emoji.cpp\t変換先の文字コードにない文字があります: 1:8 '😀' は Shift JIS にありません"),
        qPrintable(details));
    QVERIFY2(details.contains(root + "/hazard.cpp:2: 「表」の 0x5C が // コメントの行末に"),
             qPrintable(details));
    // Cancelled: nothing is written.
    dialog->reject();
    QCOMPARE(read(root + "/hazard.cpp"), hazard);
    QCOMPARE(read(root + "/emoji.cpp"), emoji);
    QVERIFY(child<QPushButton>("button_convert")->isEnabled());
}

// Shift_JIS sources of a Visual Studio project without /utf-8, converted to UTF-8: without a BOM
// the preview names each file and the project, with one it names none.
void TestMainWindow::previewNamesFilesTheCompilerMisreads()
{
    const QString root = dir->filePath("src");
    // The project names the sources by a wildcard and app.h by name. unlisted.h lies in the same
    // folder but belongs to no project, so it must not be reported.
    QVERIFY(write(root + "/app.vcxproj", "<Project><ItemGroup><ClCompile Include=\"*.cpp\" />"
                                         "<ClInclude Include=\"app.h\" /></ItemGroup></Project>\n"));
    for (const char* name : {"/a.cpp", "/b.cpp", "/app.h", "/unlisted.h"})
        QVERIFY(write(root + name, encoded(ECharacterCode::SJIS, comment)));
    dropAndWait(root);
    child<KvComboBox>("comboBox")->setCurrentText("UTF-8");
    // The project named from the folder dropped.
    const QString misread =
        QStringLiteral("\tVisual Studio は CP932 で読みます (app.vcxproj に /utf-8 なし)");
    // The second preview comes from the first one's offer of a BOM.
    for (bool bom : {false, true}) {
        // The row tells it too.
        QCOMPARE(row("a.cpp")->toolTip(ItemFile::CodeColumn).contains(misread.mid(1)), !bom);
        QVERIFY(!row("unlisted.h")->toolTip(ItemFile::CodeColumn).contains("Visual Studio"));
        // Only the first round presses the convert button. The second preview is opened by the
        // offer button clicked at the end of the first round.
        if (!bom)
            QTest::mouseClick(child<QPushButton>("button_convert"), Qt::LeftButton);
        QPushButton* goOn = nullptr;
        waitForPreview(&goOn);
        auto* dialog = qobject_cast<QDialog*>(goOn->window());
        QVERIFY(dialog);
        const QString summary = dialog->findChild<QLabel*>("label_preview")->text();
        const QString details = dialog->findChild<QPlainTextEdit*>("text_preview")->toPlainText();
        // Three files are in the project: a.cpp, b.cpp and app.h. With a BOM the compiler knows
        // the encoding, so the whole line is gone in the second round.
        QCOMPARE(summary.contains("として読むファイル: 3 (BOM 付き UTF-8 ならビルドが保たれます)"), !bom);
        QCOMPARE(details.contains(root + "/a.cpp" + misread), !bom);
        QCOMPARE(details.contains(root + "/b.cpp" + misread), !bom);
        QCOMPARE(details.contains(root + "/app.h" + misread), !bom);
        QVERIFY2(!details.contains("unlisted.h"), qPrintable(details));
        QVERIFY2(!bom || !details.contains("Visual Studio"), qPrintable(details));
        // Both lists are read without scrolling each row.
        auto* files = dialog->findChild<QTreeWidget*>("tree_preview");
        QTRY_VERIFY(files->isVisible());
        // The height is measured in rows, since pixel sizes depend on the font and style: at least
        // six rows must fit without scrolling.
        const int rowHeight = files->visualItemRect(files->topLevelItem(0)).height();
        const int shown = files->viewport()->height();
        QVERIFY2(shown >= 6 * rowHeight, qPrintable(QString::number(shown)));
        auto* offer = dialog->findChild<QPushButton*>("button_withBom");
        QCOMPARE(offer != nullptr, !bom);
        if (!bom) {
            const QPointer<QDialog> first(dialog);
            QTest::mouseClick(offer, Qt::LeftButton);
            // Waiting until the first dialog is deleted keeps the next round from finding its
            // button in place of the new one. The BOM box in the command bar must be ticked too,
            // so the offer changes the real setting and not just this preview.
            QTRY_VERIFY(first.isNull());
            QCOMPARE(child<KvCheckBox>("checkBox_BOM")->checkState(), Qt::Checked);
            continue;
        }
        dialog->reject();
        QTRY_VERIFY(child<QPushButton>("button_convert")->isEnabled());
    }
}

// Only the files the run rewrites, under their folders, each with what changes in it.
void TestMainWindow::previewListsFilesByFolderWithTheirChange()
{
    const QString root = dir->filePath("src");
    // The four files differ in what they need. This one has to change both code and line feed,
    // lf.cpp only its code, bom.cpp only loses its BOM, and same.cpp already fits and must be
    // missing from the list.
    QVERIFY(write(root + "/a/sjis.cpp", encoded(ECharacterCode::SJIS, QString(comment).replace("\n", "\r\n"))));
    QVERIFY(write(root + "/a/lf.cpp", encoded(ECharacterCode::EUC, comment)));
    QVERIFY(write(root + "/b/bom.cpp", "\xEF\xBB\xBF" + comment.toUtf8()));
    QVERIFY(write(root + "/b/same.cpp", comment.toUtf8()));
    dropAndWait(root);
    child<KvComboBox>("comboBox")->setCurrentText("UTF-8");
    child<KvComboBox>("comboBox_2")->setCurrentText("LF");
    QTest::mouseClick(child<QPushButton>("button_convert"), Qt::LeftButton);
    QPushButton* goOn = nullptr;
    waitForPreview(&goOn);
    auto* dialog = window->findChild<QDialog*>("dialog_preview");
    auto* tree = dialog->findChild<QTreeWidget*>("tree_preview");
    QVERIFY(tree && !tree->isHidden());
    QStringList shown;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* folder = tree->topLevelItem(i);
        QVERIFY(folder->isExpanded());
        shown << folder->text(0) + " | " + folder->text(1);
        for (int j = 0; j < folder->childCount(); ++j)
            shown << "  " + folder->child(j)->text(0) + " | " + folder->child(j)->text(1);
    }
    // The number beside a folder counts the files shown under it, not those on disk: folder b
    // holds two files but shows 1. The two numbers add up to the 3 rewritten files of the summary.
    QCOMPARE(shown, QStringList({QDir::toNativeSeparators(root + "/a") + " | 2 ファイル",
                                 "  lf.cpp | EUC-JP → UTF-8",
                                 "  sjis.cpp | Shift JIS → UTF-8、CRLF → LF",
                                 QDir::toNativeSeparators(root + "/b") + " | 1 ファイル",
                                 "  bom.cpp | BOM を除去"}));
    const QString summary = dialog->findChild<QLabel*>("label_preview")->text();
    QVERIFY2(summary.contains("書き換えるファイル: 3"), qPrintable(summary));
    dialog->reject();
}

// A folder's box shows and sets its files' ticks; 色付きだけ選択 ticks the tinted rows; the status
// bar counts listed, ticked and tinted files.
void TestMainWindow::folderBoxTintedTicksAndCounts()
{
    const QString root = dir->filePath("src");
    QVERIFY(write(root + "/a/sjis.cpp", encoded(ECharacterCode::SJIS, comment)));
    QVERIFY(write(root + "/a/utf8.cpp", comment.toUtf8()));
    QVERIFY(write(root + "/b/euc.cpp", encoded(ECharacterCode::EUC, comment)));
    child<KvComboBox>("comboBox")->setCurrentText("UTF-8");
    child<KvComboBox>("comboBox_2")->setCurrentText("LF");
    dropAndWait(root);
    auto* counts = window->findChild<QLabel*>("label_counts");
    // With UTF-8 and LF as target the two tinted files are sjis.cpp and euc.cpp. The label is
    // polled, as it may follow the rows with a delay.
    QTRY_COMPARE(counts->text(), QStringLiteral("3 ファイル、チェック 3、色付き 2"));
    QTreeWidgetItem* folder = row("sjis.cpp")->parent();
    QCOMPARE(folder->checkState(0), Qt::Checked);
    // Setting the parent's box reaches its own files only: euc.cpp in the other folder keeps its
    // tick. Ticking one of the two files then puts the parent in the middle state.
    folder->setCheckState(0, Qt::Unchecked);
    QCOMPARE(row("sjis.cpp")->checkState(0), Qt::Unchecked);
    QCOMPARE(row("utf8.cpp")->checkState(0), Qt::Unchecked);
    QCOMPARE(row("euc.cpp")->checkState(0), Qt::Checked);
    row("utf8.cpp")->setCheckState(0, Qt::Checked);
    QCOMPARE(folder->checkState(0), Qt::PartiallyChecked);
    QTRY_COMPARE(counts->text(), QStringLiteral("3 ファイル、チェック 2、色付き 2"));
    // The button also removes ticks: utf8.cpp was ticked by hand but is not tinted. The count of
    // ticked files stays 2 although the set has changed, so the boxes are checked one by one.
    QTest::mouseClick(child<QPushButton>("button_tinted"), Qt::LeftButton);
    QCOMPARE(row("sjis.cpp")->checkState(0), Qt::Checked);
    QCOMPARE(row("utf8.cpp")->checkState(0), Qt::Unchecked);
    QCOMPARE(row("euc.cpp")->checkState(0), Qt::Checked);
    QTRY_COMPARE(counts->text(), QStringLiteral("3 ファイル、チェック 2、色付き 2"));
}

void TestMainWindow::undoRestoresTheLastRun()
{
    QTemporaryDir area;
    QVERIFY(area.isValid());
    // The test's own restore area, given back to the others at its end.
    struct Area
    {
        QByteArray old = qgetenv("RUVEX_RUNS_DIR");
        ~Area() { qputenv("RUVEX_RUNS_DIR", old); }
    } restoreArea;
    qputenv("RUVEX_RUNS_DIR", area.path().toLocal8Bit());
    const QString root = dir->filePath("src");
    const QByteArray sjis = encoded(ECharacterCode::SJIS, comment);
    const QByteArray euc = encoded(ECharacterCode::EUC, comment);
    QVERIFY(write(root + "/sjis.cpp", sjis));
    QVERIFY(write(root + "/euc.cpp", euc));
    dropAndWait(root);
    convertAndGoOn();
    QTRY_COMPARE(status(), QStringLiteral("2ファイル変換しました"));
    // An edit after the run makes this file's contents differ from what the run wrote. Undo must
    // leave it alone, or the user's later work would be lost.
    const QByteArray edited = "// edited after the run\n";
    QVERIFY(write(root + "/euc.cpp", edited));

    auto* undo = window->findChild<QAction*>("actionUndo");
    QVERIFY(undo);
    QCOMPARE(undo->shortcut(), QKeySequence(QKeySequence::Undo));
    undo->trigger();
    // trigger() returns with the question still open, so the dialog is looked up and answered from
    // here. It asks about both files of the run. That one of them cannot go back shows only in the
    // result: 1 restored, 1 left.
    QMessageBox* ask = nullptr;
    QTRY_VERIFY((ask = window->findChild<QMessageBox*>("dialog_undo")) && ask->isVisible());
    QVERIFY2(ask->text().contains("2ファイルを元に戻しますか"), qPrintable(ask->text()));
    QTest::mouseClick(ask->button(QMessageBox::Yes), Qt::LeftButton);
    QTRY_COMPARE(status(), QStringLiteral("1ファイル元に戻しました、1ファイル戻せませんでした"));
    QCOMPARE(read(root + "/sjis.cpp"), sjis);
    QCOMPARE(read(root + "/euc.cpp"), edited);
    QCOMPARE(row("sjis.cpp")->text(1), QString("Shift JIS"));
    QVERIFY(row("euc.cpp")->toolTip(1).contains("変換後に変更されているため、戻さずにそのまま残しました"));
    // Nothing is left to undo.
    window->findChild<QAction*>("actionUndo")->trigger();
    QCOMPARE(status(), QStringLiteral("元に戻せる変換はありません"));
}

void TestMainWindow::tickAllSkipsHiddenRows()
{
    const QString root = dir->filePath("src");
    QVERIFY(write(root + "/plain.cpp", "int a;\n"));
    QVERIFY(write(root + "/utf8.cpp", comment.toUtf8()));
    dropAndWait(root);
    // Both rows are visible here, so both lose their ticks. ASCII files are hidden next, and
    // ticking all must then reach utf8.cpp but not the hidden plain.cpp.
    QTest::mouseClick(child<QPushButton>("button_uncheck"), Qt::LeftButton);
    child<KvCheckBox>("checkBox_2")->click(); // hide ASCII
    QTest::mouseClick(child<QPushButton>("button_all"), Qt::LeftButton);
    QCOMPARE(row("plain.cpp")->checkState(0), Qt::Unchecked);
    QCOMPARE(row("utf8.cpp")->checkState(0), Qt::Checked);
}

// With the switch on, each file is tinted and converted by its own .editorconfig.
void TestMainWindow::followsEditorConfig()
{
    if (!editorConfigSupported())
        QSKIP("built without libeditorconfig");
    const QString root = dir->filePath("ec");
    // The sections give four cases. a.cpp is asked for code, BOM and line feed, crlf.h for the
    // line feed only, and latin.h for a charset that the program cannot write. free.h matches no
    // section and so is asked nothing.
    QVERIFY(write(root + "/.editorconfig", "root = true\n[*.cpp]\ncharset = utf-8-bom\nend_of_line = crlf\n"
                                           "[crlf.h]\nend_of_line = crlf\n[latin.h]\ncharset = latin1\n"));
    QVERIFY(write(root + "/a.cpp", encoded(ECharacterCode::SJIS, comment)));
    QVERIFY(write(root + "/free.h", encoded(ECharacterCode::SJIS, comment)));
    QByteArray eucCrlf = encoded(ECharacterCode::EUC, comment);
    eucCrlf.replace("\n", "\r\n");
    QVERIFY(write(root + "/crlf.h", eucCrlf));
    QVERIFY(write(root + "/latin.h", encoded(ECharacterCode::EUC, comment)));
    dropAndWait(root);
    // As the command bar's target (UTF-8, LF) would have it, every file differs.
    QVERIFY(row("crlf.h")->needsConversion(RowTargetSettings::current()));
    auto* action = child<QAction>("actionEditorConfig");
    QVERIFY(action && action->isVisible());
    action->trigger();
    QVERIFY(gConfig.editorConfigFlag);
    // The switch starts a new listing. Rows and target settings are both fetched again after it,
    // because the ones read before belong to the old mode.
    QTRY_COMPARE_WITH_TIMEOUT(status(), finishedText, 20000);
    const RowTargetSettings settings = RowTargetSettings::current();
    QVERIFY(row("a.cpp")->needsConversion(settings));
    QVERIFY(!row("free.h")->needsConversion(settings)); // asked nothing
    QVERIFY(!row("crlf.h")->needsConversion(settings)); // already as asked
    // latin.h counts as needing conversion although it cannot be done. It is refused in the run,
    // with a reason in its tooltip, and not passed over in silence.
    QVERIFY(row("latin.h")->needsConversion(settings));

    convertAndGoOn();
    // One file for each outcome: a.cpp converted, crlf.h unchanged, free.h not covered and latin.h
    // refused, four in all.
    QTRY_COMPARE(status(),
                 QStringLiteral(
                     "1ファイル変換しました、1ファイル変更なし、.editorconfig の指定がない1ファイルは対象外、"
                     "1ファイル変換できませんでした"));
    QByteArray utf8Crlf = comment.toUtf8();
    utf8Crlf.replace("\n", "\r\n");
    QCOMPARE(read(root + "/a.cpp"), QByteArray("\xef\xbb\xbf") + utf8Crlf);
    // The file stays EUC-JP although the command bar's target is UTF-8: what .editorconfig leaves
    // open is not filled in from the bar.
    QCOMPARE(read(root + "/crlf.h"), eucCrlf); // already as asked: not rewritten
    QCOMPARE(read(root + "/free.h"), encoded(ECharacterCode::SJIS, comment));
    QCOMPARE(read(root + "/latin.h"), encoded(ECharacterCode::EUC, comment));
    QCOMPARE(row("latin.h")->toolTip(1),
             QStringLiteral("変換できませんでした: .editorconfig の charset (latin1) には対応していません"));
    QVERIFY(!row("a.cpp")->needsConversion(RowTargetSettings::current()));
}

void TestMainWindow::listingReplacedDuringThePreview_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("drop") << "drop";
    QTest::newRow("suffixes") << "suffixes";
    QTest::newRow("editorconfig") << "editorconfig";
}

// A new listing while the preview is worked out voids it: no preview shows, no file is written,
// and the window goes on with the new rows.
void TestMainWindow::listingReplacedDuringThePreview()
{
    QFETCH(QString, how);
    if (how == "editorconfig" && !editorConfigSupported())
        QSKIP("built without libeditorconfig");
    const QByteArray sjis = encoded(ECharacterCode::SJIS, comment);
    QVERIFY(write(dir->filePath("old/a.cpp"), sjis));
    QVERIFY(write(dir->filePath("old/b.txt"), sjis));
    QVERIFY(write(dir->filePath("new/c.cpp"), sjis));
    dropAndWait(dir->filePath("old"));
    // Every pool thread held: the preview is asked for but not worked out.
    QSemaphore hold;
    QSemaphore held;
    const int width = jobPool().maxThreadCount();
    for (int i = 0; i < width; ++i)
        jobPool().start([&] {
            held.release();
            hold.acquire();
        });
    held.acquire(width);
    QTest::mouseClick(child<QPushButton>("button_convert"), Qt::LeftButton);
    QCOMPARE(status(), QStringLiteral("変換の内容を確認中"));
    if (how == "drop") {
        window->listPaths({dir->filePath("new")});
    } else if (how == "suffixes") {
        // openSettings() does not return while its dialog is open, so the timer is set first and
        // runs in the dialog's event loop. It changes the suffix list and then accepts. Calling
        // accept by name works on the plain QWidget pointer without knowing the dialog's class.
        QTimer::singleShot(0, [] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            gConfig.suffixes << QStringLiteral("txt");
            QMetaObject::invokeMethod(QApplication::activeModalWidget(), "accept");
        });
        window->openSettings();
    } else {
        child<QAction>("actionEditorConfig")->trigger();
    }
    // The pool is set free after the list has been replaced, so the preview's work meets a list
    // that is no longer its own.
    hold.release(width);
    // The new listing's end and the voided preview's notice come in either order.
    const QString voided = QStringLiteral("リストが変わったため変換を取りやめました");
    QTRY_VERIFY_WITH_TIMEOUT(status() == finishedText || status() == voided, 20000);
    // Let the workers finish, then deliver what they posted to this thread. Without this a late
    // preview could appear after the checks that none is visible.
    jobPool().waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>("button_convert")->isEnabled(), 20000);
    for (QPushButton* button : window->findChildren<QPushButton*>("button_goOn"))
        QVERIFY(!button->isVisible());
    QCOMPARE(read(dir->filePath("old/a.cpp")), sjis);
    QVERIFY(child<QPushButton>("button_convert")->isEnabled());
    // The new rows convert as usual; a file asks nothing of its .editorconfig.
    if (how == "editorconfig")
        return;
    convertAndGoOn();
    // The number is left open because it differs by case: the drop lists one file, while with txt
    // among the suffixes old/b.txt is converted along with old/a.cpp.
    QTRY_VERIFY(status().endsWith(QStringLiteral("ファイル変換しました")));
    QCOMPARE(read(dir->filePath(how == "drop" ? "new/c.cpp" : "old/a.cpp")), comment.toUtf8());
}

// A new listing while the preview shows: going on converts nothing of the old list.
void TestMainWindow::listingReplacedWhileThePreviewShows()
{
    const QByteArray sjis = encoded(ECharacterCode::SJIS, comment);
    QVERIFY(write(dir->filePath("old/a.cpp"), sjis));
    QVERIFY(write(dir->filePath("new/c.cpp"), sjis));
    dropAndWait(dir->filePath("old"));
    QTest::mouseClick(child<QPushButton>("button_convert"), Qt::LeftButton);
    QPushButton* goOn = nullptr;
    waitForPreview(&goOn);
    window->listPaths({dir->filePath("new")});
    QTRY_COMPARE_WITH_TIMEOUT(status(), finishedText, 20000);
    QTest::mouseClick(goOn, Qt::LeftButton);
    QCOMPARE(status(), QStringLiteral("リストが変わったため変換を取りやめました"));
    // Waits for work that the press could have started wrongly, so the byte checks below do not
    // run ahead of it.
    jobPool().waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(read(dir->filePath("old/a.cpp")), sjis);
    QCOMPARE(read(dir->filePath("new/c.cpp")), sjis);
    QVERIFY(row("c.cpp"));
}

// The remaining test functions are defined below. This works because main() and the moc file need
// just the class declaration above, which already lists them as slots.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

void TestMainWindow::runShowsProgressAndCancelStopsBetweenFiles()
{
    const QString root = dir->filePath("many");
    const int total = 40;
    for (int i = 0; i < total; ++i)
        QVERIFY(write(QString("%1/f%2.cpp").arg(root).arg(i), encoded(ECharacterCode::SJIS, comment)));
    dropAndWait(root);
    // The preview reads the files on the pool before the run.
    QTest::mouseClick(child<QPushButton>("button_convert"), Qt::LeftButton);
    QPushButton* goOn = nullptr;
    waitForPreview(&goOn);
    // Every pool thread held: the run is started but takes no file until they are free.
    QSemaphore hold;
    QSemaphore held;
    const int width = jobPool().maxThreadCount();
    for (int i = 0; i < width; ++i)
        jobPool().start([&] {
            held.release();
            hold.acquire();
        });
    held.acquire(width);
    QTest::mouseClick(goOn, Qt::LeftButton);

    auto* bar = child<QProgressBar>("progressBar");
    QVERIFY(bar->isVisible());
    // With the pool held, the bar must already show its full range and "0 / 40". It is filled when
    // the run starts, not when the first file is done.
    QCOMPARE(bar->maximum(), total);
    QCOMPARE(bar->text(), QString("0 / %1").arg(total));
    for (const char* name : {"button_convert", "button_all", "button_uncheck"})
        QVERIFY(!child<QPushButton>(name)->isEnabled());
    for (const char* name : {"comboBox", "comboBox_2"})
        QVERIFY(!child<KvComboBox>(name)->isEnabled());
    QVERIFY(!child<KvCheckBox>("checkBox_BOM")->isEnabled());
    // The window stays live: the tree still scrolls.
    QVERIFY(child<QWidget>("treeWidget")->isEnabled());
    // What would list the rows anew waits for the run: the rows stay those it was planned from.
    const QStringList switches{"actionEditorConfig", "actionGitIgnore", "actionSettings"};
    for (const QString& name : switches)
        QVERIFY2(!child<QAction>(name.toLatin1().constData())->isEnabled(), qPrintable(name));
    auto* toolBar = child<QToolBar>("toolBar");
    // A click on the disabled tool button must do nothing. The flag is checked as well as the
    // enabled state, because a changed mode would list the rows anew in the middle of the run.
    QTest::mouseClick(toolBar->widgetForAction(child<QAction>("actionEditorConfig")), Qt::LeftButton);
    QCOMPARE(gConfig.editorConfigFlag, false);

    // Cancel comes while the workers still wait, so they see it as soon as they are released. In
    // the other order files could be converted before the click.
    QTest::mouseClick(child<QToolButton>("button_cancel"), Qt::LeftButton);
    hold.release(width);
    QTRY_VERIFY(status().startsWith(QStringLiteral("中止しました")));
    QVERIFY(!bar->isVisible());
    for (const QString& name : switches)
        QVERIFY2(child<QAction>(name.toLatin1().constData())->isEnabled(), qPrintable(name));
    QVERIFY(child<QPushButton>("button_convert")->isEnabled());
    QVERIFY(child<KvComboBox>("comboBox")->isEnabled());
    // Each file is old or new, none half written.
    int converted = 0;
    for (int i = 0; i < total; ++i) {
        // Bytes that are not the finished UTF-8 text must be exactly the original. The number of
        // finished files is then compared with the status line, so the count shown matches the
        // disk.
        const QByteArray bytes = read(QString("%1/f%2.cpp").arg(root).arg(i));
        if (bytes == comment.toUtf8())
            ++converted;
        else
            QCOMPARE(bytes, encoded(ECharacterCode::SJIS, comment));
    }
    QVERIFY(converted < total);
    QVERIFY(status().contains(QString("%1ファイル変換しました").arg(converted)));

    // Again without cancel: every file, the bar counts to the end and goes.
    convertAndGoOn();
    // The full 40 are expected here. A file converted in the cancelled run would now count as
    // unchanged, so this also shows that the cancel came before the first file.
    QTRY_COMPARE(status(), QString("%1ファイル変換しました").arg(total));
    QVERIFY(!bar->isVisible());
    QCOMPARE(row("f7.cpp")->text(1), QString("UTF-8"));
}

// The preview counts its files in the status bar from the start; cancel stops it between files:
// no preview shows, nothing is written, and the window converts as before.
void TestMainWindow::previewShowsProgressAndCancelWritesNothing()
{
    const QString root = dir->filePath("many");
    const int width = jobPool().maxThreadCount();
    // More files than the threads can have in hand at the cancel. With 4 threads there are 10
    // files: one goes through and at most 4 are held, so at least 5 are still unopened.
    const int total = 2 * width + 2;
    const QByteArray sjis = encoded(ECharacterCode::SJIS, comment);
    for (int i = 0; i < total; ++i)
        QVERIFY(write(QString("%1/f%2.cpp").arg(root).arg(i), sjis));
    dropAndWait(root);
    // The first file goes through; every later one is held once opened, until released.
    std::atomic_int opened{0};
    QSemaphore hold;
    QSemaphore held;
    FileAccessTestHooks hooks;
    hooks.atStep = [&](EReplaceStep step, const QString&) {
        // The counter goes up only at the Opened step, since the left side is tested first. The
        // first file to get there sees 0 and passes, and the later ones wait on `hold`. The
        // counter is atomic because the pool threads share it.
        if (step != EReplaceStep::Opened || opened++ == 0)
            return;
        held.release();
        hold.acquire();
    };
    setFileAccessTestHooks(hooks);
    QTest::mouseClick(child<QPushButton>("button_convert"), Qt::LeftButton);
    auto* bar = child<QProgressBar>("progressBar");
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->maximum(), total);
    QCOMPARE(status(), QStringLiteral("変換の内容を確認中"));
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>("label_progress")->text(), QString("1 / %1").arg(total), 20000);
    // Makes sure that a worker is really stuck in a file before the cancel. The limited wait lets
    // the test fail where a plain acquire() would hang.
    QVERIFY(held.tryAcquire(1, 20000));
    QTest::mouseClick(child<QToolButton>("button_cancel"), Qt::LeftButton);
    // One permit for each file, more than are waiting, so a file opened after this point does not
    // block either.
    hold.release(total);
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("変換の内容の確認を中止しました"), 20000);
    // The hook refers to local variables, so it is removed once the preview has stopped and before
    // the next conversion starts.
    setFileAccessTestHooks({});
    // Only the files in hand at the cancel were finished.
    QVERIFY(opened < total);
    QVERIFY(!bar->isVisible());
    for (QPushButton* button : window->findChildren<QPushButton*>("button_goOn"))
        QVERIFY(!button->isVisible());
    // The number of files is checked too: a temporary file left beside the sources would show
    // here, though the bytes of the originals would not reveal it.
    QCOMPARE(QDir(root).entryList(QDir::Files).size(), total);
    for (int i = 0; i < total; ++i)
        QCOMPARE(read(QString("%1/f%2.cpp").arg(root).arg(i)), sjis);
    QVERIFY(child<QPushButton>("button_convert")->isEnabled());
    convertAndGoOn();
    QTRY_COMPARE_WITH_TIMEOUT(status(), QString("%1ファイル変換しました").arg(total), 20000);
    QCOMPARE(read(QString("%1/f0.cpp").arg(root)), comment.toUtf8());
}

void TestMainWindow::runHeldWhileKeepingOriginals_data()
{
    // Three cases: a run that goes on, one cancelled while its record begins, and one whose record
    // cannot begin. The last expects just the start of the status text, as a reason follows it.
    QTest::addColumn<bool>("openArea"); // the restore area is open to others: not used
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("ended"); // how the status line begins at the end
    QTest::addColumn<bool>("converted");
    QTest::newRow("goes on") << false << false << QString("3ファイル変換しました") << true;
    QTest::newRow("cancelled there") << false << true << QString("中止しました") << false;
    QTest::newRow("no undo") << true << false
                             << QString("元に戻すための保存ができないため変換しませんでした: ") << false;
}

// Going on, the run's worker begins its record, which reads every kept run to make room; held
// there by the hook, the window still answers and the run can be cancelled. A record that
// cannot begin ends the run with nothing converted and says why.
void TestMainWindow::runHeldWhileKeepingOriginals()
{
    QFETCH(bool, openArea);
    QFETCH(bool, cancel);
    QFETCH(QString, ended);
    QFETCH(bool, converted);
    const QString area = dir->filePath("area");
    QVERIFY(QDir().mkpath(area));
    // The mode is set explicitly, because the one that mkpath() gives depends on the process's
    // umask. 0777 lets other users write there, 0700 keeps the folder to its owner.
    QCOMPARE(::chmod(QFile::encodeName(area).constData(), openArea ? 0777 : 0700), 0);
    const QByteArray oldArea = qgetenv("RUVEX_RUNS_DIR");
    qputenv("RUVEX_RUNS_DIR", QFile::encodeName(area));
    const QString root = dir->filePath("held");
    const QByteArray sjis = encoded(ECharacterCode::SJIS, comment);
    for (int i = 0; i < 3; ++i)
        QVERIFY(write(QString("%1/f%2.cpp").arg(root).arg(i), sjis));
    dropAndWait(root);
    QTest::mouseClick(child<QPushButton>("button_convert"), Qt::LeftButton);
    QPushButton* goOn = nullptr;
    waitForPreview(&goOn);
    QSemaphore hold;
    QSemaphore held;
    std::atomic_bool onWindowThread{false};
    // Called when the run's record begins. On a worker it reports and waits. On the window's
    // thread it just notes the fact, which the test then fails on, so the mistake is reported and
    // does not become a hang.
    setJournalStartHook([&] {
        // Held here, the window's own thread would never come back.
        if (QThread::currentThread() == qApp->thread()) {
            onWindowThread = true;
            return;
        }
        held.release();
        hold.acquire();
    });
    // Runs at the end of the function, also after a failed check: it frees a worker that still
    // waits, removes the hook and restores the variable. It is declared after the semaphores and
    // so runs before they are destroyed. In a normal run its release() is a second one, which just
    // leaves a spare permit.
    const auto release = qScopeGuard([&] {
        hold.release();
        setJournalStartHook({});
        qputenv("RUVEX_RUNS_DIR", oldArea);
    });
    QTest::mouseClick(goOn, Qt::LeftButton);
    QVERIFY(!onWindowThread);
    QVERIFY(held.tryAcquire(1, 20000));
    // The window answers while the record begins: events are handled, the run shows as running.
    bool answered = false;
    // A timer that fires proves that the event loop runs while the worker is held.
    QTimer::singleShot(0, window, [&] { answered = true; });
    QTRY_VERIFY(answered);
    QCOMPARE(status(), QStringLiteral("変換中"));
    QVERIFY(child<QProgressBar>("progressBar")->isVisible());
    QVERIFY(!child<QPushButton>("button_convert")->isEnabled());
    // The run is cancelled before its record is complete, so no file may have been touched yet.
    if (cancel)
        QTest::mouseClick(child<QToolButton>("button_cancel"), Qt::LeftButton);
    hold.release();
    QTRY_VERIFY_WITH_TIMEOUT(status().startsWith(ended), 20000);
    QVERIFY(!child<QProgressBar>("progressBar")->isVisible());
    QVERIFY(child<QPushButton>("button_convert")->isEnabled());
    for (int i = 0; i < 3; ++i)
        QCOMPARE(read(QString("%1/f%2.cpp").arg(root).arg(i)), converted ? comment.toUtf8() : sjis);
    // Nothing converted, nothing kept.
    const int kept = QDir(area).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    QCOMPARE(kept, converted ? 1 : 0);
}

void TestMainWindow::refusedRowsAreMarkedAndListed()
{
    const QString root = dir->filePath("src");
    const QByteArray emoji = QStringLiteral("// 絵文字 😀 は Shift_JIS にない\n").toUtf8();
    QVERIFY(write(root + "/emoji.cpp", emoji));
    QVERIFY(write(root + "/gone.cpp", comment.toUtf8()));
    QVERIFY(write(root + "/edited.cpp", comment.toUtf8()));
    QVERIFY(write(root + "/fine.cpp", comment.toUtf8()));
    dropAndWait(root);
    // After the listing one file vanishes and another is edited.
    QVERIFY(QFile::remove(root + "/gone.cpp"));
    QVERIFY(write(root + "/edited.cpp", comment.toUtf8() + "// more\n"));
    child<KvComboBox>("comboBox")->setCurrentText("Shift JIS");
    // Each call covers one message, so three refusals need three calls. The pattern leaves the
    // file name out, because the order of the messages is not fixed.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^not converted: "));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^not converted: "));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^not converted: "));
    convertAndGoOn();
    QTRY_COMPARE(status(), QStringLiteral("1ファイル変換しました、3ファイル変換できませんでした"));

    QVERIFY(row("emoji.cpp")->isRefused());
    QVERIFY(!row("emoji.cpp")->icon(1).isNull());
    // The window words the reasons in Japanese, as the rest of it.
    QCOMPARE(row("emoji.cpp")->toolTip(1),
             QStringLiteral("変換できませんでした: 変換先の文字コードにない文字があります: 1:8 '😀' は Shift "
                            "JIS にありません"));
    QVERIFY(row("gone.cpp")->toolTip(1).endsWith(QStringLiteral("ファイルがなくなりました")));
    QVERIFY(row("edited.cpp")->toolTip(1).endsWith(QStringLiteral("リストアップの後で変更されました")));
    // The edit made after the listing has to survive: the file is refused and not converted from
    // its new contents.
    QCOMPARE(read(root + "/edited.cpp"), comment.toUtf8() + "// more\n");
    QVERIFY(!row("fine.cpp")->isRefused());
    QVERIFY(row("fine.cpp")->icon(1).isNull());

    // A click on the warning lists every refused file with its reason, as copyable text.
    QTest::mouseClick(child<QLabel>("label_status"), Qt::LeftButton);
    QDialog* list = nullptr;
    QTRY_VERIFY((list = window->findChild<QDialog*>("dialog_refusals")) && list->isVisible());
    QCOMPARE(list->windowTitle(), QStringLiteral("変換できなかったファイル"));
    auto* edit = list->findChild<QPlainTextEdit*>("text_refusals");
    const QString text = edit->toPlainText();
    // One line for each refused file and no line feed at the end, which would give a fourth, empty
    // part.
    QCOMPARE(text.split('\n').size(), 3);
    QVERIFY(text.contains(root + "/emoji.cpp\t"));
    QVERIFY(text.contains(root + "/gone.cpp\tファイルがなくなりました"));
    // The reasons start past the longest path, never inside it.
    QVERIFY(edit->tabStopDistance() > QFontMetrics(edit->font()).horizontalAdvance(root + "/edited.cpp"));
    list->close();
}

void TestMainWindow::ignoredFolderIsNotConverted()
{
    const QString root = dir->filePath("src");
    QVERIFY(write(root + "/top.cpp", encoded(ECharacterCode::SJIS, comment)));
    QVERIFY(write(root + "/vendor/lib.cpp", encoded(ECharacterCode::SJIS, comment)));
    QVERIFY(write(root + "/vendor/deep/more.cpp", encoded(ECharacterCode::SJIS, comment)));
    dropAndWait(root);
    // The folder is added after the listing, so its rows are still there and ticked. The run has
    // to check the list again. The entry covers subfolders too, hence two files left out: lib.cpp
    // and deep/more.cpp.
    gConfig.addIgnorePath(root + "/vendor");
    convertAndGoOn();
    QTRY_COMPARE(status(), QStringLiteral("1ファイル変換しました、除外フォルダーの2ファイルは対象外"));
    QCOMPARE(read(root + "/top.cpp"), comment.toUtf8());
    QCOMPARE(read(root + "/vendor/lib.cpp"), encoded(ECharacterCode::SJIS, comment));
    QCOMPARE(read(root + "/vendor/deep/more.cpp"), encoded(ECharacterCode::SJIS, comment));
}

// The plan asks git again: a file that .gitignore left out after the listing is not converted.
void TestMainWindow::gitIgnoredFileIsNotConverted()
{
    if (!gitIgnoreSupported())
        QSKIP("this build reads no .gitignore");
    QProcess git;
    git.setWorkingDirectory(dir->path());
    git.start(QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q")});
    // Fails as well when git cannot be started. The folder has to be a repository before the
    // listing asks git about it.
    QVERIFY(git.waitForFinished() && git.exitCode() == 0);
    const QString kept = dir->filePath("a.cpp");
    const QString ignored = dir->filePath("out/b.cpp");
    QVERIFY(write(kept, encoded(ECharacterCode::SJIS, comment)));
    QVERIFY(write(ignored, encoded(ECharacterCode::SJIS, comment)));
    child<QAction>("actionGitIgnore")->trigger();
    QVERIFY(gConfig.gitIgnoreFlag);
    dropAndWait(dir->path());
    // The file was listed, since no .gitignore existed at that time. The rule is written just
    // afterwards, which leaves the row in place while git now ignores it.
    QVERIFY(row("b.cpp"));
    QVERIFY(write(dir->filePath(".gitignore"), "out/\n"));
    convertAndGoOn();
    QTRY_COMPARE(status(), QStringLiteral("1ファイル変換しました、.gitignore で除外の1ファイルは対象外"));
    QCOMPARE(read(kept), comment.toUtf8());
    QCOMPARE(read(ignored), encoded(ECharacterCode::SJIS, comment));
}

// A file already as asked is not rewritten; its row still shows what it is.
void TestMainWindow::unchangedRowKeepsItsCode()
{
    QVERIFY(write(dir->filePath("src/a.cpp"), encoded(ECharacterCode::SJIS, comment)));
    QVERIFY(write(dir->filePath("src/b.cpp"), comment.toUtf8()));
    QVERIFY(write(dir->filePath("src/c.h"), "int c;\n"));
    dropAndWait(dir->filePath("src"));
    // The text for ASCII is read from the row before the run. The check afterwards compares with
    // it and so does not depend on how the code is worded.
    const QString ascii = row("c.h")->text(1);
    convertAndGoOn();
    QTRY_COMPARE(status(), QStringLiteral("1ファイル変換しました、2ファイル変更なし"));
    QCOMPARE(row("a.cpp")->text(1), QStringLiteral("UTF-8"));
    QCOMPARE(row("b.cpp")->text(1), QStringLiteral("UTF-8"));
    QCOMPARE(row("c.h")->text(1), ascii);
}

void TestMainWindow::uncertainFileConvertsOnlyWithAChosenCode_data()
{
    QTest::addColumn<bool>("choose");
    QTest::newRow("chosen") << true;
    QTest::newRow("not chosen") << false;
}

void TestMainWindow::uncertainFileConvertsOnlyWithAChosenCode()
{
    QFETCH(bool, choose);
    // Reads as EUC-JP kanji and as Shift_JIS half-width katakana alike.
    const QString word = QStringLiteral("排他的");
    const QByteArray euc = encoded(ECharacterCode::EUC, word);
    const QString root = dir->filePath("src");
    QVERIFY(write(root + "/word.cpp", euc));
    dropAndWait(root);
    ItemFile* file = row("word.cpp");
    QVERIFY(!file->detection.certain);
    // The question mark in the code column marks a guess that is not certain. A chosen code
    // replaces it with the mark for a choice made by the user.
    QVERIFY(file->text(ItemFile::CodeColumn).endsWith(" ?"));
    if (choose) {
        file->setChosenCode(ECharacterCode::EUC);
        QCOMPARE(file->text(ItemFile::CodeColumn), characterCodeDisplayName(ECharacterCode::EUC) + " (指定)");
    } else {
        // Without a choice the run must refuse the file and say so. Converting it on a wrong guess
        // would turn the word into katakana.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^not converted: .*word.cpp - 文字コードを決められません"));
    }
    child<KvComboBox>("comboBox")->setCurrentText("UTF-8");
    convertAndGoOn();
    if (choose) {
        QTRY_COMPARE(status(), QStringLiteral("1ファイル変換しました"));
        QCOMPARE(read(root + "/word.cpp"), word.toUtf8());
        // Detected anew; the choice was for the old contents.
        QVERIFY(!file->chosenCode());
        QVERIFY(file->text(ItemFile::CodeColumn).startsWith(characterCodeDisplayName(ECharacterCode::UTF8)));
    } else {
        QTRY_COMPARE(status(), QStringLiteral("0ファイル変換しました、1ファイル変換できませんでした"));
        QVERIFY(file->isRefused());
        QVERIFY(file->toolTip(ItemFile::CodeColumn).contains(QStringLiteral("文字コードを決められません")));
        QCOMPARE(read(root + "/word.cpp"), euc);
    }
}

void TestMainWindow::convertWaitsForTheListing()
{
    const QString root = dir->filePath("src");
    QVERIFY(write(root + "/a.cpp", encoded(ECharacterCode::SJIS, comment)));
    // Right after the drop the listing has not ended: its rows come through the event loop.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(root)});
    auto* tree = child<QTreeWidget>("treeWidget");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree, &enter);
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree, &dropped);
    auto* convert = child<QPushButton>("button_convert");
    QVERIFY(!convert->isEnabled());
    QVERIFY(!convert->toolTip().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(status(), finishedText, 20000);
    QVERIFY(convert->isEnabled());
    QTest::mouseClick(convert, Qt::LeftButton);
    QPushButton* goOn = nullptr;
    waitForPreview(&goOn);
    QTest::mouseClick(goOn, Qt::LeftButton);
    QTRY_COMPARE(status(), QStringLiteral("1ファイル変換しました"));
}

void TestMainWindow::rowsInNaturalOrderAndSortedByColumn()
{
    const QString root = dir->filePath("src");
    QVERIFY(write(root + "/f10.cpp", comment.toUtf8()));
    QVERIFY(write(root + "/f2.cpp", encoded(ECharacterCode::SJIS, comment)));
    QVERIFY(write(root + "/F1.cpp", encoded(ECharacterCode::EUC, comment)));
    QVERIFY(write(root + "/f02b.cpp", "int x;\n"));
    dropAndWait(root);
    auto* tree = child<QTreeWidget>("treeWidget");
    const auto names = [&] {
        QStringList result;
        QTreeWidgetItem* folder = tree->topLevelItem(0);
        for (int i = 0; i < folder->childCount(); ++i)
            result << folder->child(i)->text(0);
        return result;
    };
    // Case is ignored and numbers compare by value: 1, 2, 2, 10. f2.cpp and f02b.cpp tie on the
    // number, and then '.' sorts before 'b'.
    QCOMPARE(names(), QStringList({"F1.cpp", "f2.cpp", "f02b.cpp", "f10.cpp"}));
    // A click on the code column's header sorts by code, then by name.
    QHeaderView* header = tree->header();
    // The click goes to the header's viewport, five pixels into the second section and halfway
    // down, which stays clear of the border where dragging resizes a column.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    QCOMPARE(tree->sortColumn(), 1);
    QStringList codes;
    for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
        codes << tree->topLevelItem(0)->child(i)->text(1);
    QStringList sorted = codes;
    std::sort(sorted.begin(), sorted.end());
    // The first click on a column may sort either way, so the expected list follows the indicator.
    // The four files have four different codes, so no ties can blur the comparison.
    if (tree->header()->sortIndicatorOrder() == Qt::DescendingOrder)
        std::reverse(sorted.begin(), sorted.end());
    QCOMPARE(codes, sorted);
}

void TestMainWindow::emptyTreeHintAndFolderChooser()
{
    auto* hint = child<QLabel>("label_emptyHint");
    QVERIFY(hint);
    QVERIFY(hint->isVisible());
    const QString root = dir->filePath("chosen");
    QVERIFY(write(root + "/a.cpp", comment.toUtf8()));
    // Ctrl+O opens the folder chooser; choosing a folder lists it like a drop.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        chooser->setDirectory(dir->path());
        chooser->selectFile(root);
        // accept() is protected in QFileDialog, so it is called by name through the meta object.
        QMetaObject::invokeMethod(chooser, "accept");
    });
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(status(), finishedText, 20000);
    // The chosen folder is remembered as the last input, just as after a drop, and the hint goes
    // once there are rows.
    QCOMPARE(gConfig.lastInput, QStringList{root});
    QVERIFY(row("a.cpp"));
    QVERIFY(!hint->isVisible());
}
