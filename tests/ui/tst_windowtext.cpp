/*
 * Checks the texts that tell why a file or folder was not handled: the window's must be Japanese,
 * ruvex-cli's must not. The data method goes through the enums by number and pairs both wordings
 * of each value for one test method to judge. The other tests cover how windowReason() picks one
 * text from a ConvertResult and which figures a journal problem has to name. No widget is made, so
 * the tests run without a GUI application.
 */
#include "cli/Reasons.h"
#include "ui/WindowText.h"

#include <QRegularExpression>
#include <QTest>

#include <cerrno>

// The window words every typed reason in Japanese; the English words are ruvex-cli's.
class TestWindowText : public QObject
{
    Q_OBJECT

private slots:
    void everyReasonIsJapanese_data();
    void everyReasonIsJapanese();
    void uncertainNamesItsReadings();
    void staleBeatsConversion();
    void journalProblemsNameTheirFigures();
};

namespace {

// Japanese text: kana or kanji, and no English word.
bool japanese(const QString& text)
{
    // Looks for one kana or kanji and for no run of three Latin letters. "LF" may therefore appear
    // in a Japanese text, while "ruvex" or "MiB" makes this false.
    return text.contains(QRegularExpression(QStringLiteral("[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}]"))) &&
           !text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}")));
}

} // namespace

void TestWindowText::everyReasonIsJapanese_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("english");
    // The loops rely on values without gaps and on the named member being the last; a member added
    // after it would go untested.
    for (int i = 1; i <= static_cast<int>(ERefusal::File); ++i) {
        const auto r = static_cast<ERefusal>(i);
        QTest::addRow("refusal %d", i) << windowText(r) << refusalText(r);
    }
    for (int i = 1; i <= static_cast<int>(EFileRefusal::WriteFailed); ++i) {
        const auto r = static_cast<EFileRefusal>(i);
        QTest::addRow("file %d", i) << windowText(r) << refusalText(r);
    }
    // Starts at 0, unlike the refusals above, so the first walk problem is tested as well.
    for (int i = 0; i <= static_cast<int>(EWalkProblem::NotRegular); ++i) {
        const WalkProblem p{static_cast<EWalkProblem>(i), 0};
        QTest::addRow("walk %d", i) << windowText(p) << walkProblemText(p);
    }
    // The loop gave every problem the error number 0; this row has a real one, and the window's
    // text must stay free of English words even then.
    QTest::addRow("unreadable folder")
        << windowText(WalkProblem{EWalkProblem::CannotReadFolder, EACCES})
        << walkProblemText(WalkProblem{EWalkProblem::CannotReadFolder, EACCES});
    QTest::addRow("vanished") << windowText(EStale::Vanished) << staleText(EStale::Vanished);
    QTest::addRow("changed") << windowText(EStale::Changed) << staleText(EStale::Changed);
    QTest::addRow("moved") << windowText(EStale::Moved) << staleText(EStale::Moved);
}

void TestWindowText::everyReasonIsJapanese()
{
    QFETCH(QString, text);
    QFETCH(QString, english);
    QVERIFY2(japanese(text), qPrintable(text));
    // Checked by itself, because an empty text would also pass the next line.
    QVERIFY(!english.isEmpty());
    QVERIFY(!japanese(english));
}

void TestWindowText::uncertainNamesItsReadings()
{
    ConvertResult result;
    result.conversion.refusal = ERefusal::Uncertain;
    result.conversion.source.code = ECharacterCode::EUC;
    // The expected text names the code of the source first, then the alternatives in this order,
    // with UNKNOWN worded as a code ruvex does not handle.
    result.conversion.source.alternatives = {ECharacterCode::SJIS, ECharacterCode::UNKNOWN};
    QCOMPARE(windowReason(result), QStringLiteral("文字コードを決められません: EUC-JP・Shift JIS・ruvex "
                                                  "の扱わない文字コードのいずれとしても読めます"));
}

void TestWindowText::staleBeatsConversion()
{
    ConvertResult result;
    result.stale = EStale::Changed;
    QCOMPARE(windowReason(result), windowText(EStale::Changed));
    // Only with stale back at None does the conversion speak, and ERefusal::File hands on to the
    // file field, here ReadOnly.
    result.stale = EStale::None;
    result.conversion.refusal = ERefusal::File;
    result.conversion.file = EFileRefusal::ReadOnly;
    QCOMPARE(windowReason(result), QStringLiteral("書き込み禁止です"));
}

// Both front ends word each kind, with the sizes and the folder it names.
void TestWindowText::journalProblemsNameTheirFigures()
{
    for (int i = 1; i <= static_cast<int>(EJournalProblem::CannotWrite); ++i) {
        // 3 << 20 is 3,145,728 bytes, or 3 MiB, and 1 << 20 is 1 MiB, the two figures looked for
        // below.
        const JournalProblem problem{static_cast<EJournalProblem>(i), 3 << 20, 1 << 20, "/runs"};
        const QString text = windowText(problem);
        // japanese() cannot be used here: "MiB" and "runs" would count as English words, so only
        // the Japanese half of its test is repeated.
        QVERIFY2(
            text.contains(QRegularExpression(QStringLiteral("[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}]"))),
            qPrintable(text));
        QVERIFY(!journalText(problem).isEmpty());
        // These two kinds are about sizes and must name both; the rest must name the folder.
        if (problem.kind == EJournalProblem::OverLimit || problem.kind == EJournalProblem::NoRoom)
            QVERIFY2(text.contains("3 MiB") && text.contains("1 MiB"), qPrintable(text));
        else
            QVERIFY2(text.contains("/runs"), qPrintable(text));
    }
    // A default JournalProblem stands for no problem and has no text.
    QVERIFY(windowText(JournalProblem{}).isEmpty());
}

QTEST_GUILESS_MAIN(TestWindowText)
#include "tst_windowtext.moc"
