#include "jobs/ConvertPlan.h"
#include "jobs/ConvertRun.h"
#include "jobs/FolderScan.h"
#include "jobs/RunJournal.h"
#include "lib/FileAccess.h"
#include "tests/common/EncodedText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace EncodedText;

namespace {

const QString text = QStringLiteral("// 入れ替えの確認\nint x = 0;\n");
const QByteArray before = encode(text, ECharacterCode::SJIS);
const QByteArray after = encode(text, ECharacterCode::UTF8);
const QByteArray appended = "// appended\n";

// t/ is the listed folder, t/sub/z.cpp the file; out/ lies outside and holds files with the same
// bytes, which a redirected write would convert.
struct Tree
{
    QString base;
    QString at(const QString& relative) const { return base + QLatin1Char('/') + relative; }
};

// What another program does while the conversion is held at a step.
using Action = std::function<void(const Tree& tree)>;

// A writer whose open the lease holds back; it appends once let in.
struct LateWriter
{
    std::unique_ptr<std::thread> thread;
    void join()
    {
        if (thread)
            thread->join();
        thread.reset();
    }
};
LateWriter lateWriter;

bool symlinkAt(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

bool renamed(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

void fileSwappedForLink(const Tree& t)
{
    QVERIFY(symlinkAt(t.at("out/victim.cpp"), t.at("t/sub/z.cpp.n")));
    QVERIFY(renamed(t.at("t/sub/z.cpp.n"), t.at("t/sub/z.cpp")));
}

void folderSwappedForLink(const Tree& t)
{
    QVERIFY(renamed(t.at("t/sub"), t.at("t/sub.old")));
    QVERIFY(symlinkAt(t.at("out/sub"), t.at("t/sub")));
}

void listedFolderSwappedForLink(const Tree& t)
{
    QVERIFY(renamed(t.at("t"), t.at("t.old")));
    QVERIFY(symlinkAt(t.at("out"), t.at("t")));
}

void folderRenamed(const Tree& t)
{
    QVERIFY(renamed(t.at("t/sub"), t.at("t/sub.old")));
}

void appendDone(const Tree& t)
{
    QFile file(t.at("t/sub/z.cpp"));
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(appended), qint64(appended.size()));
}

// The kernel lists a lease being broken, with the file's inode, once an open waits for it.
bool leaseBreaking(ino_t inode)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray node = ':' + QByteArray::number(quint64(inode)) + ' ';
    for (const QByteArray& line : locks.readAll().split('\n')) {
        if (line.contains("LEASE") && line.contains("BREAKING") && line.contains(node))
            return true;
    }
    return false;
}

void writerHeldBack(const Tree& t)
{
    const QByteArray path = QFile::encodeName(t.at("t/sub/z.cpp"));
    struct stat st = {};
    QCOMPARE(::stat(path.constData(), &st), 0);
    lateWriter.thread = std::make_unique<std::thread>([path] {
        const int fd = ::open(path.constData(), O_WRONLY | O_APPEND);
        if (fd >= 0) {
            const ssize_t wrote = ::write(fd, appended.constData(), size_t(appended.size()));
            Q_UNUSED(wrote)
            ::close(fd);
        }
    });
    // Held here until the writer waits on the lease: a state, not a time.
    for (int i = 0; i < 10000 && !leaseBreaking(st.st_ino); ++i)
        QThread::msleep(1);
    QVERIFY2(leaseBreaking(st.st_ino), "the writer never waited for the lease");
}

bool leasesWork(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder + "/lease-probe");
    const int fd = ::open(path.constData(), O_RDONLY | O_CREAT, 0644);
    const bool works = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    if (fd >= 0)
        ::close(fd);
    ::unlink(path.constData());
    return works;
}

// Keeping: with a restore area on the tree's file system, so the original is kept by a link.
enum class Through { ConvertFile, ConvertRun, ConvertRunKeeping };

// Steps before the replacement's: once the listing recorded its folder, and between the
// listing and the run.
constexpr int whileListed = -2;
constexpr int beforeRun = -1;

struct Case
{
    int step = beforeRun; // an EReplaceStep, or whileListed or beforeRun
    Action action;
    EFileRefusal refusal = EFileRefusal::None; // None: converted
    QString file;                              // where the listed file is afterwards
    QByteArray bytes;                          // and its bytes
    bool lease = false;                        // needs write leases
    bool listed = false; // only for a run of listed files: the listed folder itself is swapped
};

} // namespace

Q_DECLARE_METATYPE(Case)
Q_DECLARE_METATYPE(Through)

