// The file layer's promises on Windows, one row each: what a walk of the dropped folder gives for
// a file and what replacing it does. A row whose setup the system (Wine among them) cannot make
// is skipped with the reason.
#include "cli/Reasons.h"
#include "jobs/ConvertRun.h"
#include "jobs/Restore.h"
#include "jobs/RunJournal.h"
#include "lib/DirWalk.h"
#include "lib/FileAccess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>

namespace {

// The two texts differ in length as well as content, 9 bytes against 11, so a file left half
// replaced matches neither.
const QByteArray original = "original\n";
const QByteArray converted = "converted\r\n";

std::wstring native(const QString& path)
{
    const QString n = QDir::toNativeSeparators(QDir::cleanPath(path));
    return (n.startsWith(QLatin1String("\\\\")) ? QStringLiteral("\\\\?\\UNC\\") + n.mid(2)
                                                : QStringLiteral("\\\\?\\") + n)
        .toStdWString();
}

// Call it straight after the function that failed: another Win32 call in between may overwrite the
// thread's error code.
QString lastError(const char* what)
{
    return QStringLiteral("%1 failed with error %2").arg(QLatin1String(what)).arg(GetLastError());
}

bool makeFolder(const QString& path)
{
    return QDir().mkpath(path);
}

// The parent folder must exist already. The file is opened without QIODevice::Text, so a line feed
// stays one byte; a short write counts as failure.
bool put(const QString& path, const QByteArray& bytes = original)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened yields a marker text, so a comparison fails visibly instead of
// taking it for an empty file.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// What a setup hands to replace(): the setup fills in the paths and whatever it keeps open,
// replace() walks and converts accordingly, and the destructor undoes what the temporary folder's
// removal would not.
struct Fixture
{
    QString tree;           // the dropped folder
    QString outside;        // beside it, never to be reached
    QString root;           // the folder walked: the tree unless a row names it otherwise
    QString path;           // the file looked at, as the walk names it
    bool belowRoot = false; // opened as a run opens it: by its path below the root, no link on the way
    // Handles kept open during the conversion. The fixture owns them until replace() closes them
    // and clears the list.
    std::vector<HANDLE> held;
    // Letter and colon without a backslash, as DefineDosDeviceW takes it; empty when no drive was
    // defined.
    std::wstring drive;
    QString cleanUp; // a file made outside the temporary folder

    // Also runs when a row is skipped or fails, since the QtTest macros return from the test
    // function.
    ~Fixture()
    {
        for (HANDLE h : held)
            CloseHandle(h);
        // The definition does not end with the process, so without this the letter would stay
        // taken after the test.
        if (!drive.empty())
            DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive.c_str(), nullptr);
        // This file lies on a drive handed in from outside, where removing the temporary folder
        // does not reach it.
        if (!cleanUp.isEmpty())
            QFile::remove(cleanUp);
    }
};

// Makes the row's files; returns why the row cannot be made here, or nothing.
using Setup = std::function<QString(Fixture&)>;
// Checks the file after its conversion; returns what is wrong, or nothing.
using Check = std::function<QString(const QString& path)>;

// Serves as a whole setup and as the first step of others. Those ignore its result: if the write
// failed, their next call on the path fails too and the row is skipped.
QString plainFile(Fixture& f)
{
    f.path = f.tree + QStringLiteral("/main.cpp");
    return put(f.path) ? QString() : QStringLiteral("cannot write the fixture");
}

// A junction's reparse data, as the file system keeps it (ntifs.h is not in the user headers).
struct MountPointData
{
    // The tag, the length and the reserved word form an 8-byte header, which dataLength does not
    // count.
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    // Offsets and lengths are in bytes, not characters; offsets count from the start of buffer,
    // and lengths leave out the terminating null.
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
    // Holds both names one after the other, each with its terminating null, so together they must
    // fit into 1024 characters.
    WCHAR buffer[1024];
};

