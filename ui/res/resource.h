/* Names and numbers shared by the resource script and the program. */
#ifndef BRV_RESOURCE_H
#define BRV_RESOURCE_H

/* The application icon is a named resource; the script declares it and the
 * program loads it under this one name. */
#define BRV_MAIN_ICON_NAME "MAINICON"

#include "version.h"

/* The string table's product version stands apart from the release number:
 * the program has always carried this text there. */
#define BRV_PRODUCT_VERSION_TEXT "1.0.0.0"
#define BRV_FILE_DESCRIPTION "Brevanta 2009 XPAC Unpacker"
#define BRV_EXPLORER_DESCRIPTION "Brevanta 3 XPAC Explorer"
#define BRV_COMPANY_NAME "XPAC Unpacker project"

/* Russian, Windows code page 1251. */
#define BRV_LANGUAGE 0x0419
#define BRV_CODEPAGE 1251

#endif
