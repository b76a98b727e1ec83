// Prints ICU's best-matching charset for each file named on the command line, one
// "name<TAB>path" line each, so compare_guessers.py can set ICU beside the kanji filter.
#include <unicode/ucsdet.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    UErrorCode status = U_ZERO_ERROR;
    UCharsetDetector* detector = ucsdet_open(&status);
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "ucsdet_open: %s\n", u_errorName(status));
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        std::ifstream f(argv[i], std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        status = U_ZERO_ERROR;
        ucsdet_setText(detector, data.data(), int32_t(data.size()), &status);
        const UCharsetMatch* match = U_SUCCESS(status) ? ucsdet_detect(detector, &status) : nullptr;
        const char* name = match && U_SUCCESS(status) ? ucsdet_getName(match, &status) : nullptr;
        std::printf("%s\t%s\n", name && U_SUCCESS(status) ? name : "none", argv[i]);
    }
    ucsdet_close(detector);
    return 0;
}
