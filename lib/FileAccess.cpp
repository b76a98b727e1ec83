/*
 * Holds the system-independent part of replacing a file: the order of begin, write and finish, and
 * the temporary names. The maker and the checker of those names share one mark and tail length, so
 * they change together. Platform code announces its steps through one process-wide set of hooks.
 */
#include "lib/FileAccess.h"

#include "lib/FileAccessPlatform.h"

#include <QRandomGenerator>

// The order of the steps is the same on every system.
EFileRefusal OpenedFile::replace(const QByteArray& bytes)
{
    EFileRefusal refusal = beginReplacement();
    if (refusal == EFileRefusal::None)
        refusal = write(bytes.constData(), bytes.size());
    return refusal == EFileRefusal::None ? finishReplacement() : refusal;
}

namespace {

const QLatin1String replacementMark(".ruvex-");
constexpr int replacementTail = 6;

} // namespace

QString replacementName(const QString& fileName)
{
    const QString tail = QString::number(QRandomGenerator::global()->generate64(), 36).right(replacementTail);
    const QString full = QLatin1Char('.') + fileName + replacementMark + tail;
    // Dot, mark and tail take 14 bytes, so a name of up to 241 UTF-8 bytes fits; counting
    // characters instead would let accented names exceed the limit.
    return full.toUtf8().size() <= 255 ? full : replacementMark + tail;
}

bool isReplacementName(const QString& fileName, const QString& candidate)
{
    const int tailAt = candidate.size() - replacementTail;
    if (tailAt <= 0)
        return false;
    for (const QChar c : candidate.mid(tailAt)) {
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))))
            return false;
    }
    const QString head = candidate.left(tailAt);
    // The short form carries no file name, so it matches whatever `fileName` is.
    return head == QLatin1Char('.') + fileName + replacementMark || head == replacementMark;
}

namespace {

FileAccessTestHooks& hooks()
{
    static FileAccessTestHooks installed;
    return installed;
}

} // namespace

void setFileAccessTestHooks(const FileAccessTestHooks& given)
{
    hooks() = given;
}

void atReplaceStep(EReplaceStep step, const QString& path)
{
    if (hooks().atStep)
        hooks().atStep(step, path);
}

void atFolderOpened(const QString& path)
{
    if (hooks().folderOpened)
        hooks().folderOpened(path);
}

bool componentWalkForced()
{
    return hooks().componentWalk;
}

bool benchWithoutSafety()
{
    // Read once, at the first call: changing the variable later has no effect.
    static const bool set = qEnvironmentVariable("RUVEX_BENCH_NO_UNDO_NO_SYNC") == QLatin1String("1");
    return set;
}
