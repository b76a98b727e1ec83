#include "jobs/FolderScan.h"

#include "engine/Encoding.h"
#include "gitignore/GitIgnore.h"
#include "jobs/Parallel.h"
#include "lib/DirWalk.h"
#include "lib/ErrorReport.h"
#include "lib/FileAccess.h"
#include "lib/FileUtil.h"
#include "lib/PathUtil.h"

#include <QFileInfo>
#include <QSet>

#include <memory>

void detectScanned(ScannedFile& file)
{
    // Memory running out for one file leaves it unread; the listing goes on.
    FileStamp stamp;
    file.detection = detectWithStamp(file.path, stamp);
    file.size = stamp.size;
    file.modified = stamp.modified;
}

void LeftOut::add(const LeftOut& other)
{
    gitIgnoredFiles += other.gitIgnoredFiles;
    gitIgnoredFolders += other.gitIgnoredFolders;
    for (auto i = other.otherSuffixes.cbegin(); i != other.otherSuffixes.cend(); ++i)
        otherSuffixes[i.key()] += i.value();
}

const QStringList& wellKnownSourceSuffixes()
{
    static const QStringList suffixes{
        QStringLiteral("c"),   QStringLiteral("cxx"),  QStringLiteral("hpp"), QStringLiteral("hxx"),
        QStringLiteral("hh"),  QStringLiteral("inl"),  QStringLiteral("ipp"), QStringLiteral("rc"),
        QStringLiteral("m"),   QStringLiteral("mm"),   QStringLiteral("java"), QStringLiteral("js"),
        QStringLiteral("ts"),  QStringLiteral("py"),   QStringLiteral("vb"),  QStringLiteral("bas")};
    return suffixes;
}

namespace {

// The longest of the roots the path is spelt from: the walk spells every file from one.
QString rootOf(const QString& path, const QStringList& roots)
{
    QString found;
    for (const QString& root : roots) {
        const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        if (path.startsWith(prefix) && root.size() > found.size())
            found = root;
    }
    return found;
}

// Which folder each root that files below `path` may be spelt from is now, opened once by its
// path: taken as a listing begins, before it reads a name.
QMap<QString, QByteArray> identitiesOf(const QString& path, const QStringList& roots)
{
    const auto below = [](const QString& inner, const QString& outer) {
        return inner == outer ||
               inner.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/'));
    };
    QMap<QString, QByteArray> identities;
    for (const QString& root : roots.isEmpty() ? QStringList{path} : roots) {
        if (!below(root, path) && !below(path, root))
            continue;
        if (const std::shared_ptr<const ListedFolder> opened = ListedFolder::open(root))
            identities.insert(root, opened->identity());
    }
    return identities;
}

// `git` and `leftOut` only for a scan that counts what it leaves out.
ScannedFolder listFolder(const QString& path, const ScanSettings& settings, const QStringList& roots,
                         const QMap<QString, QByteArray>& identities, const ProblemCallback& problem,
                         GitIgnore* git = nullptr, LeftOut* leftOut = nullptr)
{
    ScannedFolder folder{path, {}, roots.contains(path) ? path : rootOf(path, roots)};
    // No suffix means no pattern, not the empty pattern.
    if (settings.allFiles || !settings.suffixes.isEmpty()) {
        WalkOptions options;
        options.filter = settings.allFiles ? QStringLiteral("*") : settings.nameFilter();
        options.recursive = false;
        options.roots = roots.isEmpty() ? QStringList{path} : roots;
        options.problem = problem;
        options.skipLinksToListed = true;
        if (leftOut && !settings.allFiles) {
            options.notTaken = [&](const QString& file) {
                const QString suffix = QFileInfo(file).suffix().toLower();
                if (wellKnownSourceSuffixes().contains(suffix) && !(git && git->isIgnoredFile(file)))
                    ++leftOut->otherSuffixes[suffix];
            };
        }
        walkFolder(path, options, [&](const QString& file) {
            if (git && git->isIgnoredFile(file)) {
                if (leftOut)
                    ++leftOut->gitIgnoredFiles;
                return true;
            }
            const QString root = rootOf(file, options.roots);
            folder.files.append(ScannedFile{file, {}, root, -1, -1, identities.value(root)});
            return true;
        });
    }
    return folder;
}

// Folders listed but not yet detected. Their files are detected together, so that the threads
// are not left waiting at the end of every small folder, and handed on in walk order.
class FolderBatch
{
public:
    explicit FolderBatch(const ScanSink& sink) : sink(sink) {}

