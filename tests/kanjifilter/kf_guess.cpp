// Prints the guessed code of each file named on the command line, one "name<TAB>path" line each;
// used by compare_guessers.sh to set the guesser beside other tools.
#include "kanjifilter/kanjifilter.h"

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::ifstream f(argv[i], std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        char scratch[64];
        uint32_t count = 0;
        SetNkfOption("-g2 -t -d");
        NkfConvertSafe(scratch, sizeof scratch, &count, data.data(), uint32_t(data.size()));
        wchar_t text[256];
        GetNkfGuessW(text, 256, &count);
        // The name, and the other plausible codes in brackets when the guess is uncertain.
        std::wstring shown(text, count);
        const size_t fields = shown.find(L" lf=");
        std::printf("%ls\t%s\n", shown.substr(0, fields).c_str(), argv[i]);
    }
    return 0;
}
