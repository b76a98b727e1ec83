/*
 * Turns typed results into Japanese text for display: refusals, stale marks, walk, restore and
 * storage problems, hazards, compiler readings, and the cells and tooltips of a row. The functions
 * keep no state and call one another, so a wording shared by several types stands in one place and
 * a composite result is reduced to its most specific reason. Sentences are looked up by context
 * and Japanese text through two small helpers, then filled with paths, counts and names. An empty
 * string means there is nothing to say, and several callers here test for it.
 */
#include "windowtext/WindowText.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cerrno>

namespace {

// The Japanese text is itself the lookup key, and Qt returns it unchanged when no installed
// translation has an entry for it. Rewording a sentence therefore also drops any translation
// stored under the old words.
QString tr(const char* text)
{
    return QCoreApplication::translate("WindowText", text);
}

// The context its words had before they joined this table.
QString compilerTr(const char* text)
{
    // Qt looks a translation up by context and text together, so moving one of these sentences to
    // the other helper would miss the entries stored under this context.
    return QCoreApplication::translate("CompilerText", text);
}

} // namespace

QString windowText(ERefusal refusal)
{
    switch (refusal) {
    case ERefusal::None:
        return {};
    case ERefusal::CannotRead:
        return tr("ファイルを読めません");
    case ERefusal::EmptyFile:
        return tr("空のファイルです");
    case ERefusal::TooLarge:
        return tr("大きすぎます");
    case ERefusal::UnknownCode:
        return tr("対応する文字コードのテキストではありません");
    case ERefusal::Uncertain:
        return tr("文字コードを決められません");
    case ERefusal::Invalid:
        return tr("文字コードに合わないバイトがあります");
    case ERefusal::CannotHold:
        return tr("変換先の文字コードにない文字があります");
    case ERefusal::NoRoom:
        return tr("変換結果が収まりません");
    case ERefusal::WriteFailed:
        return tr("書き込めませんでした");
    // General words for a caller that has just the refusal. windowReason tests for this value
    // first and gives the file's own reason instead.
    case ERefusal::File:
        return tr("ファイルの状態により変換しません");
    case ERefusal::NotKept:
        return tr("元に戻すための元の内容を保存できませんでした");
    case ERefusal::NotAsListed:
        // Borrows the stale wording, so a change since the listing reads the same whichever type
        // reports it.
        return windowText(EStale::Changed);
    }
    // Reached by a value no case names, such as one made by a cast. Without this return the
    // function would run off its end, which is undefined behaviour.
    return {};
}

QString windowText(EFileRefusal refusal)
{
    switch (refusal) {
    case EFileRefusal::None:
        return {};
    case EFileRefusal::CannotOpen:
    case EFileRefusal::ReadFailed:
        return tr("ファイルを読めません");
    case EFileRefusal::SymbolicLink:
        return tr("シンボリックリンクです");
    case EFileRefusal::NotRegular:
        return tr("通常のファイルではありません");
    case EFileRefusal::TooLarge:
        return tr("大きすぎます");
    case EFileRefusal::HardLinked:
        return tr("ハードリンクがあります");
    case EFileRefusal::ReadOnly:
        return tr("書き込み禁止です");
    case EFileRefusal::InUse:
        return tr("ほかのプログラムが開いています");
    case EFileRefusal::Changed:
        return tr("変換中に変更されました");
    case EFileRefusal::Attributes:
        return tr("所有者・権限・属性を保てません");
    case EFileRefusal::WriteFailed:
        return tr("書き込めませんでした");
    case EFileRefusal::Moved:
        return tr("リストアップの後で移動されたか、リンクに置き換えられました");
    case EFileRefusal::NoHandles:
        return tr("開いているファイルが多すぎます");
    case EFileRefusal::NoMemory:
        return tr("メモリーが足りません");
    }
    return {};
}

QString windowText(EStale stale)
{
    switch (stale) {
    case EStale::None:
        return {};
    case EStale::Vanished:
        return tr("ファイルがなくなりました");
    case EStale::Changed:
        return tr("リストアップの後で変更されました");
    case EStale::VersionControl:
        return tr("バージョン管理のフォルダーにあります");
    case EStale::Moved:
        return windowText(EFileRefusal::Moved);
    }
    return {};
}

