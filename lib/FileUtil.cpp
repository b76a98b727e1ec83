/*
 * Reads and writes whole files as bytes, text or JSON, and sorts names with their numbers in
 * counting order. Both writers share one atomic save, so a failed write leaves the old contents in
 * place. The readers signal failure by an empty result or false, and the JSON functions exchange
 * their object with the caller through a callback.
 */
#include "lib/FileUtil.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QStringDecoder>
#endif
#include <QTextStream>

#include <algorithm>

bool isFile(const QString& path)
{
    return QFileInfo(path).isFile();
}

bool isDirectory(const QString& path)
{
    return QFileInfo(path).isDir();
}

// An empty result stands for a failed open as well as for an empty file.
QByteArray readAllBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString readTextFile(const QString& path, TextEncoding encoding)
{
    if (!isFile(path))
        return {};
    QFile file(path);
    file.open(QIODevice::ReadOnly | QIODevice::Text);
    QTextStream stream(&file);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 streams know only the Unicode codes; Shift-JIS goes through its ICU-backed decoder.
    if (encoding == 3)
        return QStringDecoder("Shift-JIS").decode(file.readAll());
    // Values other than 1, 2 and 3 mean the system's encoding.
    stream.setEncoding(encoding == 1 || encoding == 2 ? QStringConverter::Utf8 : QStringConverter::System);
#else
    if (encoding == 1 || encoding == 2)
        stream.setCodec("UTF-8");
    else if (encoding == 3)
        stream.setCodec("Shift-JIS");
#endif
    return stream.readAll();
}

namespace {

// Writes through a temporary file beside the target, so a crash or a full disk never leaves
// a truncated file. A symbolic link stays a link: its target is replaced.
bool saveAtomically(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.symLinkTarget() : path;
    if (QFileInfo(target).isDir())
        return false;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // commit() does not notice a failed flush of buffered bytes (disk full): flush first.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

bool writeFile(const QString& path, const QByteArray& bytes)
{
    if (!saveAtomically(path, bytes)) {
        qDebug() << "file.open error: " << path;
        return false;
    }
    return true;
}

bool readJsonFile(const QString& path, std::function<void(const QJsonObject&)> callback)
{
    if (!isFile(path))
        return false;
    const QByteArray bytes = readAllBytes(path);
    // An empty file counts as a failure, and the callback does not run.
    if (bytes.isEmpty())
        return false;
    // Bytes that are not valid JSON, or whose root is an array, give an empty object: the callback
    // still runs and the result is true.
    callback(QJsonDocument::fromJson(bytes).object());
    return true;
}

bool writeJsonFile(const QString& path, std::function<void(QJsonObject&)> callback)
{
    // Starts empty rather than from the existing file, so keys the callback does not set are gone
    // after the save.
    QJsonObject object;
    callback(object);
    if (!saveAtomically(path, QJsonDocument(object).toJson(QJsonDocument::Indented))) {
        qWarning("Couldn't open save.json");
        return false;
    }
    return true;
}

QString completeSuffixOfPath(const QString& path)
{
    return QFileInfo(path).completeSuffix();
}

// Walks both names together, comparing digit runs by value and other characters by case-folded
// code: "file2" comes before "File10". Names can differ and still compare equal, as "a1" and "a01"
// do.
int compareNatural(const QString& a, const QString& b)
{
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            // Compare digit runs by value: skip leading zeros, then the longer run is larger.
            int si = i, sj = j;
            while (si < a.size() && a[si] == QLatin1Char('0'))
                ++si;
            while (sj < b.size() && b[sj] == QLatin1Char('0'))
                ++sj;
            int ei = si, ej = sj;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // With zeros skipped, 007 against 12 is one digit against two, so it is smaller. No
            // number is built, so a long run cannot overflow.
            if (ei - si != ej - sj)
                return (ei - si) < (ej - sj) ? -1 : 1;
            for (int k = 0; k < ei - si; ++k) {
                if (a[si + k] != b[sj + k])
                    return a[si + k].digitValue() < b[sj + k].digitValue() ? -1 : 1;
            }
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded();
        const QChar cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca.unicode() < cb.unicode() ? -1 : 1;
        ++i;
        ++j;
    }
    // The name with characters left over is the larger: "a" comes before "a1".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

void sortNatural(QStringList& list)
{
    // std::sort is not stable, so names that compare equal, such as "A" and "a", may end up in
    // either order.
    std::sort(list.begin(), list.end(),
              [](const QString& a, const QString& b) { return compareNatural(a, b) < 0; });
}
