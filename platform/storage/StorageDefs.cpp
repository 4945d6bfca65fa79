#include "storage/StorageDefs.h"

const char* const B_MIME_TYPE_ATTR = "BEOS:TYPE";