QString windowText(const WalkProblem& problem)
{
    switch (problem.kind) {
    case EWalkProblem::CannotReadFolder:
        // The error number is looked at for this kind alone. EACCES and EPERM both count as
        // missing access rights, and other errors get the sentence without a cause.
        if (problem.error == EACCES || problem.error == EPERM)
            return tr("フォルダーを読めません (アクセス権がありません)");
        return tr("フォルダーを読めません");
    case EWalkProblem::FolderIncomplete:
        return tr("フォルダーを最後まで読めません");
    case EWalkProblem::BadName:
        return tr("名前がファイル名の文字コードに合いません");
    case EWalkProblem::PathTooLong:
        return tr("パスが長すぎます");
    case EWalkProblem::CannotReadEntry:
        return tr("項目を読めません");
    case EWalkProblem::DanglingLink:
        return tr("リンク先がありません");
    case EWalkProblem::LinkOutside:
        return tr("フォルダーの外へのリンクです");
    case EWalkProblem::NotRegular:
        return tr("通常のファイルではありません");
    case EWalkProblem::VersionControl:
        return tr("バージョン管理のフォルダーにあるため対象外です");
    }
    return {};
}

QString windowReason(const RunFileResult& result)
{
    // A stale mark goes before the conversion's own refusal, so the conversion is worded when the
    // file still matched its listing.
    if (result.stale != EStale::None)
        return windowText(result.stale);
    return windowReason(result.conversion);
}

QString windowReason(const ConversionResult& c)
{
    // This wrapper value says little by itself, so the detailed file reason takes its place.
    if (c.refusal == ERefusal::File)
        return windowText(c.file);
    if (c.refusal == ERefusal::CannotHold && !c.unholdable.isEmpty()) {
        QStringList where;
        // The last two values go in through one call, which fills %3 and %4 in a single pass, so a
        // percent sign as the character is not taken for a marker.
        for (const UnholdableCharacter& u : c.unholdable)
            where << tr("%1:%2 '%3' は %4 にありません")
                         .arg(u.line)
                         .arg(u.column)
                         .arg(u.character, characterCodeDisplayName(u.target));
        return windowText(c.refusal) + QStringLiteral(": ") + where.join(QStringLiteral("、"));
    }
    // All the remaining refusals need no detail. None ends here too and gives an empty string.
    if (c.refusal != ERefusal::Uncertain)
        return windowText(c.refusal);
    // The code taken as the source comes first and its alternatives follow: Shift JIS with the
    // alternative EUC-JP gives "Shift JIS・EUC-JP" in the sentence. An alternative may be UNKNOWN,
    // which is put into words instead of being asked for a display name.
    QStringList readings{characterCodeDisplayName(c.source.code)};
    for (ECharacterCode code : c.source.alternatives)
        readings << (code == ECharacterCode::UNKNOWN ? tr("ruvex の扱わない文字コード")
                                                     : characterCodeDisplayName(code));
    return tr("文字コードを決められません: %1のいずれとしても読めます")
        .arg(readings.join(QStringLiteral("・")));
}

QString windowText(const RestoreResult& result)
{
    switch (result.outcome) {
    case ERestoreOutcome::Restored:
        return tr("元に戻しました");
    case ERestoreOutcome::AlreadyOriginal:
        return tr("すでに変換前の内容です");
    case ERestoreOutcome::ChangedSince:
        return tr("変換後に変更されているため、戻さずにそのまま残しました");
    case ERestoreOutcome::Missing:
        return tr("ファイルがありません");
    case ERestoreOutcome::NotBelow:
        return tr("記録が変換したフォルダーの外を指しているため、戻しませんでした");
    // Leaves the switch because the words depend on a second field, tested below.
    case ERestoreOutcome::Failed:
        break;
    }
    // A file refusal explains the failure when there is one; with None the blame falls on the
    // saved original.
    return result.file != EFileRefusal::None ? windowText(result.file)
                                             : tr("保存した元の内容が壊れているか読めません");
}