// Links and folders swapped in, folders moved and writers let in at each step of a conversion,
// held there by the file layer's hook: the files outside are never touched, a write is never lost.
class TestSwaps : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void swapsAndLateWriters_data();
    void swapsAndLateWriters();
};

void TestSwaps::cleanup()
{
    setFileAccessTestHooks({});
    lateWriter.join();
}

void TestSwaps::swapsAndLateWriters_data()
{
    QTest::addColumn<Case>("row");
    QTest::addColumn<Through>("through");
    QTest::addColumn<bool>("componentWalk");

    const EFileRefusal moved = EFileRefusal::Moved;
    const EFileRefusal changed = EFileRefusal::Changed;
    const EFileRefusal inUse = EFileRefusal::InUse;
    const QString z = QStringLiteral("t/sub/z.cpp");
    const QString zOld = QStringLiteral("t/sub.old/z.cpp");
    const int opened = int(EReplaceStep::Opened);
    const int written = int(EReplaceStep::Written);
    const int leased = int(EReplaceStep::Leased);
    const int checked = int(EReplaceStep::Checked);
    const QList<QPair<const char*, Case>> cases = {
        {"nothing happens", {opened, [](const Tree&) {}, {}, z, after}},
        {"file swapped for a link before", {-1, fileSwappedForLink, moved, {}, {}}},
        {"file swapped for a link when opened", {opened, fileSwappedForLink, changed, {}, {}}},
        {"file swapped for a link when leased", {leased, fileSwappedForLink, changed, {}, {}}},
        // Too late to refuse: the link itself is replaced, its target untouched.
        {"file swapped for a link when checked", {checked, fileSwappedForLink, {}, z, after}},
        {"folder swapped for a link before", {-1, folderSwappedForLink, moved, zOld, before}},
        {"folder swapped for a link when opened", {opened, folderSwappedForLink, moved, zOld, before}},
        {"folder swapped for a link when leased", {leased, folderSwappedForLink, moved, zOld, before}},
        // The write goes to the folder opened, which is the listed one under its new name.
        {"folder swapped for a link when checked", {checked, folderSwappedForLink, {}, zOld, after}},
        {"folder renamed when leased", {leased, folderRenamed, moved, zOld, before}},
        {"the file grows while read", {opened, appendDone, changed, z, before + appended}},
        {"an append lands before the lease", {written, appendDone, changed, z, before + appended}},
        {"a writer held back by the lease", {leased, writerHeldBack, inUse, z, before + appended, true}},
        {"a writer held back after the swap", {checked, writerHeldBack, inUse, z, before + appended, true}},
        {"listed folder swapped for a link while listed",
         {whileListed, listedFolderSwappedForLink, moved, "t.old/sub/z.cpp", before, false, true}},
        {"listed folder swapped for a link before",
         {beforeRun, listedFolderSwappedForLink, moved, "t.old/sub/z.cpp", before, false, true}},
        {"listed folder swapped for a link when opened",
         {opened, listedFolderSwappedForLink, {}, "t.old/sub/z.cpp", after, false, true}},
    };
    for (const auto& c : cases) {
        for (const bool walk : {false, true}) {
            const char* how = walk ? "component walk" : "system resolution";
            // A file given alone has no listing to be told apart from.
            if (!c.second.listed)
                QTest::addRow("%s, convertFile, %s", c.first, how)
                    << c.second << Through::ConvertFile << walk;
            QTest::addRow("%s, ConvertRun, %s", c.first, how) << c.second << Through::ConvertRun << walk;
            if (!walk)
                QTest::addRow("%s, ConvertRun keeping the original", c.first)
                    << c.second << Through::ConvertRunKeeping << walk;
        }
    }
}

