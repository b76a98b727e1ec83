/*
 * Checks the words the window gives for refusals, problems and outcomes. A data-driven test casts
 * integers to enumeration values, puts the window's words beside the English ones and tests both
 * with one pattern helper. The other tests build single results by hand and compare the exact
 * sentence, or look for the figures and paths it must name. Nothing is shared between tests, so
 * they can run in any order.
 */
#include "cli/Reasons.h"
#include "windowtext/WindowText.h"

#include <QRegularExpression>
#include <QTest>

#include <cerrno>

// The window words every typed reason in Japanese; the English words are ruvex-cli's.
class TestWindowText : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs the slot with the _data suffix first and then calls the slot of the same name
    // once for each row it added.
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
    // One kana or kanji is enough, and a run of three Latin letters fails the text. So "LF" may
    // stand in a Japanese sentence, while "BOM" would make it count as English.
    return text.contains(QRegularExpression(QStringLiteral("[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}]"))) &&
           !text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}")));
}

} // namespace

void TestWindowText::everyReasonIsJapanese_data()
{
    // The streamed values of each row must follow this column order, window words first.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("english");
    // A value without words does not build (the tables' switches have no default); these rows
    // check that the words are Japanese, up to each enumeration's last value.
    for (int i = 1; i <= static_cast<int>(ERefusal::NotAsListed); ++i) {
        // The cast relies on values that follow each other without gaps. A value added after the
        // one in the loop's bound gets no row until the bound names it.
        const auto r = static_cast<ERefusal>(i);
        QTest::addRow("refusal %d", i) << windowText(r) << refusalText(r);
    }
    for (int i = 1; i <= static_cast<int>(EFileRefusal::NoMemory); ++i) {
        const auto r = static_cast<EFileRefusal>(i);
        QTest::addRow("file %d", i) << windowText(r) << refusalText(r);
    }
    for (int i = 1; i <= static_cast<int>(EPrivateFolderProblem::OpenToOthers); ++i) {
        const auto p = static_cast<EPrivateFolderProblem>(i);
        QTest::addRow("restore area %d", i) << windowText(p) << privateFolderText(p);
    }
    for (int i = 0; i <= static_cast<int>(ERestoreOutcome::NotBelow); ++i) {
        const RestoreResult r{"/a.cpp", static_cast<ERestoreOutcome>(i), EFileRefusal::None};
        QTest::addRow("restore %d", i) << windowText(r) << restoreOutcomeText(r);
    }
    for (int i = 0; i <= static_cast<int>(EWalkProblem::VersionControl); ++i) {
        const WalkProblem p{static_cast<EWalkProblem>(i), 0};
        QTest::addRow("walk %d", i) << windowText(p) << walkProblemText(p);
    }
    for (int i = 1; i <= static_cast<int>(EStale::Moved); ++i) {
        const auto stale = static_cast<EStale>(i);
        QTest::addRow("stale %d", i) << windowText(stale) << staleText(stale);
    }
    for (int i = 0; i <= static_cast<int>(ENotPlanned::UnknownCode); ++i) {
        const NotPlanned left{QStringLiteral("a.cpp"), static_cast<ENotPlanned>(i), QStringLiteral("latin1")};
        // The names of the file and its key are no English words.
        QTest::addRow("not planned %d", i)
            << windowText(left).remove(QRegularExpression(QStringLiteral("editorconfig|gitignore|charset|latin1")))
            << notPlannedText(left);
    }
    for (int i = 0; i <= static_cast<int>(EHazardPlace::InLiteral); ++i) {
        const BackslashHazard hazard{3, QStringLiteral("表"), static_cast<EHazardPlace>(i)};
        // The text may quote the hazard's character, itself a kanji.
        QTest::addRow("hazard %d", i)
            << windowText(hazard).remove(QStringLiteral("0x5C")) << hazardText(hazard);
    }
    // The settings dialog's words; ruvex-cli takes no such entries.
    for (int i = 1; i <= static_cast<int>(EIgnoreEntryProblem::NotAFolder); ++i) {
        const auto p = static_cast<EIgnoreEntryProblem>(i);
        // The dash fills the English column: it is not empty and not Japanese, so the checks on
        // that column hold.
        QTest::addRow("ignore entry %d", i) << windowText(p) << QStringLiteral("-");
    }
    // The walk loop passes 0 as the second field. This row passes a real errno value, so words
    // that depend on it are checked too.
    QTest::addRow("unreadable folder")
        << windowText(WalkProblem{EWalkProblem::CannotReadFolder, EACCES})
        << walkProblemText(WalkProblem{EWalkProblem::CannotReadFolder, EACCES});
}

void TestWindowText::everyReasonIsJapanese()
{
    QFETCH(QString, text);
    QFETCH(QString, english);
    QVERIFY2(japanese(text), qPrintable(text));
    QVERIFY(!english.isEmpty());
    // This also holds for text with a kanji in it, as long as a run of three Latin letters is
    // there: an English sentence quoting 表 passes.
    QVERIFY(!japanese(english));
}

void TestWindowText::uncertainNamesItsReadings()
{
    RunFileResult result;
    result.conversion.refusal = ERefusal::Uncertain;
    result.conversion.source.code = ECharacterCode::EUC;
    // The detected code is named first and the alternatives follow in this order. UNKNOWN gets a
    // phrase of its own instead of a code name.
    result.conversion.source.alternatives = {ECharacterCode::SJIS, ECharacterCode::UNKNOWN};
    QCOMPARE(windowReason(result), QStringLiteral("文字コードを決められません: EUC-JP・Shift JIS・ruvex "
                                                  "の扱わない文字コードのいずれとしても読めます"));
}

void TestWindowText::staleBeatsConversion()
{
    RunFileResult result;
    result.stale = EStale::Changed;
    QCOMPARE(windowReason(result), windowText(EStale::Changed));
    result.stale = EStale::None;
    // ERefusal::File passes the question on to the file field, so the words expected are those of
    // ReadOnly.
    result.conversion.refusal = ERefusal::File;
    result.conversion.file = EFileRefusal::ReadOnly;
    QCOMPARE(windowReason(result), QStringLiteral("書き込み禁止です"));
}

// Both front ends word each kind, with the sizes and the folder it names.
void TestWindowText::journalProblemsNameTheirFigures()
{
    for (int i = 1; i <= static_cast<int>(EJournalProblem::Untrusted); ++i) {
        // 3 << 20 is 3145728 bytes and 1 << 20 is 1048576, which the text must show as 3 MiB and 1
        // MiB.
        const JournalProblem problem{static_cast<EJournalProblem>(i), 3 << 20, 1 << 20, "/runs"};
        const QString text = windowText(problem);
        // Only the kana and kanji half of japanese() is used here, as "MiB" and "runs" are Latin
        // runs of three letters or more and would fail the other half.
        QVERIFY2(
            text.contains(QRegularExpression(QStringLiteral("[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}]"))),
            qPrintable(text));
        QVERIFY(!journalText(problem).isEmpty());
        if (problem.kind == EJournalProblem::OverLimit || problem.kind == EJournalProblem::NoRoom)
            QVERIFY2(text.contains("3 MiB") && text.contains("1 MiB"), qPrintable(text));
        else
            QVERIFY2(text.contains("/runs"), qPrintable(text));
    }
    QVERIFY(windowText(JournalProblem{}).isEmpty());
}

// Starts a QCoreApplication without a GUI, so tests added here cannot use widgets or pixmaps.
QTEST_GUILESS_MAIN(TestWindowText)
#include "tst_windowtext.moc"