QString windowText(const JournalProblem& problem)
{
    switch (problem.kind) {
    case EJournalProblem::None:
        return {};
    case EJournalProblem::OverLimit:
        return tr("元の内容に %1 MiB 必要ですが、保存領域の上限は %2 MiB です")
            .arg(problem.neededMiB())
            .arg(problem.availableMiB());
    case EJournalProblem::NoRoom:
        // Each arg call fills the lowest marker left, not the first one in the text. The calls
        // therefore run needed, available, folder, although %3 stands before %2 in the sentence.
        // With the folder last, a percent sign in its path meets no later call.
        return tr("元の内容に %1 MiB 必要ですが、%3 の空きは %2 MiB だけです")
            .arg(problem.neededMiB())
            .arg(problem.availableMiB())
            .arg(problem.folder);
    case EJournalProblem::CannotMakeArea:
        return tr("保存領域 %1 を作れません").arg(problem.folder);
    case EJournalProblem::CannotMakeFolder:
        return tr("保存領域 %1 にフォルダーを作れません").arg(problem.folder);
    case EJournalProblem::CannotWrite:
        return tr("保存領域 %1 に書き込めません").arg(problem.folder);
    case EJournalProblem::Untrusted:
        // Both values go in at once, so the path is not searched for %2. The second is a short
        // phrase from the private folder overload, which is worded to follow the colon.
        return tr("%1 は使いません: %2").arg(problem.folder, windowText(problem.untrusted));
    }
    return {};
}

QString windowText(const LeftoversRemoved& leftovers)
{
    // Each group brings its own heading, so one removed and one kept file give four lines. With
    // both groups empty the join yields an empty string.
    QStringList lines;
    if (!leftovers.paths.isEmpty())
        lines << tr("中断された変換が残した一時ファイルを削除しました:") << leftovers.paths;
    if (!leftovers.kept.isEmpty())
        lines << tr("中断された変換の一時ファイルを削除できませんでした (通常のファイルでないか、途中にリンクがあります):")
              << leftovers.kept;
    return lines.join(QLatin1Char('\n'));
}

QString windowText(EPrivateFolderProblem problem)
{
    switch (problem) {
    case EPrivateFolderProblem::None:
        return {};
    case EPrivateFolderProblem::CannotMake:
        return tr("作れません");
    case EPrivateFolderProblem::CannotOpen:
        return tr("開けません");
    case EPrivateFolderProblem::Link:
        return tr("リンクです");
    case EPrivateFolderProblem::NotFolder:
        return tr("フォルダーではありません");
    case EPrivateFolderProblem::NotOwned:
        return tr("ほかのユーザーのものです");
    case EPrivateFolderProblem::OpenToOthers:
        return tr("ほかのユーザーも書き込めます");
    }
    return {};
}

QString windowText(const NotPlanned& left)
{
    switch (left.why) {
    case ENotPlanned::IgnoredFolder:
        return tr("除外フォルダーにあります");
    case ENotPlanned::GitIgnored:
        return tr(".gitignore で除外されています");
    case ENotPlanned::NotAsked:
        return tr(".editorconfig の指定がありません");
    case ENotPlanned::OtherCharset:
        // The charset is read for this case alone.
        return tr(".editorconfig の charset (%1) には対応していません").arg(left.charset);
    case ENotPlanned::UnknownCode:
        return windowText(ERefusal::UnknownCode);
    }
    return {};
}

QString gitIgnoredText(const LeftOut& leftOut)
{
    // A zero count is dropped instead of shown: 3 files and 0 folders give ".gitignore で除外: 3
    // ファイル".
    QStringList parts;
    if (leftOut.gitIgnoredFiles > 0)
        parts << tr("%1 ファイル").arg(leftOut.gitIgnoredFiles);
    if (leftOut.gitIgnoredFolders > 0)
        parts << tr("%1 フォルダー").arg(leftOut.gitIgnoredFolders);
    if (parts.isEmpty())
        return QString();
    return tr(".gitignore で除外: %1").arg(parts.join(QStringLiteral("、")));
}

