// The record-file engine's definitions, one idea a file. Only the engine's
// instances include it, one source for each record type of the catalogue
// (store/CMakeLists.txt); everything else includes store/DataFile.h and
// links them.
#ifndef QVX_STORE_DATAFILEENGINE_H
#define QVX_STORE_DATAFILEENGINE_H

#include "store/DataFile.h"

// The key order's typed build at the open (the rest of it, KeyOrder, is
// compiled once, in store/engine/Index*.cpp).
#include "store/engine/IndexBuild.h"
#include "store/engine/IndexDealing.h"
#include "store/engine/IndexSort.h"

// The record-file object.
#include "store/engine/Open.h"
#include "store/engine/Read.h"
#include "store/engine/Write.h"
#include "store/engine/Recovery.h"
#include "store/engine/Delete.h"

#endif