// The comparison has to stand beside the bit test: INVALID_FILE_ATTRIBUTES has all bits set, so a
// missing path would otherwise pass for a reparse point.
bool isReparsePoint(const QString& path)
{
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Creates an empty folder and then writes mount point data onto it. The target must be an absolute
// path. Returns the reason for a failure, or an empty string.
QString makeJunction(const QString& junction, const QString& target)
{
    if (!CreateDirectoryW(native(junction).c_str(), nullptr))
        return lastError("CreateDirectoryW");
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all;
    // FILE_FLAG_OPEN_REPARSE_POINT opens the folder itself and not what it may lead to.
    HANDLE h = CreateFileW(native(junction).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return lastError("CreateFileW on the junction");
    const std::wstring substitute = L"\\??\\" + QDir::toNativeSeparators(target).toStdWString();
    const std::wstring print = QDir::toNativeSeparators(target).toStdWString();
    // Zeroing the whole structure also supplies the nulls after both names, as the memcpy calls
    // below copy the characters alone.
    MountPointData data = {};
    data.tag = IO_REPARSE_TAG_MOUNT_POINT;
    data.substituteLength = WORD(substitute.size() * sizeof(WCHAR));
    data.printOffset = WORD(data.substituteLength + sizeof(WCHAR));
    data.printLength = WORD(print.size() * sizeof(WCHAR));
    memcpy(data.buffer, substitute.c_str(), data.substituteLength);
    memcpy(reinterpret_cast<char*>(data.buffer) + data.printOffset, print.c_str(), data.printLength);
    data.dataLength = WORD(8 + data.printOffset + data.printLength + sizeof(WCHAR));
    DWORD returned = 0;
    // The size passed is dataLength plus the 8-byte header, 44 in the example above.
    const bool made = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, &data, data.dataLength + 8, nullptr, 0,
                                      &returned, nullptr);
    // The error text is taken before CloseHandle(), which could change the error code.
    const QString error = made ? QString() : lastError("FSCTL_SET_REPARSE_POINT");
    CloseHandle(h);
    // Success is not taken on trust: a system that accepts the request without acting on it would
    // leave a plain folder, and the row would test nothing.
    if (error.isEmpty() && !isReparsePoint(junction))
        return QStringLiteral("FSCTL_SET_REPARSE_POINT said yes but made no junction");
    return error;
}

// The flags are 0 for a link to a file and SYMBOLIC_LINK_FLAG_DIRECTORY for one to a folder; the
// kind must match the target.
QString makeSymbolicLink(const QString& link, const QString& target, DWORD flags)
{
    // Lets a process without elevated rights make the link when developer mode is on.
    flags |= SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (!CreateSymbolicLinkW(native(link).c_str(), native(target).c_str(), flags))
        return lastError("CreateSymbolicLinkW (it needs the developer mode or the privilege)");
    return isReparsePoint(link) ? QString()
                                : QStringLiteral("CreateSymbolicLinkW said yes but made no link (a stub)");
}

// On failure the structure stays zeroed, so the checks built on it report attributes 0 or the year
// 1601, where FILETIME begins, and do not pass.
WIN32_FILE_ATTRIBUTE_DATA attributesOf(const QString& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(native(path).c_str(), GetFileExInfoStandard, &data);
    return data;
}

// Used twice in its row: in the setup, to see whether the file system stores the attribute, and as
// the check after the conversion. The value is printed in hexadecimal, so a file with just the
// archive bit reads "attributes 20".
QString systemAttribute(const QString& path)
{
    const DWORD attributes = attributesOf(path).dwFileAttributes;
    return attributes & FILE_ATTRIBUTE_SYSTEM ? QString()
                                              : QStringLiteral("attributes %1").arg(attributes, 0, 16);
}

// Both this and the setup work in UTC, and only the year is compared, so a file system that rounds
// times still passes.
QString creationIn2001(const QString& path)
{
    const FILETIME created = attributesOf(path).ftCreationTime;
    SYSTEMTIME when = {};
    FileTimeToSystemTime(&created, &when);
    return when.wYear == 2001 ? QString() : QStringLiteral("creation year %1").arg(when.wYear);
}

// Returns the access list in its SDDL text form, which starts with D:P when the list is protected
// from inheritance.
QString dacl(const QString& path)
{
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring name = native(path);
    if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return QStringLiteral("(no access list)");
    // The system allocates both the text and the descriptor, and each is released with
    // LocalFree(). The list points into the descriptor and must not be freed by itself.
    LPWSTR text = nullptr;
    QString result;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                             DACL_SECURITY_INFORMATION, &text, nullptr)) {
        result = QString::fromWCharArray(text);
        LocalFree(text);
    }
    LocalFree(descriptor);
    return result;
}

