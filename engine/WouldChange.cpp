/*
 * Compares a detection with a request, cheapest certainty first: the code, then line feeds, then
 * the BOM, without touching the file's bytes.
 */
#include "engine/WouldChange.h"

bool lineFeedsDiffer(const LineFeedCounts& counts, ELineFeedCode wanted)
{
    switch (wanted) {
    case ELineFeedCode::LF:
        // One line end of another kind is enough: 10 LF and 1 CRLF still differ from LF.
        return counts.crlf > 0 || counts.cr > 0;
    case ELineFeedCode::CRLF:
        return counts.lf > 0 || counts.cr > 0;
    case ELineFeedCode::CR:
        return counts.lf > 0 || counts.crlf > 0;
    case ELineFeedCode::KEEP:
        return false;
    }
    return false;
}

bool hasBomChoice(ECharacterCode code)
{
    return code == ECharacterCode::UTF8 || code == ECharacterCode::UTF16LE || code == ECharacterCode::UTF16BE;
}

bool wouldChange(const Detection& detection, const ConversionRequest& request)
{
    ECharacterCode source = detection.code;
    if (request.from)
        source = *request.from;
    else if (source == ECharacterCode::UNKNOWN || !detection.certain)
        return true;
    const bool utf16Target =
        request.code == ECharacterCode::UTF16LE || request.code == ECharacterCode::UTF16BE;
    // ASCII bytes stay the same in UTF-8, but UTF-16 makes two bytes of each.
    const bool sameCode = source == request.code || (source == ECharacterCode::ASCII && !utf16Target);
    if (!sameCode)
        return true;
    if (lineFeedsDiffer(detection.lineFeeds, request.lineFeed))
        return true;
    // For a target without a BOM choice, the detected BOM is not compared.
    return hasBomChoice(request.code) && bomAfter(request.bom, detection.bom) != detection.bom;
}
