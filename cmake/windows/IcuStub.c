/* Stands in for ICU's converters in the Windows build until the kanji filter needs no ICU: every
   converter fails to open, so nothing is read as Japanese text and nothing is converted. */
#include <unicode/ucnv.h>

/* Both the error code and the null result are set, so a caller that tests either one sees the
   failed open. As no converter ever exists, the functions below are there to link and to report
   failure if called anyway. */
UConverter* ucnv_open(const char* name, UErrorCode* err)
{
    (void)name;
    *err = U_UNSUPPORTED_ERROR;
    return NULL;
}

/* ICU lets a caller close null, so closing the result of a failed open does nothing here as well. */
void ucnv_close(UConverter* cnv) { (void)cnv; }
void ucnv_reset(UConverter* cnv) { (void)cnv; }
void ucnv_setFallback(UConverter* cnv, UBool on) { (void)cnv; (void)on; }

/* The previous callback and context are not stored in o and oc, so they hold nothing to read after
   the error. */
void ucnv_setToUCallBack(UConverter* c, UConverterToUCallback n, const void* nc, UConverterToUCallback* o,
                         const void** oc, UErrorCode* err)
{
    (void)c; (void)n; (void)nc; (void)o; (void)oc;
    *err = U_UNSUPPORTED_ERROR;
}

void ucnv_setFromUCallBack(UConverter* c, UConverterFromUCallback n, const void* nc,
                           UConverterFromUCallback* o, const void** oc, UErrorCode* err)
{
    (void)c; (void)n; (void)nc; (void)o; (void)oc;
    *err = U_UNSUPPORTED_ERROR;
}

/* Callers pass this function's address as a callback, so it must exist to link; nothing in these
   stubs calls it. */
void UCNV_TO_U_CALLBACK_STOP(const void* c, UConverterToUnicodeArgs* a, const char* b, int32_t l,
                             UConverterCallbackReason r, UErrorCode* err)
{
    (void)c; (void)a; (void)b; (void)l; (void)r; (void)err;
}

void UCNV_FROM_U_CALLBACK_STOP(const void* c, UConverterFromUnicodeArgs* a, const UChar* u, int32_t l,
                               UChar32 p, UConverterCallbackReason r, UErrorCode* err)
{
    (void)c; (void)a; (void)u; (void)l; (void)p; (void)r; (void)err;
}

/* The source and target pointers do not move, so a loop over the input ends only by testing err. */
void ucnv_toUnicode(UConverter* c, UChar** t, const UChar* tl, const char** s, const char* sl,
                    int32_t* o, UBool f, UErrorCode* err)
{
    (void)c; (void)t; (void)tl; (void)s; (void)sl; (void)o; (void)f;
    *err = U_UNSUPPORTED_ERROR;
}

void ucnv_fromUnicode(UConverter* c, char** t, const char* tl, const UChar** s, const UChar* sl,
                      int32_t* o, UBool f, UErrorCode* err)
{
    (void)c; (void)t; (void)tl; (void)s; (void)sl; (void)o; (void)f;
    *err = U_UNSUPPORTED_ERROR;
}

int32_t ucnv_toUChars(UConverter* c, UChar* d, int32_t dc, const char* s, int32_t sl, UErrorCode* err)
{
    (void)c; (void)d; (void)dc; (void)s; (void)sl;
    *err = U_UNSUPPORTED_ERROR;
    return 0;
}
