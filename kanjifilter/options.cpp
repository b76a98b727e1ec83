/*
 * Turns a text of space-separated switches into the Options that a conversion works from. Words
 * are read from left to right and each overwrites the fields it sets, so the later of two
 * conflicting switches wins. -S, -E, -J and the -W forms set the source code, their lower-case
 * counterparts the target, and both may appear in one text.
 */
#include "kf.h"

#include <cstring>
#include <string>

namespace kf {

// A null text gives the defaults; a word that matches no switch is dropped without notice.
Options parseOptions(const char* text)
{
    Options o;
    if (!text)
        return o;
    const char* p = text;
    while (*p) {
        while (*p == ' ')
            ++p;
        const char* end = p;
        while (*end && *end != ' ')
            ++end;
        const std::string w(p, end);
        p = end;
        // A target switch sets the BOM flag as well, so nothing of an earlier target remains: "-w8
        // -s" ends with Shift_JIS and no BOM. No later word clears guessOnly.
        if (w == "-g" || w == "-g1" || w == "-g2" || w == "-t")
            o.guessOnly = true;
        else if (w == "-s")
            o.target = Code::ShiftJis, o.bom = false;
        else if (w == "-e")
            o.target = Code::EucJp, o.bom = false;
        else if (w == "-j")
            o.target = Code::Jis, o.bom = false;
        else if (w == "-w" || w == "-w80")
            o.target = Code::Utf8, o.bom = false;
        else if (w == "-w8")
            o.target = Code::Utf8, o.bom = true;
        else if (w == "-w16" || w == "-w16B")
            o.target = Code::Utf16Be, o.bom = true;
        else if (w == "-w16B0")
            o.target = Code::Utf16Be, o.bom = false;
        else if (w == "-w16L")
            o.target = Code::Utf16Le, o.bom = true;
        else if (w == "-w16L0")
            o.target = Code::Utf16Le, o.bom = false;
        else if (w == "-S")
            o.hasSource = true, o.source = Code::ShiftJis;
        else if (w == "-E")
            o.hasSource = true, o.source = Code::EucJp;
        else if (w == "-J")
            o.hasSource = true, o.source = Code::Jis;
        else if (w == "-W" || w == "-W8")
            o.hasSource = true, o.source = Code::Utf8;
        else if (w == "-W16L")
            o.hasSource = true, o.source = Code::Utf16Le;
        else if (w == "-W16B")
            o.hasSource = true, o.source = Code::Utf16Be;
        else if (w == "-Lu" || w == "-d")
            o.lineFeed = LineFeed::Lf;
        else if (w == "-Lw" || w == "-c")
            o.lineFeed = LineFeed::CrLf;
        else if (w == "-Lm")
            o.lineFeed = LineFeed::Cr;
    }
    return o;
}

} // namespace kf
