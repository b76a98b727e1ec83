#include "cli/Commands.h"
#include "jobs/ConvertRun.h"
#include "jobs/Restore.h"
#include "jobs/RunJournal.h"
#include "lib/FileAccess.h"
#include "lib/FileUtil.h"
#include "tests/common/EncodedText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace EncodedText;

namespace {

const QString text = QStringLiteral("// 元に戻すときも同じ安全さで\r\nint a = 1;\r\n");
const QByteArray original = encode(text, ECharacterCode::SJIS);
const QByteArray converted = encode(withLineFeeds(text, ELineFeedCode::LF), ECharacterCode::UTF8);

// base/t is the listed folder (t/a.cpp, t/sub/c.h), base/t2 an older run's (t2/b.cpp); base/out lies
// outside and holds the converted bytes under the same names, which a restore led astray would
// overwrite with the originals. The restore area is base/area.
struct Fixture
{
    QString base;
    QString runId;   // the conversion of t, the newest
    QString olderId; // the conversion of t2, before it
    QString at(const QString& relative) const { return base + QLatin1Char('/') + relative; }
    QString area() const { return at("area"); }
    QString run() const { return at("area/" + runId); }
};

using Action = std::function<void(Fixture& f)>;

bool symlinkAt(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

bool renamed(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

void swapForLink(const Fixture& f, const QString& inside, const QString& outside)
{
    QVERIFY(renamed(f.at(inside), f.at(inside + ".x")));
    QVERIFY(symlinkAt(f.at(outside), f.at(inside)));
}

void putBack(const Fixture& f, const QString& inside)
{
    QVERIFY(QFile::remove(f.at(inside)));
    QVERIFY(renamed(f.at(inside + ".x"), f.at(inside)));
}

bool chmodded(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool givenTo(const QString& path, uid_t uid)
{
    return ::chown(QFile::encodeName(path).constData(), uid, gid_t(-1)) == 0;
}

uid_t nobody()
{
    const passwd* user = getpwnam("nobody");
    return user ? user->pw_uid : uid_t(65534);
}

QString hexHash(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A record in the run's folder, with the original of out/a.cpp kept beside it.
Action forged(const QString& root, const QString& relative, const QString& path, bool inRecords = false)
{
    return [=](Fixture& f) {
        const auto expand = [&](QString s) { return s.replace("BASE", f.base); };
        const QJsonObject record{{"path", expand(path)},
                                 {"root", expand(root)},
                                 {"relative", expand(relative)},
                                 {"size", double(original.size())},
                                 {"old", hexHash(original)},
                                 {"new", hexHash(converted)},
                                 {"time", "2026-01-01T00:00:00.000Z"}};
        QVERIFY(put(f.run() + "/90.orig", original));
        QVERIFY(chmodded(f.run() + "/90.orig", 0600));
        if (inRecords) {
            // A line of the run's own records' file.
            QJsonObject line = record;
            line.insert("n", 90);
            QFile records(f.run() + "/records");
            QVERIFY(records.open(QIODevice::Append));
            QVERIFY(records.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n') > 0);
            return;
        }
        QVERIFY(put(f.run() + "/90.json", QJsonDocument(record).toJson()));
        QVERIFY(chmodded(f.run() + "/90.json", 0600));
    };
}

void nothing(Fixture&) {}

RunInfo runById(const QVector<RunInfo>& runs, const QString& id)
{
    for (const RunInfo& run : runs) {
        if (run.id == id)
            return run;
    }
    return {};
}

// Where a restore before the first one was killed.
enum class Killed {
    No,
    AfterFirstFile,    // its record and the file written, the rest not
    BeforeReplacement, // its first record written, the file not yet replaced
};

struct Case
{
    Action during = nothing; // while the conversion is held at its first file
    Action after = nothing;  // after the conversion
    Action repair = nothing; // puts things as they were, to restore the rest
    EJournalProblem start = EJournalProblem::None;
    int restored = 0; // by the first restore
    // A result the first restore must give (Restored: none needed).
    ERestoreOutcome outcome = ERestoreOutcome::Restored;
    EFileRefusal file = EFileRefusal::None;
    bool asRoot = false;
    qint64 limit = defaultRunsLimit;
    bool older = false;         // restores the conversion of t2 instead of t
    Killed killedRestore = Killed::No; // then a plain restore
    bool bothKept = false;      // both conversions are still kept after the first restore
};

} // namespace

Q_DECLARE_METATYPE(Case)

// Restore is as safe as the conversion: links and forged records never lead it outside the run's
// folders, the area is used only when it is the user's own, and the run being restored is never
// dropped. Each case leaves the files outside untouched and every original restorable.
class TestRestoreSafety : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { setFileAccessTestHooks({}); }
    void restoreIsSafe_data();
    void restoreIsSafe();
    // The same rows through `ruvex-cli restore` (a plain one for a killed restore).
    void restoreIsSafeThroughCli_data() { restoreIsSafe_data(); }
    void restoreIsSafeThroughCli();

private:
    void restoreRow(bool cli);
    QString convert(Fixture& f, const QString& folder, const QStringList& files, const Action& during);
};

QString TestRestoreSafety::convert(Fixture& f, const QString& folder, const QStringList& files,
                                   const Action& during)
{
    JournalProblem why;
    std::unique_ptr<RunJournal> journal =
        RunJournal::begin(ERunKind::Convert, 1 << 20, defaultRunsLimit, &why, {}, f.area());
    if (!journal)
        return {};
    QVector<ConvertJob> jobs;
    for (const QString& file : files)
        jobs.append(ConvertJob{f.at(folder + "/" + file), -1, -1, {}, {}, f.at(folder)});
    bool acted = false;
    FileAccessTestHooks hooks;
    hooks.atStep = [&](EReplaceStep step, const QString&) {
        if (step == EReplaceStep::Opened && !acted) {
            acted = true;
            during(f);
        }
    };
    setFileAccessTestHooks(hooks);
    ConvertSettings settings{ECharacterCode::UTF8, ELineFeedCode::LF, EBomChoice::Remove};
    settings.journal = journal.get();
    ConvertRun run(jobs, settings);
    const ConvertSummary summary = run.exec();
    setFileAccessTestHooks({});
    if (summary.converted != files.size())
        return {};
    return journal->id();
}

void TestRestoreSafety::restoreIsSafe_data()
{
    QTest::addColumn<Case>("row");
    const auto moved = [](Action after, Action repair, int restored) {
        Case c;
        c.after = std::move(after);
        c.repair = std::move(repair);
        c.restored = restored;
        c.outcome = ERestoreOutcome::Failed;
        c.file = EFileRefusal::Moved;
        return c;
    };
    QTest::newRow("a folder swapped for a link after the run")
        << moved([](Fixture& f) { swapForLink(f, "t/sub", "out/sub"); },
                 [](Fixture& f) { putBack(f, "t/sub"); }, 1);
    QTest::newRow("a file swapped for a link after the run")
        << moved([](Fixture& f) { swapForLink(f, "t/a.cpp", "out/a.cpp"); },
                 [](Fixture& f) { putBack(f, "t/a.cpp"); }, 1);
    QTest::newRow("the listed folder swapped for a link after the run")
        << moved([](Fixture& f) { swapForLink(f, "t", "out"); }, [](Fixture& f) { putBack(f, "t"); }, 0);
    {
        // Held at the first file: the run goes on in the folder it opened, out/ is not touched.
        Case c = moved(nothing, [](Fixture& f) { putBack(f, "t"); }, 0);
        c.during = [](Fixture& f) { swapForLink(f, "t", "out"); };
        QTest::newRow("the listed folder swapped for a link during the run") << c;
    }
    const auto forgedCase = [](Action forge) {
        Case c;
        c.after = std::move(forge);
        c.restored = 2;
        c.outcome = ERestoreOutcome::NotBelow;
        return c;
    };
    QTest::newRow("a forged record: an absolute path")
        << forgedCase(forged("BASE/t", "BASE/out/a.cpp", "BASE/t/BASE/out/a.cpp"));
    QTest::newRow("a forged record: ../")
        << forgedCase(forged("BASE/t", "../out/a.cpp", "BASE/t/../out/a.cpp"));
    QTest::newRow("a forged line of the records: ../")
        << forgedCase(forged("BASE/t", "../out/a.cpp", "BASE/t/../out/a.cpp", true));
    QTest::newRow("a forged record: below no recorded root")
        << forgedCase(forged("BASE/out", "a.cpp", "BASE/out/a.cpp"));
    QTest::newRow("a forged record: no root, in a run that recorded its roots")
        << forgedCase(forged("", "", "BASE/out/a.cpp"));
    const auto untrusted = [](Action after, Action repair, bool asRoot = false) {
        Case c;
        c.after = std::move(after);
        c.repair = std::move(repair);
        c.start = EJournalProblem::Untrusted;
        c.asRoot = asRoot;
        return c;
    };
    QTest::newRow("a linked area")
        << untrusted([](Fixture& f) { swapForLink(f, "area", "area.x"); }, [](Fixture& f) { putBack(f, "area"); });
    QTest::newRow("a linked run folder")
        << untrusted(
               [](Fixture& f) {
                   QVERIFY(renamed(f.run(), f.at("kept")));
                   QVERIFY(symlinkAt(f.at("kept"), f.run()));
               },
               [](Fixture& f) {
                   QVERIFY(QFile::remove(f.run()));
                   QVERIFY(renamed(f.at("kept"), f.run()));
               });
    QTest::newRow("an area open to others")
        << untrusted([](Fixture& f) { QVERIFY(chmodded(f.area(), 0777)); },
                     [](Fixture& f) { QVERIFY(chmodded(f.area(), 0700)); });
    QTest::newRow("a run folder open to others")
        << untrusted([](Fixture& f) { QVERIFY(chmodded(f.run(), 0770)); },
                     [](Fixture& f) { QVERIFY(chmodded(f.run(), 0700)); });
    QTest::newRow("an area of another user")
        << untrusted([](Fixture& f) { QVERIFY(givenTo(f.area(), nobody())); },
                     [](Fixture& f) { QVERIFY(givenTo(f.area(), geteuid())); }, true);
    QTest::newRow("a run folder of another user")
        << untrusted([](Fixture& f) { QVERIFY(givenTo(f.run(), nobody())); },
                     [](Fixture& f) { QVERIFY(givenTo(f.run(), geteuid())); }, true);
    {
        // An earlier version's area: the user's own, only readable by others; made private.
        Case c;
        c.after = [](Fixture& f) { QVERIFY(chmodded(f.area(), 0755) && chmodded(f.run(), 0755)); };
        c.restored = 2;
        QTest::newRow("an area readable by others") << c;
    }
    {
        Case c;
        c.after = [](Fixture& f) {
            for (const QString& fifo : {f.run() + "/91.json", f.run() + "/92.orig", f.area() + "/20990101-fifo"})
                QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        };
        c.restored = 2;
        QTest::newRow("a FIFO in the area") << c;
    }
    {
        Case c;
        c.limit = 1;
        c.restored = 2;
        c.bothKept = true;
        QTest::newRow("a tight limit, the newest run restored") << c;
        c.older = true;
        c.restored = 1;
        QTest::newRow("a tight limit, the oldest run restored") << c;
    }
    {
        Case c;
        c.killedRestore = Killed::AfterFirstFile;
        c.restored = 1;
        QTest::newRow("a killed restore finished by a plain restore") << c;
        c.killedRestore = Killed::BeforeReplacement;
        c.restored = 2;
        QTest::newRow("a restore killed between a record and its replacement") << c;
    }
}

void TestRestoreSafety::restoreIsSafe()
{
    restoreRow(false);
}

void TestRestoreSafety::restoreIsSafeThroughCli()
{
    restoreRow(true);
}

void TestRestoreSafety::restoreRow(bool cli)
{
    QFETCH(Case, row);
    if (cli && row.limit != defaultRunsLimit)
        QSKIP("the settings give the limit in MiB");
    if (row.asRoot && geteuid() != 0)
        QSKIP("needs root to give a folder to another user");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Fixture f{dir.path(), {}, {}};
    for (const char* folder : {"t/sub", "t2", "out/sub"})
        QVERIFY(QDir().mkpath(f.at(folder)));
    const QStringList tree = {"t/a.cpp", "t/sub/c.h", "t2/b.cpp"};
    for (const QString& file : tree)
        QVERIFY(put(f.at(file), original));
    const QStringList outside = {"out/a.cpp", "out/sub/c.h", "out/b.cpp"};
    for (const QString& file : outside)
        QVERIFY(put(f.at(file), converted));

    f.olderId = convert(f, "t2", {"b.cpp"}, nothing);
    QVERIFY(!f.olderId.isEmpty());
    f.runId = convert(f, "t", {"a.cpp", "sub/c.h"}, row.during);
    QVERIFY(!f.runId.isEmpty());
    const QStringList mine = row.older ? QStringList{"t2/b.cpp"} : QStringList{"t/a.cpp", "t/sub/c.h"};
    const QString target = row.older ? f.olderId : f.runId;
    row.after(f);

    RunInfo run;
    run.id = target;
    if (row.killedRestore != Killed::No) {
        JournalProblem why;
        std::unique_ptr<RunJournal> killed =
            RunJournal::begin(ERunKind::Restore, 1 << 20, defaultRunsLimit, &why, target, f.area());
        QVERIFY(killed);
        QVERIFY(killed->keep(f.at("t/a.cpp"), converted, original));
        QStringList remaining{f.at("t/a.cpp"), f.at("t/sub/c.h")};
        if (row.killedRestore == Killed::AfterFirstFile) {
            QVERIFY(put(f.at("t/a.cpp"), original));
            killed->replaced(f.at("t/a.cpp"));
            remaining.removeFirst();
        }
        killed.release(); // killed: nothing runs at the end of it
        const QVector<RunInfo> runs = listRuns(f.area());
        const RunInfo unfinished = runById(runs, target);
        QVERIFY(unfinished.restoreUnfinished && !unfinished.restored);
        // A file counts as restored only once its replacement was made.
        QStringList notYet = filesNotYetRestored(unfinished, runs);
        notYet.sort();
        QCOMPARE(notYet, remaining);
        // A plain restore takes it up.
        run = lastRestorableRun(f.area());
        QCOMPARE(run.id, target);
    }
    RestoreSummary first;
    if (cli) {
        const QString working = QDir::currentPath();
        QVERIFY(QDir::setCurrent(f.base));
        qputenv("RUVEX_RUNS_DIR", QFile::encodeName(f.area()));
        const int exitCode = runCommand(row.killedRestore != Killed::No ? QStringList{"restore"}
                                                                        : QStringList{"restore", target});
        qunsetenv("RUVEX_RUNS_DIR");
        QDir::setCurrent(working);
        // Exit 1 for a restore refused, or for any file not put back.
        QCOMPARE(exitCode,
                 row.start == EJournalProblem::None && row.outcome == ERestoreOutcome::Restored ? 0 : 1);
    } else {
        first = restoreRun(run, row.limit, f.area());
        QCOMPARE(first.refusedToStart.kind, row.start);
        QCOMPARE(first.count(ERestoreOutcome::Restored), row.restored);
    }
    if (!cli && row.outcome != ERestoreOutcome::Restored) {
        const bool found = std::any_of(first.results.cbegin(), first.results.cend(), [&](const RestoreResult& r) {
            return r.outcome == row.outcome && r.file == row.file;
        });
        QVERIFY2(found, "the expected refusal is missing");
    }
    // Nothing outside the run's folders was written, whatever the case.
    for (const QString& file : outside)
        QCOMPARE(readAllBytes(f.at(file)), converted);
    if (row.bothKept) {
        // A restore makes no room: the run it undoes and any other stay kept, over the limit.
        const QVector<RunInfo> runs = listRuns(f.area());
        for (const QString& id : {f.olderId, f.runId})
            QVERIFY2(!runById(runs, id).id.isEmpty(), qPrintable(id));
    }
    if (row.killedRestore != Killed::No) {
        if (!cli)
            QCOMPARE(first.count(ERestoreOutcome::AlreadyOriginal),
                     row.killedRestore == Killed::AfterFirstFile ? 1 : 0);
        const RunInfo done = runById(listRuns(f.area()), target);
        QVERIFY(done.restored && !done.restoreUnfinished);
    }

    // Put right, the run is restored whole: every original came back.
    row.repair(f);
    const RestoreSummary again = restoreRun(run, defaultRunsLimit, f.area());
    QVERIFY(again.refusedToStart.isNone());
    for (const QString& file : mine)
        QCOMPARE(readAllBytes(f.at(file)), original);
    for (const QString& file : outside)
        QCOMPARE(readAllBytes(f.at(file)), converted);
    // The area and what it keeps stay private.
    struct stat seen = {};
    QCOMPARE(::lstat(QFile::encodeName(f.area()).constData(), &seen), 0);
    QCOMPARE(seen.st_mode & 077, mode_t(0));
    QCOMPARE(::lstat(QFile::encodeName(f.area() + "/" + target).constData(), &seen), 0);
    QCOMPARE(seen.st_mode & 077, mode_t(0));
    QCOMPARE(::lstat(QFile::encodeName(f.area() + "/" + target + "/o0").constData(), &seen), 0);
    QCOMPARE(seen.st_mode & 077, mode_t(0));
    // A kept original is a copy only its owner reads, or a link to the file's old node that
    // gives nobody more than the file gave (its folder is closed to others anyway).
    struct stat file = {};
    QCOMPARE(::lstat(QFile::encodeName(f.at(mine.first())).constData(), &file), 0);
    QCOMPARE(::lstat(QFile::encodeName(f.area() + "/" + target + "/o0/1.orig").constData(), &seen), 0);
    QCOMPARE(seen.st_mode & 0777 & ~(file.st_mode | 0600), mode_t(0));
}

QTEST_GUILESS_MAIN(TestRestoreSafety)
#include "tst_restoresafety.moc"
