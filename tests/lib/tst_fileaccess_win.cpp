// The file layer's promises on Windows, one row each: what a walk of the dropped folder gives for
// a file and what replacing it does. A row whose setup the system (Wine among them) cannot make
// is skipped with the reason.
#include "cli/Reasons.h"
#include "lib/DirWalk.h"
#include "lib/FileAccess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>

namespace {

const QByteArray original = "original\n";
const QByteArray converted = "converted\r\n";

std::wstring native(const QString& path)
{
    const QString n = QDir::toNativeSeparators(QDir::cleanPath(path));
    return (n.startsWith(QLatin1String("\\\\")) ? QStringLiteral("\\\\?\\UNC\\") + n.mid(2)
                                                : QStringLiteral("\\\\?\\") + n)
        .toStdWString();
}

QString lastError(const char* what)
{
    return QStringLiteral("%1 failed with error %2").arg(QLatin1String(what)).arg(GetLastError());
}

bool makeFolder(const QString& path)
{
    return QDir().mkpath(path);
}

bool put(const QString& path, const QByteArray& bytes = original)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

struct Fixture
{
    QString tree;           // the dropped folder
    QString outside;        // beside it, never to be reached
    QString root;           // the folder walked: the tree unless a row names it otherwise
    QString path;           // the file looked at, as the walk names it
    bool belowRoot = false; // opened as a run opens it: by its path below the root, no link on the way
    std::vector<HANDLE> held;
    std::wstring drive;
    QString cleanUp; // a file made outside the temporary folder

    ~Fixture()
    {
        for (HANDLE h : held)
            CloseHandle(h);
        if (!drive.empty())
            DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive.c_str(), nullptr);
        if (!cleanUp.isEmpty())
            QFile::remove(cleanUp);
    }
};

// Makes the row's files; returns why the row cannot be made here, or nothing.
using Setup = std::function<QString(Fixture&)>;
// Checks the file after its conversion; returns what is wrong, or nothing.
using Check = std::function<QString(const QString& path)>;

QString plainFile(Fixture& f)
{
    f.path = f.tree + QStringLiteral("/main.cpp");
    return put(f.path) ? QString() : QStringLiteral("cannot write the fixture");
}

// A junction's reparse data, as the file system keeps it (ntifs.h is not in the user headers).
struct MountPointData
{
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
    WCHAR buffer[1024];
};

bool isReparsePoint(const QString& path)
{
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

QString makeJunction(const QString& junction, const QString& target)
{
    if (!CreateDirectoryW(native(junction).c_str(), nullptr))
        return lastError("CreateDirectoryW");
    HANDLE h = CreateFileW(native(junction).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return lastError("CreateFileW on the junction");
    const std::wstring substitute = L"\\??\\" + QDir::toNativeSeparators(target).toStdWString();
    const std::wstring print = QDir::toNativeSeparators(target).toStdWString();
    MountPointData data = {};
    data.tag = IO_REPARSE_TAG_MOUNT_POINT;
    data.substituteLength = WORD(substitute.size() * sizeof(WCHAR));
    data.printOffset = WORD(data.substituteLength + sizeof(WCHAR));
    data.printLength = WORD(print.size() * sizeof(WCHAR));
    memcpy(data.buffer, substitute.c_str(), data.substituteLength);
    memcpy(reinterpret_cast<char*>(data.buffer) + data.printOffset, print.c_str(), data.printLength);
    data.dataLength = WORD(8 + data.printOffset + data.printLength + sizeof(WCHAR));
    DWORD returned = 0;
    const bool made = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, &data, data.dataLength + 8, nullptr, 0,
                                      &returned, nullptr);
    const QString error = made ? QString() : lastError("FSCTL_SET_REPARSE_POINT");
    CloseHandle(h);
    if (error.isEmpty() && !isReparsePoint(junction))
        return QStringLiteral("FSCTL_SET_REPARSE_POINT said yes but made no junction");
    return error;
}

QString makeSymbolicLink(const QString& link, const QString& target, DWORD flags)
{
    flags |= SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (!CreateSymbolicLinkW(native(link).c_str(), native(target).c_str(), flags))
        return lastError("CreateSymbolicLinkW (it needs the developer mode or the privilege)");
    return isReparsePoint(link) ? QString()
                                : QStringLiteral("CreateSymbolicLinkW said yes but made no link (a stub)");
}

WIN32_FILE_ATTRIBUTE_DATA attributesOf(const QString& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(native(path).c_str(), GetFileExInfoStandard, &data);
    return data;
}

QString systemAttribute(const QString& path)
{
    const DWORD attributes = attributesOf(path).dwFileAttributes;
    return attributes & FILE_ATTRIBUTE_SYSTEM ? QString()
                                              : QStringLiteral("attributes %1").arg(attributes, 0, 16);
}

QString creationIn2001(const QString& path)
{
    const FILETIME created = attributesOf(path).ftCreationTime;
    SYSTEMTIME when = {};
    FileTimeToSystemTime(&created, &when);
    return when.wYear == 2001 ? QString() : QStringLiteral("creation year %1").arg(when.wYear);
}

QString dacl(const QString& path)
{
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring name = native(path);
    if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return QStringLiteral("(no access list)");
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

} // namespace

Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Check)