QString otherSuffixesText(const LeftOut& leftOut)
{
    if (leftOut.otherSuffixes.isEmpty())
        return QString();
    QStringList parts;
    // Each entry pairs a suffix, held without its dot, with its count: c with 3 becomes ".c 3".
    // The order shown is the container's own.
    for (auto i = leftOut.otherSuffixes.cbegin(); i != leftOut.otherSuffixes.cend(); ++i)
        parts << QStringLiteral(".%1 %2").arg(i.key()).arg(i.value());
    return tr("ほかに %1 ファイルは対象の拡張子ではありません").arg(parts.join(QStringLiteral("、")));
}

QString windowText(EIgnoreEntryProblem problem)
{
    // The texts come back with %1 still open, and the caller fills in the typed entry. Empty has
    // no marker, because there is no entry to show.
    switch (problem) {
    case EIgnoreEntryProblem::None:
        return {};
    case EIgnoreEntryProblem::Empty:
        return tr("除外するフォルダーの名前かパスを入力してください");
    case EIgnoreEntryProblem::Wildcard:
        return tr("* ? [ ] は使えません。フォルダーの名前かパスを入力してください: %1");
    case EIgnoreEntryProblem::OutsideListing:
        return tr("リストアップしたフォルダーの外を指しているため、どのフォルダーにも当てはまりません: %1");
    case EIgnoreEntryProblem::WholeDisk:
        return tr("すべてのフォルダーが除外されてしまうため追加しません: %1");
    case EIgnoreEntryProblem::DriveRelative:
        return tr("ドライブ名の後に \\ を付けた絶対パスを入力してください: %1");
    case EIgnoreEntryProblem::NotAFolder:
        return tr("フォルダーが見つかりません: %1");
    }
    return {};
}

QString windowText(const BackslashHazard& hazard)
{
    QString where;
    // Each phrase completes the sentence below. The first begins with a space to set the slashes
    // apart from the が before them.
    switch (hazard.place) {
    case EHazardPlace::EndsCommentLine:
        where = tr(" // コメントの行末に");
        break;
    case EHazardPlace::EndsLine:
        where = tr("行末に");
        break;
    case EHazardPlace::InLiteral:
        where = tr("文字列か文字リテラルの中に");
        break;
    }
    return tr("「%1」の 0x5C が%2").arg(hazard.character, where);
}

QString windowText(const CompilerReading& reading, const QString& listed)
{
    // Names the code for the final sentence. A reading without a named charset comes out as CP932;
    // an undetermined verdict returns before this is called.
    const auto readAs = [&]() -> QString {
        switch (reading.reading.reading) {
        case ESourceReading::Utf8:
            return QStringLiteral("UTF-8");
        case ESourceReading::NamedCodePage:
            return reading.reading.charset;
        case ESourceReading::CodePage:
        case ESourceReading::NotDetermined:
            break;
        }
        return QStringLiteral("CP932");
    };
    // Gives the cause as a template in which %1 is the project. The named code page text also has
    // %2, which is filled separately below.
    const auto cause = [&]() -> QString {
        switch (reading.reading.reading) {
        case ESourceReading::Utf8:
            return compilerTr("%1 に /utf-8 あり");
        case ESourceReading::NamedCodePage:
            return compilerTr("%1 に /source-charset:%2 あり");
        case ESourceReading::CodePage:
            return compilerTr("%1 に /utf-8 なし");
        case ESourceReading::NotDetermined:
            break;
        }
        return reading.reading.why == EUndetermined::Variables
                   ? compilerTr("%1 はオプションを変数で渡しています")
                   : compilerTr("%1 には MSVC も /utf-8 も書かれていません");
    };
    // Comes before any wording, since rowCompilerTip takes the empty string to mean that no
    // tooltip is needed.
    if (reading.verdict == ECompilerVerdict::Fine)
        return {};
    // With no listed folder there is nothing to be relative to, and the project keeps its full
    // path.
    const QString below = listed.isEmpty() ? QString() : QDir(listed).relativeFilePath(reading.project);
    // A relative path beginning with ".." leads out of the listed folder, so the full path is
    // clearer. Listed from /src, /src/app/app.vcxproj becomes app/app.vcxproj, while
    // /other/app.vcxproj stays whole.
    QString project =
        cause().arg(below.isEmpty() || below.startsWith(QLatin1String("..")) ? reading.project : below);
    // This template alone has a second marker; on the others the extra arg would find nothing to
    // fill and Qt would log a warning.
    if (reading.reading.reading == ESourceReading::NamedCodePage)
        project = project.arg(reading.reading.charset);
    if (reading.verdict == ECompilerVerdict::NotDetermined)
        return compilerTr("MSVC がどの文字コードとして読むか判断できません (%1)").arg(project);
    const QString who =
        reading.kind == EProjectKind::VisualStudio ? QStringLiteral("Visual Studio") : QStringLiteral("MSVC");
    // Configurations are named when the reading lists some: Debug and Release give "構成
    // Debug・Release では". Otherwise the phrase is empty and the sentence still reads correctly
    // around it.
    const QString where =
        reading.configurations.isEmpty()
            ? QString()
            : compilerTr("構成 %1 では").arg(reading.configurations.join(QStringLiteral("・")));
    // All four values are filled in one pass, so percent signs in the project's path are left as
    // they are.
    return compilerTr("%1 は%2 %3 で読みます (%4)").arg(who, where, readAs(), project);
}

