/*
 * Drives the suffix settings page through its own widgets and checks that the rows in the list,
 * gConfig.suffixes and the message shown to the user stay in step. The global configuration is
 * shared by the tests, so init() resets it before each test and each data row. A test that needs
 * other suffixes must change them before it builds its Page, because the list is filled while the
 * page is constructed. Text then goes in through type() and the buttons are clicked as a user
 * would, so the field's filter and the page's reactions take part.
 */
#include "StatusProbe.h"
#include "core/Config.h"
#include "dialogs/UIConfigSuffixEdit.h"
#include "tests/common/Settings.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

class TestSuffixEdit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void typedText_data();
    void typedText();
    void entryIsSplitAndStripped_data();
    void entryIsSplitAndStripped();
    void addLandsSortedAndAppended();
    void removingFieldTextEnablesAdd();
    void emptyAddWarns();
    void removeTakesOnlyCurrentRow();
    void duplicateRemovesFirstOnly();
    void removeWithoutCurrentWarns();

private:
    // The pointers are initialised from page in declaration order, so page has to stay the first
    // member. Children are found by object name; renaming one in the form leaves a null pointer
    // here. No pointer may outlive the Page, which owns the widgets.
    struct Page
    {
        UIConfigSuffixEdit page{nullptr};
        QLineEdit* lineEdit = page.findChild<QLineEdit*>(QStringLiteral("lineEdit"));
        QLabel* message = page.findChild<QLabel*>(QStringLiteral("label_message"));
        QPushButton* add = page.findChild<QPushButton*>(QStringLiteral("button_p"));
        QPushButton* remove = page.findChild<QPushButton*>(QStringLiteral("button_m"));
        QListWidget* list = page.findChild<QListWidget*>(QStringLiteral("listWidget"));

        // Texts from top to bottom, in the list's sorted order, which can differ from the order in
        // gConfig.suffixes.
        QStringList rows() const
        {
            QStringList texts;
            for (int i = 0; i < list->count(); ++i)
                texts << list->item(i)->text();
            return texts;
        }
    };

    StatusProbe status;
};

namespace {

// Sends each character as typed text, so letters outside Latin-1 arrive as they would from an IME.
void type(QWidget* widget, const QString& text)
{
    // Adds to what the field already holds; nothing is cleared first.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

void TestSuffixEdit::init()
{
    TestSettings::reset();
    // The tests count on these four entries and on their being in sorted order: row 1 is cpp.
    gConfig.suffixes =
        QStringList{QStringLiteral("cc"), QStringLiteral("cpp"), QStringLiteral("cs"), QStringLiteral("h")};
    // Replaces what the previous test showed, so a leftover message cannot satisfy a later check.
    UIStatusBar::showMessage(QString(), -1);
}

// A text counts as registered when it holds at least one suffix and each of them is known,
// ignoring case and a leading dot.
void TestSuffixEdit::typedText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("registered");
    QTest::addRow("registered") << "txt"
                                << "txt" << true;
    QTest::addRow("case differs") << "TXT"
                                  << "TXT" << true;
    QTest::addRow("leading dot") << ".txt"
                                 << ".txt" << true;
    // The asterisk does not enter the field; what remains, .h, is the known h.
    QTest::addRow("wildcard refused") << "*.h"
                                      << ".h" << true;
    // Two entries, both c. Known suffixes such as cc and cs only begin with it.
    QTest::addRow("blank separates") << "c c"
                                     << "c c" << false;
    QTest::addRow("non-ASCII refused") << "hあé"
                                       << "h" << true;
    QTest::addRow("digits and underscore") << "c_1"
                                           << "c_1" << false;
    QTest::addRow("start of an entry") << "cp"
                                       << "cp" << false;
    QTest::addRow("list all registered") << "h;.CC, txt"
                                         << "h;.CC, txt" << true;
    // h is known but hpp is not, and one new suffix is enough to keep the add button enabled.
    QTest::addRow("list with a new one") << "h;hpp"
                                         << "h;hpp" << false;
    // Without any suffix there is nothing registered, so the button stays enabled.
    QTest::addRow("separators only") << " ;, "
                                     << " ;, " << false;
}

void TestSuffixEdit::typedText()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, registered);
    gConfig.suffixes << QStringLiteral("txt");
    Page p;
    type(p.lineEdit, typed);
    QCOMPARE(p.lineEdit->text(), shown);
    // The test never shows the page, so isVisible() would be false in either case; isHidden()
    // tells whether the label itself was hidden.
    QCOMPARE(!p.message->isHidden(), registered);
    QCOMPARE(p.add->isEnabled(), !registered);
}

void TestSuffixEdit::entryIsSplitAndStripped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("added");
    QTest::addRow("semicolon") << "hpp;hxx" << QStringList{"hpp", "hxx"};
    // Cutting at each separator gives five pieces, two of them empty; only the three with text are
    // added.
    QTest::addRow("comma and blanks") << "hpp, hxx  inl" << QStringList{"hpp", "hxx", "inl"};
    QTest::addRow("leading dots") << ".hpp;..hxx" << QStringList{"hpp", "hxx"};
    // TXT and CPP match txt and cpp, leaving ipp as the only new one.
    QTest::addRow("registered in another case") << "TXT;CPP;ipp" << QStringList{"ipp"};
    // The first spelling is kept and the second dropped as its duplicate.
    QTest::addRow("twice in the entry") << "ipp;IPP" << QStringList{"ipp"};
}

