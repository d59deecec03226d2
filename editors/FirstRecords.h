// The records the registers cannot sell without: an IVA rate in iva.f and a
// department in dtos.f. An editor that needs them gives an empty file its
// first record, written and journalled as every new record is, so that the
// registers hear of it without waiting for an edit.
#pragma once

#include <cstdint>

#include "store/Updates.h"

// An empty iva.f gets the rate 0 at 21 %. Gives the code of iva.f's first
// rate (the lowest), 0 when it cannot be read; a rate that cannot be written
// is not journalled, and 0 stands all the same.
uint8_t EnsureFirstRate(Updates& journal);

// An empty dtos.f gets "Departamento 1", at the rate given (iva.f's first),
// without bottles or internal tax. Gives the number of dtos.f's first
// department (the lowest), 1 when it cannot be read; a department that
// cannot be written is not journalled, and 1 stands all the same.
uint16_t EnsureFirstDepartment(Updates& journal, uint8_t rate);