QString rowCodeText(const Detection& detection, std::optional<ECharacterCode> chosen)
{
    // The user's choice outranks the detection, even an unknown or uncertain one.
    if (chosen)
        return characterCodeDisplayName(*chosen) + tr(" (指定)");
    // Tested before certainty, so that an unknown code is not shown as a code name with a question
    // mark.
    if (detection.code == ECharacterCode::UNKNOWN)
        return tr("不明");
    if (!detection.certain)
        return characterCodeDisplayName(detection.code) + QStringLiteral(" ?");
    return characterCodeDisplayName(detection.code);
}

QString rowLineFeedText(const LineFeedCounts& counts)
{
    // Each comparison adds 0 or 1, so this counts the kinds present and not the line ends. With lf
    // 5000, crlf 0 and cr 1 it is 2, and a single stray CR makes the file mixed.
    const int kinds = (counts.lf > 0) + (counts.crlf > 0) + (counts.cr > 0);
    if (kinds > 1)
        return tr("混在");
    if (counts.lf > 0)
        return QStringLiteral("LF");
    if (counts.crlf > 0)
        return QStringLiteral("CRLF");
    if (counts.cr > 0)
        return QStringLiteral("CR");
    // A file without line ends leaves the cell empty.
    return {};
}

QString rowBomText(bool bom)
{
    return bom ? QStringLiteral("BOM") : QString();
}

QString rowRefusedTip(const QString& reason)
{
    return tr("変換できませんでした: ") + reason;
}

QString rowReadingsTip(const QList<ECharacterCode>& codes)
{
    // An empty list gives the heading with nothing after it.
    QStringList names;
    for (ECharacterCode code : codes)
        names << characterCodeDisplayName(code);
    return tr("ほかの読み方: ") + names.join(QStringLiteral(", "));
}

QString rowHazardsTip(const QVector<BackslashHazard>& hazards, int notListed)
{
    // One line for each hazard passed in, starting with its line number. The count of those left
    // out closes the list when it is above zero: two hazards and notListed 3 give two lines and
    // then "ほか 3 か所", below the heading.
    QStringList lines;
    for (const BackslashHazard& hazard : hazards)
        lines << tr("%1行: ").arg(hazard.line) + windowText(hazard);
    if (notListed > 0)
        lines << tr("ほか %1 か所").arg(notListed);
    return tr("0x5C を \\ と読むコンパイラーでは意味が変わる行:\n") + lines.join(QLatin1Char('\n'));
}

QString rowCompilerTip(const CompilerReading& reading, const QString& listed)
{
    const QString text = windowText(reading, listed);
    // The advice follows an undetermined reading as well as a wrong one, since both give text.
    return text.isEmpty() ? QString() : text + tr("。BOM 付き UTF-8 ならビルドが保たれます");
}

QString fileNotFoundText(const QString& path)
{
    return tr("ファイルが見つかりません: ") + path;
}
