/*
 * Checks the dialog UIDialogInfo from the outside: each test that needs one builds its own without
 * a parent, finds the child widgets by object name and compares what they show. The names are
 * therefore part of the contract, as the pointers from findChild are used without a null check.
 * The page tests read the rendered text browser, except the one on line ends, which reads the
 * resource itself. Two more tests press labels, one of which has to open a modal box.
 */
#include "Version.h"
#include "dialogs/UIDialogInfo.h"
#include "gitignore/GitIgnore.h"
#include "rules/EditorConfig.h"

#include <QLabel>
#include <QMessageBox>
#include <QTextBrowser>
#include <QtTest>

class TestDialogInfo : public QObject
{
    Q_OBJECT

private slots:
    void showsRevisionAndName();
    void aboutPageCreditsUsedLibraries();
    void aboutPageHasWindowsLineEnds();
    void aboutPageSaysWhatIsTrue();
    void iconsHaveTheirSizes_data();
    void iconsHaveTheirSizes();
    void aboutQtLabelOpensBox();
    void versionLabelDoesNothing();
};

void TestDialogInfo::showsRevisionAndName()
{
    UIDialogInfo dialog(nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("情報"));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("label_rev"))->text(),
             QStringLiteral("バージョン " RUVEX_VERSION_TEXT));
    // The label may hold markup, so a text document strips it and only the visible name is
    // compared.
    QTextDocument name;
    name.setHtml(dialog.findChild<QLabel*>(QStringLiteral("label_4"))->text());
    QCOMPARE(name.toPlainText(), QStringLiteral("ruvex"));
    QVERIFY(!dialog.findChild<QLabel*>(QStringLiteral("label_3"))->pixmap(Qt::ReturnByValue).isNull());
}

void TestDialogInfo::aboutPageCreditsUsedLibraries()
{
    UIDialogInfo dialog(nullptr);
    const auto* browser = dialog.findChild<QTextBrowser*>(QStringLiteral("textBrowser"));
    const QString text = browser->toPlainText();
    QVERIFY(text.contains(QStringLiteral("本ソフトウェアでは以下のライブラリを使用しています")));
    QVERIFY(text.contains(QStringLiteral("Qt")));
    // The conversion is ruvex's own: no build links ICU.
    QVERIFY(!text.contains(QStringLiteral("ICU")));
    // Comparing two booleans checks both directions: a library must be credited when the build
    // supports it and must be absent when it does not.
    QCOMPARE(text.contains(QStringLiteral("libeditorconfig")), editorConfigSupported());
    QCOMPARE(text.contains(QStringLiteral("libgit2")), gitIgnoreSupported());
#ifdef Q_OS_WIN
    QCOMPARE(text.contains(QStringLiteral("PCRE2")), editorConfigSupported());
#else
    QVERIFY(!text.contains(QStringLiteral("PCRE2")));
#endif
    QVERIFY(!text.contains(QStringLiteral("Magic Enum"), Qt::CaseInsensitive));
    QVERIFY(!text.contains(QStringLiteral("cpplinq"), Qt::CaseInsensitive));
    // Plain text drops link targets, so the address is looked for in the HTML.
    const QString html = browser->toHtml();
    QVERIFY(html.contains(QStringLiteral("href=\"https://www.qt.io/\"")));
}

void TestDialogInfo::aboutPageHasWindowsLineEnds()
{
    QFile file(QStringLiteral(":/res/markdown/about.md"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // This also fails on an empty file, which would pass the count below with 0 on both sides.
    QVERIFY(bytes.endsWith("\r\n"));
    // A line feed without a carriage return makes the counts differ: "a\r\nb\n" gives 2 and 1.
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
}

// Version, commit, licence and where the README and the manual are; no made-up address.
void TestDialogInfo::aboutPageSaysWhatIsTrue()
{
    UIDialogInfo dialog(nullptr);
    const QString text = dialog.findChild<QTextBrowser*>(QStringLiteral("textBrowser"))->toPlainText();
    QVERIFY2(!text.contains(QStringLiteral("example.com")), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1Char('{')), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("バージョン " RUVEX_VERSION)));
    if (!QStringLiteral(RUVEX_COMMIT).isEmpty())
        QVERIFY(text.contains(QStringLiteral("コミット " RUVEX_COMMIT)));
    QVERIFY(text.contains(QStringLiteral("ライセンス: まだ公開していません")));
    QVERIFY(text.contains(QStringLiteral("README.md")));
    QVERIFY(text.contains(QStringLiteral("ruvex-cli --help")));
}

void TestDialogInfo::iconsHaveTheirSizes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addRow("plus") << "plus.png" << QSize(16, 16);
    QTest::addRow("minus") << "minus.png" << QSize(16, 16);
    QTest::addRow("settings") << "settings.png" << QSize(32, 32);
    QTest::addRow("info") << "info2.png" << QSize(32, 32);
    QTest::addRow("doughnut") << "f_f_health_50_s64_f_health_50_1bg.png" << QSize(64, 64);
}

void TestDialogInfo::iconsHaveTheirSizes()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    // An image that is missing or can't be decoded is null and has size 0x0, so it fails here too.
    QCOMPARE(QImage(QStringLiteral(":/res/icon/") + name).size(), size);
}

void TestDialogInfo::aboutQtLabelOpensBox()
{
    UIDialogInfo dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QString title;
    QWidget* boxParent = nullptr;
    // Queued before the press, because the press blocks in the box's own event loop and the timer
    // fires inside it. Without a box the title stays empty and the comparison below fails.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Read before close(), while the box is sure to exist.
        title = box->windowTitle();
        boxParent = box->parentWidget();
        box->close();
    });
    // Any button opens it; the press returns once the box is closed.
    QTest::mousePress(dialog.findChild<QLabel*>(QStringLiteral("label")), Qt::RightButton);
    QCOMPARE(title, QStringLiteral("Qtについて"));
    QCOMPARE(boxParent, &dialog);
    QVERIFY(dialog.isVisible());
}

void TestDialogInfo::versionLabelDoesNothing()
{
    UIDialogInfo dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The count includes hidden top-level widgets; comparing it before and after the click reveals
    // a new window that isn't modal as well.
    const int windows = QApplication::topLevelWidgets().size();
    QTest::mouseClick(dialog.findChild<QLabel*>(QStringLiteral("label_2")), Qt::LeftButton);
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestDialogInfo)
#include "tst_dialoginfo.moc"
