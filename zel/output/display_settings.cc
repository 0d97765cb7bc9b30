/*
 * Defines the display globals, starting with plain-text output and zero-width contexts counted in
 * characters.
 */
#include "zel/output/display_settings.h"

ContextDescriptor CD = {0, CHAR_CONTEXT, nullptr, nullptr, 0,      CHAR_CONTEXT, nullptr, nullptr,
                        0, nullptr,      nullptr, nullptr, nullptr};
PrintOptions GlobalPrintOptions;
int GlobalPrintMode = PRINT_MODE_ASCII;
