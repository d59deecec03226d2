// The test folders now live in support/: this name stays for the tests that
// still include it.
#pragma once

#include "support/RecordStore.h"