void TestSwaps::swapsAndLateWriters()
{
    QFETCH(Case, row);
    QFETCH(Through, through);
    QFETCH(bool, componentWalk);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (row.lease && !leasesWork(dir.path()))
        QSKIP("this file system grants no write leases");
    const Tree tree{dir.path()};
    QVERIFY(QDir().mkpath(tree.at("t/sub")) && QDir().mkpath(tree.at("out/sub")));
    for (const char* file : {"t/sub/z.cpp", "out/victim.cpp", "out/sub/z.cpp"})
        QVERIFY(put(tree.at(file), before));

    bool acted = false;
    FileAccessTestHooks hooks;
    hooks.componentWalk = componentWalk;
    hooks.atStep = [&](EReplaceStep step, const QString&) {
        if (int(step) == row.step && !acted) {
            acted = true;
            row.action(tree);
        }
    };
    // The listing's opening of t, held before it reads a name; a run's opening comes later.
    hooks.folderOpened = [&](const QString& path) {
        if (row.step == whileListed && !acted && path == QDir::cleanPath(tree.at("t"))) {
            acted = true;
            row.action(tree);
        }
    };
    setFileAccessTestHooks(hooks);

    const QString path = tree.at("t/sub/z.cpp");
    const QString root = tree.at("t");
    // A run takes the files a listing of t found, as the window and ruvex-cli give them.
    QVector<ConvertJob> jobs;
    if (through != Through::ConvertFile) {
        RequestData request{root, ScanSettings{{QStringLiteral("cpp")}, false, {}, false}};
        ScanSink sink;
        sink.detect = false;
        QVector<PickedFile> picked;
        sink.folder = [&](const ScannedFolder& folder) {
            for (const ScannedFile& file : folder.files) {
                PickedFile one;
                one.path = file.path;
                one.root = file.root;
                one.rootIdentity = file.rootIdentity;
                picked.append(one);
            }
            return true;
        };
        scanPath(request, sink);
        jobs = planConversion(picked, false, false).jobs;
        std::stable_partition(jobs.begin(), jobs.end(),
                              [&](const ConvertJob& job) { return job.path == path; });
        // A listing of t swapped for a link finds out/'s files spelt below t: refused all the same.
        QCOMPARE(jobs.size(), row.step == whileListed ? 2 : 1);
        QCOMPARE(jobs.first().path, path);
        QVERIFY(!jobs.first().rootIdentity.isEmpty());
    }
    if (row.step == beforeRun) {
        acted = true;
        row.action(tree);
    }

    EFileRefusal refusal = EFileRefusal::None;
    if (through == Through::ConvertFile) {
        const ConversionResult r = convertFile(
            path, ConversionRequest{ECharacterCode::UTF8, ELineFeedCode::LF, EBomChoice::Remove, {}, root});
        QCOMPARE(r.refusal, r.file == EFileRefusal::None ? ERefusal::None : ERefusal::File);
        refusal = r.file;
    } else {
        ConvertSettings settings{ECharacterCode::UTF8, ELineFeedCode::LF, EBomChoice::Remove};
        JournalProblem why;
        std::unique_ptr<RunJournal> journal;
        if (through == Through::ConvertRunKeeping) {
            journal = RunJournal::begin(ERunKind::Convert, 1 << 20, defaultRunsLimit, &why, {}, tree.at("area"));
            QVERIFY(journal);
            settings.journal = journal.get();
        }
        ConvertRun run(jobs, settings);
        run.exec();
        QCOMPARE(run.results().size(), jobs.size());
        for (const RunFileResult& other : run.results().mid(1))
            QCOMPARE(other.outcome, EConvertOutcome::Refused);
        const RunFileResult result = run.results().first();
        // A link found on the way before the run opens the file: no longer as listed.
        refusal = result.stale == EStale::Moved ? EFileRefusal::Moved : result.conversion.file;
        QCOMPARE(result.outcome,
                 refusal == EFileRefusal::None ? EConvertOutcome::Converted : EConvertOutcome::Refused);
    }
    setFileAccessTestHooks({});
    lateWriter.join();
    QCOMPARE(refusal, row.refusal);
    QVERIFY(acted);
    // Nothing outside the listed folder is touched, whatever happened inside it.
    QCOMPARE(readAllBytes(tree.at("out/victim.cpp")), before);
    QCOMPARE(readAllBytes(tree.at("out/sub/z.cpp")), before);
    if (!row.file.isEmpty())
        QCOMPARE(readAllBytes(tree.at(row.file)), row.bytes);
    if (through == Through::ConvertRunKeeping) {
        // The file the run worked on never keeps a second name, and a converted one's original
        // is kept, byte for byte.
        for (const char* file : {"t/sub/z.cpp", "t/sub.old/z.cpp", "t.old/sub/z.cpp"}) {
            struct stat seen = {};
            if (::lstat(QFile::encodeName(tree.at(file)).constData(), &seen) == 0 && S_ISREG(seen.st_mode))
                QCOMPARE(seen.st_nlink, nlink_t(1));
        }
        const RunInfo kept = lastRestorableRun(tree.at("area"));
        if (refusal == EFileRefusal::None) {
            QCOMPARE(kept.files.size(), 1);
            QCOMPARE(readAllBytes(kept.folder + "/" + kept.files.first().original), before);
        }
    }
    // No temporary file is left behind.
    for (const char* folder : {"t/sub", "t/sub.old", "t.old/sub", "out/sub"})
        QCOMPARE(QDir(tree.at(folder)).entryList({"*z.cpp*"}, QDir::Files | QDir::Hidden).filter(".ruvex-"), QStringList());
}

QTEST_GUILESS_MAIN(TestSwaps)
#include "tst_swaps.moc"