// Asks for attributes alone and shares everything, so the query does not get in the way of other
// opens. On failure the result is zeroed, and its link count of 0 fails the comparisons with 1.
BY_HANDLE_FILE_INFORMATION identity(const QString& path)
{
    BY_HANDLE_FILE_INFORMATION info = {};
    HANDLE h = CreateFileW(native(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        GetFileInformationByHandle(h, &info);
        CloseHandle(h);
    }
    return info;
}

// The index tells files apart within one volume. The cast must come before the shift, since a
// 32-bit value cannot be shifted by 32: high 1 and low 2 give 0x100000002.
quint64 fileIndex(const BY_HANDLE_FILE_INFORMATION& info)
{
    return (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// UTF-8 with CR LF, rewritten with LF.
const QByteArray japanese = "// \xe5\xa4\x89\xe6\x8f\x9b\r\nint x;\r\n";
// Two bytes shorter than the text above, 17 against 19, one for each CR dropped.
const QByteArray japaneseLf = "// \xe5\xa4\x89\xe6\x8f\x9b\nint x;\n";

} // namespace

// QtTest keeps the table's cells as QVariant, so the function types must be known to Qt's
// meta-type system before addColumn() and QFETCH use them.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Check)

class TestFileAccessWin : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs the functions by name: the one ending in _data fills the table, then the test
    // runs once for each row.
    void replace_data();
    void replace();
    void originalKeptWithoutCopy_data();
    void originalKeptWithoutCopy();
    void stoppedReplacementIsUndone_data();
    void stoppedReplacementIsUndone();
};

// The expected column holds the outcome as replace() words it: "converted", the text of a refusal,
// "not listed", or "walk: " with the problem reported.
void TestFileAccessWin::replace_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<Check>("check");
    const Check none = [](const QString&) {
        return QString();
    };

    QTest::newRow("plain file") << Setup(plainFile) << "converted" << none;

    QTest::newRow("Unicode names") << Setup([](Fixture& f) {
        // The sushi sign lies beyond U+FFFF and takes two UTF-16 units, so the name also tries
        // surrogate pairs.
        const QString folder = f.tree + QString::fromUtf8("/日本語フォルダ");
        f.path = folder + QString::fromUtf8("/ファイル①\U0001F363.cpp");
        return makeFolder(folder) && put(f.path) ? QString() : QStringLiteral("cannot write the fixture");
    }) << "converted" << none;

    QTest::newRow("path beyond 260 characters") << Setup([](Fixture& f) {
        QString folder = f.tree;
        // Each pass adds 26 characters. From a tree path of 50, ten passes reach 310. Each folder
        // name stays short, so it is the length of the whole path that is tested.
        while (folder.size() < 300)
            folder += QStringLiteral("/a-rather-long-folder-name");
        f.path = folder + QStringLiteral("/deep.cpp");
        return makeFolder(folder) && put(f.path) ? QString() : QStringLiteral("cannot make the long path");
    }) << "converted" << none;
    QTest::newRow("path beyond 260 characters below the root") << Setup([](Fixture& f) {
        QString folder = f.tree;
        while (folder.size() < 300)
            folder += QStringLiteral("/a-rather-long-folder-name");
        f.path = folder + QStringLiteral("/deep.cpp");
        // The same path as in the row before, but replace() now hands the root to open() as well.
        f.belowRoot = true;
        return makeFolder(folder) && put(f.path) ? QString() : QStringLiteral("cannot make the long path");
    }) << "converted" << none;

    // The system attribute, which a rewrite would not give.
    QTest::newRow("attributes kept") << Setup([](Fixture& f) {
        plainFile(f);
        if (!SetFileAttributesW(native(f.path).c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM))
            return lastError("SetFileAttributesW");
        // Read back at once: where the file system drops the attribute, the row is skipped and the
        // conversion is not blamed for the loss.
        const QString kept = systemAttribute(f.path);
        return kept.isEmpty() ? QString() : QStringLiteral("this file system does not keep it: ") + kept;
    }) << "converted" << Check(systemAttribute);

    QTest::newRow("creation time kept") << Setup([](Fixture& f) {
        plainFile(f);
        HANDLE h = CreateFileW(native(f.path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        // 3 February 2001, 04:05:06; the third number is the day of the week, which the conversion
        // to FILETIME ignores.
        SYSTEMTIME when = {2001, 2, 0, 3, 4, 5, 6, 0};
        FILETIME created = {};
        SystemTimeToFileTime(&when, &created);
        // The null pointers leave the access and write times as they are.
        const bool set = SetFileTime(h, &created, nullptr, nullptr);
        CloseHandle(h);
        if (!set)
            return lastError("SetFileTime");
        const QString kept = creationIn2001(f.path);
        return kept.isEmpty() ? QString() : QStringLiteral("this file system does not keep it: ") + kept;
    }) << "converted" << Check(creationIn2001);

    QTest::newRow("access list kept") << Setup([](Fixture& f) {
        plainFile(f);
        // Everyone may read it, and that is not inherited from the folder.
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        // P protects the list from inheritance; WD, which is Everyone, gets full access, and BU,
        // the built-in users, gets read access.
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;WD)(A;;FR;;;BU)",
                                                                  SDDL_REVISION_1, &descriptor, nullptr))
            return lastError("ConvertStringSecurityDescriptorToSecurityDescriptorW");
        BOOL present = FALSE, defaulted = FALSE;
        PACL list = nullptr;
        GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted);
        std::wstring name = native(f.path);
        // PROTECTED_DACL_SECURITY_INFORMATION is what keeps the folder's inheritable entries from
        // being merged in. The call returns its error code directly, so lastError() would not
        // serve here.
        const DWORD error = SetNamedSecurityInfoW(
            name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
            nullptr, nullptr, list, nullptr);
        // Only now may the descriptor go, because the list passed above points into it.
        LocalFree(descriptor);
        if (error != ERROR_SUCCESS)
            return QStringLiteral("SetNamedSecurityInfoW failed with error %1").arg(error);
        if (!dacl(f.path).startsWith(QLatin1String("D:P")))
            return QStringLiteral("this system does not keep a file's access list (%1)").arg(dacl(f.path));
        return QString();
    }) << "converted" << Check([](const QString& path) {
        // Both parts are needed: the P shows that the list is still protected, the WD entry that
        // its contents came through.
        const QString list = dacl(path);
        return list.startsWith(QLatin1String("D:P")) && list.contains(QLatin1String(";;;WD)"))
                   ? QString()
                   : QStringLiteral("access list now %1").arg(list);
    });

    QTest::newRow("read-only attribute") << Setup([](Fixture& f) {
        plainFile(f);
        return SetFileAttributesW(native(f.path).c_str(), FILE_ATTRIBUTE_READONLY)
                   ? QString()
                   : lastError("SetFileAttributesW");
    }) << "read-only" << none;

    // The second name lies outside the walked folder, so the walk does not come across it.
    QTest::newRow("second hard link") << Setup([](Fixture& f) {
        plainFile(f);
        return CreateHardLinkW(native(f.outside + QStringLiteral("/other.cpp")).c_str(),
                               native(f.path).c_str(), nullptr)
                   ? QString()
                   : lastError("CreateHardLinkW");
    }) << "hard-linked" << none;

    QTest::newRow("open for writing without write sharing") << Setup([](Fixture& f) {
        plainFile(f);
        // FILE_SHARE_READ alone lets others read the file but refuses them write access as long as
        // this handle is open.
        HANDLE h = CreateFileW(native(f.path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return lastError("CreateFileW");
        f.held.push_back(h);
        return QString();
    }) << "open in another program" << none;

    QTest::newRow("junction to a folder outside") << Setup([](Fixture& f) {
        // The file exists behind the junction, so a walk that went through it would list the path
        // and the row would fail.
        put(f.outside + QStringLiteral("/far.cpp"));
        f.path = f.tree + QStringLiteral("/junction/far.cpp");
        return makeJunction(f.tree + QStringLiteral("/junction"), f.outside);
    }) << "not listed" << none;

    QTest::newRow("folder link to a folder outside") << Setup([](Fixture& f) {
        put(f.outside + QStringLiteral("/far.cpp"));
        f.path = f.tree + QStringLiteral("/link/far.cpp");
        return makeSymbolicLink(f.tree + QStringLiteral("/link"), f.outside, SYMBOLIC_LINK_FLAG_DIRECTORY);
    }) << "not listed" << none;

    QTest::newRow("file link to a file outside") << Setup([](Fixture& f) {
        put(f.outside + QStringLiteral("/far.cpp"));
        // Here the link itself is the path looked at, so a problem the walk reports for it is
        // recorded. In the two rows above, a problem reported for the link would be passed over,
        // because replace() compares the path with that of far.cpp.
        f.path = f.tree + QStringLiteral("/far.cpp");
        return makeSymbolicLink(f.path, f.outside + QStringLiteral("/far.cpp"), 0);
    }) << "walk: a link that leads out of the folder"
                                                 << none;

    // RUVEX_TEST_DRIVE names a drive whose root the test may fill (Wine's drives are links made
    // outside it); without it a drive is made for the folder, as subst makes one.
    QTest::newRow("drive root") << Setup([](Fixture& f) {
        const QString given = qEnvironmentVariable("RUVEX_TEST_DRIVE");
        // Tries R: to Y: and stops at the first letter it can define; a drive named in the
        // environment skips the loop.
        for (wchar_t letter = L'R'; given.isEmpty() && letter <= L'Y' && f.drive.empty(); ++letter) {
            const std::wstring drive = std::wstring(1, letter) + L":";
            // DRIVE_NO_ROOT_DIR means that the letter is unused, so no existing drive is covered
            // up.
            if (GetDriveTypeW((drive + L"\\").c_str()) == DRIVE_NO_ROOT_DIR &&
                DefineDosDeviceW(0, drive.c_str(), QDir::toNativeSeparators(f.tree).toStdWString().c_str()))
                f.drive = drive;
        }
        if (given.isEmpty() && f.drive.empty())
            return lastError("DefineDosDeviceW");
        // The root ends in a slash, as in R:/, so the file name is added without another one.
        f.root = (given.isEmpty() ? QString::fromStdWString(f.drive) : given) + QLatin1Char('/');
        f.path = f.root + QStringLiteral("main.cpp");
        // On a drive made here the file really lies in the tree and goes with the temporary
        // folder; on a given drive it has to be removed separately.
        if (!given.isEmpty())
            f.cleanUp = f.path;
        put(f.path);
        return QFile::exists(f.path) ? QString()
                                     : QStringLiteral("the drive made for the folder shows no files");
    }) << "converted" << none;

    QTest::newRow("UNC path") << Setup([](Fixture& f) {
        plainFile(f);
        // The administrative share of the folder's drive, as another machine would name it.
        const QString tree = QDir::toNativeSeparators(f.tree);
        // For C:\Users\t, at(0) gives the letter and mid(3) drops C:\, which makes
        // //localhost/C$/Users/t. This relies on the temporary folder having a drive letter.
        f.root = QStringLiteral("//localhost/%1$/").arg(tree.at(0)) + QDir::fromNativeSeparators(tree.mid(3));
        f.path = f.root + QStringLiteral("/main.cpp");
        return QFile::exists(f.path) ? QString() : QStringLiteral("no administrative share %1").arg(f.root);
    }) << "converted" << none;
}

// Reduces the walk, the opening, the reading and the replacing to one outcome text, compares it
// with the row's, and then looks at what is left on disk.
void TestFileAccessWin::replace()
{
    QFETCH(Setup, setup);
    QFETCH(QString, expected);
    QFETCH(Check, check);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Declared after the temporary folder and so destroyed before it: open handles and the defined
    // drive are gone by the time the folder is deleted.
    Fixture f;
    f.tree = dir.path() + QStringLiteral("/tree");
    f.outside = dir.path() + QStringLiteral("/outside");
    QVERIFY(makeFolder(f.tree) && makeFolder(f.outside));
    f.root = f.tree;
    const QString cannot = setup(f);
    if (!cannot.isEmpty())
        QSKIP(qPrintable(cannot));

    QStringList given;
    QStringList problems;
    WalkOptions options;
    // Compares paths as plain text, so a setup must spell f.path exactly as the walk will.
    options.problem = [&](const QString& path, const WalkProblem& problem) {
        if (path == f.path)
            problems.append(walkProblemText(problem));
    };
    walkFolder(f.root, options, [&](const QString& path) {
        given.append(path);
        return true;
    });
    QString outcome;
    // A reported problem decides the outcome before the list is consulted, so a file with a
    // problem is not opened here.
    if (!problems.isEmpty()) {
        outcome = QStringLiteral("walk: ") + problems.join(QLatin1String(", "));
    } else if (!given.contains(f.path)) {
        outcome = QStringLiteral("not listed");
    } else {
        OpenedFile file;
        EFileRefusal refusal =
            file.open(f.path, OpenedFile::Purpose::Replace, -1, f.belowRoot ? f.root : QString());
        QByteArray bytes;
        if (refusal == EFileRefusal::None)
            refusal = file.readAll(bytes);
        // Each step runs only if the one before was not refused, so the outcome names the first
        // refusal.
        if (refusal == EFileRefusal::None) {
            QCOMPARE(bytes, original);
            refusal = file.replace(converted);
        }
        outcome = refusal == EFileRefusal::None ? QStringLiteral("converted") : refusalText(refusal);
    }
    QCOMPARE(outcome, expected);
    for (HANDLE h : f.held)
        CloseHandle(h);
    // Cleared so that the fixture's destructor does not close the same handles again.
    f.held.clear();
    if (outcome == QLatin1String("converted")) {
        QCOMPARE(contents(f.path), converted);
        const QString wrong = check(f.path);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    } else if (given.contains(f.path)) {
        // A refused file must still hold its old bytes. Files that were not listed are left out,
        // as nothing was tried on them.
        QCOMPARE(contents(f.path), original);
    }
    // Nothing left beside it: no temporary file survives a conversion or a refusal.
    const QStringList beside = QDir(QFileInfo(f.path).path()).entryList(QDir::Files | QDir::Hidden);
    // The dot matters: main.cpp itself passes, while a name such as main.cpp.x beside it fails the
    // test. Hidden files are listed too.
    for (const QString& name : beside)
        QVERIFY2(!name.startsWith(QFileInfo(f.path).fileName() + QLatin1Char('.')), qPrintable(name));
    // Windows does not delete a read-only file, so the attribute is cleared to let the temporary
    // folder be removed.
    if (!QFileInfo(f.path).isWritable())
        SetFileAttributesW(native(f.path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

void TestFileAccessWin::originalKeptWithoutCopy_data()
{
    // The linked column says whether the run is expected to keep the old file itself or a copy of
    // it.
    QTest::addColumn<QString>("areaParent"); // empty: beside the tree, on its volume
    QTest::addColumn<bool>("linked");
    QTest::newRow("same volume") << QString() << true;
    // Wine's drive Z: is the host's root: its /dev/shm is another file system.
    QTest::newRow("another volume") << QStringLiteral("Z:/dev/shm") << false;
}

// On the file's volume the run keeps the old file itself, by a second name in the run's folder
// (no copy of its bytes), and the user's file has one name; elsewhere the original is copied.
// Either way the file keeps its attributes and restore brings the original back byte for byte.
void TestFileAccessWin::originalKeptWithoutCopy()
{
    QFETCH(QString, areaParent);
    QFETCH(bool, linked);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Stays empty for the row on the same volume. Otherwise it lives to the end of the test, since
    // the restore still reads from the area.
    std::unique_ptr<QTemporaryDir> elsewhere;
    QString area = dir.path() + QStringLiteral("/runs");
    if (!areaParent.isEmpty()) {
        if (!QFileInfo(areaParent).isDir())
            QSKIP("no second volume to keep the area on");
        elsewhere = std::make_unique<QTemporaryDir>(areaParent + QStringLiteral("/ruvex-runs-XXXXXX"));
        QVERIFY(elsewhere->isValid());
        area = elsewhere->path();
    }
    const QString tree = dir.path() + QStringLiteral("/tree");
    QVERIFY(makeFolder(tree));
    QVector<ConvertJob> jobs;
    QMap<QString, BY_HANDLE_FILE_INFORMATION> before;
    for (const QString& name : {QStringLiteral("a.cpp"), QStringLiteral("b.cpp")}) {
        const QString path = tree + QLatin1Char('/') + name;
        QVERIFY(put(path, japanese));
        QVERIFY(SetFileAttributesW(native(path).c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM));
        // Taken before the run, because the file index is what later shows which of the two files
        // is the old one.
        before.insert(path, identity(path));
        jobs.append(ConvertJob{path, -1, -1, {}, {}});
    }
    {
        // The journal lives in this block alone, so it is closed before the run is looked up
        // below.
        JournalProblem why;
        const std::unique_ptr<RunJournal> journal =
            RunJournal::begin(ERunKind::Convert, 1 << 20, defaultRunsLimit, &why, {}, area);
        QVERIFY(journal);
        ConvertSettings settings;
        settings.journal = journal.get();
        QCOMPARE(ConvertRun(jobs, settings).exec().converted, 2);
    }
    const RunInfo run = lastRestorableRun(area);
    QCOMPARE(run.files.size(), 2);
    for (const RunFile& file : run.files) {
        const QString kept = run.folder + QLatin1Char('/') + file.original;
        // The map's keys use forward slashes, so the recorded path is brought to that form for the
        // lookup.
        const BY_HANDLE_FILE_INFORMATION was = before.value(QDir::fromNativeSeparators(file.path));
        const BY_HANDLE_FILE_INFORMATION now = identity(file.path);
        QCOMPARE(file.linked, linked);
        // An equal index means the very same file under another name; a copy has an index of its
        // own.
        QCOMPARE(fileIndex(identity(kept)) == fileIndex(was), linked);
        // A count of 1 shows that the kept file no longer shares its name with the user's path:
        // the swap took the other name away.
        QCOMPARE(identity(kept).nNumberOfLinks, DWORD(1));
        QCOMPARE(now.nNumberOfLinks, DWORD(1));
        // The user's path now leads to a new file; the old one was not rewritten in place.
        QVERIFY(fileIndex(now) != fileIndex(was));
        QCOMPARE(contents(file.path), japaneseLf);
        QCOMPARE(systemAttribute(file.path), QString());
        QCOMPARE(contents(kept), japanese);
    }
    // Restoring reads the kept originals, so it comes after the checks on them.
    QCOMPARE(restoreRun(run, defaultRunsLimit, area).count(ERestoreOutcome::Restored), 2);
    for (const QString& path : before.keys())
        QCOMPARE(contents(path), japanese);
}

void TestFileAccessWin::stoppedReplacementIsUndone_data()
{
    // The word is matched in the test body. "kill" stops once the record is written, "link" adds
    // the second name by hand, and "hold" and "swap" go on to finishReplacement(), the first with
    // the file held open.
    QTest::addColumn<QString>("stop");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("killed before the link") << QStringLiteral("kill") << false;
    QTest::newRow("killed after the link") << QStringLiteral("link") << false;
    QTest::newRow("held open at the swap") << QStringLiteral("hold") << false;
    QTest::newRow("killed after the swap") << QStringLiteral("swap") << true;
}

// A replacement stopped at each step of keeping its original by a link: the file is old or new,
// with one name, the run's folder holds the original only once the file is replaced, and the run
// can be undone. Its record is durable before the link.
void TestFileAccessWin::stoppedReplacementIsUndone()
{
    QFETCH(QString, stop);
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString area = dir.path() + QStringLiteral("/runs");
    const QString tree = dir.path() + QStringLiteral("/tree");
    const QString path = tree + QStringLiteral("/a.cpp");
    QVERIFY(makeFolder(tree) && put(path, japanese));
    QString folder;
    QString kept;
    std::vector<HANDLE> held;
    {
        JournalProblem why;
        std::unique_ptr<RunJournal> journal =
            RunJournal::begin(ERunKind::Convert, 1 << 20, defaultRunsLimit, &why, {}, area);
        QVERIFY(journal);
        folder = area + QLatin1Char('/') + journal->id();
        // Declared after the journal and so destroyed before it. In the "kill" and "link" rows
        // that happens with the replacement begun but not finished.
        auto file = std::make_unique<OpenedFile>();
        QCOMPARE(file->open(path, OpenedFile::Purpose::Replace, -1, tree), EFileRefusal::None);
        QByteArray bytes;
        QCOMPARE(file->readAll(bytes), EFileRefusal::None);
        // Tells the journal the temporary name before any new bytes are written; the number
        // returned identifies the record from here on.
        const int record = journal->announce(file->rootPath(), file->rootIdentity(), file->relativePath(),
                                             file->temporaryName(), path);
        QVERIFY(record > 0);
        // The kept files are spread over subfolders by the record's number divided by 64: record 1
        // is o0/1.orig, record 130 is o2/130.orig.
        kept = folder + QStringLiteral("/o%1/%2.orig").arg(record / 64).arg(record);
        QCOMPARE(file->beginReplacement(), EFileRefusal::None);
        QCOMPARE(file->write(japaneseLf.constData(), japaneseLf.size()), EFileRefusal::None);
        // Takes the old bytes but just the hash of the new ones. Afterwards the record already
        // says "link" although the link is not there yet, which the checks below confirm.
        QVERIFY(journal->keepHashed(file->rootPath(), file->rootIdentity(), file->relativePath(), bytes,
                                    hashOf(japaneseLf), record, file->temporaryName(), file.get(), path));
        // The record's last line, in the run's records.
        const QList<QByteArray> lines = contents(folder + QStringLiteral("/records")).split('\n');
        // Searches from the end, as a record may have several lines and the last one counts. The
        // comma or brace after the number keeps record 1 from matching record 12.
        const auto last = std::find_if(lines.crbegin(), lines.crend(), [&](const QByteArray& line) {
            return line.contains("\"n\":" + QByteArray::number(record) + ",") ||
                   line.contains("\"n\":" + QByteArray::number(record) + "}");
        });
        QVERIFY(last != lines.crend() && last->contains("\"kept\":\"link\""));
        QVERIFY(!QFile::exists(kept));
        // What a kill between the link and the swap leaves: the area's name beside the user's.
        if (stop == QLatin1String("link"))
            QVERIFY2(CreateHardLinkW(native(kept).c_str(), native(path).c_str(), nullptr),
                     qPrintable(lastError("CreateHardLinkW")));
        FileAccessTestHooks hooks;
        // Another program opens the file, without sharing its removal, right before the swap.
        hooks.atStep = [&](EReplaceStep step, const QString&) {
            // Leaves out FILE_SHARE_DELETE, so the file cannot be swapped away while this handle
            // is open; finishReplacement() must then answer InUse.
            if (step == EReplaceStep::Checked && stop == QLatin1String("hold"))
                held.push_back(CreateFileW(native(path).c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                           nullptr));
        };
        setFileAccessTestHooks(hooks);
        if (stop == QLatin1String("hold") || stop == QLatin1String("swap"))
            QCOMPARE(file->finishReplacement(), replaced ? EFileRefusal::None : EFileRefusal::InUse);
        // The hook refers to local variables of this test and must not be called by the restore or
        // by later tests.
        setFileAccessTestHooks({});
        // Closed before the clean-up, so that the file is free again when the leftovers are
        // removed and the run is restored.
        for (HANDLE h : held)
            CloseHandle(h);
    }
    // Killed: the run never ended.
    if (stop != QLatin1String("hold"))
        QVERIFY(QFile::remove(folder + QStringLiteral("/ended")));
    // Plays the part of the next start after a kill. In the "link" row it has to take away the
    // second name, or the link count below would be 2.
    removeLeftovers(area);
    QCOMPARE(contents(path), replaced ? japaneseLf : japanese);
    QCOMPARE(identity(path).nNumberOfLinks, DWORD(1));
    QCOMPARE(QFile::exists(kept), replaced);
    const RunInfo run = lastRestorableRun(area);
    // A run in which nothing was replaced may offer nothing to restore. The comparison that
    // follows holds either way: the user ends up with the original bytes.
    if (!run.id.isEmpty())
        restoreRun(run, defaultRunsLimit, area);
    QCOMPARE(contents(path), japanese);
    // Nothing holds a second name of it: a later run takes it.
    OpenedFile again;
    // Opening alone is not enough: checkReplaceable() must agree too, so a link or handle left
    // behind would show here.
    QCOMPARE(again.open(path, OpenedFile::Purpose::Replace, -1), EFileRefusal::None);
    QCOMPARE(again.checkReplaceable(), EFileRefusal::None);
}

// Runs the tests under a QCoreApplication, as nothing here needs a window.
QTEST_GUILESS_MAIN(TestFileAccessWin)
#include "tst_fileaccess_win.moc"
