/*
 * Runs conversions for their findings alone: the converted bytes go to a callback that scans them
 * and are then dropped. Both hazard functions share a pattern: pieces are fed to a HazardScanner,
 * then finish scans the last unended line, and only after it is notListed complete. findUnholdable
 * instead turns the input into UTF-8 and tries its distinct characters beyond ASCII one by one
 * against the target.
 */
#include "engine/Preview.h"

#include "lib/FileAccess.h"

#include <QHash>

ConversionPreview previewFile(const QString& path, const ConversionRequest& request)
{
    ConversionPreview preview;
    const bool syntax = hasSourceSyntax(path);
    // The converted form is looked at piece by piece in Shift_JIS, never held; the input is
    // shared with the conversion, not copied.
    HazardScanner converted(syntax);
    QByteArray input;
    ConversionWatch watch;
    watch.read = [&](const QByteArray& bytes) { input = bytes; };
    if (request.code == ECharacterCode::SJIS)
        watch.converted = [&](const char* bytes, int count) { converted.feed(bytes, count); };
    preview.result = checkConversion(path, request, watch);
    preview.unchanged = preview.result.ok() && preview.result.unchanged;
    // Still empty when the file is, or when the check ended before handing over its bytes: there
    // is nothing to scan then.
    if (input.isEmpty())
        return preview;
    // A source code named in the request outranks the detected one.
    const bool readAsShiftJis = request.from ? *request.from == ECharacterCode::SJIS
                                             : preview.result.source.code == ECharacterCode::SJIS;
    // Hazards of the input come first and are listed even if the conversion is refused. Those of
    // the converted form count only after success, since a refused conversion may have fed just
    // part of the text.
    if (readAsShiftJis)
        preview.hazards = backslashHazards(input, syntax, &preview.hazardsNotListed);
    else if (preview.result.ok() && request.code == ECharacterCode::SJIS) {
        preview.hazards = converted.finish();
        preview.hazardsNotListed = converted.notListed();
    }
    return preview;
}

QVector<BackslashHazard> hazardsInShiftJis(const QString& path, const ConversionRequest& request, int* notListed)
{
    OpenedFile file;
    QByteArray input;
    EFileRefusal refusal = file.open(path, OpenedFile::Purpose::Read, largestConvertibleFile);
    if (refusal == EFileRefusal::None)
        refusal = file.readAll(input);
    if (refusal != EFileRefusal::None)
        return {};
    HazardScanner converted(hasSourceSyntax(path));
    // Only the target is replaced; the request's other choices still hold.
    ConversionRequest toShiftJis = request;
    toShiftJis.code = ECharacterCode::SJIS;
    const ConversionResult r = convertToSink(input, toShiftJis, [&](const char* bytes, int count) {
        converted.feed(bytes, count);
        return true;
    });
    // The early returns leave *notListed as the caller set it.
    if (!r.ok())
        return {};
    QVector<BackslashHazard> found = converted.finish();
    if (notListed)
        *notListed = converted.notListed();
    return found;
}

QVector<UnholdableCharacter> findUnholdable(const QByteArray& input, const ConversionRequest& request,
                                            int count)
{
    QVector<UnholdableCharacter> found;
    // Each distinct character is tried once: a file repeats the few it uses.
    QHash<uint, bool> holdable;
    const ConversionRequest single{request.code, ELineFeedCode::KEEP, EBomChoice::Remove,
                                   ECharacterCode::UTF8};
    int line = 1;
    int column = 0;
    bool first = true;
    bool afterCr = false;
    const auto look = [&](uint code) {
        const bool atStart = first;
        first = false;
        if (code == '\n' || code == '\r') {
            // CR LF is one line end.
            if (!(code == '\n' && afterCr)) {
                ++line;
                column = 0;
            }
            afterCr = code == '\r';
            return;
        }
        afterCr = false;
        // Counts code points from 1, so a character outside the BMP is one column, not two.
        ++column;
        // ASCII is in every target but UTF-16, which holds everything.
        if (code < 0x80 || (atStart && code == 0xFEFF))
            return;
        auto known = holdable.find(code);
        if (known == holdable.end()) {
            QByteArray out;
            const QString character = QString::fromUcs4(&code, 1);
            const ConversionResult r = convertBytes(character.toUtf8(), single, out);
            // Only CannotHold marks a character as unholdable; another refusal says nothing about
            // the target.
            known = holdable.insert(code, r.refusal != ERefusal::CannotHold);
        }
        if (!known.value())
            found.append(UnholdableCharacter{line, column, QString::fromUcs4(&code, 1), request.code});
    };
    // The text is read in its UTF-8 form piece by piece, never whole: a sequence cut at a piece's
    // end waits for the next piece.
    QByteArray carry;
    const ConversionRequest toUtf8{ECharacterCode::UTF8, ELineFeedCode::KEEP, EBomChoice::Remove,
                                   request.from};
    const ConversionResult read = convertToSink(input, toUtf8, [&](const char* bytes, int size) {
        carry.append(bytes, size);
        int cut = carry.size();
        // Looks back at most three bytes for a lead byte whose sequence is incomplete. If a piece
        // ends in E3 81, back reaches 2 at E3, which needs 3 bytes, so both wait in carry; with E3
        // 81 82 nothing is held back.
        for (int back = 1; back <= 3 && back <= carry.size(); ++back) {
            const auto b = static_cast<unsigned char>(carry[carry.size() - back]);
            if (b < 0x80)
                break;
            if (b >= 0xC0) {
                const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
                if (length > back)
                    cut = carry.size() - back;
                break;
            }
        }
        for (const uint code : QString::fromUtf8(carry.constData(), cut).toUcs4()) {
            look(code);
            if (found.size() >= count)
                return false;
        }
        carry.remove(0, cut);
        return true;
    });
    // The sink's own stop at `count` may also make the result not ok, so a full list is kept; a
    // conversion that failed otherwise gives none.
    if (!read.ok() && found.size() < count)
        return {};
    return found;
}
