/*
 * Words a hazard as the character it sits in, followed by a phrase for the place, which the switch
 * picks from the hazard.
 */
#include "tree/HazardText.h"

QString windowText(const BackslashHazard& hazard)
{
    QString where;
    switch (hazard.place) {
    case EHazardPlace::EndsCommentLine:
        where = QStringLiteral(" // コメントの行末に");
        break;
    case EHazardPlace::EndsLine:
        where = QStringLiteral("行末に");
        break;
    case EHazardPlace::InLiteral:
        where = QStringLiteral("文字列か文字リテラルの中に");
        break;
    }
    return QStringLiteral("「%1」の 0x5C が%2").arg(hazard.character, where);
}
