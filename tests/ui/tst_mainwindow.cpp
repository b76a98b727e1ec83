#include "core/Config.h"
#include "lib/KvCheckBox.h"
#include "lib/KvComboBox.h"
#include "tree/ItemFile.h"
#include "tree/ItemFolder.h"
#include "ui/UIMainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QUrl>

// The whole job as a user does it: drop a tree, pick the target, convert, close.
namespace {

const QString finishedText = QStringLiteral("ファイルのリストアップが完了しました");
const QString comment = QStringLiteral("// 日本語のコメントです\nint value = 1;\n");

QByteArray encoded(const char* codec, const QString& text)
{
    return QTextCodec::codecForName(codec)->fromUnicode(text);
}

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

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void dropPickConvertClose();
    void failedFilesAreNotCountedAsConverted();
    void nothingTicked();
    void tickAllSkipsHiddenRows();

private:
    void dropAndWait(const QString& path);
    QString status() { return window->findChild<QLabel*>("label_status")->text(); }
    ItemFile* row(const QString& name);
    template <typename T> T* child(const char* name) { return window->findChild<T*>(QLatin1String(name)); }

    QTemporaryDir* dir = nullptr;
    QString oldDir;
    UIMainWindow* window = nullptr;
};

void TestMainWindow::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    oldDir = QDir::currentPath();
    QDir::setCurrent(dir->path());
    // A first start: no settings file, the fields as they are before loading.
    gConfig.ignoreFlag = gConfig.ignoreAsciiFlag = gConfig.BOM = false;
    gConfig.characterCode = gConfig.lineFeedCode = gConfig.fileTreeHeader = QString();
    gConfig.ignorePaths = gConfig.lastInput = QStringList();
    gConfig.size = QSize(-1, -1);
    Config::load();
    gConfig.suffixes = QStringList{"cpp", "h"};
    window = new UIMainWindow;
    window->start();
    window->show();
    QTRY_COMPARE(status(), finishedText);
}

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
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree, &enter);
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree, &dropped);
    QCOMPARE(status(), QStringLiteral("ファイルのリストアップ処理中"));
    QTRY_COMPARE_WITH_TIMEOUT(status(), finishedText, 20000);
}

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
    QVERIFY(write(root + "/sjis.cpp", encoded("Shift_JIS", comment)));
    QVERIFY(write(root + "/sub/euc.h", encoded("EUC-JP", comment)));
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
    QTest::mouseClick(child<QPushButton>("button_uncheck"), Qt::LeftButton);
    QCOMPARE(row("plain.cpp")->checkState(0), Qt::Checked); // hidden rows keep their tick
    QTest::mouseClick(child<QPushButton>("button_all"), Qt::LeftButton);
    row("utf8.h")->setCheckState(0, Qt::Unchecked);
    row("plain.cpp")->setCheckState(0, Qt::Unchecked);
    QTest::mouseClick(child<QPushButton>("button_convert"), Qt::LeftButton);

    QTRY_COMPARE(status(), QStringLiteral("2ファイル 変換しました"));
    QByteArray crlf = comment.toUtf8();
    crlf.replace("\n", "\r\n");
    QCOMPARE(read(root + "/sjis.cpp"), crlf);
    QCOMPARE(read(root + "/sub/euc.h"), crlf);
    QCOMPARE(read(root + "/utf8.h"), comment.toUtf8());
    QCOMPARE(row("sjis.cpp")->text(1), QString("UTF-8"));
    QVERIFY(row("sjis.cpp")->isHidden()); // now in the target code

    window->close();
    QVERIFY(Config::save());
    const QJsonObject saved = QJsonDocument::fromJson(read(Config::fileName())).object();
    QCOMPARE(saved.size(), 12);
    QCOMPARE(saved.value("lineFeedCode").toString(), QString("CRLF"));
    QCOMPARE(saved.value("ignoreFlag").toBool(), true);
    QCOMPARE(saved.value("lastInput").toArray().first().toString(), root);
    QVERIFY(!saved.value("fileTreeHeader").toString().isEmpty());
}

void TestMainWindow::failedFilesAreNotCountedAsConverted()
{
    const QString root = dir->filePath("src");
    const QByteArray emoji = QStringLiteral("// 絵文字 😀 は Shift_JIS にない\n").toUtf8();
    QVERIFY(write(root + "/emoji.cpp", emoji));
    QVERIFY(write(root + "/utf8.cpp", comment.toUtf8()));
    dropAndWait(root);
    child<KvComboBox>("comboBox")->setCurrentText("SJIS");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^not converted: .*emoji.cpp - "));
    QTest::mouseClick(child<QPushButton>("button_convert"), Qt::LeftButton);

    QTRY_COMPARE(status(), QStringLiteral("1ファイル 変換しました、1ファイル 変換できませんでした"));
    QCOMPARE(read(root + "/emoji.cpp"), emoji); // untouched
    QCOMPARE(read(root + "/utf8.cpp"), encoded("Shift_JIS", comment));
    QCOMPARE(row("emoji.cpp")->text(1), QString("UTF-8"));
}

void TestMainWindow::nothingTicked()
{
    QTest::mouseClick(child<QPushButton>("button_convert"), Qt::LeftButton);
    QCOMPARE(status(), QStringLiteral("変換するファイルはありません"));
}

void TestMainWindow::tickAllSkipsHiddenRows()
{
    const QString root = dir->filePath("src");
    QVERIFY(write(root + "/plain.cpp", "int a;\n"));
    QVERIFY(write(root + "/utf8.cpp", comment.toUtf8()));
    dropAndWait(root);
    QTest::mouseClick(child<QPushButton>("button_uncheck"), Qt::LeftButton);
    child<KvCheckBox>("checkBox_2")->click(); // hide ASCII
    QTest::mouseClick(child<QPushButton>("button_all"), Qt::LeftButton);
    QCOMPARE(row("plain.cpp")->checkState(0), Qt::Unchecked);
    QCOMPARE(row("utf8.cpp")->checkState(0), Qt::Checked);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