    bool add(ScannedFolder folder)
    {
        files += folder.files.size();
        folders.append(std::move(folder));
        return files < batchFiles && folders.size() < batchFolders ? true : flush();
    }

    bool flush()
    {
        if (!sink.wanted())
            return false;
        if (sink.detect) {
            QVector<ScannedFile*> all;
            all.reserve(files);
            for (ScannedFolder& folder : folders) {
                for (ScannedFile& file : folder.files)
                    all.append(&file);
            }
            forEachIndex(all.size(), detectionWidth(), [&all](int i) { detectScanned(*all[i]); });
        }
        bool go = true;
        for (int i = 0; go && i < folders.size(); ++i)
            go = sink.wanted() && sink.folder(folders[i]);
        folders.clear();
        files = 0;
        return go;
    }

private:
    // Enough to keep the threads busy, few enough that rows still come in steadily.
    static constexpr int batchFiles = 64;
    static constexpr int batchFolders = 16;

    const ScanSink& sink;
    QVector<ScannedFolder> folders;
    int files = 0;
};

} // namespace

ScannedFolder scanFolder(const QString& path, const ScanSettings& settings, bool detect,
                         const QStringList& roots, const ProblemCallback& problem)
{
    std::unique_ptr<GitIgnore> git(settings.gitIgnore ? new GitIgnore : nullptr);
    ScannedFolder folder = listFolder(path, settings, roots, identitiesOf(path, roots), problem, git.get());
    if (detect) {
        // Files are read and guessed side by side.
        forEachIndex(folder.files.size(), detectionWidth(),
                     [&folder](int i) { detectScanned(folder.files[i]); });
    }
    return folder;
}

void scanPath(const RequestData& request, const ScanSink& sink)
{
    const ScanSettings& settings = request.settings;
    if (!sink.wanted())
        return;
    // Never the user's sources, even when dropped or named.
    if (isInVersionControlFolder(request.path)) {
        const WalkProblem skipped{EWalkProblem::VersionControl, 0};
        if (sink.problem)
            sink.problem(request.path, skipped);
        return;
    }
    if (isFile(request.path)) {
        if (settings.hasTargetSuffix(request.path)) {
            ScannedFile file{request.path, {}, {}};
            if (sink.detect)
                detectScanned(file);
            sink.file(file);
        }
        return;
    }
    // The folder walk and each folder's file listing meet the same unreadable entries.
    QSet<QString> reported;
    const auto problem = [&](const QString& path, const WalkProblem& why) {
        if (reported.contains(path))
            return;
        reported.insert(path);
        if (sink.problem)
            sink.problem(path, why);
    };
    const QStringList roots = request.roots.isEmpty() ? QStringList{request.path} : request.roots;
    const QMap<QString, QByteArray> identities = identitiesOf(request.path, roots);
    std::unique_ptr<GitIgnore> git(settings.gitIgnore ? new GitIgnore : nullptr);
    LeftOut leftOut;
    FolderBatch batch(sink);
    if (!batch.add(listFolder(request.path, settings, roots, identities, problem, git.get(), &leftOut)))
        return;
    WalkOptions options;
    options.files = false;
    options.folders = true;
    options.problem = problem;
    // Ignored folders, and folders git ignores, are neither listed nor entered.
    if (!settings.ignorePaths.isEmpty() || git) {
        options.skipFolder = [&](const QString& folder) {
            if (isIgnoredFolder(folder, settings.ignorePaths, rootOf(folder, roots)))
                return true;
            if (git && git->isIgnoredFolder(folder)) {
                ++leftOut.gitIgnoredFolders;
                return true;
            }
            return false;
        };
    }
    bool go = true;
    walkFolder(request.path, options, [&](const QString& folder) {
        if (!sink.wanted())
            return go = false;
        sink.progress(folder);
        return go = batch.add(listFolder(folder, settings, roots, identities, problem, git.get(), &leftOut));
    });
    if (go && batch.flush())
        sink.leftOut(leftOut);
}