class TestFileAccessWin : public QObject
{
    Q_OBJECT

private slots:
    void replace_data();
    void replace();
};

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
        const QString folder = f.tree + QString::fromUtf8("/日本語フォルダ");
        f.path = folder + QString::fromUtf8("/ファイル①\U0001F363.cpp");
        return makeFolder(folder) && put(f.path) ? QString() : QStringLiteral("cannot write the fixture");
    }) << "converted" << none;

    QTest::newRow("path beyond 260 characters") << Setup([](Fixture& f) {
        QString folder = f.tree;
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
        f.belowRoot = true;
        return makeFolder(folder) && put(f.path) ? QString() : QStringLiteral("cannot make the long path");
    }) << "converted" << none;

    // The system attribute, which a rewrite would not give.
    QTest::newRow("attributes kept") << Setup([](Fixture& f) {
        plainFile(f);
        if (!SetFileAttributesW(native(f.path).c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM))
            return lastError("SetFileAttributesW");
        const QString kept = systemAttribute(f.path);
        return kept.isEmpty() ? QString() : QStringLiteral("this file system does not keep it: ") + kept;
    }) << "converted" << Check(systemAttribute);

    QTest::newRow("creation time kept") << Setup([](Fixture& f) {
        plainFile(f);
        HANDLE h = CreateFileW(native(f.path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        SYSTEMTIME when = {2001, 2, 0, 3, 4, 5, 6, 0};
        FILETIME created = {};
        SystemTimeToFileTime(&when, &created);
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
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;WD)(A;;FR;;;BU)",
                                                                  SDDL_REVISION_1, &descriptor, nullptr))
            return lastError("ConvertStringSecurityDescriptorToSecurityDescriptorW");
        BOOL present = FALSE, defaulted = FALSE;
        PACL list = nullptr;
        GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted);
        std::wstring name = native(f.path);
        const DWORD error = SetNamedSecurityInfoW(
            name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
            nullptr, nullptr, list, nullptr);
        LocalFree(descriptor);
        if (error != ERROR_SUCCESS)
            return QStringLiteral("SetNamedSecurityInfoW failed with error %1").arg(error);
        if (!dacl(f.path).startsWith(QLatin1String("D:P")))
            return QStringLiteral("this system does not keep a file's access list (%1)").arg(dacl(f.path));
        return QString();
    }) << "converted" << Check([](const QString& path) {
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

    QTest::newRow("second hard link") << Setup([](Fixture& f) {
        plainFile(f);
        return CreateHardLinkW(native(f.outside + QStringLiteral("/other.cpp")).c_str(),
                               native(f.path).c_str(), nullptr)
                   ? QString()
                   : lastError("CreateHardLinkW");
    }) << "hard-linked" << none;

    QTest::newRow("open for writing without write sharing") << Setup([](Fixture& f) {
        plainFile(f);
        HANDLE h = CreateFileW(native(f.path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return lastError("CreateFileW");
        f.held.push_back(h);
        return QString();
    }) << "open in another program" << none;

    QTest::newRow("junction to a folder outside") << Setup([](Fixture& f) {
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
        f.path = f.tree + QStringLiteral("/far.cpp");
        return makeSymbolicLink(f.path, f.outside + QStringLiteral("/far.cpp"), 0);
    }) << "walk: a link that leads out of the folder"
                                                 << none;

    // RUVEX_TEST_DRIVE names a drive whose root the test may fill (Wine's drives are links made
    // outside it); without it a drive is made for the folder, as subst makes one.
    QTest::newRow("drive root") << Setup([](Fixture& f) {
        const QString given = qEnvironmentVariable("RUVEX_TEST_DRIVE");
        for (wchar_t letter = L'R'; given.isEmpty() && letter <= L'Y' && f.drive.empty(); ++letter) {
            const std::wstring drive = std::wstring(1, letter) + L":";
            if (GetDriveTypeW((drive + L"\\").c_str()) == DRIVE_NO_ROOT_DIR &&
                DefineDosDeviceW(0, drive.c_str(), QDir::toNativeSeparators(f.tree).toStdWString().c_str()))
                f.drive = drive;
        }
        if (given.isEmpty() && f.drive.empty())
            return lastError("DefineDosDeviceW");
        f.root = (given.isEmpty() ? QString::fromStdWString(f.drive) : given) + QLatin1Char('/');
        f.path = f.root + QStringLiteral("main.cpp");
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
        f.root = QStringLiteral("//localhost/%1$/").arg(tree.at(0)) + QDir::fromNativeSeparators(tree.mid(3));
        f.path = f.root + QStringLiteral("/main.cpp");
        return QFile::exists(f.path) ? QString() : QStringLiteral("no administrative share %1").arg(f.root);
    }) << "converted" << none;
}

void TestFileAccessWin::replace()
{
    QFETCH(Setup, setup);
    QFETCH(QString, expected);
    QFETCH(Check, check);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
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
    options.problem = [&](const QString& path, const WalkProblem& problem) {
        if (path == f.path)
            problems.append(walkProblemText(problem));
    };
    walkFolder(f.root, options, [&](const QString& path) {
        given.append(path);
        return true;
    });
    QString outcome;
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
        if (refusal == EFileRefusal::None) {
            QCOMPARE(bytes, original);
            refusal = file.replace(converted);
        }
        outcome = refusal == EFileRefusal::None ? QStringLiteral("converted") : refusalText(refusal);
    }
    QCOMPARE(outcome, expected);
    for (HANDLE h : f.held)
        CloseHandle(h);
    f.held.clear();
    if (outcome == QLatin1String("converted")) {
        QCOMPARE(contents(f.path), converted);
        const QString wrong = check(f.path);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    } else if (given.contains(f.path)) {
        QCOMPARE(contents(f.path), original);
    }
    // Nothing left beside it: no temporary file survives a conversion or a refusal.
    const QStringList beside = QDir(QFileInfo(f.path).path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : beside)
        QVERIFY2(!name.startsWith(QFileInfo(f.path).fileName() + QLatin1Char('.')), qPrintable(name));
    if (!QFileInfo(f.path).isWritable())
        SetFileAttributesW(native(f.path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

QTEST_GUILESS_MAIN(TestFileAccessWin)
#include "tst_fileaccess_win.moc"