void TestSuffixEdit::entryIsSplitAndStripped()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, added);
    gConfig.suffixes << QStringLiteral("txt");
    const QStringList before = gConfig.suffixes;
    Page p;
    type(p.lineEdit, typed);
    QTest::mouseClick(p.add, Qt::LeftButton);
    // New suffixes go to the end, in the order typed.
    QCOMPARE(gConfig.suffixes, before + added);
    QCOMPARE(p.list->count(), before.size() + added.size());
    // The field is ready for the next entry; the page says calmly what it added.
    QCOMPARE(p.lineEdit->text(), QString());
    QCOMPARE(p.message->text(), QStringLiteral("追加しました: ") + added.join(", "));
    // The field has been emptied by now, and that change must not hide the message again.
    QVERIFY(!p.message->isHidden());
    QCOMPARE(p.message->styleSheet(), QString());
}

void TestSuffixEdit::addLandsSortedAndAppended()
{
    Page p;
    QVERIFY(p.message->isHidden());
    type(p.lineEdit, QStringLiteral("xyz"));
    QVERIFY(p.add->isEnabled());
    QTest::mouseClick(p.add, Qt::LeftButton);
    QCOMPARE(gConfig.suffixes, (QStringList{"cc", "cpp", "cs", "h", "xyz"}));
    QCOMPARE(p.rows(), (QStringList{"cc", "cpp", "cs", "h", "xyz"}));
    QVERIFY(p.list->item(4)->checkState() == Qt::Checked);
    QCOMPARE(p.lineEdit->text(), QString());
    QCOMPARE(p.message->text(), QStringLiteral("追加しました: xyz"));
    type(p.lineEdit, QStringLiteral("xyz"));
    QCOMPARE(p.message->text(), QStringLiteral("登録済みです"));
    QVERIFY(!p.add->isEnabled());
    // The field still holds xyz, so it now reads xyzw, which is new.
    type(p.lineEdit, QStringLiteral("w"));
    QVERIFY(p.add->isEnabled());
}

void TestSuffixEdit::removingFieldTextEnablesAdd()
{
    gConfig.suffixes = QStringList{QStringLiteral("h"), QStringLiteral("a")};
    Page p;
    QCOMPARE(p.rows(), (QStringList{"a", "h"}));
    type(p.lineEdit, QStringLiteral("h"));
    QVERIFY(!p.add->isEnabled());
    // h is row 1 in the sorted list but index 0 in gConfig.suffixes, so removal has to go by text
    // and not by row number.
    p.list->setCurrentRow(1);
    QTest::mouseClick(p.remove, Qt::LeftButton);
    QCOMPARE(gConfig.suffixes, QStringList{QStringLiteral("a")});
    QCOMPARE(p.rows(), QStringList{QStringLiteral("a")});
    // Nothing was typed since the removal: the page has to judge the field's text again by itself.
    QVERIFY(p.message->isHidden());
    QVERIFY(p.add->isEnabled());
}

void TestSuffixEdit::emptyAddWarns()
{
    Page p;
    QTest::mouseClick(p.add, Qt::LeftButton);
    QCOMPARE(status.text(), QStringLiteral("入力文字が空です"));
    QCOMPARE(status.msec(), 10000);
    QCOMPARE(gConfig.suffixes.size(), 4);
    QCOMPARE(p.list->count(), 4);
}

void TestSuffixEdit::removeTakesOnlyCurrentRow()
{
    Page p;
    p.list->selectAll();
    // NoUpdate moves the current row without touching the selection, so all four rows stay
    // selected while only cpp is current.
    p.list->setCurrentRow(1, QItemSelectionModel::NoUpdate);
    QCOMPARE(p.list->selectedItems().size(), 4);
    QTest::mouseClick(p.remove, Qt::LeftButton);
    QCOMPARE(gConfig.suffixes, (QStringList{"cc", "cs", "h"}));
    QCOMPARE(p.rows(), (QStringList{"cc", "cs", "h"}));
}

void TestSuffixEdit::duplicateRemovesFirstOnly()
{
    // As a hand-edited settings file can hold them.
    gConfig.suffixes = QStringList{QStringLiteral("txt"), QStringLiteral("cpp"), QStringLiteral("txt")};
    Page p;
    QCOMPARE(p.rows(), (QStringList{"cpp", "txt", "txt"}));
    type(p.lineEdit, QStringLiteral("txt"));
    p.list->setCurrentRow(2);
    QTest::mouseClick(p.remove, Qt::LeftButton);
    // From txt, cpp, txt the first match goes. Dropping the last one would leave txt, cpp.
    QCOMPARE(gConfig.suffixes, (QStringList{"cpp", "txt"}));
    QCOMPARE(p.rows(), (QStringList{"cpp", "txt"}));
    // One txt is left, so the text is still registered.
    QVERIFY(!p.message->isHidden());
    p.list->setCurrentRow(1);
    QTest::mouseClick(p.remove, Qt::LeftButton);
    QCOMPARE(gConfig.suffixes, QStringList{QStringLiteral("cpp")});
    QVERIFY(p.message->isHidden());
}

void TestSuffixEdit::removeWithoutCurrentWarns()
{
    Page p;
    // A new page has no current row, which is the state this test needs.
    QCOMPARE(p.list->currentRow(), -1);
    QTest::mouseClick(p.remove, Qt::LeftButton);
    QCOMPARE(status.text(), QStringLiteral("アイテムを選択してください"));
    QCOMPARE(status.msec(), 10000);
    QCOMPARE(gConfig.suffixes.size(), 4);
    QCOMPARE(p.list->count(), 4);
}

QTEST_MAIN(TestSuffixEdit)
#include "tst_suffixedit.moc"
